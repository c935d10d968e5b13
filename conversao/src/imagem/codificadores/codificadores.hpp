// The encoders of the six image targets. Each writes one whole file into
// memory, or fails with the library's text (or our own, in English, for the
// formats we write ourselves).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "imagem/imagem.hpp"
#include "imagem/linhas_prontas.hpp"

namespace conversao {

using Codificado = std::expected<std::vector<unsigned char>, std::string>;

// Baseline JPEG from RGB 8-bit: Y, Cb, Cr (ids 1, 2, 3) all sampled 1 × 1,
// the standard tables scaled by the quality (1..100) the IJG way, the
// standard Huffman tables, and the segments in the order SOI, JFIF APP0
// (density 1 × 1, no unit), SOF0, DQT, DHT, SOS. libjpeg-turbo refuses
// sides above 65500.
Codificado codificar_jpeg(const Imagem& rgb8, int qualidade);

// The same file from the stored rows of an image that orientation 1 to 4
// (mantem_linhas) turns upright, maybe still being decoded: each row is
// encoded once `prontas` (when given) announces the stored row it comes
// from. Fails when the rows stop coming.
Codificado codificar_jpeg_em_chegada(const VistaImagem& rgb8, std::uint16_t orientacao, int qualidade,
                                     LinhasProntas* prontas);

// PNG in the image's own layout and depth (16-bit samples stored big-endian),
// at zlib level 9 with every row filter tried. Floats are refused. The
// pixels' memory goes back as their rows are compressed.
Codificado codificar_png(Imagem imagem);

// Lossy WebP from RGB 8-bit or RGBA 8-bit at quality 1..100, alpha kept.
// Sides above 16383 are refused before anything is allocated. The pixels'
// memory goes back as libwebp takes its own copy of their rows.
Codificado codificar_webp(Imagem rgb8_ou_rgba8, int qualidade);

// Uncompressed TIFF from RGB 8-bit or RGBA 8-bit (alpha unassociated).
Codificado codificar_tiff(const Imagem& rgb8_ou_rgba8);

// BMP from RGB 8-bit (24 bits per pixel) or RGBA 8-bit (32 bits with a
// version 4 header whose masks keep the alpha).
Codificado codificar_bmp(const Imagem& rgb8_ou_rgba8);

// An ICO holding one PNG image of RGBA 8-bit; sides 1..256.
Codificado codificar_ico(const Imagem& rgba8);

}  // namespace conversao
