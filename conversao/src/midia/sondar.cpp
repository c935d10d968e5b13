/*
 * Runs ffprobe on one file and turns its JSON report and error output into an InfoMidia or a
 * conversion error. opcoes_sonda builds the command and routes each block of the error stream to
 * an ErrosSonda. ErrosSonda keeps the last error line and notes whether a playlist reader or a
 * refused protocol showed up. Once the run ends, ErrosSonda::resposta bundles those notes with the
 * exit status and the captured JSON for ler_resposta_sonda. sondar_midia runs these steps in
 * order, and SondaRetida reuses opcoes_sonda, ErrosSonda and ler_resposta_sonda, so a held probe's
 * report is judged the same way.
 */
#include "midia/sondar.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "conversao/idioma.hpp"

namespace conversao {

namespace {

using Json = nlohmann::json;

// ffprobe's JSON for a file with many streams and long tags stays far below
// this; a larger report is cut, fails to parse and counts as nothing usable.
constexpr std::size_t LIMITE_RELATORIO = 16U << 20U;

// Null for anything that is not an object, including the discarded value of a failed parse, so
// every reader below can be handed any JSON without throwing.
const Json* membro(const Json& objeto, const char* nome) {
    if (!objeto.is_object()) return nullptr;
    const auto achado = objeto.find(nome);
    return achado == objeto.end() ? nullptr : &*achado;
}

std::string ler_texto(const Json& objeto, const char* nome) {
    const Json* valor = membro(objeto, nome);
    return valor != nullptr && valor->is_string() ? valor->get<std::string>() : std::string();
}

// A non-negative JSON integer, its low 32 bits; 0 otherwise.
std::uint32_t ler_natural(const Json& objeto, const char* nome) {
    const Json* valor = membro(objeto, nome);
    // Negative numbers and floats give 0; a value of 4294967297 (2^32 + 1) keeps only its low bits
    // and gives 1.
    if (valor == nullptr || !valor->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(valor->get<std::uint64_t>());
}

// A JSON number, or a JSON text holding one.
std::optional<double> ler_numero(const Json& objeto, const char* nome) {
    const Json* valor = membro(objeto, nome);
    if (valor == nullptr) return std::nullopt;
    if (valor->is_number()) return valor->get<double>();
    // ffprobe writes fields such as duration as text, for example "12.500000".
    if (valor->is_string()) return ler_decimal(valor->get_ref<const std::string&>());
    return std::nullopt;
}

// A cover image is reported as a video stream with attached_pic 1; condensar passes over such
// streams when it picks the video.
bool e_capa(const Json& fluxo) {
    const Json* disposicao = membro(fluxo, "disposition");
    const Json* capa = disposicao == nullptr ? nullptr : membro(*disposicao, "attached_pic");
    return capa != nullptr && capa->is_number_unsigned() && capa->get<std::uint64_t>() == 1;
}

bool e_do_tipo(const Json& fluxo, std::string_view tipo) {
    const Json* valor = membro(fluxo, "codec_type");
    return valor != nullptr && valor->is_string() && valor->get_ref<const std::string&>() == tipo;
}

// Degrees the picture is turned for display: the display matrix first, the
// older "rotate" tag after it.
double rotacao(const Json& fluxo) {
    const Json* lista = membro(fluxo, "side_data_list");
    if (lista != nullptr && lista->is_array()) {
        for (const Json& dado : *lista) {
            // The first side-data entry that carries a rotation decides, and the tag is not
            // consulted.
            if (auto r = ler_numero(dado, "rotation")) return *r;
        }
    }
    const Json* etiquetas = membro(fluxo, "tags");
    if (etiquetas == nullptr) return 0.0;
    return ler_numero(*etiquetas, "rotate").value_or(0.0);
}

// Within a degree of a quarter or three-quarter turn, either way: -90 gives a = 90, and 269.5 also
// counts.
bool deitado(double r) {
    const double a = std::fabs(r);
    return std::fabs(a - 90.0) < 1.0 || std::fabs(a - 270.0) < 1.0;
}

InfoVideo ler_video(const Json& fluxo) {
    InfoVideo video;
    video.codec = ler_texto(fluxo, "codec_name");
    video.pixel = ler_texto(fluxo, "pix_fmt");
    video.largura = ler_natural(fluxo, "width");
    video.altura = ler_natural(fluxo, "height");
    // Width and height as shown on screen: a 1920x1080 stream with rotation -90 becomes 1080x1920.
    if (deitado(rotacao(fluxo))) std::swap(video.largura, video.altura);
    auto fps = ler_taxa_quadros(ler_texto(fluxo, "avg_frame_rate"));
    // "0/0" and other rates that cannot be read fall through to r_frame_rate, and then to 30.
    if (!fps) fps = ler_taxa_quadros(ler_texto(fluxo, "r_frame_rate"));
    video.fps = fps.value_or(30.0);
    return video;
}

std::optional<double> ler_duracao(const Json& raiz, const Json& fluxos) {
    std::optional<double> duracao;
    // A format duration that parses stops the search, even when it is 0; it is then refused below
    // and the streams are never asked.
    if (const Json* formato = membro(raiz, "format")) duracao = ler_numero(*formato, "duration");
    for (auto fluxo = fluxos.begin(); !duracao && fluxo != fluxos.end(); ++fluxo) {
        duracao = ler_numero(*fluxo, "duration");
    }
    if (duracao && std::isfinite(*duracao) && *duracao > 0.0) return duracao;
    return std::nullopt;
}

std::string ler_formato(const Json& raiz) {
    const Json* formato = membro(raiz, "format");
    if (formato == nullptr) return {};
    std::string nome = ler_texto(*formato, "format_name");
    // "mov,mp4,m4a" keeps "mov"; with no comma, find gives npos, min clamps it to the size and
    // nothing is erased.
    nome.erase(std::min(nome.find(','), nome.size()));
    return nome;
}

InfoMidia condensar(const Json& raiz, const Json& fluxos) {
    InfoMidia info;
    info.duracao = ler_duracao(raiz, fluxos);
    info.formato = ler_formato(raiz);
    for (const Json& fluxo : fluxos) {
        // Only the first video stream that is not a cover and the first audio stream are kept.
        if (!info.video && e_do_tipo(fluxo, "video") && !e_capa(fluxo)) info.video = ler_video(fluxo);
        if (!info.audio && e_do_tipo(fluxo, "audio")) {
            info.audio = InfoAudio{ler_texto(fluxo, "codec_name"), ler_natural(fluxo, "channels")};
        }
    }
    return info;
}

ErroConversao danificado(const std::filesystem::path& arquivo, const RespostaSonda& resposta) {
    // The last error line, when there is one, explains the damage better than the generic
    // translated text.
    return erros::Danificado{texto_caminho(arquivo),
                             resposta.ultima_linha_erros.value_or(traduzir("danif-formato-nao-reconhecido"))};
}

// FFmpeg's log lines begin with the name of what logs them.
bool de_leitor_de_lista(std::string_view linha) {
    if (!linha.starts_with('[')) return false;
    const std::size_t fim = linha.find(" @ ");
    // For "[name @ ...] message", the text between '[' and " @ " is checked against
    // LEITORES_DE_LISTAS.
    return fim != std::string_view::npos && e_leitor_de_lista(linha.substr(1, fim - 1));
}

}  // namespace

std::optional<double> ler_decimal(std::string_view texto) {
    // from_chars takes no leading '+'; a number may still carry one.
    if (texto.starts_with('+')) {
        texto.remove_prefix(1);
        // "+3" gives 3, while "+-3" is refused, since from_chars would take the '-' as the sign.
        if (texto.starts_with('-')) return std::nullopt;
    }
    double valor = 0.0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    // The whole text must be a number: "12.5s" gives none.
    if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

std::optional<double> ler_taxa_quadros(std::string_view texto) {
    const std::size_t barra = texto.find('/');
    if (barra == std::string_view::npos) return std::nullopt;
    const auto numerador = ler_decimal(texto.substr(0, barra));
    const auto denominador = ler_decimal(texto.substr(barra + 1));
    // Written as !(x > 0) so that NaN is refused as well as zero and negative values, for example
    // "30000/0".
    if (!numerador || !denominador || !(*numerador > 0.0) || !(*denominador > 0.0)) return std::nullopt;
    return *numerador / *denominador;
}

bool e_leitor_de_lista(std::string_view formato) {
    return std::ranges::find(LEITORES_DE_LISTAS, formato) != LEITORES_DE_LISTAS.end();
}

bool lista_nos_erros(std::string_view linha) {
    // The probe allows only the file protocol, so this message means the input tried to reach
    // something else.
    return de_leitor_de_lista(linha) ||
           (linha.find("Protocol '") != std::string_view::npos &&
            linha.find("' not on whitelist '") != std::string_view::npos);
}

bool ErrosSonda::receber(std::string_view bloco) {
    linhas_.receber(bloco, [this](std::string_view linha) {
        // Once set, the flag stays set for the rest of the output.
        lista_ = lista_ || lista_nos_erros(linha);
        return true;
    });
    // The same block goes separately to both splitters, each keeping its own partial line.
    return ultima_.receber(bloco);
}

RespostaSonda ErrosSonda::resposta(bool saiu_bem, std::string json) const {
    const auto resto = linhas_.terminar();
    // A last line without LF is checked here, because receber never saw it end.
    return {saiu_bem, std::move(json), ultima_.linha(), lista_ || (resto && lista_nos_erros(*resto))};
}

std::string argumento_arquivo(const std::filesystem::path& arquivo) {
    std::error_code erro;
    // absolute can fail when the working folder cannot be read.
    const std::filesystem::path absoluto = std::filesystem::absolute(arquivo, erro);
    // Without a working folder the path stays relative; behind "file:" it is
    // still only ever a file name.
    return "file:" + (erro ? arquivo : absoluto).native();
}

std::expected<InfoMidia, ErroConversao> ler_resposta_sonda(const std::filesystem::path& arquivo,
                                                           const RespostaSonda& resposta) {
    // Parse errors and trailing text give a discarded value: no report at all.
    const Json raiz = Json::parse(resposta.json, nullptr, false);
    const Json* lista = membro(raiz, "streams");
    const Json nenhum = Json::array();
    const Json& fluxos = lista != nullptr && lista->is_array() ? *lista : nenhum;
    const Json* formato = membro(raiz, "format");
    // An empty "format" object still counts as a report, but a null one does not.
    const bool tem_algo = !fluxos.empty() || (formato != nullptr && !formato->is_null());
    if (!resposta.saiu_bem || !tem_algo) {
        // A failed run that shows signs of a playlist is an unknown format rather than a damaged
        // file.
        if (resposta.lista_nos_erros) return std::unexpected(erros::FormatoDesconhecido{texto_caminho(arquivo)});
        return std::unexpected(danificado(arquivo, resposta));
    }
    InfoMidia info = condensar(raiz, fluxos);
    // Even a successful report is refused when the container is one of the playlist readers.
    if (e_leitor_de_lista(info.formato)) return std::unexpected(erros::FormatoDesconhecido{texto_caminho(arquivo)});
    return info;
}

so::OpcoesProcesso opcoes_sonda(const std::filesystem::path& ffprobe, std::string alvo, ErrosSonda& erros) {
    so::OpcoesProcesso opcoes;
    // Only "file": nothing the file names can reach an address, and the
    // file itself stays the one protocol behind argumento_arquivo's prefix.
    opcoes.argumentos = {ffprobe.native(), "-v", "error", "-print_format", "json", "-show_format",
                         "-show_streams", "-protocol_whitelist", "file", std::move(alvo)};
    opcoes.erros = so::Destino::capturado;
    opcoes.limite_captura = LIMITE_RELATORIO;
    // The callback captures `erros` by reference, so it must outlive the run: here it is a local
    // of sondar_midia, and in SondaRetida a member.
    opcoes.ao_receber_erros = [&erros](std::string_view bloco) { return erros.receber(bloco); };
    return opcoes;
}

std::expected<InfoMidia, ErroConversao> sondar_midia(const std::filesystem::path& ffprobe,
                                                     const std::filesystem::path& arquivo,
                                                     const Cancelar* cancelar) {
    ErrosSonda erros;
    so::OpcoesProcesso opcoes = opcoes_sonda(ffprobe, argumento_arquivo(arquivo), erros);
    opcoes.cancelar = cancelar;
    auto resultado = so::executar(opcoes);
    // Failure to start or run the program is a read error on the file, while a cancel gives its
    // own error before the report is read.
    if (!resultado) return std::unexpected(erro_leitura(arquivo, resultado.error()));
    if (resultado->fim == so::FimProcesso::cancelado) return std::unexpected(erros::Cancelado{});
    return ler_resposta_sonda(arquivo, erros.resposta(resultado->sucesso(), std::move(resultado->saida)));
}

}  // namespace conversao
