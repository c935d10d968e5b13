/*
 * Builds the FFmpeg command line for each audio and video target. montar_argumentos picks the
 * audio or video builder by the target's group. The video builder either copies the streams as
 * they are or scales and re-encodes them with the first H.264 encoder that Ferramentas reports.
 * Both builders produce an ArgumentosAlvo. linha_de_comando then wraps it between a fixed head
 * naming the source and a tail with the progress options and the partial file.
 */
#include "midia/comandos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "texto.hpp"

namespace conversao {

namespace {

// The H.264 encoders, best first.
constexpr std::array<std::string_view, 3> CODIFICADORES_H264 = {"libx264", "h264_mf", "libopenh264"};

// Only MP3 gets 320k at the high setting; every other target tops out at 256k. The return after
// the switch covers values outside the three enumerators.
std::string_view taxa_audio(FormatoAlvo alvo, QualidadeAudio qualidade) {
    switch (qualidade) {
        case QualidadeAudio::menor:
            return "128k";
        case QualidadeAudio::normal:
            return "192k";
        case QualidadeAudio::alta:
            return alvo == FormatoAlvo::mp3 ? "320k" : "256k";
    }
    return "192k";
}

// The longest side a size option allows; none for the original size.
std::optional<std::uint32_t> lado_maximo(TamanhoVideo tamanho) {
    switch (tamanho) {
        case TamanhoVideo::original:
            return std::nullopt;
        case TamanhoVideo::ate1080:
            return 1920;
        case TamanhoVideo::ate720:
            return 1280;
    }
    return std::nullopt;
}

// Each view is copied into an owned string before the full expression ends, so a view into a
// temporary is copied while it is still alive, such as the bit-rate text built for the encoder.
void anexar(std::vector<std::string>& lista, std::initializer_list<std::string_view> itens) {
    for (const std::string_view item : itens) lista.emplace_back(item);
}

std::expected<ArgumentosAlvo, ErroConversao> argumentos_audio(FormatoAlvo alvo, QualidadeAudio qualidade,
                                                              const Ferramentas& ferramentas) {
    ArgumentosAlvo args;
    // Only the first audio stream is kept, with video, subtitles and data dropped and the source's
    // metadata carried over.
    anexar(args.lista, {"-map", "0:a:0", "-vn", "-sn", "-dn", "-map_metadata", "0"});
    switch (alvo) {
        case FormatoAlvo::mp3:
            // MP3 is the only audio target whose encoder is looked up; aac, pcm_s16le and flac are
            // used without asking.
            if (!ferramentas.tem_codificador("libmp3lame")) return std::unexpected(erros::SemFfmpeg{});
            anexar(args.lista, {"-c:a", "libmp3lame", "-b:a", taxa_audio(alvo, qualidade), "-id3v2_version", "3"});
            args.muxer = "mp3";
            break;
        case FormatoAlvo::m4a:
            anexar(args.lista, {"-c:a", "aac", "-b:a", taxa_audio(alvo, qualidade), "-movflags", "+faststart"});
            args.muxer = "ipod";
            break;
        case FormatoAlvo::wav:
            anexar(args.lista, {"-c:a", "pcm_s16le"});
            args.muxer = "wav";
            break;
        // Covers FLAC and any other target of the audio group.
        default:
            anexar(args.lista, {"-c:a", "flac"});
            args.muxer = "flac";
            break;
    }
    return args;
}

// Dereferences info.video, so the source must have a picture. Streams are copied only at the
// original size, for H.264 in 4:2:0, with no audio or audio an MP4 can carry.
bool copia_video(TamanhoVideo tamanho, const InfoMidia& info) {
    const InfoVideo& video = *info.video;
    return tamanho == TamanhoVideo::original && video.codec == "h264" &&
           (video.pixel == "yuv420p" || video.pixel == "yuvj420p") &&
           (!info.audio || audio_copiavel(info.audio->codec));
}

// Even sides (H.264 in 4:2:0 needs them); with a limit, the longer side
// shrinks to it and the other follows the aspect ratio. Nothing grows.
std::string filtro_escala(TamanhoVideo tamanho) {
    const auto limite = lado_maximo(tamanho);
    if (!limite) return "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p";
    const std::string l = texto::numero(*limite);
    // With ate720, a 1920×1080 source gets min(1280,1920)=1280 wide and -2 high, which FFmpeg
    // turns into the even 720. A 1080×1920 portrait source gets 720×1280. A 1279×717 source with
    // no limit becomes 1278×716.
    return "scale='if(gte(iw,ih),min(" + l + ",trunc(iw/2)*2),-2)':'if(gte(iw,ih),-2,min(" + l +
           ",trunc(ih/2)*2))',format=yuv420p";
}

std::expected<void, ErroConversao> anexar_codificador(std::vector<std::string>& lista, TamanhoVideo tamanho,
                                                      const InfoVideo& video, const Ferramentas& ferramentas) {
    // The list is ordered best first, so the first encoder FFmpeg has wins.
    const auto escolhido = std::ranges::find_if(
        CODIFICADORES_H264, [&](std::string_view nome) { return ferramentas.tem_codificador(nome); });
    if (escolhido == CODIFICADORES_H264.end()) return std::unexpected(erros::SemFfmpeg{});
    // libx264 is driven by a quality target (CRF). The other encoders need an explicit rate from
    // taxa_video.
    if (*escolhido == "libx264") {
        anexar(lista, {"-c:v", "libx264", "-preset", "medium", "-crf", "21"});
    } else {
        anexar(lista, {"-c:v", *escolhido, "-b:v", texto::numero(taxa_video(video, tamanho)) + "k"});
    }
    return {};
}

std::expected<ArgumentosAlvo, ErroConversao> argumentos_video(TamanhoVideo tamanho,
                                                              const InfoMidia& info,
                                                              const Ferramentas& ferramentas) {
    ArgumentosAlvo args{{}, "mp4"};
    // The trailing "?" makes the audio map optional, so a silent source does not fail.
    anexar(args.lista, {"-map", "0:v:0", "-map", "0:a:0?", "-sn", "-dn", "-map_metadata", "0"});
    if (copia_video(tamanho, info)) {
        anexar(args.lista, {"-c", "copy", "-tag:v", "avc1"});
    } else {
        anexar(args.lista, {"-vf", filtro_escala(tamanho)});
        if (auto feito = anexar_codificador(args.lista, tamanho, *info.video, ferramentas); !feito) {
            return std::unexpected(feito.error());
        }
        // When re-encoding, only AAC sound is copied. MP3 sound is re-encoded here even though
        // audio_copiavel accepts it.
        if (info.audio && info.audio->codec == "aac") {
            anexar(args.lista, {"-c:a", "copy"});
        } else if (info.audio) {
            anexar(args.lista, {"-c:a", "aac", "-b:a", "160k"});
        }
    }
    anexar(args.lista, {"-movflags", "+faststart"});
    return args;
}

}  // namespace

bool usa_codificadores(FormatoAlvo alvo) { return alvo == FormatoAlvo::mp3 || alvo == FormatoAlvo::mp4; }

bool audio_copiavel(std::string_view codec) { return codec == "aac" || codec == "mp3"; }

// Example: 1920×1080 at 30 fps with ate720 gives s=1280/1920, so 1280×720, then
// 1280·720·30·0.1/1000 = 2764.8, rounded to 2765. At the original size the same source gives 6221.
std::uint32_t taxa_video(const InfoVideo& video, TamanhoVideo tamanho) {
    double w = std::max<std::uint32_t>(video.largura, 2);
    double h = std::max<std::uint32_t>(video.altura, 2);
    if (const auto limite = lado_maximo(tamanho)) {
        const double s = std::min(static_cast<double>(*limite) / std::max(w, h), 1.0);
        w *= s;
        h *= s;
    }
    const double f = std::clamp(video.fps, 10.0, 60.0);
    return static_cast<std::uint32_t>(std::lround(std::clamp(w * h * f * 0.1 / 1000.0, 1000.0, 16000.0)));
}

std::expected<ArgumentosAlvo, ErroConversao> montar_argumentos(FormatoAlvo alvo, QualidadeAudio qualidade,
                                                               TamanhoVideo tamanho, const InfoMidia& info,
                                                               const Ferramentas& ferramentas) {
    switch (grupo(alvo)) {
        case GrupoAlvo::audio:
            return argumentos_audio(alvo, qualidade, ferramentas);
        case GrupoAlvo::video:
            return argumentos_video(tamanho, info, ferramentas);
        default:
            // The path in this error is left empty.
            return std::unexpected(erros::NaoConverte{{}, info.formato, std::string(nome_exibicao(alvo))});
    }
}

std::vector<std::string> linha_de_comando(const Ferramentas& ferramentas, const std::filesystem::path& origem,
                                          const ArgumentosAlvo& argumentos,
                                          const std::filesystem::path& parcial) {
    // The source may open "file" only: nothing it names can reach an address.
    std::vector<std::string> linha = {ferramentas.ffmpeg().native(), "-hide_banner", "-nostdin", "-v", "error",
                                      "-n", "-protocol_whitelist", "file", "-i", argumento_arquivo(origem)};
    linha.insert(linha.end(), argumentos.lista.begin(), argumentos.lista.end());
    // Progress lines go to standard output, and the muxer is named explicitly rather than taken
    // from the output name.
    anexar(linha, {"-progress", "pipe:1", "-nostats", "-f", argumentos.muxer});
    linha.push_back(argumento_arquivo(parcial));
    return linha;
}

}  // namespace conversao
