// What kind of image a file holds, told from its first bytes, and whether a
// sample of bytes looks like text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace conversao {

enum class TipoImagem : std::uint8_t {
    jpeg = 0,
    png = 1,
    gif = 2,
    bmp = 3,
    tiff = 4,
    webp = 5,
    ico = 6,
    heif = 7,  // decoded through libheif, FFmpeg as the fallback
    avif = 8,  // decoded through libheif, FFmpeg as the fallback
    nenhum = 255,
};

// The label the analysis shows as a file's format: "JPG", "HEIC", ...
// Empty for `nenhum`.
std::string_view rotulo(TipoImagem tipo);

// The image kind of a file from as many of its first bytes as the caller
// has. Reads nothing beyond them and never fails.
TipoImagem detectar_imagem(std::span<const unsigned char> inicio);

// True when the sample looks like text: a UTF-16 byte-order mark, or no
// zero byte at all.
bool parece_texto(std::span<const unsigned char> amostra);

}  // namespace conversao
