// What kind of image a file holds, told from its first bytes, and whether a
// sample of bytes looks like text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace conversao {

// The codes index the image-format table (imagem/formatos_imagem.hpp), which
// says for each kind how it is recognised, opened, measured and written.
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
// has: the first kind of the image-format table whose test matches. Reads
// nothing beyond them and never fails.
TipoImagem detectar_imagem(std::span<const unsigned char> inicio);

// The recognition test of each kind, on as many first bytes as the caller
// has. HEIF and AVIF are ISO media files told by the brands of their
// file-type box: any AVIF brand makes an AVIF, and a HEIF brand a HEIF
// unless a video brand is there too.
bool reconhecer_jpeg(std::span<const unsigned char> inicio);
bool reconhecer_png(std::span<const unsigned char> inicio);
bool reconhecer_gif(std::span<const unsigned char> inicio);
bool reconhecer_bmp(std::span<const unsigned char> inicio);
bool reconhecer_tiff(std::span<const unsigned char> inicio);
bool reconhecer_webp(std::span<const unsigned char> inicio);
bool reconhecer_ico(std::span<const unsigned char> inicio);
bool reconhecer_heif(std::span<const unsigned char> inicio);
bool reconhecer_avif(std::span<const unsigned char> inicio);

// True when the sample looks like text: a UTF-16 byte-order mark, or no
// zero byte at all.
bool parece_texto(std::span<const unsigned char> amostra);

}  // namespace conversao
