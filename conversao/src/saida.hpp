// Result files. Every file the engine writes is published by
// publicar_resultado, which alone holds the order that keeps the promise:
// the source is never changed, nothing that exists is ever replaced, and a
// result is written under a hidden partial name, reopened and checked, and
// only then given its final name; on any failure, an exception or a cancel,
// nothing partial stays behind.
//
// Every partial name handed out is kept in a list of this process until the
// file is named, discarded, or found to be someone else's, whoever writes it
// (our own writers or FFmpeg): when the program ends,
// apagar_resultados_parciais deletes what is left at those names.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "conversao/texto.hpp"
#include "so/arquivos.hpp"

namespace conversao {

// The longest file name, in bytes, that the file systems take. A result name
// that would be longer is made to fit by shortening its stem.
inline constexpr std::size_t LIMITE_NOME = 255;

// The stem of a path's file name ("foto.tar.gz" -> "foto.tar", ".perfil"
// stays); a path without a file name gives the "nome-arquivo" message.
std::string nome_base(const std::filesystem::path& caminho);

// A text made safe as a file name: characters no file system takes become
// '_', direction marks go, white space is trimmed at both ends and trailing
// dots removed. Nothing left gives the "nome-arquivo" message.
std::string limpar_nome(std::string_view nome);

class ArquivoParcial;

// Writes the file at the partial name it is handed: through criar or gravar,
// or by another process and then assumir. Success means the file at the name
// is the writer's. An error is returned as it is; a writer deletes nothing
// itself.
using Escritor = std::function<std::expected<void, ErroConversao>(ArquivoParcial&)>;

// Reopens the written partial file and checks it against what was meant to
// be written. Gives the result's detail text ("1920 × 1080", a row count, a
// duration), or the error (a `cancelado` among them) that is returned as it is.
using Conferidor = std::function<std::expected<std::string, ErroConversao>(const std::filesystem::path& parcial)>;

// Publishes one result of `origem` in `pasta`, in this order:
//   - creates the folder when missing (`gravacao` naming the folder);
//   - chooses the free partial name ".stem.brivel-convert-parcial.ext" and
//     lists it;
//   - `escrever` writes the file there;
//   - `conferir` reopens and checks it;
//   - reads its size: an empty file is `conferencia` naming `origem` with the
//     "conf-vazio" text, a size that cannot be read is `leitura` naming the
//     partial file;
//   - only now chooses the first free of "stem.ext", "stem (2).ext"..., so
//     that a name taken meanwhile is passed over;
//   - gives the file that name by a link or a rename that never replaces
//     anything: a name taken at that moment is `gravacao` naming it, and the
//     program's end is `cancelado`;
//   - copies the source's modification time to the result (a failure there
//     is ignored).
// The stem is made safe by limpar_nome and, like the names, cut to fit
// LIMITE_NOME. Any error of a step is returned unchanged, after the partial
// file is deleted, or only taken off the list when someone else took the
// name first; an exception leaves the same way. Gives the final path's text,
// the file's size and the detail `conferir` gave.
std::expected<Saida, ErroConversao> publicar_resultado(const std::filesystem::path& origem,
                                                       const std::filesystem::path& pasta, std::string_view stem,
                                                       std::string_view ext, const Escritor& escrever,
                                                       const Conferidor& conferir);

// The partial file of one result while it is written and checked. Only
// publicar_resultado makes one, and it knows whether the file at the name is
// ours: a file this object created, or one a writer declared its own with
// assumir. When publishing stops short our file is deleted, and a name
// someone else took first is only taken off the list: that file is never
// touched.
class ArquivoParcial {
public:
    ArquivoParcial(const ArquivoParcial&) = delete;
    ArquivoParcial& operator=(const ArquivoParcial&) = delete;
    ~ArquivoParcial();

    const std::filesystem::path& caminho() const { return caminho_; }

    // Creates the file new at the partial name, never over any existing entry
    // (EEXIST: someone else took the name first; ECANCELED: the program is
    // ending). From then on the file is ours.
    std::expected<so::Descritor, std::error_code> criar();

    // criar, then every byte written and the file closed.
    std::error_code gravar(std::span<const unsigned char> bytes);

    // For a file another process creates at the name with existing names
    // refused (FFmpeg's "-n"): that process got past its refusal, so what is
    // at the name is ours.
    void assumir() { nosso_ = true; }

    // Deletes our file now and keeps the name listed, so that the name can be
    // tried again. Does nothing when the file is not ours.
    void apagar();

private:
    friend std::expected<Saida, ErroConversao> publicar_resultado(const std::filesystem::path&,
                                                                  const std::filesystem::path&, std::string_view,
                                                                  std::string_view, const Escritor&,
                                                                  const Conferidor&);

    explicit ArquivoParcial(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
    // Gives the file its final name; afterwards the partial name is gone and
    // off the list whatever the outcome.
    std::expected<void, ErroConversao> nomear(const std::filesystem::path& final);

    std::filesystem::path caminho_;
    bool nosso_ = false;
    bool encerrado_ = false;
};

}  // namespace conversao
