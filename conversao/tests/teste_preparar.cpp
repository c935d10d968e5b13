/*
 * Tests the conversion of decoded images to 8-bit RGB or RGBA. The image is built with
 * imagem_lisa, where every pixel holds the same samples, and a single output sample is read back
 * with amostra. sobre_branco flattens alpha onto a white background, para_rgb8 and para_rgba8
 * convert every layout to 8 bits per channel, and pela_regra_do_alfa picks between those by
 * whether the layout has alpha.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apoio_pixels.hpp"
#include "imagem/preparar.hpp"

namespace conversao {
namespace {

using teste::amostra;

// Values worked out by hand in 32-bit floats; (0, 127) and (0, 254) are
// where truncating the float result differs from exact arithmetic (which
// would give 128 and 1).
struct CasoBranco {
    double cor;
    double alfa;
    double esperado;
};

class SobreBranco : public ::testing::TestWithParam<CasoBranco> {};

TEST_P(SobreBranco, RegraDaSobreposicaoEmFloat) {
    const auto c = GetParam();
    // Channel 1 holds 255 - cor and is not checked; channels 0 and 2 both carry cor.
    const auto r = sobre_branco(teste::imagem_lisa(2, 1, Layout::rgba8, {c.cor, 255 - c.cor, c.cor, c.alfa}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->layout, Layout::rgb8);
    EXPECT_EQ(r->dados.size(), 6U);
    // Worked example for (100, 127): 100·127/255 ≈ 49.80 plus 255·128/255 = 128 gives 177.80,
    // which truncates to 177.
    EXPECT_EQ(amostra(*r, 1, 0, 0), c.esperado);
    EXPECT_EQ(amostra(*r, 1, 0, 2), c.esperado);
}

// The other cases follow the same rule: (200, 51) gives 40 + 204 = 244, (128, 128) gives 191.25 →
// 191, and (10, 200) gives 62.84 → 62.
INSTANTIATE_TEST_SUITE_P(Valores, SobreBranco,
                         ::testing::Values(CasoBranco{0, 0, 255}, CasoBranco{123, 255, 123}, CasoBranco{0, 128, 127},
                                           CasoBranco{0, 127, 127}, CasoBranco{0, 254, 0}, CasoBranco{0, 1, 254},
                                           CasoBranco{100, 127, 177}, CasoBranco{200, 51, 244},
                                           CasoBranco{128, 128, 191}, CasoBranco{10, 200, 62}));

TEST(SobreBranco, DezesseisBitsPassamPorOitoAntes) {
    // 16-bit alpha 32896 is 8-bit 128 exactly; colour 0 gives 127 as above.
    const auto r = sobre_branco(teste::imagem_lisa(1, 1, Layout::rgba16, {0, 0, 0, 32896}));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(amostra(*r, 0, 0, 0), 127);
}

struct CasoCanal {
    Layout layout;
    std::vector<double> pixel;
    std::array<double, 4> rgba;
};

class ParaOitoBits : public ::testing::TestWithParam<CasoCanal> {};

TEST_P(ParaOitoBits, RgbERgba) {
    const auto c = GetParam();
    // The same 3×2 image goes through both conversions and pixel (2, 1) is compared. Grey is
    // repeated into R, G and B, and a missing alpha becomes 255.
    const auto rgb = para_rgb8(teste::imagem_lisa(3, 2, c.layout, c.pixel));
    const auto rgba = para_rgba8(teste::imagem_lisa(3, 2, c.layout, c.pixel));
    ASSERT_TRUE(rgb.has_value() && rgba.has_value());
    // 3·2 pixels at 3 and 4 bytes per pixel.
    ASSERT_EQ(rgb->dados.size(), 18U);
    ASSERT_EQ(rgba->dados.size(), 24U);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_EQ(amostra(*rgba, 2, 1, k), c.rgba[k]) << "canal " << k;
        if (k < 3) {
            EXPECT_EQ(amostra(*rgb, 2, 1, k), c.rgba[k]) << "canal " << k;
        }
    }
}

// Used as an input sample to check that NaN turns into 0 instead of an undefined conversion.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Todos, ParaOitoBits,
    ::testing::Values(CasoCanal{Layout::cinza8, {77}, {77, 77, 77, 255}},
                      CasoCanal{Layout::cinza_alfa8, {77, 9}, {77, 77, 77, 9}},
                      CasoCanal{Layout::rgb8, {1, 2, 3}, {1, 2, 3, 255}},
                      CasoCanal{Layout::rgba8, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      // 16-bit rounds to nearest: 128 -> 0.498, 129 -> 0.502, 32767 -> 127.498
                      CasoCanal{Layout::cinza16, {65535}, {255, 255, 255, 255}},
                      CasoCanal{Layout::cinza_alfa16, {129, 128}, {1, 1, 1, 0}},
                      CasoCanal{Layout::rgb16, {32767, 32896, 257}, {127, 128, 1, 255}},
                      CasoCanal{Layout::rgba16, {0, 65534, 65535, 32767}, {0, 255, 255, 127}},
                      // floats are clamped to 0..1, NaN reads as 0
                      CasoCanal{Layout::rgb32f, {-0.5, 0.5, 1.5}, {0, 128, 255, 255}},
                      CasoCanal{Layout::rgba32f, {NaN, 0.2, 1.0, 0.0}, {0, 51, 255, 0}}));

// The output layout depends only on whether the input layout has an alpha channel, whatever its
// bit depth or float type.
TEST(PelaRegraDoAlfa, EscolhePeloLayout) {
    EXPECT_EQ(pela_regra_do_alfa(teste::imagem_lisa(1, 1, Layout::cinza_alfa16, {1, 2}))->layout, Layout::rgba8);
    EXPECT_EQ(pela_regra_do_alfa(teste::imagem_lisa(1, 1, Layout::cinza16, {1}))->layout, Layout::rgb8);
    EXPECT_EQ(pela_regra_do_alfa(teste::imagem_lisa(1, 1, Layout::rgb32f, {1, 1, 1}))->layout, Layout::rgb8);
}

}  // namespace
}  // namespace conversao
