// Turning pixels upright: the eight EXIF orientations on every pixel size,
// and real camera photos stored in all eight ways that must come out alike.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "apoio_abrir.hpp"
#include "imagem/abrir.hpp"
#include "imagem/orientacao.hpp"

namespace conversao {
namespace {

// The picture
//   A B C
//   D E F
// with every byte of a pixel holding its letter; rows of the expected result
// are separated by '/'.
Imagem letras(Layout layout) {
    Imagem img{3, 2, layout, {}};
    for (const char c : std::string("ABCDEF")) img.dados.insert(img.dados.end(), bytes_por_pixel(layout), static_cast<unsigned char>(c));
    return img;
}

std::string como_grade(const Imagem& img) {
    std::string grade;
    const std::size_t n = bytes_por_pixel(img.layout);
    for (std::uint32_t y = 0; y < img.altura; ++y) {
        if (y > 0) grade += '/';
        for (std::uint32_t x = 0; x < img.largura; ++x) {
            const std::size_t inicio = (std::size_t{y} * img.largura + x) * n;
            const unsigned char c = img.dados[inicio];
            for (std::size_t i = 1; i < n; ++i) {
                if (img.dados[inicio + i] != c) return "pixel torn at " + std::to_string(x) + "," + std::to_string(y);
            }
            grade += static_cast<char>(c);
        }
    }
    return grade;
}

struct CasoOrientacao {
    std::uint16_t orientacao;
    const char* esperado;
};

constexpr CasoOrientacao CASOS[] = {
    {1, "ABC/DEF"}, {2, "CBA/FED"}, {3, "FED/CBA"}, {4, "DEF/ABC"},
    {5, "AD/BE/CF"}, {6, "DA/EB/FC"}, {7, "FC/EB/DA"}, {8, "CF/BE/AD"},
    {0, "ABC/DEF"}, {9, "ABC/DEF"},  // not an orientation: untouched
};

constexpr Layout LAYOUTS[] = {Layout::cinza8, Layout::cinza_alfa8, Layout::rgb8, Layout::rgba8, Layout::rgb16,
                              Layout::rgba16, Layout::rgb32f, Layout::rgba32f};

TEST(Orientacao, AsOitoEmCadaTamanhoDePixel) {
    for (const Layout layout : LAYOUTS) {
        for (const auto& caso : CASOS) {
            const Imagem girada = orientar(letras(layout), caso.orientacao);
            EXPECT_EQ(como_grade(girada), caso.esperado)
                << "orientation " << caso.orientacao << ", " << bytes_por_pixel(layout) << " bytes per pixel";
            EXPECT_EQ(girada.layout, layout);
            EXPECT_EQ(girada.dados.size(), std::size_t{6} * bytes_por_pixel(layout));
        }
    }
}

// Larger than one 64-pixel tile in both directions, with ragged edges: a
// quarter turn and its inverse give the picture back.
TEST(Orientacao, VoltaAoOriginalAlemDeUmBloco) {
    const Imagem original = teste::imagem_padrao(131, 70, Layout::rgb8);
    EXPECT_EQ(teste::maior_diferenca(orientar(orientar(original, 6), 8), original), 0.0);
    EXPECT_EQ(teste::maior_diferenca(orientar(orientar(original, 5), 5), original), 0.0);
    EXPECT_EQ(teste::maior_diferenca(orientar(orientar(original, 7), 7), original), 0.0);
    const Imagem girada = orientar(original, 6);
    EXPECT_EQ(girada.largura, 70U);
    EXPECT_EQ(girada.altura, 131U);
}

// ---- real photos ----

// An 8 x 8 grid of mean grey levels, so that JPEG noise and the odd pixel
// of a rounded size do not matter.
std::vector<double> assinatura(const Imagem& img) {
    constexpr int N = 8;
    std::vector<double> soma(N * N, 0.0);
    std::vector<double> conta(N * N, 0.0);
    const std::size_t n = canais(img.layout);
    for (std::uint32_t y = 0; y < img.altura; ++y) {
        for (std::uint32_t x = 0; x < img.largura; ++x) {
            const std::size_t celula = std::size_t{y} * N / img.altura * N + std::size_t{x} * N / img.largura;
            const unsigned char* p = img.dados.data() + (std::size_t{y} * img.largura + x) * n;
            double cinza = 0;
            for (std::size_t c = 0; c < std::min<std::size_t>(n, 3); ++c) cinza += p[c];
            soma[celula] += cinza / static_cast<double>(std::min<std::size_t>(n, 3));
            conta[celula] += 1;
        }
    }
    for (std::size_t i = 0; i < soma.size(); ++i) soma[i] /= conta[i];
    return soma;
}

// How alike two signatures are, from -1 to 1. The files were encoded
// separately (the first is a little brighter than the rest), so brightness
// and contrast must not count; a picture turned the wrong way scores low.
double correlacao(const std::vector<double>& a, const std::vector<double>& b) {
    const auto media = [](const std::vector<double>& v) {
        double s = 0;
        for (const double x : v) s += x;
        return s / static_cast<double>(v.size());
    };
    const double ma = media(a);
    const double mb = media(b);
    double ab = 0;
    double aa = 0;
    double bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

class FotosDaCamera : public ::testing::TestWithParam<const char*> {};

TEST_P(FotosDaCamera, AsOitoOrientacoesMostramAMesmaImagem) {
    const std::filesystem::path pasta = std::filesystem::path(BRIVEL_CORPUS) / "photos" / "orientation";
    if (!std::filesystem::is_directory(pasta)) GTEST_SKIP() << "no corpus at " << pasta;
    const std::string nome = GetParam();
    const auto referencia = abrir_imagem(pasta / (nome + "_1.jpg"), nullptr);
    ASSERT_TRUE(referencia.has_value());
    const auto esperada = assinatura(referencia->pixels);
    // The measure tells a wrong turn apart.
    EXPECT_LT(correlacao(assinatura(orientar(referencia->pixels, 3)), esperada), 0.7);
    for (int o = 2; o <= 8; ++o) {
        const auto aberta = abrir_imagem(pasta / (nome + "_" + std::to_string(o) + ".jpg"), nullptr);
        ASSERT_TRUE(aberta.has_value()) << o;
        EXPECT_EQ(aberta->pixels.largura, referencia->pixels.largura) << o;
        EXPECT_EQ(aberta->pixels.altura, referencia->pixels.altura) << o;
        EXPECT_GT(correlacao(assinatura(aberta->pixels), esperada), 0.99) << nome << "_" << o;
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FotosDaCamera, ::testing::Values("landscape", "portrait"));

}  // namespace
}  // namespace conversao
