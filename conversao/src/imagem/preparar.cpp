/*
 * Converts any decoded layout to 8-bit RGB or RGBA, or flattens alpha onto white, choosing a
 * per-layout routine through a function pointer. converter rewrites the input buffer in place when
 * the target pixel is no larger than the source pixel. Otherwise it allocates a new buffer bounded
 * by tamanho_pixels. Routines that keep the channel count and only narrow the depth go sample by
 * sample through a block buffer. All other routines read each pixel as RGBA 8-bit and write the
 * target form.
 */
#include "imagem/preparar.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace conversao {

namespace {

using Rgba8 = std::array<unsigned char, 4>;

// Equal to (v × 255 + 32767) / 65535 for every 16-bit v, without a division.
unsigned char de_16(std::uint16_t v) {
    // Worked example: v = 129 gives r = 257, then 257 − 1 = 256, shifted down to 1; the formula
    // (129 × 255 + 32767) / 65535 also gives 1. For v = 65535, r is 65663 and the result is 255.
    const std::uint32_t r = v + 128U;
    return static_cast<unsigned char>((r - (r >> 8U)) >> 8U);
}

// Clamps to 0..1 and then rounds half up, so 0.5 becomes 128.
unsigned char de_float(float v) {
    if (!(v > 0.0F)) return 0;  // NaN too
    if (v >= 1.0F) return 255;
    return static_cast<unsigned char>(v * 255.0F + 0.5F);
}

// The sample is read through memcpy, so p need not be aligned; its type decides how it is narrowed
// to 8 bits.
template <typename Amostra>
unsigned char amostra_8(const unsigned char* p) {
    Amostra v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::is_same_v<Amostra, std::uint8_t>) return v;
    else if constexpr (std::is_same_v<Amostra, std::uint16_t>) return de_16(v);
    else return de_float(v);
}

// One pixel of a layout (C channels of Amostra) as RGBA 8-bit.
template <typename Amostra, unsigned C>
Rgba8 ler_pixel(const unsigned char* p) {
    // Grey is repeated into the three colour channels, and layouts without alpha get 255.
    const auto canal = [p](unsigned c) { return amostra_8<Amostra>(p + c * sizeof(Amostra)); };
    if constexpr (C == 1) return {canal(0), canal(0), canal(0), 255};
    else if constexpr (C == 2) return {canal(0), canal(0), canal(0), canal(1)};
    else if constexpr (C == 3) return {canal(0), canal(1), canal(2), 255};
    else return {canal(0), canal(1), canal(2), canal(3)};
}

enum class Destino { rgb, rgba, sobre_branco };

// The source-over result of a colour channel c with alpha a over white,
// for every (a, c): index a × 256 + c.
std::vector<unsigned char> tabela_sobre_branco() {
    // Alpha 0 gives white and alpha 255 gives the colour unchanged, so only the partial alphas go
    // through the float formula. That result is truncated, not rounded, and capped at 255.
    std::vector<unsigned char> tabela(256 * 256);
    for (unsigned alfa = 0; alfa < 256; ++alfa) {
        for (unsigned cor = 0; cor < 256; ++cor) {
            unsigned char v = 255;
            if (alfa == 255) {
                v = static_cast<unsigned char>(cor);
            } else if (alfa != 0) {
                const float a = static_cast<float>(alfa) / 255.0F;
                const float c = static_cast<float>(cor) / 255.0F;
                const float combinado = 1.0F + a - 1.0F * a;
                const float canal = 255.0F * ((c * a + 1.0F * 1.0F * (1.0F - a)) / combinado);
                v = static_cast<unsigned char>(std::min(canal, 255.0F));
            }
            tabela[alfa * 256 + cor] = v;
        }
    }
    return tabela;
}

// Same channels, only the depth changes: sample by sample, through a small
// buffer of its own so that the compiler vectorises the loop even when
// source and destination are the same bytes (each block is read before
// anything is written over it).
template <typename Amostra>
void so_profundidade(const unsigned char* origem, unsigned char* destino, std::size_t amostras) {
    constexpr std::size_t BLOCO = 4096;
    // Each block is converted into this stack buffer before it is written. In place, the write at
    // destino + inicio never reaches source bytes not yet read, since those start at inicio ×
    // sizeof(Amostra).
    unsigned char convertidas[BLOCO];
    for (std::size_t inicio = 0; inicio < amostras; inicio += BLOCO) {
        const std::size_t n = std::min(BLOCO, amostras - inicio);
        const unsigned char* de = origem + inicio * sizeof(Amostra);
        for (std::size_t i = 0; i < n; ++i) convertidas[i] = amostra_8<Amostra>(de + i * sizeof(Amostra));
        std::memcpy(destino + inicio, convertidas, n);
    }
}

// Walks forward through the pixels; when the new pixel is not larger than
// the old one the same bytes serve, since a write never reaches a pixel not
// yet read.
template <typename Amostra, unsigned C, Destino D>
void pixel_a_pixel(const unsigned char* origem, unsigned char* destino, std::size_t pixels) {
    constexpr std::size_t tamanho_origem = C * sizeof(Amostra);
    constexpr std::size_t tamanho_destino = D == Destino::rgba ? 4 : 3;
    // The 65536-byte table is built once per call, which means once per image, and stays empty for
    // the other destinations.
    std::vector<unsigned char> tabela;
    if constexpr (D == Destino::sobre_branco) tabela = tabela_sobre_branco();
    for (std::size_t i = 0; i < pixels; ++i) {
        const Rgba8 px = ler_pixel<Amostra, C>(origem + i * tamanho_origem);
        unsigned char* d = destino + i * tamanho_destino;
        if constexpr (D == Destino::sobre_branco) {
            // Alpha selects a 256-entry row of the table, and the colour value selects the entry
            // within that row.
            const std::size_t linha = std::size_t{px[3]} * 256;
            d[0] = tabela[linha + px[0]];
            d[1] = tabela[linha + px[1]];
            d[2] = tabela[linha + px[2]];
        } else {
            // Copies the first three or four RGBA values, so an RGB destination drops alpha.
            for (std::size_t c = 0; c < tamanho_destino; ++c) d[c] = px[c];
        }
    }
}

template <typename Amostra, unsigned C, Destino D>
void converter_pixels(const unsigned char* origem, unsigned char* destino, std::size_t pixels) {
    constexpr unsigned canais_destino = D == Destino::rgba ? 4 : 3;
    // The depth-only path applies when the channel counts match and the samples are wider than 8
    // bits: rgb16 or rgb32f to RGB, and rgba16 or rgba32f to RGBA.
    if constexpr (D != Destino::sobre_branco && C == canais_destino && !std::is_same_v<Amostra, std::uint8_t>) {
        so_profundidade<Amostra>(origem, destino, pixels * C);
    } else {
        pixel_a_pixel<Amostra, C, D>(origem, destino, pixels);
    }
}

using Conversao = void (*)(const unsigned char*, unsigned char*, std::size_t);

template <Destino D>
Conversao conversao_do_layout(Layout layout) {
    switch (layout) {
        case Layout::cinza8: return converter_pixels<std::uint8_t, 1, D>;
        case Layout::cinza_alfa8: return converter_pixels<std::uint8_t, 2, D>;
        case Layout::rgb8: return converter_pixels<std::uint8_t, 3, D>;
        case Layout::rgba8: return converter_pixels<std::uint8_t, 4, D>;
        case Layout::cinza16: return converter_pixels<std::uint16_t, 1, D>;
        case Layout::cinza_alfa16: return converter_pixels<std::uint16_t, 2, D>;
        case Layout::rgb16: return converter_pixels<std::uint16_t, 3, D>;
        case Layout::rgba16: return converter_pixels<std::uint16_t, 4, D>;
        case Layout::rgb32f: return converter_pixels<float, 3, D>;
        case Layout::rgba32f: return converter_pixels<float, 4, D>;
    }
    return nullptr;
}

template <Destino D>
std::expected<Imagem, std::string> converter(Imagem imagem) {
    constexpr Layout alvo = D == Destino::rgba ? Layout::rgba8 : Layout::rgb8;
    const std::size_t pixels = std::size_t{imagem.largura} * imagem.altura;
    const Conversao conversao = conversao_do_layout<D>(imagem.layout);
    // Worked example: rgba16 (8 bytes) to RGB (3 bytes) rewrites the front of the buffer and then
    // shrinks it. cinza8 (1 byte) to RGB needs a new buffer three times as large.
    if (bytes_por_pixel(alvo) <= bytes_por_pixel(imagem.layout)) {
        conversao(imagem.dados.data(), imagem.dados.data(), pixels);
        imagem.dados.resize(pixels * bytes_por_pixel(alvo));
        imagem.layout = alvo;
        return imagem;
    }
    const auto bytes = tamanho_pixels(imagem.largura, imagem.altura, alvo);
    // Only the growing path allocates, so only this path can exceed the memory limit.
    if (!bytes) return std::unexpected(std::string("the converted image is larger than the memory limit"));
    Imagem nova{imagem.largura, imagem.altura, alvo, BytesPixels(*bytes)};
    conversao(imagem.dados.data(), nova.dados.data(), pixels);
    return nova;
}

}  // namespace

std::expected<Imagem, std::string> para_rgb8(Imagem imagem) {
    // An image already in the target layout is returned untouched.
    if (imagem.layout == Layout::rgb8) return imagem;
    return converter<Destino::rgb>(std::move(imagem));
}

std::expected<Imagem, std::string> para_rgba8(Imagem imagem) {
    if (imagem.layout == Layout::rgba8) return imagem;
    return converter<Destino::rgba>(std::move(imagem));
}

std::expected<Imagem, std::string> pela_regra_do_alfa(Imagem imagem) {
    return tem_alfa(imagem.layout) ? para_rgba8(std::move(imagem)) : para_rgb8(std::move(imagem));
}

std::expected<Imagem, std::string> sobre_branco(Imagem imagem) {
    // Without alpha there is nothing to combine with white, so this is the plain RGB 8-bit
    // conversion.
    if (!tem_alfa(imagem.layout)) return para_rgb8(std::move(imagem));
    return converter<Destino::sobre_branco>(std::move(imagem));
}

}  // namespace conversao
