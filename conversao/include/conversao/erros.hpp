// ErroConversao: the one error of every analysis and conversion path.
//
// Each variant is a small record of texts. `caminho` is always the display
// text of a path (texto_caminho); `mensagem` and `motivo` are finished
// sentences in the language current when the error was made, or the text of
// an operating-system or library failure, never translated afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

namespace conversao {

namespace erros {

// The source does not exist or is not a plain file.
struct NaoExiste {
    std::string caminho;
    bool operator==(const NaoExiste&) const = default;
};
// A file or folder could not be read.
struct Leitura {
    std::string caminho;
    std::string mensagem;
    bool operator==(const Leitura&) const = default;
};
// A file or folder could not be written, created or named.
struct Gravacao {
    std::string caminho;
    std::string mensagem;
    bool operator==(const Gravacao&) const = default;
};
// The file is of no kind the engine converts.
struct FormatoDesconhecido {
    std::string caminho;
    bool operator==(const FormatoDesconhecido&) const = default;
};
// The file cannot become the requested target.
struct NaoConverte {
    std::string caminho;
    std::string de;
    std::string para;
    bool operator==(const NaoConverte&) const = default;
};
// The file is of a known kind but does not open.
struct Danificado {
    std::string caminho;
    std::string mensagem;
    bool operator==(const Danificado&) const = default;
};
// The file needs a password to open.
struct Protegido {
    std::string caminho;
    bool operator==(const Protegido&) const = default;
};
// FFmpeg and ffprobe were not found, or the FFmpeg found lacks an encoder.
struct SemFfmpeg { bool operator==(const SemFfmpeg&) const = default; };
// An audio target was asked of a file without sound.
struct SemAudio {
    std::string caminho;
    bool operator==(const SemAudio&) const = default;
};
// A video target was asked of a file without a picture.
struct SemVideo {
    std::string caminho;
    bool operator==(const SemVideo&) const = default;
};
// The written result failed verification; nothing got the final name.
struct Conferencia {
    std::string caminho;
    std::string motivo;
    bool operator==(const Conferencia&) const = default;
};
// The data exceeds a limit of the target format.
struct GrandeDemais {
    std::string caminho;
    std::string motivo;
    bool operator==(const GrandeDemais&) const = default;
};
// The user cancelled the run.
struct Cancelado { bool operator==(const Cancelado&) const = default; };
// The request held no file.
struct NadaEscolhido { bool operator==(const NadaEscolhido&) const = default; };

}  // namespace erros

// One (name, text) field of an error, in the variant's declaration order.
struct CampoErro {
    std::string_view nome;
    std::string_view valor;
};

class ErroConversao {
public:
    using Variante =
        std::variant<erros::NaoExiste, erros::Leitura, erros::Gravacao, erros::FormatoDesconhecido,
                     erros::NaoConverte, erros::Danificado, erros::Protegido, erros::SemFfmpeg,
                     erros::SemAudio, erros::SemVideo, erros::Conferencia, erros::GrandeDemais,
                     erros::Cancelado, erros::NadaEscolhido>;

    template <typename V>
        requires std::is_constructible_v<Variante, V&&>
    ErroConversao(V&& v) : variante_(std::forward<V>(v)) {}  // NOLINT: implicit by design

    const Variante& variante() const { return variante_; }

    template <typename V>
    bool e() const {
        return std::holds_alternative<V>(variante_);
    }
    template <typename V>
    const V* como() const {
        return std::get_if<V>(&variante_);
    }

    // The tag under which the error crosses to the screens: "nao_existe", ...
    std::string_view tag() const;
    // The message key of its sentence: "erro-" and the tag with hyphens.
    std::string chave() const;
    // The fields in declaration order; the views borrow from this error.
    std::vector<CampoErro> campos() const;

    bool operator==(const ErroConversao&) const = default;

private:
    Variante variante_;
};

// Display text of a path: its bytes as UTF-8, every invalid sequence shown as
// U+FFFD. Nothing is normalised, quoted or shortened.
std::string texto_caminho(const std::filesystem::path& caminho);

// Text of an I/O failure. One that carries an operating-system code reads as
// the C-locale system text followed by " (os error N)"; any other gives its
// own description unchanged.
std::string texto_erro_es(const std::error_code& erro);

// `leitura` / `gravacao` for a path and the I/O failure met on it.
ErroConversao erro_leitura(const std::filesystem::path& caminho, const std::error_code& erro);
ErroConversao erro_gravacao(const std::filesystem::path& caminho, const std::error_code& erro);
// `gravacao` for a path with a finished text as its message.
ErroConversao erro_gravacao_texto(const std::filesystem::path& caminho, std::string texto);

// The error's sentence in the current language.
std::string texto_do_erro(const ErroConversao& erro);

}  // namespace conversao
