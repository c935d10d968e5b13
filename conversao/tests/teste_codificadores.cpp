#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "apoio.hpp"
#include "apoio_pixels.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/recipientes.hpp"

namespace conversao {
namespace {

using teste::Amostras;
using teste::amostra;

// Zig-zag position k -> natural position, as DQT stores its entries.
constexpr int ZIGZAG[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                            12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                            35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                            58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
constexpr int ANEXO_K_LUMINANCIA[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

Imagem gradiente8(std::uint32_t l, std::uint32_t a, Layout layout) { return teste::imagem_gradiente(l, a, layout); }

// Every encoder's output read back by an independent decoder gives the
// same size and (for the lossless ones) the very same samples.
struct CasoIdaEVolta {
    const char* nome;
    Layout layout;
    std::function<Codificado(const Imagem&)> codificar;
    std::function<std::optional<Amostras>(const std::vector<unsigned char>&)> ler;
    int tolerancia;
};

class IdaEVolta : public ::testing::TestWithParam<CasoIdaEVolta> {};

std::optional<Amostras> por_ffmpeg(const std::vector<unsigned char>& bytes, const char* ext) {
    const teste::PastaTemporaria pasta;
    const auto caminho = pasta / (std::string("lido.") + ext);
    teste::escrever_arquivo(caminho, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return teste::ler_com_ffmpeg(caminho);
}

TEST_P(IdaEVolta, OutraBibliotecaLeOsMesmosPixels) {
    const auto& c = GetParam();
    if (std::string_view(c.nome).starts_with("ffmpeg") && !teste::tem_ffmpeg()) GTEST_SKIP() << "sem ffmpeg";
    Imagem imagem = gradiente8(37, 23, c.layout);
    if (tem_alfa(c.layout)) {
        for (std::uint32_t x = 0; x < 37; ++x) teste::definir_amostra(imagem, x, 5, canais(c.layout) - 1, x * 7);
    }
    const auto bytes = c.codificar(imagem);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    const auto lido = c.ler(*bytes);
    ASSERT_TRUE(lido.has_value()) << "a biblioteca não leu o resultado";
    ASSERT_EQ(lido->largura, 37U);
    ASSERT_EQ(lido->altura, 23U);
    const unsigned n = canais(c.layout);
    for (std::uint32_t y = 0; y < 23; ++y) {
        for (std::uint32_t x = 0; x < 37; ++x) {
            for (unsigned k = 0; k < std::min(n, lido->canais); ++k) {
                const unsigned canal_lido = (n == 4 && k == 3) ? lido->canais - 1 : k;
                ASSERT_NEAR(lido->em(x, y, canal_lido), amostra(imagem, x, y, k), c.tolerancia)
                    << c.nome << " " << x << "," << y << " canal " << k;
            }
            if (lido->canais == 4 && n == 3) {
                EXPECT_EQ(lido->em(x, y, 3), 255);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alvos, IdaEVolta,
    ::testing::Values(
        CasoIdaEVolta{"jpeg", Layout::rgb8, [](const Imagem& i) { return codificar_jpeg(i, 95); },
                      [](const auto& b) { return teste::ler_jpeg_libjpeg(b); }, 6},
        CasoIdaEVolta{"png_rgb", Layout::rgb8, codificar_png, [](const auto& b) { return teste::ler_png_libpng(b); }, 0},
        CasoIdaEVolta{"png_rgba", Layout::rgba8, codificar_png, [](const auto& b) { return teste::ler_png_libpng(b); }, 0},
        CasoIdaEVolta{"png_cinza16", Layout::cinza16, codificar_png,
                      [](const auto& b) { return teste::ler_png_libpng(b); }, 0},
        CasoIdaEVolta{"png_rgba16", Layout::rgba16, codificar_png,
                      [](const auto& b) { return teste::ler_png_libpng(b); }, 0},
        CasoIdaEVolta{"webp_rgba", Layout::rgba8, [](const Imagem& i) { return codificar_webp(i, 100); },
                      [](const auto& b) { return teste::ler_webp_libwebp(b); }, 40},
        CasoIdaEVolta{"tiff_rgb", Layout::rgb8, codificar_tiff, [](const auto& b) { return teste::ler_tiff_libtiff(b); }, 0},
        CasoIdaEVolta{"tiff_rgba", Layout::rgba8, codificar_tiff, [](const auto& b) { return teste::ler_tiff_libtiff(b); }, 0},
        CasoIdaEVolta{"ffmpeg_bmp_rgb", Layout::rgb8, codificar_bmp, [](const auto& b) { return por_ffmpeg(b, "bmp"); }, 0},
        CasoIdaEVolta{"ffmpeg_bmp_rgba", Layout::rgba8, codificar_bmp, [](const auto& b) { return por_ffmpeg(b, "bmp"); }, 0},
        CasoIdaEVolta{"ffmpeg_ico", Layout::rgba8, codificar_ico, [](const auto& b) { return por_ffmpeg(b, "ico"); }, 0}),
    [](const auto& info) { return std::string(info.param.nome); });

std::vector<unsigned char> marcadores(const std::vector<unsigned char>& jpeg) {
    const auto lido = ler_jpeg(jpeg);
    std::vector<unsigned char> m;
    for (const auto& s : lido->segmentos) m.push_back(s.marcador);
    return m;
}

TEST(Jpeg, SegmentosNaOrdemCombinada) {
    const auto bytes = codificar_jpeg(gradiente8(16, 16, Layout::rgb8), 90);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(marcadores(*bytes),
              (std::vector<unsigned char>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    const auto jpeg = ler_jpeg(*bytes);
    const auto& jfif = jpeg->segmentos[0].conteudo;
    ASSERT_GE(jfif.size(), 12U);
    EXPECT_EQ(std::string(jfif.begin(), jfif.begin() + 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jfif[7], 0);                                // no unit
    EXPECT_EQ((std::vector<unsigned char>(jfif.begin() + 8, jfif.begin() + 12)),
              (std::vector<unsigned char>{0, 1, 0, 1}));  // density 1 × 1
    // SOF0: 8 bits, height, width, 3 components: ids 1 2 3, all 1 × 1, tables 0 1 1
    EXPECT_EQ(jpeg->segmentos[1].conteudo,
              (std::vector<unsigned char>{8, 0, 16, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
    // Standard DC luminance Huffman table (Annex K.3), so no optimised coding.
    const auto& dht = jpeg->segmentos[4].conteudo;
    EXPECT_EQ((std::vector<unsigned char>(dht.begin(), dht.begin() + 17)),
              (std::vector<unsigned char>{0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
}

class JpegQuantizacao : public ::testing::TestWithParam<int> {};

TEST_P(JpegQuantizacao, TabelaDoAnexoKEscaladaPelaQualidade) {
    const int q = GetParam();
    const auto jpeg = ler_jpeg(*codificar_jpeg(gradiente8(8, 8, Layout::rgb8), q));
    const auto& dqt = jpeg->segmentos[2].conteudo;
    ASSERT_EQ(dqt.size(), 65U);
    EXPECT_EQ(dqt[0], 0x00);  // 8-bit entries, table 0
    const int s = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int k = 0; k < 64; ++k) {
        const int esperado = std::clamp((ANEXO_K_LUMINANCIA[ZIGZAG[k]] * s + 50) / 100, 1, 255);
        ASSERT_EQ(dqt[1 + k], esperado) << "q " << q << " entrada " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Qualidades, JpegQuantizacao, ::testing::Values(1, 10, 49, 50, 75, 90, 100));

TEST(Jpeg, LadoAcimaDoLimiteDaBibliotecaFalhaComOTextoDela) {
    const auto r = codificar_jpeg(teste::imagem_lisa(65501, 1, Layout::rgb8, {1, 2, 3}), 90);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("65500"), std::string::npos) << r.error();
}

TEST(Png, FloatRecusado) {
    const auto r = codificar_png(teste::imagem_lisa(2, 2, Layout::rgb32f, {0.1, 0.2, 0.3}));
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

TEST(Png, CinzaDezesseisBitsContinuaCinzaDezesseisBits) {
    const auto lido = teste::ler_png_libpng(*codificar_png(teste::imagem_lisa(3, 3, Layout::cinza16, {0x1234})));
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->canais, 1U);
    EXPECT_EQ(lido->bits, 16U);
    EXPECT_EQ(lido->em(2, 2, 0), 0x1234);  // written big-endian, read back the same
}

bool tem_chunk(const std::vector<unsigned char>& webp, std::string_view id) {
    const auto chunks = ler_webp(webp);
    return std::ranges::any_of(*chunks, [id](const ChunkWebp& c) { return c.id == id; });
}

TEST(Webp, AlfaSoQuandoAImagemTem) {
    // libwebp leaves out an alpha channel that is opaque everywhere.
    const auto com = codificar_webp(teste::imagem_lisa(20, 20, Layout::rgba8, {9, 9, 9, 128}), 80);
    const auto sem = codificar_webp(gradiente8(20, 20, Layout::rgb8), 80);
    ASSERT_TRUE(com.has_value() && sem.has_value());
    EXPECT_TRUE(tem_chunk(*com, "ALPH"));
    EXPECT_FALSE(tem_chunk(*sem, "ALPH"));
    EXPECT_TRUE(tem_chunk(*sem, "VP8 "));  // lossy
}

TEST(Webp, LadoAcimaDe16383RecusadoSemTocarNosPixels) {
    // No pixel storage at all: the check must come before any is read.
    const Imagem enorme{16384, 1, Layout::rgb8, {}};
    const auto r = codificar_webp(enorme, 80);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("16383"), std::string::npos);
}

TEST(Bmp, TrintaEDoisBitsComMascaraDeAlfa) {
    const auto bytes = *codificar_bmp(gradiente8(3, 2, Layout::rgba8));
    const auto u32 = [&](std::size_t p) { return bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16 | unsigned(bytes[p + 3]) << 24; };
    EXPECT_EQ(u32(14), 108U);       // version 4 header
    EXPECT_EQ(bytes[28], 32);       // bits per pixel
    EXPECT_EQ(u32(30), 3U);         // bit fields
    EXPECT_EQ(u32(54), 0x00FF0000U);  // red mask
    EXPECT_EQ(u32(66), 0xFF000000U);  // alpha mask
    EXPECT_EQ(u32(2), bytes.size());
}

struct CasoIco {
    std::uint32_t largura;
    std::uint32_t altura;
    bool aceita;
    unsigned char byte_largura;
};

class Ico : public ::testing::TestWithParam<CasoIco> {};

TEST_P(Ico, LadosDeUmA256) {
    const auto c = GetParam();
    const auto r = codificar_ico(teste::imagem_lisa(c.largura, c.altura, Layout::rgba8, {1, 2, 3, 4}));
    ASSERT_EQ(r.has_value(), c.aceita);
    if (!c.aceita) return;
    EXPECT_EQ((*r)[6], c.byte_largura);
    const std::vector<unsigned char> png(r->begin() + 22, r->end());
    const auto lido = teste::ler_png_libpng(png);
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->largura, c.largura);
    EXPECT_EQ(lido->altura, c.altura);
}

INSTANTIATE_TEST_SUITE_P(Lados, Ico,
                         ::testing::Values(CasoIco{256, 256, true, 0}, CasoIco{1, 1, true, 1},
                                           CasoIco{256, 171, true, 0}, CasoIco{257, 10, false, 0},
                                           CasoIco{10, 257, false, 0}));

}  // namespace
}  // namespace conversao
