// Turning an opened image into the 8-bit pixels an encoder takes.
//
// Every conversion works in place when the new layout is not larger than the
// old one, so a large image is never held twice.
#pragma once

#include <expected>
#include <string>

#include "imagem/imagem.hpp"

namespace conversao {

// Any layout to RGB 8-bit (grey repeated, alpha dropped) or RGBA 8-bit (an
// opaque alpha added where there is none). 16-bit samples are rounded to the
// nearest 8-bit value; floats are clamped to 0..1 first. Fails with a text
// when the new image would exceed LIMITE_MEMORIA_IMAGEM.
std::expected<Imagem, std::string> para_rgb8(Imagem imagem);
std::expected<Imagem, std::string> para_rgba8(Imagem imagem);

// RGBA 8-bit when the layout has alpha, RGB 8-bit when it has none.
std::expected<Imagem, std::string> pela_regra_do_alfa(Imagem imagem);

// The image over an opaque white canvas, as RGB 8-bit: each pixel in RGBA
// 8-bit is combined with white by the source-over rule in 32-bit floats and
// truncated. A layout without alpha only becomes RGB 8-bit.
std::expected<Imagem, std::string> sobre_branco(Imagem imagem);

}  // namespace conversao
