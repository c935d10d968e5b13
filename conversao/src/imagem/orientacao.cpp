/*
 * Reorients a decoded image for EXIF orientations 2 to 8 by dispatching on the layout's pixel size
 * to templates that move whole pixels as N-byte blocks. Empty images and unknown orientation
 * values come back unchanged. Orientations 2 to 4 swap pixels or rows inside the one buffer.
 * Orientations 5 to 8 copy into a new buffer with width and height exchanged, all through one
 * index formula. The row helpers at the end let an encoder read the rows of orientations 1 to 4 in
 * stored order without turning the image.
 */
#include "imagem/orientacao.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace conversao {

namespace {

// Pixels are copied as blocks of N bytes so that the compiler moves each in
// one go; every layout's pixel size is one of the instantiations below.
template <std::size_t N>
void trocar(unsigned char* a, unsigned char* b) {
    // The temporary lets the two pixels be exchanged with fixed-size copies; a and b must be
    // distinct positions, which every caller here passes.
    unsigned char t[N];
    std::memcpy(t, a, N);
    std::memcpy(a, b, N);
    std::memcpy(b, t, N);
}

// Swaps pixel e with pixel largura-1-e in each row until the indices meet, so an odd width leaves
// the middle pixel in place. This needs largura above zero, which orientar checks before any call.
template <std::size_t N>
void espelhar_linhas(Imagem& img) {
    for (std::uint32_t y = 0; y < img.altura; ++y) {
        unsigned char* linha = img.dados.data() + std::size_t{y} * img.largura * N;
        for (std::size_t e = 0, d = img.largura - 1U; e < d; ++e, --d) trocar<N>(linha + e * N, linha + d * N);
    }
}

// A 180° turn is the whole pixel sequence reversed: pixel e swaps with pixel total-1-e, so in a
// 3×2 image (0,0) trades places with (2,1).
template <std::size_t N>
void girar_180(Imagem& img) {
    const std::size_t total = std::size_t{img.largura} * img.altura;
    unsigned char* p = img.dados.data();
    for (std::size_t e = 0, d = total - 1; e < d; ++e, --d) trocar<N>(p + e * N, p + d * N);
}

// Swaps whole rows top to bottom. The row length in bytes comes from the buffer size divided by
// the height, so no pixel size is needed.
void espelhar_colunas(Imagem& img) {
    const std::size_t linha = img.dados.size() / img.altura;
    unsigned char* p = img.dados.data();
    for (std::size_t e = 0, d = img.altura - 1U; e < d; ++e, --d) {
        std::swap_ranges(p + e * linha, p + (e + 1) * linha, p + d * linha);
    }
}

// Orientations 5 to 8 send source pixel (x, y) to the destination pixel
// numbered base + x * passo_x + y * passo_y, the destination being altura
// pixels wide. The source is walked in square tiles so that both sides stay
// in cache.
template <std::size_t N>
void transpor(const Imagem& origem, Imagem& destino, std::int64_t base, std::int64_t passo_x, std::int64_t passo_y) {
    constexpr std::uint32_t BLOCO = 64;
    const unsigned char* de = origem.dados.data();
    unsigned char* para = destino.dados.data();
    // With 64×64 tiles, one tile reads 64 source rows and writes into 64 destination rows, instead
    // of striding across the whole destination for every source row.
    for (std::uint32_t by = 0; by < origem.altura; by += BLOCO) {
        const std::uint32_t fim_y = std::min(origem.altura, by + BLOCO);
        for (std::uint32_t bx = 0; bx < origem.largura; bx += BLOCO) {
            const std::uint32_t fim_x = std::min(origem.largura, bx + BLOCO);
            for (std::uint32_t y = by; y < fim_y; ++y) {
                const unsigned char* linha = de + std::size_t{y} * origem.largura * N;
                const std::int64_t inicio = base + std::int64_t{y} * passo_y;
                for (std::uint32_t x = bx; x < fim_x; ++x) {
                    // The sum is never negative for the bases and steps orientar_pixels passes.
                    // For example, orientation 8 on a 3×2 source (l 3, a 2) has base 4, so pixel
                    // (2,0) lands at 4 − 4 = 0, the top-left of the 2×3 result.
                    const auto alvo = static_cast<std::size_t>(inicio + std::int64_t{x} * passo_x);
                    std::memcpy(para + alvo * N, linha + std::size_t{x} * N, N);
                }
            }
        }
    }
}

// Writes the source row into destino from its end backwards. Unlike espelhar_linhas, which mirrors
// in place, this needs origem and destino to be separate rows.
template <std::size_t N>
void espelhar_pixels(const unsigned char* origem, unsigned char* destino, std::uint32_t largura) {
    unsigned char* para = destino + std::size_t{largura} * N;
    for (std::uint32_t x = 0; x < largura; ++x) {
        para -= N;
        std::memcpy(para, origem + std::size_t{x} * N, N);
    }
}

template <std::size_t N>
Imagem orientar_pixels(Imagem img, std::uint16_t orientacao) {
    switch (orientacao) {
        case 2: espelhar_linhas<N>(img); return img;
        case 3: girar_180<N>(img); return img;
        case 4: espelhar_colunas(img); return img;
        case 5: case 6: case 7: case 8: break;
        default: return img;
    }
    // A non-square image cannot be turned a quarter in place, so 5 to 8 build a new image with the
    // same byte count and the width and height exchanged.
    const std::int64_t l = img.largura;
    const std::int64_t a = img.altura;
    Imagem girada;
    girada.largura = img.altura;
    girada.altura = img.largura;
    girada.layout = img.layout;
    girada.dados.resize(img.dados.size());
    switch (orientacao) {
        // Case 6 on a 3×2 source has base a − 1 = 1, so source (0,0) lands at index 1, the
        // top-right of the 2-wide result, as a clockwise turn requires.
        case 5: transpor<N>(img, girada, 0, a, 1); break;
        case 6: transpor<N>(img, girada, a - 1, a, -1); break;
        case 7: transpor<N>(img, girada, (l - 1) * a + a - 1, -a, -1); break;
        default: transpor<N>(img, girada, (l - 1) * a, -a, 1); break;
    }
    return girada;
}

}  // namespace

Imagem orientar(Imagem imagem, std::uint16_t orientacao) {
    // Zero width or height returns at once; the helpers compute largura − 1 and total − 1 without
    // guarding against zero.
    if (imagem.largura == 0 || imagem.altura == 0) return imagem;
    switch (bytes_por_pixel(imagem.layout)) {
        case 1: return orientar_pixels<1>(std::move(imagem), orientacao);
        case 2: return orientar_pixels<2>(std::move(imagem), orientacao);
        case 3: return orientar_pixels<3>(std::move(imagem), orientacao);
        case 4: return orientar_pixels<4>(std::move(imagem), orientacao);
        case 6: return orientar_pixels<6>(std::move(imagem), orientacao);
        case 8: return orientar_pixels<8>(std::move(imagem), orientacao);
        case 12: return orientar_pixels<12>(std::move(imagem), orientacao);
        // Any pixel size not listed above falls through to the 16-byte instantiation.
        default: return orientar_pixels<16>(std::move(imagem), orientacao);
    }
}

bool mantem_linhas(std::uint16_t orientacao) { return orientacao < 5 || orientacao > 8; }

std::uint32_t linha_guardada(std::uint32_t linha, std::uint32_t altura, std::uint16_t orientacao) {
    // Orientations 3 and 4 keep the rows but reverse their order: with altura 10, upright row 0 is
    // stored row 9.
    return orientacao == 3 || orientacao == 4 ? altura - 1 - linha : linha;
}

bool espelha_linhas(std::uint16_t orientacao) { return orientacao == 2 || orientacao == 3; }

void espelhar_linha(const unsigned char* origem, unsigned char* destino, std::uint32_t largura,
                    unsigned bytes_por_pixel) {
    switch (bytes_por_pixel) {
        case 1: espelhar_pixels<1>(origem, destino, largura); break;
        case 2: espelhar_pixels<2>(origem, destino, largura); break;
        case 3: espelhar_pixels<3>(origem, destino, largura); break;
        case 4: espelhar_pixels<4>(origem, destino, largura); break;
        case 6: espelhar_pixels<6>(origem, destino, largura); break;
        case 8: espelhar_pixels<8>(origem, destino, largura); break;
        case 12: espelhar_pixels<12>(origem, destino, largura); break;
        default: espelhar_pixels<16>(origem, destino, largura); break;
    }
}

}  // namespace conversao
