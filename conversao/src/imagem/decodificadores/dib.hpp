// The device-independent bitmap that BMP files and ICO entries hold, and the
// choice of one ICO entry. Shared by the decoders and the header reader, so
// that both report the same size for the same file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "imagem/imagem.hpp"

namespace conversao::dib {

// Compression codes of the DIB header.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;
inline constexpr std::uint32_t BI_ALPHABITFIELDS = 6;

// The bytes of a BMP's file header, before the DIB header.
inline constexpr std::size_t CABECALHO_ARQUIVO = 14;
// The longest DIB header (BITMAPV5HEADER); reading this many bytes is always
// enough for ler_cabecalho.
inline constexpr std::size_t MAIOR_CABECALHO = 124;

struct Cabecalho {
    std::uint32_t tamanho = 0;  // of the header itself
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;  // rows stored, an icon's mask included
    bool de_cima_para_baixo = false;
    std::uint16_t bits = 0;
    std::uint32_t compressao = BI_RGB;
    std::uint32_t cores_usadas = 0;
    // Channel masks held inside the header (V3 and later), red green blue alpha.
    std::optional<std::array<std::uint32_t, 4>> mascaras;
    bool os2_antigo = false;  // the 12-byte core header: 3-byte palette entries
};

// The header at the start of `bytes`, which need hold only the header itself.
// Refuses a size of 0, an unknown header, depth or compression.
std::expected<Cabecalho, std::string> ler_cabecalho(std::span<const unsigned char> bytes);

// The pixels of a whole DIB (header, masks, palette, pixels). `inicio_pixels`
// is where a BMP file header says the pixels begin, counted from the DIB;
// absent, they follow the palette. An icon's DIB is twice as tall as its
// picture, the lower half an AND mask of transparency, and its 32-bit pixels
// carry alpha.
std::expected<Imagem, std::string> decodificar(std::span<const unsigned char> bytes,
                                               std::optional<std::size_t> inicio_pixels, bool icone);

// Width and height of the picture a DIB header describes (half the stored
// height for an icon).
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> dimensoes(const Cabecalho& cabecalho, bool icone);

// One entry of an ICO directory.
struct EntradaIco {
    std::uint32_t posicao = 0;
    std::uint32_t tamanho = 0;
};

// The bytes of an ICO directory: its 6-byte header and 16 bytes per entry.
inline constexpr std::size_t CABECALHO_ICO = 6;
inline constexpr std::size_t ENTRADA_ICO = 16;

// The entry an ICO file is shown by: the largest picture by the directory's
// width times height (0 meaning 256), then the deepest colour, then the
// first. Entries whose data lies outside the file are passed over.
// `diretorio` holds the header and every entry.
std::expected<EntradaIco, std::string> escolher_entrada(std::span<const unsigned char> diretorio,
                                                        std::uint64_t tamanho_arquivo);

}  // namespace conversao::dib
