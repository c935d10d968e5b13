/*
 * Tests image resizing in two parts: tamanho_na_caixa fits a size inside a square box of the given
 * side while keeping the aspect ratio, and redimensionar shrinks the pixels to a given size.
 * Parameterised suites run one check over a table of cases, so a new case is one more entry in a
 * Values list. Pixel checks read each channel with teste::amostra and compare it with values in
 * each layout's own scale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "apoio_pixels.hpp"
#include "imagem/redimensionar.hpp"

namespace conversao {
namespace {

using teste::amostra;

// One fitting case: the size given, the side of the square box, and the size expected back.
struct CasoCaixa {
    Tamanho atual;
    std::uint32_t lado;
    Tamanho esperado;
};

class TamanhoNaCaixa : public ::testing::TestWithParam<CasoCaixa> {};

TEST_P(TamanhoNaCaixa, ArredondaComoCombinado) {
    EXPECT_EQ(tamanho_na_caixa(GetParam().atual, GetParam().lado), GetParam().esperado);
}

// The longer side becomes the box side and the other scales with it, rounded half away from zero:
// 200 × 256/300 = 170.67 gives 171, and 5 × 5/10 = 2.5 gives 3. A box as large as the image or
// larger leaves it unchanged, and 3 × 10/1000 = 0.03 is raised to 1.
INSTANTIATE_TEST_SUITE_P(
    Casos, TamanhoNaCaixa,
    ::testing::Values(CasoCaixa{{4000, 3000}, 1000, {1000, 750}},
                      CasoCaixa{{4000, 3000}, 5000, {4000, 3000}},
                      CasoCaixa{{4000, 3000}, 4000, {4000, 3000}},
                      CasoCaixa{{3000, 4000}, 1000, {750, 1000}},
                      CasoCaixa{{3, 1000}, 10, {1, 10}},    // a side never drops below 1
                      CasoCaixa{{300, 200}, 256, {256, 171}},  // 170.67
                      CasoCaixa{{256, 256}, 256, {256, 256}},
                      CasoCaixa{{10, 5}, 5, {5, 3}},        // 2.5: halves away from zero
                      CasoCaixa{{6000, 4000}, 2048, {2048, 1365}}));

// One value per channel of the layout, in its own scale: up to 255 for 8-bit layouts, up to 65535
// for 16-bit ones, fractions for the 32-bit floats.
struct CasoLayout {
    Layout layout;
    std::vector<double> cor;
};

class RedimensionarLayout : public ::testing::TestWithParam<CasoLayout> {};

// Weights that do not sum to 1, or a wrong sample scale, show up as a flat
// colour that drifts.
TEST_P(RedimensionarLayout, TamanhoExatoECorLisaIntacta) {
    const Imagem origem = teste::imagem_lisa(97, 61, GetParam().layout, GetParam().cor);
    const auto r = redimensionar(origem, {20, 13});
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->largura, 20U);
    EXPECT_EQ(r->altura, 13U);
    EXPECT_EQ(r->layout, GetParam().layout);
    ASSERT_EQ(r->dados.size(), *tamanho_pixels(20, 13, GetParam().layout));
    // Integer layouts must give the flat colour back exactly; only the 4-byte float layouts allow
    // 1e-5 of rounding.
    const double tolerancia = bytes_por_canal(GetParam().layout) == 4 ? 1e-5 : 0.0;
    for (std::uint32_t y = 0; y < 13; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x) {
            unsigned c = 0;
            // c counts along the case's values, so every channel the case lists is checked in
            // order.
            for (const double v : GetParam().cor) {
                EXPECT_NEAR(amostra(*r, x, y, c), v, tolerancia) << x << "," << y << " canal " << c;
                ++c;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Todos, RedimensionarLayout,
                         ::testing::Values(CasoLayout{Layout::cinza8, {77}},
                                           CasoLayout{Layout::cinza_alfa8, {77, 200}},
                                           CasoLayout{Layout::rgb8, {10, 128, 250}},
                                           CasoLayout{Layout::rgba8, {10, 128, 250, 90}},
                                           CasoLayout{Layout::cinza16, {40000}},
                                           CasoLayout{Layout::cinza_alfa16, {40000, 1000}},
                                           CasoLayout{Layout::rgb16, {1, 30000, 65535}},
                                           CasoLayout{Layout::rgba16, {1, 30000, 65535, 65535}},
                                           CasoLayout{Layout::rgb32f, {0.25, 0.5, 0.75}},
                                           CasoLayout{Layout::rgba32f, {0.25, 0.5, 0.75, 0.5}}));

// A linear ramp stays linear under a symmetric filter whose weights sum to
// 1; the image is large enough to be cut into bands for several threads.
TEST(Redimensionar, RampaContinuaLinearEmTodasAsFaixas) {
    const Imagem origem = teste::imagem_gradiente(2100, 1200, Layout::rgb8);
    const auto r = redimensionar(origem, {700, 400});
    ASSERT_TRUE(r.has_value()) << r.error();
    for (std::uint32_t y = 5; y < 395; ++y) {
        for (std::uint32_t x = 5; x < 695; x += 3) {
            // Each axis shrinks by exactly 3. Output centre x + 0.5 lies over source coordinate (x
            // + 0.5) × 3 − 0.5, and the expected value assumes the ramp rises from 0 to 255 across
            // the source: x = 5 gives 16, and 16/2100 × 255 = 1.94. The 5-pixel margin keeps the
            // image border out of the check.
            const double esperado_x = ((x + 0.5) * 3 - 0.5) / 2100 * 255;
            const double esperado_y = ((y + 0.5) * 3 - 0.5) / 1200 * 255;
            ASSERT_NEAR(amostra(*r, x, y, 0), esperado_x, 1.5) << x << "," << y;
            ASSERT_NEAR(amostra(*r, x, y, 1), esperado_y, 1.5) << x << "," << y;
        }
    }
}

// maximo is the layout's full-scale value, used for both full red and opaque alpha.
struct CasoFranja {
    Layout layout;
    double maximo;
};

class FranjaDeAlfa : public ::testing::TestWithParam<CasoFranja> {};

// A red opaque square on a transparent black background: without weighting
// by alpha the edge pixels would pull in the black and turn dark.
TEST_P(FranjaDeAlfa, BordaSemEscurecer) {
    const Layout layout = GetParam().layout;
    const double m = GetParam().maximo;
    const unsigned n = canais(layout);
    // All zeros is a transparent black background; grey-and-alpha has two channels, RGBA four.
    Imagem origem = teste::imagem_lisa(64, 64, layout, n == 4 ? std::vector<double>{0, 0, 0, 0}
                                                               : std::vector<double>{0, 0});
    for (std::uint32_t y = 16; y < 48; ++y) {
        for (std::uint32_t x = 16; x < 48; ++x) {
            // Channel 0 (red, or grey) and the last channel (alpha) at full give an opaque square
            // from 16 to 47 on both axes.
            teste::definir_amostra(origem, x, y, 0, m);
            teste::definir_amostra(origem, x, y, n - 1, m);
        }
    }
    const auto r = redimensionar(origem, {13, 13});
    ASSERT_TRUE(r.has_value()) << r.error();
    int visiveis_parciais = 0;
    for (std::uint32_t y = 0; y < 13; ++y) {
        for (std::uint32_t x = 0; x < 13; ++x) {
            const double alfa = amostra(*r, x, y, n - 1);
            // Pixels under 2% alpha are skipped, since their colour carries almost no weight;
            // those between 2% and 98% count as the half-transparent edge.
            if (alfa < m * 0.02) continue;
            if (alfa < m * 0.98) ++visiveis_parciais;
            EXPECT_GE(amostra(*r, x, y, 0), m * 0.97) << x << "," << y << " alfa " << alfa;
            // Green is checked only with four channels; in grey-and-alpha, channel 1 is the alpha
            // itself.
            if (n == 4) {
                EXPECT_LE(amostra(*r, x, y, 1), m * 0.03) << x << "," << y;
            }
        }
    }
    EXPECT_GT(visiveis_parciais, 0);  // the edges really are half transparent
}

INSTANTIATE_TEST_SUITE_P(ComAlfa, FranjaDeAlfa,
                         ::testing::Values(CasoFranja{Layout::rgba8, 255}, CasoFranja{Layout::cinza_alfa8, 255},
                                           CasoFranja{Layout::rgba16, 65535}, CasoFranja{Layout::rgba32f, 1.0}));

TEST(Redimensionar, RecusaAumentar) {
    const Imagem origem = teste::imagem_lisa(10, 10, Layout::rgb8, {1, 2, 3});
    EXPECT_FALSE(redimensionar(origem, {11, 10}).has_value());
}

}  // namespace
}  // namespace conversao
