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

}  // namespace conversao
