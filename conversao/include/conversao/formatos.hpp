// The thirteen formats a file can be converted to.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace conversao {

// The codes are fixed: 0..5 images, 6..9 audio, 10 video, 11..12 spreadsheets.
enum class FormatoAlvo : std::uint8_t {
    jpg = 0,
    png = 1,
    webp = 2,
    tiff = 3,
    bmp = 4,
    ico = 5,
    mp3 = 6,
    m4a = 7,
    wav = 8,
    flac = 9,
    mp4 = 10,
    xlsx = 11,
    csv = 12,
};

inline constexpr std::array<FormatoAlvo, 13> TODOS_ALVOS = {
    FormatoAlvo::jpg,  FormatoAlvo::png, FormatoAlvo::webp, FormatoAlvo::tiff, FormatoAlvo::bmp,
    FormatoAlvo::ico,  FormatoAlvo::mp3, FormatoAlvo::m4a,  FormatoAlvo::wav,  FormatoAlvo::flac,
    FormatoAlvo::mp4,  FormatoAlvo::xlsx, FormatoAlvo::csv};

enum class GrupoAlvo : std::uint8_t { imagem, audio, video, planilha };

// The name shown in messages: "JPG", "WebP", "TIFF", ...
std::string_view nome_exibicao(FormatoAlvo alvo);
// The extension of results, without its dot: "tif" for TIFF.
std::string_view extensao(FormatoAlvo alvo);
GrupoAlvo grupo(FormatoAlvo alvo);

// A target by the extension of its results or by one of the other names it
// goes by, jpeg, tiff and aac: white space trimmed, leading dots skipped,
// ASCII letters lower-cased.
std::optional<FormatoAlvo> alvo_de_nome(std::string_view nome);

}  // namespace conversao
