// Our own BMP and ICO decoders, on files built byte by byte: every depth,
// RLE, bit fields, row order and header kind, and the ICO entry choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "apoio_abrir.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {
namespace {

using teste::Bytes;

// At 24 bits a row is 15 bytes and is padded to 16; at 1 bit its 5 bits take one byte and are
// padded to 4.
constexpr std::uint32_t L = 5;  // odd, so that rows need padding
constexpr std::uint32_t A = 3;
// Colours are in RGB order, and every channel is 0 or 255, which de16 relies on to build exact
// 16-bit values.
const std::array<std::array<unsigned char, 3>, 4> CORES = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};

// The palette index of pixel (x, y): for example x = 3, y = 1, cores = 4 gives 5 % 4 = 1. With
// cores = 2 it reduces to x % 2, since 2y is even.
unsigned indice(std::uint32_t x, std::uint32_t y, unsigned cores) { return (x + 2 * y) % cores; }

// The decoder's expected output: rows top first, RGB order, no padding.
Bytes esperado_rgb(unsigned cores) {
    Bytes b;
    for (std::uint32_t y = 0; y < A; ++y) {
        for (std::uint32_t x = 0; x < L; ++x) {
            const auto& c = CORES[indice(x, y, cores)];
            b.insert(b.end(), c.begin(), c.end());
        }
    }
    return b;
}

// Entries are stored BGR. Headers of 40 bytes or more take four-byte entries with a zero fourth
// byte, while the 12-byte OS/2 header takes three-byte entries.
Bytes paleta(unsigned cores, bool os2) {
    Bytes b;
    for (unsigned i = 0; i < cores; ++i) {
        b.insert(b.end(), {CORES[i][2], CORES[i][1], CORES[i][0]});
        if (!os2) b.push_back(0);
    }
    return b;
}

// Rows bottom-up (or top-down), each padded to 4 bytes; `pixel` appends
// one pixel's bytes, or for depths under 8 returns its index.
Bytes linhas(std::uint16_t bits, bool de_cima, const std::function<void(Bytes&, std::uint32_t, std::uint32_t)>& pixel) {
    Bytes b;
    for (std::uint32_t i = 0; i < A; ++i) {
        // Rows are written bottom row first unless de_cima, matching a positive or negative height
        // in the header.
        const std::uint32_t y = de_cima ? i : A - 1 - i;
        Bytes linha;
        if (bits < 8) {
            // Packed row size rounded up to whole bytes: 5 pixels at 2 bits is 10 bits, so 2
            // bytes.
            linha.resize((L * bits + 7) / 8);
            for (std::uint32_t x = 0; x < L; ++x) {
                Bytes um;
                pixel(um, x, y);
                const std::uint32_t bit = x * bits;
                // Puts the index into the byte with the leftmost pixel in the high bits: at 4
                // bits, x = 0 shifts by 4 and x = 1 by 0. The index must fit in `bits`.
                linha[bit / 8] |= static_cast<unsigned char>(um[0] << (8U - bits - bit % 8));
            }
        } else {
            for (std::uint32_t x = 0; x < L; ++x) pixel(linha, x, y);
        }
        // Pads the row to a multiple of 4 bytes, so 15 becomes 16 and 2 becomes 4.
        linha.resize((linha.size() + 3) / 4 * 4);
        b.insert(b.end(), linha.begin(), linha.end());
    }
    return b;
}

Bytes paletada(std::uint16_t bits, unsigned cores, std::uint32_t dib = 40) {
    // The pixel writer appends the bare index; linhas packs it when the depth is under 8.
    const auto px = [&](Bytes& b, std::uint32_t x, std::uint32_t y) { b.push_back(static_cast<unsigned char>(indice(x, y, cores))); };
    // Compression 0 is uncompressed. A 12-byte header switches the palette to three-byte entries.
    return teste::montar_bmp(dib, L, A, bits, 0, paleta(cores, dib == 12), linhas(bits, false, px));
}

// Appends one 24-bit pixel in file byte order (blue, green, red) from the four-colour pattern.
void bgr(Bytes& b, std::uint32_t x, std::uint32_t y) {
    const auto& c = CORES[indice(x, y, 4)];
    b.insert(b.end(), {c[2], c[1], c[0]});
}

// A different alpha for each pixel: at least 1 and at most 40*4 + 7*2 + 1 = 175, so it never wraps
// and is never all zero.
std::uint8_t alfa_de(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(40 * x + 7 * y + 1); }

// Expected output for the cases whose alpha survives: RGBA, top row first.
Bytes esperado_rgba() {
    Bytes b;
    for (std::uint32_t y = 0; y < A; ++y) {
        for (std::uint32_t x = 0; x < L; ++x) {
            const auto& c = CORES[indice(x, y, 4)];
            b.insert(b.end(), {c[0], c[1], c[2], alfa_de(x, y)});
        }
    }
    return b;
}

// 16-bit pixels of pure colours: every channel all ones or all zeros.
std::function<void(Bytes&, std::uint32_t, std::uint32_t)> de16(std::array<std::uint32_t, 3> m) {
    // The three masks are captured by value, so the returned writer stays valid after de16
    // returns.
    return [m](Bytes& b, std::uint32_t x, std::uint32_t y) {
        const auto& c = CORES[indice(x, y, 4)];
        std::uint32_t v = 0;
        // Each channel is 0 or 255, so a lit channel sets its whole mask. Yellow in 555 gives
        // 0x7C00 | 0x03E0 = 0x7FE0.
        for (std::size_t i = 0; i < 3; ++i) v |= c[i] != 0 ? m[i] : 0;
        // Written as two bytes, low byte first.
        teste::le16(b, v);
    };
}

// One decode case: `nome` becomes the test name, and `arquivo` builds the file bytes when the test
// runs.
struct CasoBmp {
    const char* nome;
    std::function<Bytes()> arquivo;
    Layout layout;
    Bytes esperado;
};

class BmpPorFormato : public ::testing::TestWithParam<CasoBmp> {};

// Decodes with strict rigor, then checks size, layout, exact pixels and orientation 1, and that
// ler_dimensoes agrees on the size.
TEST_P(BmpPorFormato, PixelsExatos) {
    const auto& caso = GetParam();
    const Bytes arquivo = caso.arquivo();
    const auto r = decodificar(TipoImagem::bmp, arquivo, Rigor::estrito);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->imagem.largura, L);
    EXPECT_EQ(r->imagem.altura, A);
    EXPECT_EQ(r->imagem.layout, caso.layout);
    EXPECT_EQ(r->imagem.dados, caso.esperado);
    EXPECT_EQ(r->orientacao, 1);
    FonteMemoria fonte(arquivo);
    EXPECT_EQ(ler_dimensoes(TipoImagem::bmp, fonte), (Dimensoes{L, A}));
}

// Every case encodes the same 5 x 3 picture, so they share expected data. paleta1 uses only two
// colours because one bit holds indices 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Decodificadores, BmpPorFormato,
    ::testing::Values(
        CasoBmp{"paleta1", [] { return paletada(1, 2); }, Layout::rgb8, esperado_rgb(2)},
        CasoBmp{"paleta2", [] { return paletada(2, 4); }, Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"paleta4", [] { return paletada(4, 4); }, Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"paleta8", [] { return paletada(8, 4); }, Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"os2_paleta8", [] { return paletada(8, 4, 12); }, Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"bgr24", [] { return teste::montar_bmp(40, L, A, 24, 0, {}, linhas(24, false, bgr)); }, Layout::rgb8,
                esperado_rgb(4)},
        CasoBmp{"bgr24_de_cima_para_baixo",
                [] { return teste::montar_bmp(40, L, -static_cast<std::int32_t>(A), 24, 0, {}, linhas(24, true, bgr)); },
                Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"os2_bgr24", [] { return teste::montar_bmp(12, L, A, 24, 0, {}, linhas(24, false, bgr)); }, Layout::rgb8,
                esperado_rgb(4)},
        CasoBmp{"rgb555", [] { return teste::montar_bmp(40, L, A, 16, 0, {}, linhas(16, false, de16({0x7C00, 0x03E0, 0x1F}))); },
                Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"campos565_apos_cabecalho",
                [] {
                    Bytes mascaras;
                    // Red, green and blue masks follow the 40-byte header as extra bytes, as
                    // compression 3 (bit fields) reads them there.
                    for (const std::uint32_t m : {0xF800U, 0x07E0U, 0x001FU}) teste::le32(mascaras, m);
                    return teste::montar_bmp(40, L, A, 16, 3, mascaras, linhas(16, false, de16({0xF800, 0x07E0, 0x1F})));
                },
                Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"bgrx32_alfa_ignorada",
                [] {
                    // Compression 0 at 32 bits: the fourth byte carries alpha, but the decoder
                    // must drop it and give rgb8.
                    return teste::montar_bmp(40, L, A, 32, 0, {}, linhas(32, false, [](Bytes& b, std::uint32_t x, std::uint32_t y) {
                                                 bgr(b, x, y);
                                                 b.push_back(alfa_de(x, y));
                                             }));
                },
                Layout::rgb8, esperado_rgb(4)},
        CasoBmp{"v5_campos_com_alfa",
                [] {
                    // A 124-byte header with bit fields whose last mask, 0xFF000000, selects the
                    // fourth byte as alpha, so the output keeps it as rgba8.
                    return teste::montar_bmp(124, L, A, 32, 3, {}, linhas(32, false, [](Bytes& b, std::uint32_t x, std::uint32_t y) {
                                                 bgr(b, x, y);
                                                 b.push_back(alfa_de(x, y));
                                             }),
                                             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
                },
                Layout::rgba8, esperado_rgba()},
        CasoBmp{"v4_alfa_toda_zero_fica_opaca",
                [] {
                    // Same masks under a 108-byte header, but every alpha byte is 0, and such a
                    // picture is expected back as opaque rgb8.
                    return teste::montar_bmp(108, L, A, 32, 3, {}, linhas(32, false, [](Bytes& b, std::uint32_t x, std::uint32_t y) {
                                                 bgr(b, x, y);
                                                 b.push_back(0);
                                             }),
                                             {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
                },
                Layout::rgb8, esperado_rgb(4)}),
    [](const auto& info) { return std::string(info.param.nome); });

// Expected RGB from a list of palette indices, top row first. 9 is not a palette index; it marks
// pixels the RLE codes never write.
Bytes cores_rgb(std::initializer_list<unsigned> indices) {
    Bytes b;
    for (const unsigned i : indices) {
        if (i == 9) {
            b.insert(b.end(), {0, 0, 0});  // skipped by the codes: black
        } else {
            b.insert(b.end(), CORES[i].begin(), CORES[i].end());
        }
    }
    return b;
}

TEST(DecodificadorBmp, Rle8ComSequenciasLiteraisESalto) {
    // Traced bottom row first on a 4 x 3 picture: bottom 1 1 1 1, middle 2 3 0 0, then the top row
    // skips two pixels and gets 3 3. The odd literal takes one pad byte to stay even.
    const Bytes codigos{0x04, 0x01, 0x00, 0x00,                    // bottom row: four of colour 1
                        0x00, 0x03, 0x02, 0x03, 0x00, 0x00,        // literal 2 3 0, padded
                        0x01, 0x00, 0x00, 0x00,                    // one 0; end of line
                        0x00, 0x02, 0x02, 0x00, 0x02, 0x03,        // jump two right; two of 3
                        0x00, 0x01};
    // Compression 1 is RLE8, with a positive height so the first coded row is the bottom one.
    const auto r = decodificar(TipoImagem::bmp, teste::montar_bmp(40, 4, 3, 8, 1, paleta(4, false), codigos));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->imagem.dados, cores_rgb({9, 9, 3, 3, 2, 3, 0, 0, 1, 1, 1, 1}));
}

// Codes that end the picture at once leave every other pixel black, in a
// small picture and in one whose pixels are large enough to come in fresh
// pages of their own.
TEST(DecodificadorBmp, Rle8QueTerminaCedoDeixaORestoPreto) {
    // The large size asks for 3 * 2048 * 1400 = 8,601,600 output bytes.
    for (const auto& [largura, altura] : {std::pair{5, 3}, std::pair{2048, 1400}}) {
        const Bytes codigos{0x02, 0x01, 0x00, 0x01};  // bottom row: two of colour 1; end of picture
        const auto r = decodificar(TipoImagem::bmp, teste::montar_bmp(40, largura, altura, 8, 1, paleta(4, false), codigos));
        ASSERT_TRUE(r.has_value()) << r.error();
        // Everything the codes never reach must be zero, that is black.
        Bytes esperado(std::size_t{3} * static_cast<std::size_t>(largura) * static_cast<std::size_t>(altura), 0);
        // The first coded row is the bottom one, which is the last row of the top-down output.
        const auto ultima = esperado.end() - 3 * largura;
        for (int i = 0; i < 2; ++i) std::copy(CORES[1].begin(), CORES[1].end(), ultima + 3 * i);
        // EXPECT_TRUE on == keeps a failure message to the size instead of printing both buffers.
        EXPECT_TRUE(r->imagem.dados == esperado) << largura << " x " << altura;
    }
}

TEST(DecodificadorBmp, Rle4AlternaOsDoisIndicesDoByte) {
    // RLE4 with a 4 x 2 picture: 0x12 gives 1 2 1 2, high nibble first. The three-pixel literal
    // fills two bytes, already even, so no pad follows.
    const Bytes codigos{0x04, 0x12, 0x00, 0x00,          // bottom row: 1 2 1 2
                        0x00, 0x03, 0x30, 0x10,          // literal 3 0 1
                        0x01, 0x20, 0x00, 0x01};         // one 2; end of picture
    // Compression 2 is RLE4.
    const auto r = decodificar(TipoImagem::bmp, teste::montar_bmp(40, 4, 2, 4, 2, paleta(4, false), codigos));
    ASSERT_TRUE(r.has_value()) << r.error();
    // Top row 3 0 1 2 was coded second; bottom row 1 2 1 2 was coded first.
    EXPECT_EQ(r->imagem.dados, cores_rgb({3, 0, 1, 2, 1, 2, 1, 2}));
}

// A file that must be refused: `nome` names the test, and `arquivo` builds the bytes.
struct CasoBmpRuim {
    const char* nome;
    std::function<Bytes()> arquivo;
};

class BmpRecusado : public ::testing::TestWithParam<CasoBmpRuim> {};

TEST_P(BmpRecusado, FalhaComTextoSemAlocarOQueOCabecalhoPede) {
    // Uses the default rigor, since no third argument is passed.
    const auto r = decodificar(TipoImagem::bmp, GetParam().arquivo());
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

// Cases include zero sizes and cut pixels (5 x 3 at 24 bits needs 48 bytes; 20 are given). Others:
// a 60000 x 60000 header asking for 10.8 billion bytes over 64, RLE with a negative height,
// compression 4, depth 7, and a bare 6-byte file header.
INSTANTIATE_TEST_SUITE_P(
    Decodificadores, BmpRecusado,
    ::testing::Values(
        CasoBmpRuim{"largura_zero", [] { return teste::montar_bmp(40, 0, 3, 24, 0, {}, Bytes(12)); }},
        CasoBmpRuim{"altura_zero", [] { return teste::montar_bmp(40, 3, 0, 24, 0, {}, Bytes(12)); }},
        CasoBmpRuim{"pixels_cortados", [] { return teste::montar_bmp(40, L, A, 24, 0, {}, Bytes(20)); }},
        CasoBmpRuim{"enorme_em_arquivo_minusculo", [] { return teste::montar_bmp(40, 60000, 60000, 24, 0, {}, Bytes(64)); }},
        CasoBmpRuim{"rle_de_cima_para_baixo", [] { return teste::montar_bmp(40, 4, -2, 8, 1, paleta(4, false), {0, 1}); }},
        CasoBmpRuim{"jpeg_embutido", [] { return teste::montar_bmp(40, 4, 2, 0, 4, {}, Bytes(8)); }},
        CasoBmpRuim{"profundidade_estranha", [] { return teste::montar_bmp(40, 4, 2, 7, 0, {}, Bytes(64)); }},
        CasoBmpRuim{"cabecalho_de_arquivo_so", [] { return Bytes{'B', 'M', 0, 0, 0, 0}; }}),
    [](const auto& info) { return std::string(info.param.nome); });

// ---- ICO ----

// A 32-bit icon DIB whose pixels are all `cor` with the given alpha.
Bytes icone32(std::uint32_t lado, std::array<unsigned char, 3> cor, unsigned char alfa, const Bytes& mascara = {}) {
    Bytes pixels;
    // Pixels are BGRA and all alike, so row order does not matter here.
    for (std::uint32_t i = 0; i < lado * lado; ++i) pixels.insert(pixels.end(), {cor[2], cor[1], cor[0], alfa});
    // The default AND mask is all clear, one bit per pixel with rows padded to 4 bytes: for lado =
    // 16, (16 + 31) / 32 * 4 = 4 bytes a row, 64 in all.
    const Bytes and_linhas = mascara.empty() ? Bytes(lado * ((lado + 31) / 32 * 4), 0) : mascara;
    return teste::dib_de_icone(lado, lado, 32, {}, pixels, and_linhas);
}

// A 4 x 2 8-bit icon: colour index = x, AND mask set on the top row's first
// two pixels (the top row is stored last).
Bytes icone8_com_mascara() {
    Bytes xor_linhas;
    // Both rows hold indices 0 1 2 3, already a multiple of 4 bytes.
    for (int y = 0; y < 2; ++y) xor_linhas.insert(xor_linhas.end(), {0, 1, 2, 3});
    Bytes and_linhas{0x00, 0, 0, 0, 0xC0, 0, 0, 0};
    return teste::dib_de_icone(4, 2, 8, paleta(4, false), xor_linhas, and_linhas);
}

TEST(DecodificadorIco, MascaraAndDaTransparencia) {
    // The directory entry gives width 4, height 2, 8 bits, and this DIB.
    const Bytes arquivo = teste::montar_ico({{4, 2, 8, icone8_com_mascara()}});
    const auto r = decodificar(TipoImagem::ico, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    const BytesPixels& p = r->imagem.dados;
    // Bytes 3 and 7 are the alphas of the top row's first two pixels, masked; byte 11 is the
    // third, unmasked.
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(p[11], 255);
    // Bytes 16 to 19 start the second output row; index 0 is CORES[0], opaque.
    EXPECT_EQ(Bytes(p.begin() + 16, p.begin() + 20), (Bytes{255, 0, 0, 255}));  // bottom row, x 0
    FonteMemoria fonte(arquivo);
    EXPECT_EQ(ler_dimensoes(TipoImagem::ico, fonte), (Dimensoes{4, 2}));
}

TEST(DecodificadorIco, AlfaPropriaDe32BitsOuMascaraQuandoElaEZero) {
    // Colour {9, 8, 7} is stored reversed and must come back in RGB order with its own alpha 77.
    const auto propria = decodificar(TipoImagem::ico, teste::montar_ico({{2, 2, 32, icone32(2, {9, 8, 7}, 77)}}));
    ASSERT_TRUE(propria.has_value()) << propria.error();
    EXPECT_EQ(Bytes(propria->imagem.dados.begin(), propria->imagem.dados.begin() + 4), (Bytes{9, 8, 7, 77}));

    // Top row masked: the mask's second row (stored last).
    const Bytes mascara{0x00, 0, 0, 0, 0xC0, 0, 0, 0};
    const auto zero = decodificar(TipoImagem::ico, teste::montar_ico({{2, 2, 32, icone32(2, {9, 8, 7}, 0, mascara)}}));
    ASSERT_TRUE(zero.has_value()) << zero.error();
    // All alpha bytes are 0, so the AND mask decides: the top row is transparent and the bottom
    // row is opaque.
    EXPECT_EQ(zero->imagem.dados, (Bytes{9, 8, 7, 0, 9, 8, 7, 0, 9, 8, 7, 255, 9, 8, 7, 255}));
}

// `estragar` alters the built file before decoding; `primeiro_pixel` is the expected first RGBA
// pixel.
struct CasoEscolha {
    const char* nome;
    std::function<std::vector<teste::EntradaIcone>()> entradas;
    std::function<Bytes(Bytes)> estragar;
    Dimensoes esperado;
    std::array<unsigned char, 4> primeiro_pixel;
};

// A square PNG with every pixel set to `cor`, for icon entries that hold PNG data instead of a
// DIB.
Bytes png_liso(std::uint32_t lado, std::array<unsigned char, 4> cor) {
    Imagem img{lado, lado, Layout::rgba8, {}};
    for (std::uint32_t i = 0; i < lado * lado; ++i) img.dados.insert(img.dados.end(), cor.begin(), cor.end());
    return teste::png_de(img);
}

class IcoEscolheEntrada : public ::testing::TestWithParam<CasoEscolha> {};

// The decoder and the header reader pick the same entry.
TEST_P(IcoEscolheEntrada, AMesmaNoDecodificadorENoCabecalho) {
    const auto& caso = GetParam();
    // Checks that the decoded size matches `esperado` and ler_dimensoes gives the same result.
    const Bytes arquivo = caso.estragar(teste::montar_ico(caso.entradas()));
    const auto r = decodificar(TipoImagem::ico, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ((Dimensoes{r->imagem.largura, r->imagem.altura}), caso.esperado);
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    EXPECT_EQ(Bytes(r->imagem.dados.begin(), r->imagem.dados.begin() + 4),
              Bytes(caso.primeiro_pixel.begin(), caso.primeiro_pixel.end()));
    FonteMemoria fonte(arquivo);
    EXPECT_EQ(ler_dimensoes(TipoImagem::ico, fonte), caso.esperado);
}

// Leaves the file as built, for cases that need no damage.
Bytes intacto(Bytes b) { return b; }

// Cases: largest area wins whatever its place in the directory, and equal area goes to the 32-bit
// entry. A directory size of 0 means 256, so it outranks 255. An entry whose offset is past the
// end is passed over.
INSTANTIATE_TEST_SUITE_P(
    Decodificadores, IcoEscolheEntrada,
    ::testing::Values(
        CasoEscolha{"a_maior",
                    [] {
                        return std::vector<teste::EntradaIcone>{{16, 16, 32, icone32(16, {1, 2, 3}, 255)},
                                                                {48, 48, 32, png_liso(48, {4, 5, 6, 255})},
                                                                {32, 32, 32, icone32(32, {7, 8, 9}, 255)}};
                    },
                    intacto, Dimensoes{48, 48}, {4, 5, 6, 255}},
        CasoEscolha{"mesma_area_mais_profunda",
                    [] {
                        return std::vector<teste::EntradaIcone>{{4, 2, 8, icone8_com_mascara()},
                                                                {4, 2, 32, teste::dib_de_icone(4, 2, 32, {}, Bytes(32, 200), Bytes(8, 0))}};
                    },
                    intacto, Dimensoes{4, 2}, {200, 200, 200, 200}},
        CasoEscolha{"256_escrito_como_zero",
                    [] {
                        // The decoded size, 5 x 5, comes from the PNG itself, not from the
                        // directory bytes.
                        return std::vector<teste::EntradaIcone>{{255, 255, 32, icone32(3, {1, 2, 3}, 255)},
                                                                {0, 0, 32, png_liso(5, {4, 5, 6, 255})}};
                    },
                    intacto, Dimensoes{5, 5}, {4, 5, 6, 255}},
        CasoEscolha{"entrada_fora_do_arquivo_ignorada",
                    [] {
                        return std::vector<teste::EntradaIcone>{{16, 16, 32, icone32(16, {1, 2, 3}, 255)},
                                                                {48, 48, 32, png_liso(48, {4, 5, 6, 255})}};
                    },
                    [](Bytes b) {
                        // The header is 6 bytes and each entry 16, so the second entry starts at
                        // 22, and its little-endian offset occupies entry bytes 12 to 15.
                        b[6 + 16 + 12] = 0xFF;  // the larger entry's offset now points past the end
                        // With the low byte 0xFF and the high byte 0x7F, the offset is at least
                        // 0x7F0000FF.
                        b[6 + 16 + 15] = 0x7F;
                        return b;
                    },
                    Dimensoes{16, 16}, {1, 2, 3, 255}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DecodificadorIco, SemEntradaUtilFalha) {
    // First: an icon header with zero entries. Second: one entry announced, but only two bytes of
    // its 16-byte record present.
    EXPECT_FALSE(decodificar(TipoImagem::ico, Bytes{0, 0, 1, 0, 0, 0}).has_value());
    EXPECT_FALSE(decodificar(TipoImagem::ico, Bytes{0, 0, 1, 0, 1, 0, 16, 16}).has_value());
}

}  // namespace
}  // namespace conversao
