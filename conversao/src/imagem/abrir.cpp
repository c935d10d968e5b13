#include "imagem/abrir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "conversao/idioma.hpp"
#include "deteccao.hpp"
#include "exif/exif.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/heif.hpp"
#include "imagem/formatos_imagem.hpp"
#include "imagem/orientacao.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

// FFmpeg's error output is only read for its last line; a runaway one is
// cut here (and still drained).
constexpr std::size_t LIMITE_ERROS_FFMPEG = 1U << 20U;

std::error_code erro_do_sistema(int codigo) { return {codigo, std::system_category()}; }

// The whole file, read once. A file larger than the memory the process can
// get is that file's failure (ENOMEM), not the end of the run.
std::expected<std::vector<unsigned char>, std::error_code> ler_inteiro(const std::filesystem::path& caminho) {
    so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (arquivo.fd() < 0) return std::unexpected(erro_do_sistema(errno));
    struct stat info {};
    if (::fstat(arquivo.fd(), &info) != 0) return std::unexpected(erro_do_sistema(errno));
    std::vector<unsigned char> bytes;
    try {
        // One byte more than announced, so that reaching the end needs no
        // second allocation; a file that grows meanwhile is read on.
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t lidos = 0;
        for (;;) {
            const auto n = so::ler(arquivo.fd(), std::span(bytes).subspan(lidos));
            if (!n) return std::unexpected(n.error());
            lidos += *n;
            if (lidos < bytes.size()) break;
            bytes.resize(bytes.size() * 2);
        }
        bytes.resize(lidos);
    } catch (const std::bad_alloc&) {
        return std::unexpected(erro_do_sistema(ENOMEM));
    }
    return bytes;
}

std::span<const unsigned char> como_bytes(std::string_view texto) {
    return {reinterpret_cast<const unsigned char*>(texto.data()), texto.size()};
}

ErroConversao danificado(const std::filesystem::path& caminho, std::string mensagem) {
    return erros::Danificado{texto_caminho(caminho), std::move(mensagem)};
}

// The EXIF of the file, which takes over the file's bytes: a TIFF's block is
// the whole file, and a copy would hold it twice.
std::optional<ExifLido> exif_do_arquivo(std::vector<unsigned char> bytes) {
    const auto encontrado = localizar_bloco_exif(bytes);
    if (!encontrado) return std::nullopt;
    const bool inteiro = encontrado->bytes.data() == bytes.data() && encontrado->bytes.size() == bytes.size();
    auto lido = inteiro ? ler_bloco_exif(std::move(bytes))
                        : ler_bloco_exif({encontrado->bytes.begin(), encontrado->bytes.end()});
    if (lido) lido->arquivo_tiff = encontrado->arquivo_tiff;
    return lido;
}

// HEIF and AVIF: libheif decodes the primary image, its transformations
// applied once, and gives its EXIF block. A file libheif cannot decode goes
// to FFmpeg's frame grab, which needs the tools; a file that declares too
// large a picture does not. When FFmpeg fails too, libheif's diagnosis of
// the file is the clearer one (FFmpeg before 7.1 reads no HEIF still image
// at all).
std::expected<ImagemAberta, ErroConversao> abrir_heif(const std::filesystem::path& caminho,
                                                      std::vector<unsigned char> bytes, const Ferramentas* ferramentas,
                                                      const std::atomic<bool>* cancelar) {
    ImagemAberta aberta;
    auto lido = ler_heif(bytes);
    if (lido) {
        aberta.pixels = std::move(lido->decodificado.imagem);
        if (lido->exif) aberta.exif = ler_bloco_exif(std::move(*lido->exif));
        return aberta;
    }
    if (lido.error().grande_demais) return std::unexpected(danificado(caminho, std::move(lido.error().texto)));
    aberta.exif = exif_do_arquivo(std::move(bytes));
    if (ferramentas == nullptr) return std::unexpected(erros::SemFfmpeg{});
    auto quadro = extrair_quadro(caminho, *ferramentas, cancelar);
    if (!quadro && quadro.error().e<erros::Danificado>()) {
        return std::unexpected(danificado(caminho, std::move(lido.error().texto)));
    }
    if (!quadro) return std::unexpected(quadro.error());
    aberta.pixels = std::move(*quadro);
    return aberta;
}

// A JPEG whose rows stay rows when turned upright hands them to the caller's
// work as they are decoded; `dispensados` tells whether the work took all
// it needed of the pixels. With a single core there is nothing to gain.
ResultadoDecodificacao decodificar_antecipando(std::span<const unsigned char> bytes, const Antecipacao& antecipar,
                                               bool& dispensados) {
    if (std::thread::hardware_concurrency() < 2) return decodificar(TipoImagem::jpeg, bytes, Rigor::tolerante);
    const auto acompanhar = [&](const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas) {
        if (!mantem_linhas(orientacao) || !antecipar.aceitar(pixels, orientacao)) return std::jthread();
        try {
            return std::jthread([&antecipar, &dispensados, &prontas, pixels, orientacao] {
                dispensados = antecipar.trabalhar(pixels, orientacao, prontas);
            });
        } catch (const std::system_error&) {
            return std::jthread();  // no thread to be had: the caller does the work afterwards
        }
    };
    constexpr unsigned INTEIRO = 8;
    try {
        return decodificar_jpeg_acompanhado(bytes, Rigor::tolerante, INTEIRO, acompanhar);
    } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory to decode the image");
    }
}

std::expected<ImagemAberta, ErroConversao> abrir(const std::filesystem::path& caminho, const Ferramentas* ferramentas,
                                                 const std::atomic<bool>* cancelar, const Antecipacao* antecipar) {
    auto bytes = ler_inteiro(caminho);
    if (!bytes) return std::unexpected(erro_leitura(caminho, bytes.error()));
    const TipoImagem tipo = detectar_imagem(*bytes);
    const FormatoImagem* formato = formato_imagem(tipo);
    if (formato == nullptr) return std::unexpected(erros::FormatoDesconhecido{texto_caminho(caminho)});
    if (formato->abertura == Abertura::libheif) return abrir_heif(caminho, std::move(*bytes), ferramentas, cancelar);

    ImagemAberta aberta;
    bool dispensados = false;
    auto decodificado = tipo == TipoImagem::jpeg && antecipar != nullptr
                            ? decodificar_antecipando(*bytes, *antecipar, dispensados)
                            : decodificar(tipo, *bytes, Rigor::tolerante);
    if (!decodificado) return std::unexpected(danificado(caminho, std::move(decodificado.error())));
    // The file's memory goes (or, for a TIFF, becomes the EXIF block) before
    // the pixels may be copied once more by the rotation.
    aberta.exif = exif_do_arquivo(std::move(*bytes));
    aberta.icc = std::move(decodificado->icc);
    if (!dispensados) aberta.pixels = orientar(std::move(decodificado->imagem), decodificado->orientacao);
    return aberta;
}

}  // namespace

std::string mensagem_do_ffmpeg(std::string_view erros) {
    std::string texto = texto::utf8_com_substituicao(erros);
    if (texto.empty()) return traduzir("danif-nao-abriu");
    if (texto.ends_with('\n')) {
        texto.pop_back();
        if (texto.ends_with('\r')) texto.pop_back();
    }
    const std::size_t quebra = texto.rfind('\n');
    return quebra == std::string::npos ? texto : texto.substr(quebra + 1);
}

std::expected<Imagem, ErroConversao> extrair_quadro(const std::filesystem::path& caminho,
                                                    const Ferramentas& ferramentas,
                                                    const std::atomic<bool>* cancelar) {
    std::error_code erro;
    const std::filesystem::path absoluto = std::filesystem::absolute(caminho, erro);
    if (erro) return std::unexpected(erro_leitura(caminho, erro));

    so::OpcoesProcesso opcoes;
    // An absolute path behind "file:" can be read neither as an option nor
    // as another protocol, whatever the file is called. The reader is named:
    // left to guess, FFmpeg takes a name such as "a%d.png" for a pattern and
    // reads the other files it matches. HEIF and AVIF are ISO media files,
    // which its mov reader is the one to open.
    opcoes.argumentos = {ferramentas.ffmpeg().string(), "-hide_banner", "-nostdin", "-v", "error",
                         "-protocol_whitelist", "file", "-f", "mov", "-i", "file:" + absoluto.string(),
                         "-frames:v", "1", "-c:v", "png", "-f", "image2pipe", "-"};
    opcoes.entrada = so::Destino::nulo;
    opcoes.saida = so::Destino::capturado;
    opcoes.erros = so::Destino::capturado;
    opcoes.limite_captura = LIMITE_ERROS_FFMPEG;
    opcoes.cancelar = cancelar;
    std::string png;
    bool grande_demais = false;
    opcoes.ao_receber_saida = [&](std::string_view bloco) {
        if (png.size() + bloco.size() > LIMITE_MEMORIA_IMAGEM) {
            grande_demais = true;
            return false;
        }
        try {
            png.append(bloco);
        } catch (const std::bad_alloc&) {
            grande_demais = true;
            return false;
        }
        return true;
    };

    const auto resultado = so::executar(opcoes);
    if (!resultado) return std::unexpected(erro_leitura(caminho, resultado.error()));
    if (grande_demais) return std::unexpected(danificado(caminho, "FFmpeg's picture exceeds the memory limit"));
    if (resultado->fim == so::FimProcesso::cancelado) return std::unexpected(erros::Cancelado{});
    if (!resultado->sucesso() || png.empty()) return std::unexpected(danificado(caminho, mensagem_do_ffmpeg(resultado->erros)));

    auto quadro = decodificar(TipoImagem::png, como_bytes(png), Rigor::tolerante);
    if (!quadro) return std::unexpected(danificado(caminho, std::move(quadro.error())));
    return std::move(quadro->imagem);
}

std::expected<ImagemAberta, ErroConversao> abrir_imagem(const std::filesystem::path& caminho,
                                                       const Ferramentas* ferramentas,
                                                       const std::atomic<bool>* cancelar,
                                                       const Antecipacao* antecipar) {
    try {
        return abrir(caminho, ferramentas, cancelar, antecipar);
    } catch (const std::bad_alloc&) {
        return std::unexpected(danificado(caminho, "not enough memory to open the image"));
    }
}

}  // namespace conversao
