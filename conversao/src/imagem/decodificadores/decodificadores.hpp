// The still-image decoders: one per format, each over the whole file held in
// memory. A decoder returns the pixels as stored (top row first, orientation
// not applied), the orientation the file asks for and its ICC profile, or the
// library's own text of what went wrong.
//
// Every decoder checks the size its header declares against
// LIMITE_MEMORIA_IMAGEM (decodificacao::conferir_tamanho) before it or its
// library allocates a row or the pixels, and a width or height of 0 is a
// failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "deteccao.hpp"
#include "imagem/imagem.hpp"

namespace conversao {

// How much damage a decode tolerates. A source photo that lost its last few
// bytes still opens; a result the engine has just written must be whole, so
// verification refuses any warning (libjpeg's "premature end of data",
// libpng's benign errors, a GIF or WebP cut short).
enum class Rigor : std::uint8_t { tolerante, estrito };

struct Decodificado {
    Imagem imagem;
    // 1-8 with EXIF semantics; 1 for the formats that carry none.
    std::uint16_t orientacao = 1;
    std::optional<std::vector<unsigned char>> icc;
};

using ResultadoDecodificacao = std::expected<Decodificado, std::string>;

ResultadoDecodificacao decodificar_jpeg(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_png(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_gif(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_bmp(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_tiff(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_webp(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_ico(std::span<const unsigned char> arquivo, Rigor rigor);
// HEIF and AVIF through libheif (heif.hpp): orientation 1, since libheif
// applies the file's own transformations; no profile.
ResultadoDecodificacao decodificar_heif(std::span<const unsigned char> arquivo, Rigor rigor);

// The decoder of the kind given, as the image-format table holds it; the
// bytes are never sniffed again. `nenhum` has no decoder and fails.
ResultadoDecodificacao decodificar(TipoImagem tipo, std::span<const unsigned char> arquivo,
                                   Rigor rigor = Rigor::tolerante);

}  // namespace conversao
