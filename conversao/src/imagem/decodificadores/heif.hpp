// HEIF (HEIC) and AVIF through libheif: the primary image of the file, with
// the file's own transformations (irot, imir, clap) applied by the library,
// and its EXIF block. The EXIF Orientation of such a file is only a note of
// what those transformations already do, so it is never applied again: the
// result's `orientacao` is always 1. The ICC profile is not taken.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {

struct HeifDecodificado {
    Decodificado decodificado;
    // The primary image's Exif item from its TIFF header on (the item's
    // first 4 bytes, the big-endian offset of that header, left out).
    std::optional<std::vector<unsigned char>> exif;
};

struct FalhaHeif {
    // libheif's own text, or the engine's when the size is refused.
    std::string texto;
    // The file declares a picture larger than LIMITE_MEMORIA_IMAGEM or than
    // libheif's limit on a side: no other decoder should be tried on it.
    bool grande_demais = false;
};

// The primary image of a HEIF or AVIF file held in memory, as 8-bit RGB or
// RGBA, or 16-bit when its samples have more than 8 bits (10 and 12-bit HDR
// photos), scaled to the whole 16-bit range. The size it declares is checked
// against LIMITE_MEMORIA_IMAGEM before anything is decoded.
std::expected<HeifDecodificado, FalhaHeif> ler_heif(std::span<const unsigned char> arquivo,
                                                   Rigor rigor = Rigor::tolerante);

// The size of the primary image as decoded (transformations applied), read
// from the file's boxes without decoding a pixel; libheif reads through the
// source, which need not hold the whole file in memory.
std::expected<Dimensoes, std::string> dimensoes_heif(FonteBytes& fonte);

}  // namespace conversao
