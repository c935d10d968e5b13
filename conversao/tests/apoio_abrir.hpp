// Test helpers for image opening: files written by the real codec libraries
// (libjpeg, libpng, giflib, libtiff, libwebp) with the odd settings the
// decoders must meet, BMP and ICO files built byte by byte, and pixel
// comparisons.
#pragma once

#include <cstdint>
#include <filesystem>
#include <array>
#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tiffio.h>

#include "apoio_imagem.hpp"
#include "imagem/imagem.hpp"

namespace conversao {

// An image's pixels against the bytes a test expects (found by argument
// lookup, the pixels' allocator being ours).
inline bool operator==(const BytesPixels& pixels, const std::vector<unsigned char>& esperado) {
    return std::ranges::equal(pixels, esperado);
}

}  // namespace conversao

namespace conversao::teste {

// A small deterministic picture: every sample a different function of x, y
// and the channel, over the layout's whole range.
Imagem imagem_padrao(std::uint32_t largura, std::uint32_t altura, Layout layout);

// The largest difference between two images' samples (in the layout's own
// units); nothing when size or layout differ.
std::optional<double> maior_diferenca(const Imagem& a, const Imagem& b);

// ---- JPEG (libjpeg) ----
struct OpcoesJpeg {
    int entrada = 2;  // JCS_RGB; 1 grey, 4 CMYK
    int gravado = 3;                  // JCS_YCbCr; 1 grey, 4 CMYK, 5 YCCK
    bool progressivo = false;
    bool marcador_adobe = true;  // only matters for CMYK and YCCK
    int qualidade = 100;
    int luma_h = 1;  // the first component's sampling factors; the others 1 x 1
    int luma_v = 1;
    Bytes icc;
    Bytes exif;  // a TIFF block, written as APP1 "Exif" 00 00
};
// `pixels` holds largura * altura * (1, 3 or 4) samples.
Bytes escrever_jpeg(const OpcoesJpeg& opcoes, std::uint32_t largura, std::uint32_t altura,
                    std::span<const unsigned char> pixels);

// A TIFF block with only Orientation in IFD0.
Bytes bloco_orientacao(std::uint16_t orientacao);

// ---- PNG (libpng) ----
struct OpcoesPng {
    int tipo_cor = 2;  // PNG_COLOR_TYPE_RGB
    int profundidade = 8;
    bool entrelacado = false;
    std::vector<std::array<unsigned char, 3>> paleta;
    Bytes trns;                                        // palette alphas
    std::optional<std::array<std::uint16_t, 3>> trns_cor;  // grey uses [0]
    Bytes icc;
    Bytes exif;
};
// `linhas` holds the rows as PNG stores them (16-bit big-endian, packed bits).
Bytes escrever_png(const OpcoesPng& opcoes, std::uint32_t largura, std::uint32_t altura, const Bytes& linhas);
// An 8 or 16-bit image of one of the four integer layouts as a PNG.
Bytes png_de(const Imagem& imagem, bool entrelacado = false);

// ---- GIF (giflib) ----
struct QuadroGif {
    int x = 0, y = 0, largura = 0, altura = 0;
    bool entrelacado = false;
    std::vector<unsigned char> indices;  // largura * altura, rows top first
    int transparente = -1;
};
// Colour i of the 256-colour table is (i, 255 - i, i * 7 mod 256).
Bytes escrever_gif(int tela_largura, int tela_altura, const std::vector<QuadroGif>& quadros);
std::array<unsigned char, 3> cor_gif(unsigned indice);

// ---- TIFF (libtiff) ----
// Opens a file for writing, lets `preparar` set the tags and write the
// data, and returns the file's bytes.
Bytes escrever_tiff(const std::filesystem::path& caminho, const std::function<void(TIFF*)>& preparar);
// Sets the usual tags and writes the image's rows as strips (or 16 x 16
// tiles), chunky; `extras` marks the last sample as that kind of alpha.
void gravar_tiff(TIFF* tiff, const Imagem& imagem, std::uint16_t fotometria, bool ladrilhos = false,
                 std::uint16_t extras = 0);

// ---- WebP (libwebp) ----
Bytes webp_sem_perda(const Imagem& rgba8);
Bytes webp_com_perda(const Imagem& rgb8);
// A container made by hand: VP8X with the flags its chunks need, then the
// chunks in order. Each chunk is a fourcc and its payload.
Bytes montar_webp(std::uint32_t largura, std::uint32_t altura, std::uint8_t bandeiras,
                  const std::vector<std::pair<std::string, Bytes>>& pedacos);
// The payload of a VP8L (or VP8) image chunk of a WebP file.
Bytes pedaco_imagem_webp(const Bytes& webp, std::string* fourcc);
// An ANMF payload: frame position and size, duration 100 ms, no blending.
Bytes quadro_anmf(std::uint32_t x, std::uint32_t y, const Imagem& rgba8);

// ---- BMP and ICO, byte by byte ----
void le16(Bytes& b, std::uint32_t v);
void le32(Bytes& b, std::uint32_t v);
// A BMP file: file header, a DIB header of `tamanho_dib` bytes (12, 40, 56,
// 108 or 124) with the given fields, then `extra` (masks, palette) and the
// pixel bytes.
Bytes montar_bmp(std::uint32_t tamanho_dib, std::int32_t largura, std::int32_t altura, std::uint16_t bits,
                 std::uint32_t compressao, const Bytes& extra, const Bytes& pixels,
                 std::array<std::uint32_t, 4> mascaras = {});
// An icon DIB: 40-byte header of twice the height, palette, XOR rows
// bottom-up, AND mask.
Bytes dib_de_icone(std::uint32_t largura, std::uint32_t altura, std::uint16_t bits, const Bytes& paleta,
                   const Bytes& xor_linhas, const Bytes& and_linhas);
struct EntradaIcone {
    unsigned largura_dir = 0;  // as the directory states it (256 written as 0)
    unsigned altura_dir = 0;
    std::uint16_t bits_dir = 0;
    Bytes dados;
};
Bytes montar_ico(const std::vector<EntradaIcone>& entradas);

}  // namespace conversao::teste
