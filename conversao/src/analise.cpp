/*
 * Analyses one source file without changing it. A stat call first requires a regular file and
 * gives its size; then the file's first bytes are read, its extension is lower-cased, and
 * classificar picks a branch from both. Images are labelled by content and measured from their
 * header, spreadsheets list their sheet names, and media are probed with ffprobe, taking the held
 * probe from Ferramentas when one is ready. analisar_com_sonda returns media results together with
 * the probe's data, and sem_sonda pairs the other branches with none; analisar_arquivo keeps only
 * the result.
 */
#include "analise.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "conversao/idioma.hpp"
#include "deteccao.hpp"
#include "imagem/dimensoes.hpp"
#include "imagem/formatos_imagem.hpp"
#include "midia/sonda_retida.hpp"
#include "midia/sondar.hpp"
#include "planilha/leitor.hpp"
#include "planilha/tabela.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

// False whenever the head is shorter than the signature, so a short or empty file never matches.
bool comeca_com(std::span<const unsigned char> b, std::string_view assinatura) {
    return b.size() >= assinatura.size() && std::memcmp(b.data(), assinatura.data(), assinatura.size()) == 0;
}

// Signature of a ZIP local file header; ODS and OOXML workbooks are ZIP archives.
bool cabeca_zip(std::span<const unsigned char> b) { return comeca_com(b, std::string_view("PK\3\4", 4)); }

// The eight-byte compound-file signature; the literal holds no zero byte, so the view made from it
// covers all eight bytes.
bool cabeca_ole(std::span<const unsigned char> b) {
    return comeca_com(b, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// An ISO media file opens with a box whose size fills bytes 0..3 and whose type "ftyp" fills bytes
// 4..7; twelve bytes are asked for, although only the type is compared.
bool caixa_ftyp(std::span<const unsigned char> b) {
    return b.size() >= 12 && std::memcmp(b.data() + 4, "ftyp", 4) == 0;
}

// Exact comparison, so `ext` must already be lower-cased, as extensao_de makes it.
template <std::size_t N>
bool uma_de(std::string_view ext, const std::array<std::string_view, N>& lista) {
    return std::ranges::find(lista, ext) != lista.end();
}

constexpr std::array<std::string_view, 4> EXTENSOES_ZIP = {"ods", "xlsx", "xlsm", "xlsb"};
// Unlike the ZIP list, this has no "ods", so an .ods file with a compound-file head is not
// reported as protected.
constexpr std::array<std::string_view, 3> EXTENSOES_OOXML = {"xlsx", "xlsm", "xlsb"};
constexpr std::array<std::string_view, 3> EXTENSOES_TEXTO = {"csv", "tsv", "txt"};

// Decoder names as ffprobe gives them, each with its display label; several decoders share one
// label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> ROTULOS_CODEC = {{
    {"h264", "H.264"},          {"hevc", "H.265 (HEVC)"},       {"mpeg4", "MPEG-4"},
    {"msmpeg4v2", "MPEG-4 (DivX)"}, {"msmpeg4v3", "MPEG-4 (DivX)"}, {"mpeg2video", "MPEG-2"},
    {"mpeg1video", "MPEG-1"},    {"prores", "ProRes"},           {"mjpeg", "Motion JPEG"},
    {"wmv1", "WMV"},             {"wmv2", "WMV"},                {"wmv3", "WMV"},
    {"mp3", "MP3"},              {"mp3float", "MP3"},            {"opus", "Opus"},
    {"vorbis", "Vorbis"},        {"wmav1", "WMA"},               {"wmav2", "WMA"},
    {"wmapro", "WMA"},           {"amr_nb", "AMR"},              {"amr_wb", "AMR"},
    {"ac3", "Dolby Digital"},    {"eac3", "Dolby Digital"},      {"alac", "ALAC"},
}};

// Only a-z change, so the bytes of UTF-8 characters pass through untouched.
std::string maiusculas_ascii(std::string_view texto) {
    std::string saida(texto);
    for (char& c : saida) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return saida;
}

using Analise = std::expected<ResultadoAnalise, ErroConversao>;
using AnaliseComSonda = std::expected<AnaliseSondada, ErroConversao>;

ResultadoAnalise novo_resultado_analise(const std::filesystem::path& caminho, std::uint64_t bytes, TipoArquivo tipo,
                                        std::string formato) {
    ResultadoAnalise r;
    r.caminho = texto_caminho(caminho);
    r.bytes = bytes;
    r.tipo = tipo;
    r.formato = std::move(formato);
    return r;
}

// Width and height from the header alone (HEIF and AVIF through libheif,
// without FFmpeg); a header that cannot be read leaves them absent without
// failing the analysis.
void ler_tamanho_imagem(ResultadoAnalise& r, const std::filesystem::path& caminho, TipoImagem tipo) {
    auto fonte = FonteArquivo::abrir(caminho);
    if (!fonte) return;
    if (const auto dimensoes = ler_dimensoes(tipo, *fonte)) {
        r.largura = dimensoes->largura;
        r.altura = dimensoes->altura;
    }
}

// Every image can become each format the image-format table writes, offered
// in the order of the targets' codes.
std::vector<FormatoAlvo> alvos_de_imagem() {
    std::vector<FormatoAlvo> alvos;
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        if (formato_do_alvo(alvo) != nullptr) alvos.push_back(alvo);
    }
    return alvos;
}

// The format label comes from the detected content, not the extension: a PNG named .jpg shows as
// PNG.
Analise ramo_imagem(const std::filesystem::path& caminho, std::uint64_t bytes, TipoImagem tipo) {
    ResultadoAnalise r = novo_resultado_analise(caminho, bytes, TipoArquivo::imagem, std::string(rotulo(tipo)));
    ler_tamanho_imagem(r, caminho, tipo);
    r.alvos = alvos_de(TipoArquivo::imagem, false);
    return r;
}

// A text table has one sheet, named after the file; a workbook lists its
// sheets without any cell being read.
std::expected<std::vector<std::string>, ErroConversao> abrir_planilha_analise(const std::filesystem::path& caminho) {
    if (planilha::e_tabela_texto(caminho)) return std::vector<std::string>{nome_base(caminho)};
    auto livro = planilha::abrir_livro(caminho);
    if (!livro) return std::unexpected(planilha::erro_de_planilha(livro.error(), caminho));
    return (*livro)->nomes_abas();
}

// The label is the extension in capitals, e.g. "xlsm" -> "XLSM"; an opening failure passes through
// erro_de_planilha.
Analise ramo_planilha(const std::filesystem::path& caminho, std::uint64_t bytes, std::string_view ext) {
    ResultadoAnalise r = novo_resultado_analise(caminho, bytes, TipoArquivo::planilha, maiusculas_ascii(ext));
    auto abas = abrir_planilha_analise(caminho);
    if (!abas) return std::unexpected(std::move(abas.error()));
    r.abas = std::move(*abas);
    r.alvos = alvos_de(TipoArquivo::planilha, false);
    return r;
}

// Without tools it fails with SemFfmpeg before any process runs; tomar_sonda gives the held
// ffprobe or none.
AnaliseComSonda ramo_midia(const std::filesystem::path& caminho, std::uint64_t bytes, std::string_view ext,
                           const Ferramentas* ferramentas, const Cancelar* cancelar) {
    if (ferramentas == nullptr) return std::unexpected(erros::SemFfmpeg{});
    auto info = sondar_retida_ou_nao(ferramentas->tomar_sonda(), ferramentas->ffprobe(), caminho, cancelar);
    if (!info) return std::unexpected(std::move(info.error()));
    // The probe already leaves cover pictures out of `video`.
    if (!info->video && !info->audio) {
        return std::unexpected(erros::Danificado{texto_caminho(caminho), traduzir("danif-sem-faixas")});
    }
    // A file with both a picture and sound is video, with the video codec as its label and targets
    // mp4, mp3, m4a, wav and flac.
    const TipoArquivo tipo = info->video ? TipoArquivo::video : TipoArquivo::audio;
    ResultadoAnalise r =
        novo_resultado_analise(caminho, bytes, tipo, maiusculas_ascii(ext.empty() ? info->formato : ext));
    r.duracao = info->duracao;
    r.tem_audio = info->audio.has_value();
    if (info->video) {
        r.largura = info->video->largura;
        r.altura = info->video->altura;
        r.codec = nome_codec(info->video->codec);
    } else {
        // `audio` is present here because the check above returned when both were absent.
        r.codec = nome_codec(info->audio->codec);
    }
    r.alvos = alvos_de(tipo, r.tem_audio);
    return AnaliseSondada{std::move(r), std::move(*info)};
}

AnaliseComSonda sem_sonda(Analise analise) {
    if (!analise) return std::unexpected(std::move(analise.error()));
    return AnaliseSondada{std::move(*analise), std::nullopt};
}

}  // namespace

// Uses the text after the last dot: "foto.JPG" -> "jpg", "a.tar.gz" -> "gz"; a name without a dot,
// one whose only dot leads (".perfil") and ".." give an empty extension.
std::string extensao_de(const std::filesystem::path& caminho) {
    const std::string nome = caminho.filename().native();
    const std::size_t ponto = nome.rfind('.');
    if (nome == ".." || ponto == std::string::npos || ponto == 0) return {};
    return texto::minusculas_ascii(texto::utf8_com_substituicao(std::string_view(nome).substr(ponto + 1)));
}

// Reads at most TAMANHO_CABECA bytes; the vector is shrunk to what the read returned, so a short
// file gives a short head.
std::expected<std::vector<unsigned char>, std::error_code> ler_cabeca(const std::filesystem::path& caminho) {
    // Non-blocking: should a pipe take the place of the file, its open and
    // read return at once instead of waiting for a writer.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    const so::Descritor arquivo(fd);
    std::vector<unsigned char> cabeca(TAMANHO_CABECA);
    const auto lidos = so::ler(arquivo.fd(), cabeca);
    if (!lidos) return std::unexpected(lidos.error());
    cabeca.resize(*lidos);
    return cabeca;
}

// Order decides the branch: content marks an image first, so a PNG named .csv is an image; a ZIP
// or compound-file head counts only with a matching extension; a text extension also needs
// parece_texto; media is last, by extension or by an ftyp box.
Ramo classificar(std::span<const unsigned char> cabeca, std::string_view ext) {
    if (detectar_imagem(cabeca) != TipoImagem::nenhum) return Ramo::imagem;
    if (cabeca_zip(cabeca) && uma_de(ext, EXTENSOES_ZIP)) return Ramo::planilha;
    if (cabeca_ole(cabeca) && ext == "xls") return Ramo::planilha;
    // An OOXML workbook inside a compound file is an encrypted one.
    if (cabeca_ole(cabeca) && uma_de(ext, EXTENSOES_OOXML)) return Ramo::protegido;
    if (uma_de(ext, EXTENSOES_TEXTO) && parece_texto(cabeca)) return Ramo::planilha;
    if (uma_de(ext, EXTENSOES_MIDIA) || caixa_ftyp(cabeca)) return Ramo::midia;
    return Ramo::desconhecido;
}

// A video without sound can only become MP4, since each audio target needs a sound track.
std::vector<FormatoAlvo> alvos_de(TipoArquivo tipo, bool tem_audio) {
    using enum FormatoAlvo;
    switch (tipo) {
        case TipoArquivo::audio: return {mp3, m4a, wav, flac};
        case TipoArquivo::video: return tem_audio ? std::vector{mp4, mp3, m4a, wav, flac} : std::vector{mp4};
        case TipoArquivo::planilha: return {xlsx, csv};
        case TipoArquivo::imagem: return alvos_de_imagem();
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::expected<AnaliseSondada, ErroConversao> analisar_com_sonda(const std::filesystem::path& caminho,
                                                                const Ferramentas* ferramentas,
                                                                const Cancelar* cancelar) {
    // One status query, links followed, gives both the kind and the size.
    struct stat info {};
    // stat follows links, so a dangling link, a folder or a device all give NaoExiste.
    if (::stat(caminho.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::unexpected(erros::NaoExiste{texto_caminho(caminho)});
    }
    const auto bytes = static_cast<std::uint64_t>(info.st_size);

    // Opening or reading can still fail after stat succeeded, and that is reported as a read error
    // on the path.
    const auto cabeca = ler_cabeca(caminho);
    if (!cabeca) return std::unexpected(erro_leitura(caminho, cabeca.error()));
    const std::string ext = extensao_de(caminho);
    switch (classificar(*cabeca, ext)) {
        case Ramo::imagem: return sem_sonda(ramo_imagem(caminho, bytes, detectar_imagem(*cabeca)));
        case Ramo::planilha: return sem_sonda(ramo_planilha(caminho, bytes, ext));
        case Ramo::protegido: return std::unexpected(erros::Protegido{texto_caminho(caminho)});
        case Ramo::midia: return ramo_midia(caminho, bytes, ext, ferramentas, cancelar);
        case Ramo::desconhecido: break;
    }
    return std::unexpected(erros::FormatoDesconhecido{texto_caminho(caminho)});
}

std::expected<ResultadoAnalise, ErroConversao> analisar_arquivo(const std::filesystem::path& caminho,
                                                                const Ferramentas* ferramentas) {
    // Drops the probe's data and keeps only the analysis.
    auto analise = analisar_com_sonda(caminho, ferramentas);
    if (!analise) return std::unexpected(std::move(analise.error()));
    return std::move(analise->resultado);
}

// The table is searched first; then any "pcm_" decoder, such as "pcm_s16le", reads "PCM"; any
// other name is shown in capitals, e.g. "aac" -> "AAC".
std::string nome_codec(std::string_view codec) {
    for (const auto& [nome, rotulo] : ROTULOS_CODEC) {
        if (nome == codec) return std::string(rotulo);
    }
    if (codec.starts_with("pcm_")) return "PCM";
    return maiusculas_ascii(codec);
}

}  // namespace conversao
