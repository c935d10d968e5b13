/*
 * Shrinks an image with a separable Lanczos-3 filter, working in floats on the layout's own sample
 * scale, with colours premultiplied by alpha. calcular_pesos builds one weight table per axis, and
 * a Plano bundles both tables with the source and the already sized destination. Each band of
 * output rows filters the source rows it needs horizontally into a ring and then combines them
 * vertically. Bands run on separate threads that read the source and write disjoint destination
 * rows. The call returns only after every band has finished.
 */
#include "imagem/redimensionar.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace conversao {

namespace {

constexpr double RAIO_LANCZOS = 3.0;

// The kernel is sinc(x) × sinc(x/3), zero from 3 outward. Near 0 it returns 1 directly rather than
// dividing zero by zero.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1.0;
    if (x >= RAIO_LANCZOS) return 0.0;
    const double px = std::numbers::pi * x;
    return RAIO_LANCZOS * std::sin(px) * std::sin(px / RAIO_LANCZOS) / (px * px);
}

// The filter along one axis: every output position reads `taps` consecutive
// source positions from its own start, with weights that sum to 1. Windows
// near the edges are shifted inwards and padded with zero weights, so that
// every position has the same number of taps and the loops have no branches.
struct Pesos {
    std::size_t taps = 0;
    std::vector<std::uint32_t> inicio;
    std::vector<float> valores;  // taps per output position

    std::span<const float> de(std::size_t posicao) const {
        return {valores.data() + posicao * taps, taps};
    }
};

Pesos calcular_pesos(std::uint32_t origem, std::uint32_t destino) {
    const double escala = static_cast<double>(origem) / destino;
    // When shrinking, escala above 1 stretches the kernel so that each lobe spans escala source
    // pixels; enlarging would keep the plain width.
    const double esticar = std::max(escala, 1.0);
    const double alcance = RAIO_LANCZOS * esticar;
    Pesos pesos;
    // Worked example: 1000 to 250 gives escala 4 and alcance 12, so taps = ceil(24) + 2 = 26,
    // capped at the source size.
    pesos.taps = std::min<std::size_t>(origem, static_cast<std::size_t>(std::ceil(2 * alcance)) + 2);
    pesos.inicio.resize(destino);
    pesos.valores.assign(pesos.taps * destino, 0.0F);
    std::vector<double> brutos(pesos.taps);
    for (std::uint32_t x = 0; x < destino; ++x) {
        // Pixel centres are matched: with escala 4, output x = 0 is centred at source position
        // 2.0.
        const double centro = (x + 0.5) * escala;
        const auto primeiro = static_cast<std::int64_t>(std::max(0.0, std::floor(centro - alcance)));
        const auto ultimo = std::min<std::int64_t>(origem, static_cast<std::int64_t>(std::ceil(centro + alcance)));
        // Clamping the start to origem − taps shifts edge windows inwards. For x = 249 in the
        // example, primeiro is 986 but inicio becomes 974, and the weights fill slots 12 to 25.
        const auto inicio = std::min<std::int64_t>(primeiro, origem - static_cast<std::int64_t>(pesos.taps));
        std::fill(brutos.begin(), brutos.end(), 0.0);
        double soma = 0.0;
        // The second bound keeps the window inside brutos; slots the loop does not reach stay
        // zero.
        for (std::int64_t i = primeiro; i < ultimo && i - inicio < static_cast<std::int64_t>(pesos.taps); ++i) {
            const double peso = lanczos3((static_cast<double>(i) + 0.5 - centro) / esticar);
            brutos[static_cast<std::size_t>(i - inicio)] = peso;
            soma += peso;
        }
        pesos.inicio[x] = static_cast<std::uint32_t>(inicio);
        float* destino_pesos = pesos.valores.data() + x * pesos.taps;
        // Dividing by the sum makes each window's weights add up to 1, so a flat area keeps its
        // value, even in the clipped edge windows.
        for (std::size_t k = 0; k < pesos.taps; ++k) destino_pesos[k] = static_cast<float>(brutos[k] / soma);
    }
    return pesos;
}

// Samples of one layout, read and written as floats in their own scale
// (0..255, 0..65535, or the float itself).
template <typename Amostra>
struct Escala;
template <>
struct Escala<std::uint8_t> {
    static constexpr float maximo = 255.0F;
};
template <>
struct Escala<std::uint16_t> {
    static constexpr float maximo = 65535.0F;
};
template <>
struct Escala<float> {
    static constexpr float maximo = 1.0F;
};

template <typename Amostra>
float ler_amostra(const unsigned char* p) {
    Amostra v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
}

template <typename Amostra>
void gravar_amostra(unsigned char* p, float v) {
    // Float samples are stored without clamping or rounding. Integer samples are clamped to their
    // range and rounded half up.
    if constexpr (std::is_same_v<Amostra, float>) {
        std::memcpy(p, &v, sizeof v);
    } else {
        const float limitado = std::clamp(v, 0.0F, Escala<Amostra>::maximo);
        const auto inteiro = static_cast<Amostra>(limitado + 0.5F);
        std::memcpy(p, &inteiro, sizeof inteiro);
    }
}

// One source row as floats, colours multiplied by their alpha.
template <typename Amostra, unsigned C, bool Alfa>
void carregar_linha(const unsigned char* origem, std::size_t largura, float* destino) {
    for (std::size_t x = 0; x < largura; ++x) {
        float px[C];
        for (unsigned c = 0; c < C; ++c) px[c] = ler_amostra<Amostra>(origem + (x * C + c) * sizeof(Amostra));
        // Alpha is the last channel. Premultiplying stops the colours of transparent pixels from
        // spreading into their neighbours during filtering.
        if constexpr (Alfa) {
            const float a = px[C - 1] / Escala<Amostra>::maximo;
            for (unsigned c = 0; c + 1 < C; ++c) px[c] *= a;
        }
        for (unsigned c = 0; c < C; ++c) destino[x * C + c] = px[c];
    }
}

// Four floats side by side: one pixel's channels summed together, each
// channel with exactly the products and additions, in the same order, that
// it would get on its own.
using Quatro = float __attribute__((vector_size(16)));

// Reads four floats through memcpy, so the pointer need not be aligned.
Quatro ler_quatro(const float* p) {
    Quatro v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// RGB and RGBA: a whole pixel per step. An RGB read takes one float past the
// pixel, so the row carries one float of padding (PADDING_LINHA).
template <unsigned C>
void filtrar_horizontal_pixel(const float* origem, const Pesos& pesos, std::size_t largura, float* destino) {
    for (std::size_t x = 0; x < largura; ++x) {
        const std::span<const float> w = pesos.de(x);
        const float* s = origem + static_cast<std::size_t>(pesos.inicio[x]) * C;
        Quatro acc = {};
        // Lanes beyond C pick up the float after the pixel; they are discarded when the result is
        // copied out.
        for (std::size_t k = 0; k < w.size(); ++k) acc += w[k] * ler_quatro(s + k * C);
        for (unsigned c = 0; c < C; ++c) destino[x * C + c] = acc[c];
    }
}

// carregar_linha never writes this trailing float, so it stays zero from the vector's
// construction.
constexpr std::size_t PADDING_LINHA = 1;

template <unsigned C>
void filtrar_horizontal(const float* origem, const Pesos& pesos, std::size_t largura, float* destino) {
    if constexpr (C >= 3) {
        filtrar_horizontal_pixel<C>(origem, pesos, largura, destino);
    } else {
        // Grey and grey with alpha sum each channel separately and read only C floats per tap.
        for (std::size_t x = 0; x < largura; ++x) {
            const std::span<const float> w = pesos.de(x);
            const float* s = origem + static_cast<std::size_t>(pesos.inicio[x]) * C;
            float acc[C] = {};
            for (std::size_t k = 0; k < w.size(); ++k) {
                for (unsigned c = 0; c < C; ++c) acc[c] += w[k] * s[k * C + c];
            }
            for (unsigned c = 0; c < C; ++c) destino[x * C + c] = acc[c];
        }
    }
}

// Back from the weighted colours to the layout's samples.
template <typename Amostra, unsigned C, bool Alfa>
void gravar_linha(const float* origem, std::size_t largura, unsigned char* destino) {
    for (std::size_t x = 0; x < largura; ++x) {
        float px[C];
        for (unsigned c = 0; c < C; ++c) px[c] = origem[x * C + c];
        if constexpr (Alfa) {
            // The negative lobes can push the filtered alpha out of range, so it is clamped before
            // the division. A pixel with zero alpha gets zero colour.
            px[C - 1] = std::clamp(px[C - 1], 0.0F, Escala<Amostra>::maximo);
            const float a = px[C - 1] / Escala<Amostra>::maximo;
            for (unsigned c = 0; c + 1 < C; ++c) px[c] = a > 0.0F ? px[c] / a : 0.0F;
        }
        for (unsigned c = 0; c < C; ++c) gravar_amostra<Amostra>(destino + (x * C + c) * sizeof(Amostra), px[c]);
    }
}

// Holds references to the caller's images and must not outlive them. The bands share it, and each
// band writes only its own destination rows.
struct Plano {
    const Imagem& origem;
    Imagem& destino;
    Pesos horizontal;
    Pesos vertical;
};

// Output rows [y0, y1). The source rows a window needs are filtered
// horizontally once each into a ring just tall enough for one window.
template <typename Amostra, unsigned C, bool Alfa>
void redimensionar_faixa(const Plano& plano, std::uint32_t y0, std::uint32_t y1) {
    const std::size_t largura_origem = plano.origem.largura;
    const std::size_t largura = plano.destino.largura;
    const std::size_t linha_origem = largura_origem * C * sizeof(Amostra);
    const std::size_t linha_destino = largura * C * sizeof(Amostra);
    const std::size_t taps = plano.vertical.taps;
    std::vector<float> carregada(largura_origem * C + PADDING_LINHA);
    // The ring has one row per vertical tap, and source row r lives in slot r mod taps.
    std::vector<float> anel(taps * largura * C);
    std::vector<float> acumulada(largura * C);
    std::int64_t proxima = -1;  // the next source row the ring lacks
    for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint32_t inicio = plano.vertical.inicio[y];
        // vertical.inicio never decreases with y, so only rows from proxima on are filtered. With
        // taps 26, a move of inicio from 0 to 4 puts rows 26 to 29 into slots 0 to 3, replacing
        // rows the new window no longer needs. A band's first output row loads its whole window.
        for (std::int64_t r = std::max<std::int64_t>(proxima, inicio); r < inicio + static_cast<std::int64_t>(taps); ++r) {
            carregar_linha<Amostra, C, Alfa>(plano.origem.dados.data() + static_cast<std::size_t>(r) * linha_origem,
                                             largura_origem, carregada.data());
            filtrar_horizontal<C>(carregada.data(), plano.horizontal, largura,
                                  anel.data() + (static_cast<std::size_t>(r) % taps) * largura * C);
        }
        proxima = inicio + static_cast<std::int64_t>(taps);
        std::fill(acumulada.begin(), acumulada.end(), 0.0F);
        const std::span<const float> w = plano.vertical.de(y);
        for (std::size_t k = 0; k < taps; ++k) {
            const float peso = w[k];
            // Slot (inicio + k) mod taps holds source row inicio + k, the row that weight k
            // applies to.
            const float* linha = anel.data() + ((inicio + k) % taps) * largura * C;
            for (std::size_t i = 0; i < largura * C; ++i) acumulada[i] += peso * linha[i];
        }
        gravar_linha<Amostra, C, Alfa>(acumulada.data(), largura,
                                       plano.destino.dados.data() + static_cast<std::size_t>(y) * linha_destino);
    }
}

using Faixa = void (*)(const Plano&, std::uint32_t, std::uint32_t);

Faixa faixa_do_layout(Layout layout) {
    switch (layout) {
        case Layout::cinza8: return redimensionar_faixa<std::uint8_t, 1, false>;
        case Layout::cinza_alfa8: return redimensionar_faixa<std::uint8_t, 2, true>;
        case Layout::rgb8: return redimensionar_faixa<std::uint8_t, 3, false>;
        case Layout::rgba8: return redimensionar_faixa<std::uint8_t, 4, true>;
        case Layout::cinza16: return redimensionar_faixa<std::uint16_t, 1, false>;
        case Layout::cinza_alfa16: return redimensionar_faixa<std::uint16_t, 2, true>;
        case Layout::rgb16: return redimensionar_faixa<std::uint16_t, 3, false>;
        case Layout::rgba16: return redimensionar_faixa<std::uint16_t, 4, true>;
        case Layout::rgb32f: return redimensionar_faixa<float, 3, false>;
        case Layout::rgba32f: return redimensionar_faixa<float, 4, true>;
    }
    return nullptr;
}

// Threads pay off only on large images; each band also refilters the few
// source rows it shares with its neighbour.
unsigned quantas_faixas(const Imagem& origem, Tamanho novo) {
    // Worked example: a 4000×3000 source allows 11 bands by pixels and a height of 800 allows 25
    // by rows, so 8 cores run 8 bands.
    constexpr std::uint64_t PIXELS_POR_FAIXA = 1U << 20;
    constexpr std::uint32_t LINHAS_POR_FAIXA = 32;
    const std::uint64_t pixels = std::uint64_t{origem.largura} * origem.altura;
    const unsigned nucleos = std::max(1U, std::thread::hardware_concurrency());
    const auto por_pixels = static_cast<unsigned>(std::max<std::uint64_t>(1, pixels / PIXELS_POR_FAIXA));
    const unsigned por_linhas = std::max(1U, novo.altura / LINHAS_POR_FAIXA);
    return std::min({nucleos, por_pixels, por_linhas});
}

void executar_em_faixas(Faixa faixa, const Plano& plano, unsigned faixas) {
    const std::uint32_t altura = plano.destino.altura;
    std::vector<std::jthread> trabalhadores;
    for (unsigned i = 1; i < faixas; ++i) {
        // Band i covers rows altura × i / faixas up to altura × (i + 1) / faixas; with altura 10
        // and 3 bands that is 0–3, 3–6 and 6–10.
        const auto y0 = static_cast<std::uint32_t>(std::uint64_t{altura} * i / faixas);
        const auto y1 = static_cast<std::uint32_t>(std::uint64_t{altura} * (i + 1) / faixas);
        try {
            trabalhadores.emplace_back(faixa, std::cref(plano), y0, y1);
        } catch (const std::system_error&) {
            faixa(plano, y0, y1);  // no thread to be had: this one does the band
        }
    }
    // Band 0 runs on this thread after the others have started. The jthreads join when
    // trabalhadores goes out of scope, so the function returns only once every band has been
    // written.
    faixa(plano, 0, static_cast<std::uint32_t>(std::uint64_t{altura} / faixas));
}

}  // namespace

Tamanho tamanho_na_caixa(Tamanho atual, std::uint32_t lado) {
    // Worked example: 4000×3000 in a box of 1600 gives razao 0.4 and 1600×1200. A side that would
    // round to 0 becomes 1.
    if (std::max(atual.largura, atual.altura) <= lado) return atual;
    const double razao = std::min(static_cast<double>(lado) / atual.largura, static_cast<double>(lado) / atual.altura);
    const auto lado_escalado = [razao](std::uint32_t v) {
        return static_cast<std::uint32_t>(std::max<long long>(1, std::llround(v * razao)));
    };
    return {lado_escalado(atual.largura), lado_escalado(atual.altura)};
}

std::expected<Imagem, std::string> redimensionar_em_faixas(const Imagem& origem, Tamanho novo, unsigned faixas) {
    // Only a non-empty size within the source on both axes is accepted, so the image is never
    // enlarged.
    if (novo.largura == 0 || novo.altura == 0 || novo.largura > origem.largura || novo.altura > origem.altura) {
        return std::unexpected(std::string("the new size does not fit inside the image"));
    }
    const auto bytes = tamanho_pixels(novo.largura, novo.altura, origem.layout);
    if (!bytes) return std::unexpected(std::string("the resized image is larger than the memory limit"));
    Imagem destino{novo.largura, novo.altura, origem.layout, BytesPixels(*bytes)};
    const Plano plano{origem, destino, calcular_pesos(origem.largura, novo.largura),
                      calcular_pesos(origem.altura, novo.altura)};
    // Clamping faixas to 1..altura gives each band at least one row.
    executar_em_faixas(faixa_do_layout(origem.layout), plano, std::clamp(faixas, 1U, novo.altura));
    return destino;
}

std::expected<Imagem, std::string> redimensionar(const Imagem& origem, Tamanho novo) {
    return redimensionar_em_faixas(origem, novo, quantas_faixas(origem, novo));
}

}  // namespace conversao
