// Turning decoded pixels upright by an EXIF orientation.
#pragma once

#include <cstdint>

#include "imagem/imagem.hpp"

namespace conversao {

// Applies orientation 1-8 with EXIF semantics: 1 none, 2 mirror left-right,
// 3 rotate 180°, 4 mirror top-bottom, 5 transpose, 6 rotate 90° clockwise,
// 7 transverse, 8 rotate 90° counter-clockwise. 2 to 4 work in place; 5 to 8
// exchange width and height into a new buffer of the same size. Any other
// value leaves the image as it is.
Imagem orientar(Imagem imagem, std::uint16_t orientacao);

// Orientations that keep every stored row a row of the upright image (1 to
// 4, and the values orientar leaves alone): row `linha` of the upright image
// is stored row linha_guardada(...), mirrored when espelha_linhas(...). An
// encoder can so take the rows as stored, with no turned copy of the image.
bool mantem_linhas(std::uint16_t orientacao);
std::uint32_t linha_guardada(std::uint32_t linha, std::uint32_t altura, std::uint16_t orientacao);
bool espelha_linhas(std::uint16_t orientacao);
// One row of `largura` pixels of `bytes_por_pixel` bytes, right to left.
void espelhar_linha(const unsigned char* origem, unsigned char* destino, std::uint32_t largura,
                    unsigned bytes_por_pixel);

}  // namespace conversao
