// What a media file holds, as ffprobe reports it: the one way the engine
// looks inside audio and video.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "midia/linhas.hpp"
#include "so/processo.hpp"

namespace conversao {

// The first video stream that is not a cover picture.
struct InfoVideo {
    std::string codec;  // "h264"; empty when unknown
    std::string pixel;  // "yuv420p"; empty when unknown
    double fps = 30.0;  // 30 when no rate is usable
    // As shown: exchanged when the stream is turned by about 90 or 270 degrees.
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;

    bool operator==(const InfoVideo&) const = default;
};

// The first audio stream.
struct InfoAudio {
    std::string codec;
    std::uint32_t canais = 0;

    bool operator==(const InfoAudio&) const = default;
};

struct InfoMidia {
    std::optional<double> duracao;  // seconds; only finite and above 0
    std::string formato;            // the container, "mov" of "mov,mp4,m4a,..."
    std::optional<InfoVideo> video;
    std::optional<InfoAudio> audio;

    bool operator==(const InfoMidia&) const = default;
};

// What one ffprobe run gave back.
struct RespostaSonda {
    bool saiu_bem = false;  // it exited by itself with status 0
    std::string json;       // standard output, whole
    // The last line of its error output; absent when that output was empty.
    std::optional<std::string> ultima_linha_erros;
    // Its error output shows the file at work as a list, a playlist or a
    // session (lista_nos_erros).
    bool lista_nos_erros = false;
};

// FFmpeg's readers that take a file as a list of other files or addresses
// (a concat list, an HLS or DASH playlist, an IMF composition, an image
// sequence's name pattern, an SDP session, a VobSub index, a script, a
// filter graph): whatever such a file names, it is no media of its own.
inline constexpr std::array<std::string_view, 14> LEITORES_DE_LISTAS = {
    "applehttp", "avisynth", "concat", "dash", "hls", "image2", "imf",
    "lavfi", "rtp", "rtsp", "sap", "sdp", "vapoursynth", "vobsub"};

// Whether ffprobe's container name (`InfoMidia::formato`) is one of those.
bool e_leitor_de_lista(std::string_view formato);

// Whether a line of ffprobe's error output comes from one of those readers
// ("[hls @ 0x55d1...] Error when loading first segment") or from the
// whitelist keeping another protocol out ("... Protocol 'rtp' not on
// whitelist 'file'!"): what a file that failed to open was asking for.
bool lista_nos_erros(std::string_view linha);

// A probe's error output, read as it streams by: its last line, and whether
// any line shows the file read as a list (lista_nos_erros).
class ErrosSonda {
public:
    // Suits the child-process runner's callback: it never asks to stop.
    bool receber(std::string_view bloco);

    // What the run gave back, once it has ended (`saiu_bem`) with `json` on
    // its standard output.
    RespostaSonda resposta(bool saiu_bem, std::string json) const;

private:
    UltimaLinha ultima_{false};
    DivisorLinhas linhas_;
    bool lista_ = false;
};

// Asks ffprobe about `arquivo`. `leitura` when ffprobe cannot be started,
// `danificado` when it rejects the file or reports nothing usable,
// `formato_desconhecido` when the file is read as a list of other files or
// addresses (LEITORES_DE_LISTAS), and `cancelado` when the flag ends it
// first.
std::expected<InfoMidia, ErroConversao> sondar_midia(const std::filesystem::path& ffprobe,
                                                     const std::filesystem::path& arquivo,
                                                     const Cancelar* cancelar = nullptr);

// The report of an ffprobe run on `arquivo` condensed into an InfoMidia.
std::expected<InfoMidia, ErroConversao> ler_resposta_sonda(const std::filesystem::path& arquivo,
                                                           const RespostaSonda& resposta);

// A rate written "numerator/denominator", both above 0: "30000/1001" -> 29.97.
std::optional<double> ler_taxa_quadros(std::string_view texto);

// A whole text in floating-point notation ("25", "0.040000", "1e3", "N/A"
// is none); no spaces around it.
std::optional<double> ler_decimal(std::string_view texto);

// How ffprobe is run for a report on `alvo`, a file as argumento_arquivo
// gives it: its last argument, the only protocol it may open being "file".
// Its error output goes to `erros`.
so::OpcoesProcesso opcoes_sonda(const std::filesystem::path& ffprobe, std::string alvo, ErrosSonda& erros);

// A file as FFmpeg and ffprobe must receive it: absolute and behind the
// "file:" protocol, so that no name ("-x.mp4", "concat:a|b") reads as an
// option or as another protocol.
std::string argumento_arquivo(const std::filesystem::path& arquivo);

}  // namespace conversao
