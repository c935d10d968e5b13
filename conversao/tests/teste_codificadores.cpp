/*
 * Checks each image encoder against an independent reader and against fixed byte layouts. The
 * round-trip cases encode a gradient, decode it with libjpeg, libpng, libwebp, libtiff or ffmpeg,
 * and compare every sample within a per-format tolerance. Other tests parse the produced JPEG,
 * WebP, BMP and ICO bytes to pin down segment order, quantisation tables, headers and size limits.
 * The remaining tests cover row memory returned while encoding (DevolucaoDeLinhas), zero-filled
 * pixel buffers, and WebP band-by-band import, which must give the same file as libwebp's
 * whole-image import.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "apoio.hpp"
#include "apoio_abrir.hpp"
#include "apoio_pixels.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/codificadores/devolucao.hpp"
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
// Kept in natural row order, so the quantisation test reads it through ZIGZAG[k] to line entry k
// of the stored DQT up with the table position it scales.
constexpr int ANEXO_K_LUMINANCIA[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

Imagem gradiente8(std::uint32_t l, std::uint32_t a, Layout layout) { return teste::imagem_gradiente(l, a, layout); }

// Every encoder's output read back by an independent decoder gives the
// same size and (for the lossless ones) the very same samples.
struct CasoIdaEVolta {
    // Used both in failure messages and, through the instantiation's name generator, as the test's
    // name; it must be a valid gtest name.
    const char* nome;
    Layout layout;
    std::function<Codificado(const Imagem&)> codificar;
    // Returns nullopt when the other library cannot read the bytes, which fails the test before
    // any size check.
    std::function<std::optional<Amostras>(const std::vector<unsigned char>&)> ler;
    // Largest allowed difference per sample: 0 for the lossless formats, so every sample must
    // match exactly.
    int tolerancia;
};

class IdaEVolta : public ::testing::TestWithParam<CasoIdaEVolta> {};

// Writes the bytes to a file with extension ext inside a temporary folder, then reads that file
// back through the ffmpeg helper.
std::optional<Amostras> por_ffmpeg(const std::vector<unsigned char>& bytes, const char* ext) {
    const teste::PastaTemporaria pasta;
    const auto caminho = pasta / (std::string("lido.") + ext);
    teste::escrever_arquivo(caminho, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return teste::ler_com_ffmpeg(caminho);
}

TEST_P(IdaEVolta, OutraBibliotecaLeOsMesmosPixels) {
    const auto& c = GetParam();
    // Only the ffmpeg-read cases depend on the tool; the other readers are linked libraries and
    // always run.
    if (std::string_view(c.nome).starts_with("ffmpeg") && !teste::tem_ffmpeg()) GTEST_SKIP() << "sem ffmpeg";
    Imagem imagem = gradiente8(37, 23, c.layout);
    // Row 5 gets alpha values x*7 (0, 7, …, 252 across 37 columns), so alpha is checked with
    // varied values, not only the gradient's.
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
            // Comparing up to the smaller channel count lets a reader that returns fewer channels
            // still be checked on the ones it has.
            for (unsigned k = 0; k < std::min(n, lido->canais); ++k) {
                // The source's alpha channel is compared with the reader's last channel.
                const unsigned canal_lido = (n == 4 && k == 3) ? lido->canais - 1 : k;
                ASSERT_NEAR(lido->em(x, y, canal_lido), amostra(imagem, x, y, k), c.tolerancia)
                    << c.nome << " " << x << "," << y << " canal " << k;
            }
            // A reader that adds alpha to an RGB result must report it as fully opaque.
            if (lido->canais == 4 && n == 3) {
                EXPECT_EQ(lido->em(x, y, 3), 255);
            }
        }
    }
}

// The tolerances are 6 for JPEG at quality 95 and 40 for WebP at quality 100; every other format
// must be lossless.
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

// Collects the marker byte of each parsed segment in file order; the result of ler_jpeg is
// dereferenced unchecked, so the bytes must parse.
std::vector<unsigned char> marcadores(const std::vector<unsigned char>& jpeg) {
    const auto lido = ler_jpeg(jpeg);
    std::vector<unsigned char> m;
    for (const auto& s : lido->segmentos) m.push_back(s.marcador);
    return m;
}

TEST(Jpeg, SegmentosNaOrdemCombinada) {
    const auto bytes = codificar_jpeg(gradiente8(16, 16, Layout::rgb8), 90);
    ASSERT_TRUE(bytes.has_value());
    // APP0, SOF0, two DQT, four DHT and then SOS: one quantisation table each for luma and chroma,
    // and DC and AC Huffman tables for each.
    EXPECT_EQ(marcadores(*bytes),
              (std::vector<unsigned char>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    const auto jpeg = ler_jpeg(*bytes);
    const auto& jfif = jpeg->segmentos[0].conteudo;
    ASSERT_GE(jfif.size(), 12U);
    // The first five bytes of APP0 must be the JFIF identifier with its terminating zero; the
    // length 5 keeps the NUL inside the compared string.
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
    // segmentos[2] is the first DQT, the luminance table: one byte of precision and id, then 64
    // entries.
    const auto& dqt = jpeg->segmentos[2].conteudo;
    ASSERT_EQ(dqt.size(), 65U);
    EXPECT_EQ(dqt[0], 0x00);  // 8-bit entries, table 0
    // Scale factor: q 10 gives s 500, q 75 gives s 50, q 100 gives s 0.
    const int s = q < 50 ? 5000 / q : 200 - 2 * q;
    for (int k = 0; k < 64; ++k) {
        // Rounded to nearest and clamped to a byte. Entry 16 at q 75 is (16*50+50)/100 = 8. At q
        // 100 every entry is (0+50)/100 = 0, clamped up to 1. At q 1, 121*5000 gives 6050, clamped
        // down to 255.
        const int esperado = std::clamp((ANEXO_K_LUMINANCIA[ZIGZAG[k]] * s + 50) / 100, 1, 255);
        ASSERT_EQ(dqt[1 + k], esperado) << "q " << q << " entrada " << k;
    }
}

// 49 and 50 sit on both sides of the formula's branch, and 1 and 100 hit the clamp at each end.
INSTANTIATE_TEST_SUITE_P(Qualidades, JpegQuantizacao, ::testing::Values(1, 10, 49, 50, 75, 90, 100));

TEST(Jpeg, LadoAcimaDoLimiteDaBibliotecaFalhaComOTextoDela) {
    // One pixel wider than the 65500 limit the test expects in the error; the library's own
    // message must reach the caller.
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

// Larger than a step of the memory given back, so that rows go while the
// encoder is still at work.
TEST(Png, LinhasDevolvidasSoDepoisDeComprimidas) {
    // 700*600*3 = 1 260 000 bytes, over the 1 MiB asserted next, so at least one step of rows is
    // returned during encoding.
    const Imagem original = teste::imagem_padrao(700, 600, Layout::rgb8);
    ASSERT_GT(original.dados.size(), std::size_t{1} << 20U);
    const auto escrito = codificar_png(original);
    ASSERT_TRUE(escrito.has_value()) << escrito.error();
    const auto lido = teste::ler_png_libpng(*escrito);
    ASSERT_TRUE(lido.has_value());
    ASSERT_EQ(lido->valores.size(), original.dados.size());
    // The whole image must survive byte for byte, which shows no row was zeroed before the encoder
    // had compressed it.
    EXPECT_TRUE(std::ranges::equal(lido->valores, original.dados));
}

TEST(DevolucaoDeLinhas, SoPaginasInteirasDasLinhasLidasVoltamZeradas) {
    // Rows of 4 KiB: a step of 1 MiB is 256 rows.
    constexpr std::size_t LINHA = 4096;
    // 1024 pixels of 4 bytes make 4096-byte rows, so 256 rows make one step; every byte starts as
    // 0xAB.
    Imagem imagem{1024, 300, Layout::rgba8, BytesPixels(LINHA * 300, 0xAB)};
    const auto pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto inicio = reinterpret_cast<std::uintptr_t>(imagem.dados.data());
    // Whether byte i lies in a whole page of the first `lidos` bytes.
    const auto devolvido = [&](std::size_t i, std::size_t lidos) {
        // First page boundary at or after the buffer's start, since a partial page at the front is
        // never returned.
        const std::uintptr_t primeira = (inicio + pagina - 1) / pagina * pagina;
        // Last page boundary at or before the end of the rows read, so a partly read page stays
        // untouched.
        const std::uintptr_t fim = (inicio + lidos) / pagina * pagina;
        return inicio + i >= primeira && inicio + i < fim;
    };
    // Checks every byte: zero inside the whole returned pages, 0xAB everywhere else.
    const auto conferir = [&](std::size_t lidos) {
        for (std::size_t i = 0; i < imagem.dados.size(); ++i) {
            ASSERT_EQ(imagem.dados[i], devolvido(i, lidos) ? 0 : 0xAB) << "byte " << i << " de " << lidos;
        }
    };
    // The calls must go in rising row order; each check compares against what all the calls so far
    // should have returned.
    DevolucaoDeLinhas linhas(imagem);
    linhas.lidas_ate(100);  // less than a step: kept for now
    conferir(0);
    // 260 rows is at least one step of 256 rows, so all whole pages of the first 260 rows go back.
    linhas.lidas_ate(260);
    conferir(260 * LINHA);
    linhas.lidas_ate(270);  // less than a step since the last
    conferir(260 * LINHA);
    // Reaching the image's height returns the remainder even though only 30 rows have come since
    // the last step.
    linhas.lidas_ate(300);  // the last row: all of it
    conferir(300 * LINHA);
}

// Whether every byte is `valor`, a block at a time.
bool todos_iguais(std::span<const unsigned char> bytes, unsigned char valor) {
    static constexpr std::size_t BLOCO = 1U << 16U;
    // A buffer filled with valor, so each block can be compared with a single memcmp; an empty
    // span never enters the loop and counts as all equal.
    const std::vector<unsigned char> modelo(BLOCO, valor);
    for (std::size_t i = 0; i < bytes.size(); i += BLOCO) {
        // The last block may be shorter than BLOCO.
        const std::size_t n = std::min(BLOCO, bytes.size() - i);
        if (std::memcmp(bytes.data() + i, modelo.data(), n) != 0) return false;
    }
    return true;
}

// Room made for pixels reads as zero at every size: from the heap, where a
// freed block full of other bytes may come back, and from fresh pages in
// large ones; grown past its capacity, the bytes held move and the new ones
// are zero.
TEST(BytesPixels, LugarFeitoVemZeradoEmQualquerTamanho) {
    // The sizes cover tiny, just past a common page, and one below and above the GRANDE threshold,
    // so both allocation paths of AlocadorZerado are exercised.
    constexpr std::size_t GRANDE = AlocadorZerado<unsigned char>::GRANDE;
    for (const std::size_t n : {std::size_t{1}, std::size_t{100}, std::size_t{4097}, GRANDE - 1, GRANDE + 5}) {
        {
            // Freed at the end of this block, so the next allocation of the same size may reuse
            // memory full of 0xCD.
            const std::vector<unsigned char> antes(n, 0xCD);  // freed here: its block may come back
        }
        const BytesPixels feitos(n);
        EXPECT_TRUE(todos_iguais(feitos, 0)) << n;

        constexpr std::size_t ANTIGOS = 100;
        BytesPixels crescidos(ANTIGOS, 0xAB);
        // Growing past the 100 bytes held forces a move; the old bytes must keep 0xAB and the new
        // tail must be zero.
        crescidos.resize(ANTIGOS + n);
        EXPECT_TRUE(todos_iguais(std::span(crescidos).first(ANTIGOS), 0xAB)) << n;
        EXPECT_TRUE(todos_iguais(std::span(crescidos).subspan(ANTIGOS), 0)) << n;
    }
}

bool tem_chunk(const std::vector<unsigned char>& webp, std::string_view id) {
    // The parse result is dereferenced unchecked, so the bytes must be a readable WebP.
    const auto chunks = ler_webp(webp);
    return std::ranges::any_of(*chunks, [id](const ChunkWebp& c) { return c.id == id; });
}

TEST(Webp, AlfaSoQuandoAImagemTem) {
    // libwebp leaves out an alpha channel that is opaque everywhere.
    const auto com = codificar_webp(teste::imagem_lisa(20, 20, Layout::rgba8, {9, 9, 9, 128}), 80);
    // An RGB source has no alpha, so no ALPH chunk is expected, and the lossy VP8 chunk carries
    // the image.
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

// libwebp's import of the whole image at once, with the encoder's settings.
std::vector<unsigned char> webp_importado_inteiro(const Imagem& imagem, int qualidade) {
    // Mirrors the encoder's settings from the default preset: the given quality, alpha compression
    // on, thread level 1, so any byte difference comes from how the pixels are imported.
    WebPConfig config;
    WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0F);
    config.quality = static_cast<float>(qualidade);
    config.alpha_compression = 1;
    config.thread_level = 1;
    const bool alfa = imagem.layout == Layout::rgba8;
    WebPPicture quadro;
    WebPPictureInit(&quadro);
    // Alpha images use the ARGB picture and RGB ones the YUV path, so the reference takes the same
    // route for each layout.
    quadro.use_argb = alfa ? 1 : 0;
    quadro.width = static_cast<int>(imagem.largura);
    quadro.height = static_cast<int>(imagem.altura);
    // Rows are packed: the stride is width times channels bytes.
    const int passo = static_cast<int>(imagem.largura * canais(imagem.layout));
    if (alfa) {
        WebPPictureImportRGBA(&quadro, imagem.dados.data(), passo);
    } else {
        WebPPictureImportRGB(&quadro, imagem.dados.data(), passo);
    }
    WebPMemoryWriter escritor;
    WebPMemoryWriterInit(&escritor);
    quadro.writer = WebPMemoryWrite;
    quadro.custom_ptr = &escritor;
    std::vector<unsigned char> bytes;
    // An empty vector means the encode failed, which the caller asserts against.
    if (WebPEncode(&config, &quadro)) bytes.assign(escritor.mem, escritor.mem + escritor.size);
    WebPPictureFree(&quadro);
    WebPMemoryWriterClear(&escritor);
    return bytes;
}

struct CasoFaixas {
    const char* nome;
    std::uint32_t largura, altura;
    Layout layout;
};

class WebpEmFaixas : public ::testing::TestWithParam<CasoFaixas> {};

// The pixels go into libwebp a band of rows at a time: the file must be the
// one a single import gives, at every height around the bands' edges, odd
// widths and heights (the chroma rows and columns of half a pair), with
// alpha and with pixels larger than a step of the memory given back.
TEST_P(WebpEmFaixas, MesmoArquivoQueAImportacaoInteira) {
    const auto& c = GetParam();
    const Imagem imagem = teste::imagem_padrao(c.largura, c.altura, c.layout);
    const auto esperado = webp_importado_inteiro(imagem, 90);
    ASSERT_FALSE(esperado.empty());
    const auto escrito = codificar_webp(imagem, 90);
    ASSERT_TRUE(escrito.has_value()) << escrito.error();
    // Byte equality with the single import shows band import changes nothing in the output.
    EXPECT_TRUE(*escrito == esperado);
}

// 63, 64 and 65 rows sit around one band's height, odd widths leave a half chroma pair, and the
// two large cases exceed a step of returned memory.
INSTANTIATE_TEST_SUITE_P(
    Alturas, WebpEmFaixas,
    ::testing::Values(CasoFaixas{"uma_linha", 37, 1, Layout::rgb8}, CasoFaixas{"duas_linhas", 37, 2, Layout::rgb8},
                      CasoFaixas{"faixa_menos_uma", 33, 63, Layout::rgb8},
                      CasoFaixas{"faixa_exata", 33, 64, Layout::rgb8},
                      CasoFaixas{"faixa_mais_uma", 33, 65, Layout::rgb8},
                      CasoFaixas{"alfa_duas_faixas_e_uma_linha", 35, 129, Layout::rgba8},
                      CasoFaixas{"varios_passos", 701, 600, Layout::rgb8},
                      CasoFaixas{"varios_passos_alfa", 521, 601, Layout::rgba8}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Bmp, TrintaEDoisBitsComMascaraDeAlfa) {
    const auto bytes = *codificar_bmp(gradiente8(3, 2, Layout::rgba8));
    // Reads a little-endian 32-bit value; the top byte is cast to unsigned so shifting it by 24
    // cannot overflow int.
    const auto u32 = [&](std::size_t p) { return bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16 | unsigned(bytes[p + 3]) << 24; };
    EXPECT_EQ(u32(14), 108U);       // version 4 header
    EXPECT_EQ(bytes[28], 32);       // bits per pixel
    EXPECT_EQ(u32(30), 3U);         // bit fields
    EXPECT_EQ(u32(54), 0x00FF0000U);  // red mask
    EXPECT_EQ(u32(66), 0xFF000000U);  // alpha mask
    // The size field at offset 2 must equal the whole file, headers included.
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
    // Byte 6 is the width in the ICO directory entry; 256 does not fit a byte and is stored as 0.
    EXPECT_EQ((*r)[6], c.byte_largura);
    // The image data follows the 6-byte header and one 16-byte directory entry, so the embedded
    // PNG starts at offset 22.
    const std::vector<unsigned char> png(r->begin() + 22, r->end());
    const auto lido = teste::ler_png_libpng(png);
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->largura, c.largura);
    EXPECT_EQ(lido->altura, c.altura);
}

// Sides of 1 to 256 are accepted, even when unequal; 257 on either side is refused.
INSTANTIATE_TEST_SUITE_P(Lados, Ico,
                         ::testing::Values(CasoIco{256, 256, true, 0}, CasoIco{1, 1, true, 1},
                                           CasoIco{256, 171, true, 0}, CasoIco{257, 10, false, 0},
                                           CasoIco{10, 257, false, 0}));

}  // namespace
}  // namespace conversao
