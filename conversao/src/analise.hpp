// The pieces of the file analysis that decide by name and first bytes alone,
// and the analysis that keeps what ffprobe said for the conversion.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "conversao/analise.hpp"
#include "midia/sondar.hpp"

namespace conversao {

// Every content test looks at no more than this many first bytes.
inline constexpr std::size_t TAMANHO_CABECA = 512;

// The extensions taken as audio or video on their own, whatever the file holds.
inline constexpr std::array<std::string_view, 38> EXTENSOES_MIDIA = {
    "mp3", "wav", "ogg", "oga", "aac",  "m4a", "wma",  "amr", "aif",  "ac3",  "mka",  "caf", "m4b",
    "3ga", "mp4", "m4v", "mov", "mkv",  "avi", "wmv",  "flv", "3gp",  "3g2",  "mts",  "mpg", "vob",
    "ogv", "asf", "f4v", "opus", "flac", "aiff", "weba", "webm", "m2ts", "mpeg", "divx", "ts"};

// Which branch of the analysis a file takes, before any reader looks at it.
enum class Ramo : unsigned char { imagem, planilha, protegido, midia, desconhecido };

// The lower-cased extension of the last path component: none (empty) when it
// has no dot, when its only dot leads (".mp3") or when it is "..".
std::string extensao_de(const std::filesystem::path& caminho);

// Up to TAMANHO_CABECA first bytes: short reads are retried until that many
// or the end of the file, so a short read never changes what a file is taken for.
std::expected<std::vector<unsigned char>, std::error_code> ler_cabeca(const std::filesystem::path& caminho);

// The branch for a head and an extension (images by content first).
Ramo classificar(std::span<const unsigned char> cabeca, std::string_view extensao);

std::vector<FormatoAlvo> alvos_de(TipoArquivo tipo, bool tem_audio);

// The display label of an FFmpeg codec name: "h264" -> "H.264", "vp9" -> "VP9".
std::string nome_codec(std::string_view codec);

// An analysis and, for audio and video, the probe it was made from.
struct AnaliseSondada {
    ResultadoAnalise resultado;
    std::optional<InfoMidia> midia;  // present exactly for audio and video
};

// analisar_arquivo keeping the probe: the driver hands it to the media
// conversion of the same file, which then starts no ffprobe on the source.
// `cancelar` ends that probe, held or not, with `cancelado`.
std::expected<AnaliseSondada, ErroConversao> analisar_com_sonda(const std::filesystem::path& caminho,
                                                                const Ferramentas* ferramentas,
                                                                const Cancelar* cancelar = nullptr);

}  // namespace conversao
