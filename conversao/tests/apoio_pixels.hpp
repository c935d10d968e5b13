// Test helpers for the image pipeline: synthetic images in every layout, and
// results decoded back to their samples by the codec libraries themselves
// (and by ffmpeg for BMP and ICO, which no library here reads).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "imagem/imagem.hpp"

namespace conversao::teste {

// An image whose every pixel has these channel values (in the layout's own
// scale: 0..255, 0..65535 or 0..1).
Imagem imagem_lisa(std::uint32_t largura, std::uint32_t altura, Layout layout, const std::vector<double>& canal);

// A smooth gradient in the layout's scale, opaque where there is alpha.
Imagem imagem_gradiente(std::uint32_t largura, std::uint32_t altura, Layout layout);

// One sample of an image as a double in its own scale.
double amostra(const Imagem& imagem, std::uint32_t x, std::uint32_t y, unsigned canal);
void definir_amostra(Imagem& imagem, std::uint32_t x, std::uint32_t y, unsigned canal, double valor);

// Samples read back: `bits` 8 or 16, `canais` as stored, rows top first.
struct Amostras {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    unsigned canais = 0;
    unsigned bits = 8;
    std::vector<std::uint16_t> valores;

    std::uint16_t em(std::uint32_t x, std::uint32_t y, unsigned c) const {
        return valores[(std::size_t{y} * largura + x) * canais + c];
    }
};

std::optional<Amostras> ler_jpeg_libjpeg(std::span<const unsigned char> arquivo);
std::optional<Amostras> ler_png_libpng(std::span<const unsigned char> arquivo);
std::optional<Amostras> ler_webp_libwebp(std::span<const unsigned char> arquivo);  // always RGBA
std::optional<Amostras> ler_tiff_libtiff(std::span<const unsigned char> arquivo);  // 8-bit, as stored
std::optional<Amostras> ler_com_ffmpeg(const std::filesystem::path& arquivo);      // always RGBA

// A 32-bit float RGB TIFF written by libtiff; green above 1, blue below 0.
std::vector<unsigned char> tiff_float_de_teste(std::uint32_t largura, std::uint32_t altura);

// True when ffmpeg can be run.
bool tem_ffmpeg();

}  // namespace conversao::teste
