// The decoders of the formats read through libraries, on files those same
// libraries wrote with the settings that trip decoders up.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "apoio_abrir.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {
namespace {

using teste::Bytes;

// ---- PNG ----

struct CasoPng {
    const char* nome;
    Layout layout;
    bool entrelacado;
};

class PngPorLayout : public ::testing::TestWithParam<CasoPng> {};

// 13 × 11 leaves partial 8 × 8 blocks in every Adam7 pass of the interlaced cases.
TEST_P(PngPorLayout, DevolveAsAmostrasExatasNaOrdemDaMaquina) {
    const auto& caso = GetParam();
    const Imagem original = teste::imagem_padrao(13, 11, caso.layout);
    const auto r = decodificar(TipoImagem::png, teste::png_de(original, caso.entrelacado));
    ASSERT_TRUE(r.has_value()) << r.error();
    // A largest difference of exactly 0 means every sample matches, 16-bit samples included.
    EXPECT_EQ(teste::maior_diferenca(r->imagem, original), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Decodificadores, PngPorLayout,
    ::testing::Values(CasoPng{"cinza8", Layout::cinza8, false}, CasoPng{"cinza_alfa8", Layout::cinza_alfa8, false},
                      CasoPng{"rgb8", Layout::rgb8, false}, CasoPng{"rgba8", Layout::rgba8, false},
                      CasoPng{"cinza16", Layout::cinza16, false}, CasoPng{"cinza_alfa16", Layout::cinza_alfa16, false},
                      CasoPng{"rgb16", Layout::rgb16, false}, CasoPng{"rgba16_entrelacado", Layout::rgba16, true},
                      CasoPng{"rgb8_entrelacado", Layout::rgb8, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DecodificadorPng, PaletaComTransparenciaViraRgba) {
    teste::OpcoesPng o;
    o.tipo_cor = PNG_COLOR_TYPE_PALETTE;
    o.profundidade = 4;
    o.paleta = {{{10, 20, 30}}, {{200, 100, 50}}, {{1, 2, 3}}};
    o.trns = {0, 128};  // entries past the tRNS list are opaque
    // Two pixels per byte: 0 1 / 2 1.
    const auto r = decodificar(TipoImagem::png, teste::escrever_png(o, 2, 2, {0x01, 0x21}));
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    // Worked out: index 0 gives (10,20,30) with tRNS alpha 0, and index 1 gives (200,100,50) with
    // alpha 128. Index 2 lies past the two tRNS entries, so its alpha is 255.
    EXPECT_EQ(r->imagem.dados, (Bytes{10, 20, 30, 0, 200, 100, 50, 128, 1, 2, 3, 255, 200, 100, 50, 128}));
}

TEST(DecodificadorPng, TransparenciaDeCorViraCanalAlfa) {
    teste::OpcoesPng cinza;
    cinza.tipo_cor = PNG_COLOR_TYPE_GRAY;
    cinza.profundidade = 1;
    cinza.trns_cor = std::array<std::uint16_t, 3>{1, 0, 0};
    // The bits 0, 1, 0 are the three pixels. tRNS grey 1 matches the middle pixel, which gets
    // alpha 0; the others get 255.
    const auto r = decodificar(TipoImagem::png, teste::escrever_png(cinza, 3, 1, {0b01000000}));
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->imagem.layout, Layout::cinza_alfa8);
    // 1-bit grey is widened to 0 and 255.
    EXPECT_EQ(r->imagem.dados, (Bytes{0, 255, 255, 0, 0, 255}));

    teste::OpcoesPng rgb;
    rgb.trns_cor = std::array<std::uint16_t, 3>{7, 8, 9};
    // The tRNS colour must match all three channels. (7,8,9) does, while (7,8,10) differs in blue
    // and stays opaque.
    const auto s = decodificar(TipoImagem::png, teste::escrever_png(rgb, 2, 1, {7, 8, 9, 7, 8, 10}));
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->imagem.dados, (Bytes{7, 8, 9, 0, 7, 8, 10, 255}));
}

TEST(DecodificadorPng, PerfilEOrientacaoDoProprioArquivo) {
    teste::OpcoesPng o;
    o.icc = teste::perfil_icc("perfil png");
    o.exif = teste::bloco_orientacao(8);
    const auto r = decodificar(TipoImagem::png, teste::escrever_png(o, 1, 1, {1, 2, 3}));
    ASSERT_TRUE(r.has_value()) << r.error();
    // The profile and orientation both come from the PNG's own chunks.
    EXPECT_EQ(r->icc, o.icc);
    EXPECT_EQ(r->orientacao, 8);
}

// A profile is kept up to the 255 segments a JPEG can carry it in (more
// than libpng's default allowance), and dropped beyond, before it is
// inflated; the picture opens either way.
TEST(DecodificadorPng, PerfilAteOQueOJpegCarrega) {
    // 255 × 65,519 = 16,707,345 bytes, the most that 255 APP2 segments of 65,519 profile bytes
    // each can carry. 10,000,000 is below that limit and 16,707,346 is one byte above it.
    for (const std::size_t tamanho : {std::size_t{10'000'000}, std::size_t{255 * 65519 + 1}}) {
        teste::OpcoesPng o;
        o.icc = teste::perfil_icc("grande");
        o.icc.resize(tamanho, 0);
        // The size is written big-endian into the first four bytes, so the header declares the
        // grown length.
        for (int i = 0; i < 4; ++i) o.icc[static_cast<std::size_t>(i)] = static_cast<unsigned char>(tamanho >> (24 - 8 * i));
        const auto r = decodificar(TipoImagem::png, teste::escrever_png(o, 1, 1, {1, 2, 3}));
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->icc.has_value(), tamanho <= 255 * 65519) << tamanho;
        // The pixels decode whether the profile was kept or dropped.
        EXPECT_EQ(r->imagem.dados, (Bytes{1, 2, 3}));
    }
}

// A damaged ancillary chunk is repaired around when opening a source, but a
// file the engine wrote itself must be flawless.
TEST(DecodificadorPng, CrcErradoEmPedacoAuxiliarSoFalhaNoRigor) {
    Bytes arquivo = teste::png_de(teste::imagem_padrao(4, 4, Layout::rgb8));
    Bytes texto{0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0xDE, 0xAD, 0xBE, 0xEF};
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes,
    // CRC). The inserted chunk declares 4 data bytes and ends in a CRC that does not fit them.
    arquivo.insert(arquivo.begin() + 33, texto.begin(), texto.end());  // right after IHDR
    EXPECT_TRUE(decodificar(TipoImagem::png, arquivo, Rigor::tolerante).has_value());
    // The strict decoder must refuse the same file, with a message that mentions the CRC.
    const auto r = decodificar(TipoImagem::png, arquivo, Rigor::estrito);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("CRC"), std::string::npos) << r.error();
}

// The verification of a written PNG reads it row by row; it must accept and
// refuse exactly what the strict decoder of the whole picture does.
struct CasoConferenciaPng {
    const char* nome;
    std::function<Bytes()> arquivo;
    bool aceito;
};

// A 64 × 48 RGB PNG that the case then damages in place.
Bytes png_alterado(const std::function<void(Bytes&)>& alterar) {
    Bytes arquivo = teste::png_de(teste::imagem_padrao(64, 48, Layout::rgb8));
    alterar(arquivo);
    return arquivo;
}

// A tEXt chunk right after IHDR, its CRC wrong.
void inserir_texto_com_crc_errado(Bytes& arquivo) {
    const Bytes texto{0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0xDE, 0xAD, 0xBE, 0xEF};
    arquivo.insert(arquivo.begin() + 33, texto.begin(), texto.end());
}

// The first IDAT's data starts 8 bytes after its length field.
std::size_t inicio_idat(const Bytes& arquivo) {
    const std::string_view texto(reinterpret_cast<const char*>(arquivo.data()), arquivo.size());
    // Searches the raw bytes for the chunk type and steps past its four letters.
    return texto.find("IDAT") + 4;
}

class ConferenciaPng : public ::testing::TestWithParam<CasoConferenciaPng> {};

TEST_P(ConferenciaPng, JulgaComoODecodificadorEstrito) {
    const auto& c = GetParam();
    const Bytes arquivo = c.arquivo();
    // conferir_decodificacao reads row by row. Its verdict and the strict decoder's verdict must
    // both equal the case's expectation.
    const auto conferido = conferir_decodificacao(TipoImagem::png, arquivo);
    EXPECT_EQ(conferido.has_value(), c.aceito) << (conferido ? "" : conferido.error());
    EXPECT_EQ(decodificar(TipoImagem::png, arquivo, Rigor::estrito).has_value(), c.aceito);
    if (!conferido) {
        // A refusal must also carry a message.
        EXPECT_FALSE(conferido.error().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Decodificadores, ConferenciaPng,
    ::testing::Values(
        CasoConferenciaPng{"rgb8", [] { return teste::png_de(teste::imagem_padrao(64, 48, Layout::rgb8)); }, true},
        CasoConferenciaPng{"rgba16_entrelacado",
                           [] { return teste::png_de(teste::imagem_padrao(13, 11, Layout::rgba16), true); }, true},
        CasoConferenciaPng{"cinza_alfa8", [] { return teste::png_de(teste::imagem_padrao(5, 7, Layout::cinza_alfa8)); },
                           true},
        CasoConferenciaPng{"paleta_de_4_bits",
                           [] {
                               teste::OpcoesPng o;
                               o.tipo_cor = PNG_COLOR_TYPE_PALETTE;
                               o.profundidade = 4;
                               o.paleta = {{{10, 20, 30}}, {{200, 100, 50}}, {{1, 2, 3}}};
                               o.trns = {0, 128};
                               // A row of three 4-bit pixels is padded to 2 bytes, so 0x01 0x20 is
                               // row 0 (indices 0, 1, 2) and 0x21 0x00 is row 1 (2, 1, 0). The
                               // last nibble of each row is padding.
                               return teste::escrever_png(o, 3, 2, {0x01, 0x20, 0x21, 0x00});
                           },
                           true},
        CasoConferenciaPng{"bytes_depois_do_fim",
                           [] { return png_alterado([](Bytes& a) { a.insert(a.end(), {1, 2, 3}); }); }, true},
        CasoConferenciaPng{"cortado_nos_dados",
                           [] { return png_alterado([](Bytes& a) { a.resize(inicio_idat(a) + 40); }); }, false},
        CasoConferenciaPng{"sem_iend", [] { return png_alterado([](Bytes& a) { a.resize(a.size() - 12); }); }, false},
        CasoConferenciaPng{"dado_trocado",
                           [] { return png_alterado([](Bytes& a) { a[inicio_idat(a) + 20] ^= 0x40; }); }, false},
        CasoConferenciaPng{"crc_errado_em_pedaco_auxiliar", [] { return png_alterado(inserir_texto_com_crc_errado); },
                           false}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DecodificadorPng, ArquivoCortadoFalhaComOTextoDaBiblioteca) {
    Bytes arquivo = teste::png_de(teste::imagem_padrao(64, 64, Layout::rgb8));
    // Half the file is cut off. Any non-empty message passes, since its text comes from libpng.
    arquivo.resize(arquivo.size() / 2);
    const auto r = decodificar(TipoImagem::png, arquivo);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

// ---- JPEG ----

struct CasoJpeg {
    // entrada is the libjpeg colour space of the pixels handed in, gravado the one stored in the
    // file, and adobe whether an Adobe marker is written.
    const char* nome;
    int entrada;
    int gravado;
    bool progressivo;
    bool adobe;
};

// Colours with plain CMYK meaning: c = 255 - R etc. before the black is
// taken out; stored inverted when an Adobe marker says so.
Bytes pixels_cmyk(const Imagem& rgb, bool invertido) {
    Bytes cmyk;
    for (std::size_t i = 0; i < rgb.dados.size(); i += 3) {
        // Worked out: (255,0,0) gives k 0 and ink (0,255,255). (128,128,128) gives k 127 and ink
        // (255−128−127)·255/128 = 0. Pure black gives k 255 and ink 0, which avoids dividing by
        // zero.
        const unsigned k = 255U - std::max({rgb.dados[i], rgb.dados[i + 1], rgb.dados[i + 2]});
        for (int c = 0; c < 3; ++c) {
            const unsigned tinta = k == 255 ? 0 : (255U - rgb.dados[i + c] - k) * 255U / (255U - k);
            // invertido stores 255 minus each value, for inks and black alike.
            cmyk.push_back(static_cast<unsigned char>(invertido ? 255U - tinta : tinta));
        }
        cmyk.push_back(static_cast<unsigned char>(invertido ? 255U - k : k));
    }
    return cmyk;
}

class JpegPorEspacoDeCor : public ::testing::TestWithParam<CasoJpeg> {};

TEST_P(JpegPorEspacoDeCor, DevolveAsCoresDaOrigem) {
    const auto& caso = GetParam();
    const bool cinza = caso.entrada == JCS_GRAYSCALE;
    const Imagem original = teste::imagem_padrao(24, 16, cinza ? Layout::cinza8 : Layout::rgb8);
    teste::OpcoesJpeg o;
    o.entrada = caso.entrada;
    o.gravado = caso.gravado;
    o.progressivo = caso.progressivo;
    o.marcador_adobe = caso.adobe;
    // CMYK input is derived from the RGB pattern, so decoding it should give that pattern back.
    const Bytes pixels = caso.entrada == JCS_CMYK ? pixels_cmyk(original, caso.adobe)
                                                  : Bytes(original.dados.begin(), original.dados.end());
    const auto r = decodificar(TipoImagem::jpeg, teste::escrever_jpeg(o, 24, 16, pixels), Rigor::estrito);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto diferenca = teste::maior_diferenca(r->imagem, original);
    ASSERT_TRUE(diferenca.has_value());
    // JPEG is lossy, so samples may differ by up to 12 after decoding and colour conversion.
    EXPECT_LE(*diferenca, 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Decodificadores, JpegPorEspacoDeCor,
    ::testing::Values(CasoJpeg{"rgb", JCS_RGB, JCS_YCbCr, false, false},
                      CasoJpeg{"rgb_progressivo", JCS_RGB, JCS_YCbCr, true, false},
                      CasoJpeg{"cinza", JCS_GRAYSCALE, JCS_GRAYSCALE, false, false},
                      CasoJpeg{"cmyk_adobe_invertido", JCS_CMYK, JCS_CMYK, false, true},
                      CasoJpeg{"cmyk_sem_adobe", JCS_CMYK, JCS_CMYK, false, false},
                      CasoJpeg{"ycck_adobe", JCS_CMYK, JCS_YCCK, true, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DecodificadorJpeg, PerfilEmPedacosEOrientacao) {
    teste::OpcoesJpeg o;
    o.icc = teste::perfil_icc("perfil jpeg");
    // 150,000 / 65,519 ≈ 2.3, so the profile is split over three segments.
    o.icc.resize(150'000, 0x5A);  // three APP2 segments
    o.exif = teste::bloco_orientacao(6);
    const auto r = decodificar(TipoImagem::jpeg, teste::escrever_jpeg(o, 8, 8, Bytes(8 * 8 * 3, 90)));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->icc, o.icc);
    EXPECT_EQ(r->orientacao, 6);
    EXPECT_EQ(r->imagem.largura, 8U);  // stored as it is: turning is the caller's
}

TEST(DecodificadorJpeg, FimPrematuroSoFalhaNoRigor) {
    Bytes arquivo = teste::escrever_jpeg({}, 64, 64, teste::imagem_padrao(64, 64, Layout::rgb8).dados);
    // The file is cut to two thirds of its length.
    arquivo.resize(arquivo.size() * 2 / 3);
    const auto solto = decodificar(TipoImagem::jpeg, arquivo, Rigor::tolerante);
    ASSERT_TRUE(solto.has_value()) << solto.error();
    // Tolerant decoding still delivers all 64 rows. Strict decoding turns libjpeg's warning into
    // an error, keeping its text.
    EXPECT_EQ(solto->imagem.altura, 64U);
    const auto rigido = decodificar(TipoImagem::jpeg, arquivo, Rigor::estrito);
    ASSERT_FALSE(rigido.has_value());
    EXPECT_NE(rigido.error().find("Premature end of JPEG file"), std::string::npos) << rigido.error();
}

// Offset of the first occurrence of marca at or after desde, or b.size() when there is none.
// Callers use b.size() to mean not found.
std::size_t achar(const Bytes& b, std::initializer_list<unsigned char> marca, std::size_t desde = 0) {
    const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(desde), b.end(), marca.begin(), marca.end());
    return static_cast<std::size_t>(it - b.begin());
}

// The last scan repeated a thousand times: each pass is cheap to store and
// costly to decode.
TEST(DecodificadorJpeg, MilharesDeVarredurasSaoRecusados) {
    teste::OpcoesJpeg o;
    o.progressivo = true;
    Bytes arquivo = teste::escrever_jpeg(o, 16, 16, Bytes(16 * 16 * 3, 128));
    std::size_t ultima = 0;
    // Walks every SOS marker (0xFF 0xDA) and keeps the offset of the last one.
    for (std::size_t p = achar(arquivo, {0xFF, 0xDA}); p < arquivo.size(); p = achar(arquivo, {0xFF, 0xDA}, p + 2)) {
        ultima = p;
    }
    // The last scan runs up to the two-byte EOI at the end of the file. The 1000 copies are
    // inserted before EOI so that the file still ends there.
    const Bytes varredura(arquivo.begin() + static_cast<std::ptrdiff_t>(ultima), arquivo.end() - 2);
    for (int i = 0; i < 1000; ++i) arquivo.insert(arquivo.end() - 2, varredura.begin(), varredura.end());
    const auto r = decodificar(TipoImagem::jpeg, arquivo);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("more than 500 scans"), std::string::npos) << r.error();
}

void trocar_tamanho_sof(Bytes& arquivo, std::uint16_t largura, std::uint16_t altura) {
    // SOF2 (progressive) is looked for first, then SOF0.
    std::size_t sof = achar(arquivo, {0xFF, 0xC2});
    if (sof == arquivo.size()) sof = achar(arquivo, {0xFF, 0xC0});
    // After the marker come two length bytes and one precision byte, so height sits at +5 and +6
    // and width at +7 and +8, both big-endian.
    arquivo[sof + 5] = static_cast<unsigned char>(altura >> 8U);
    arquivo[sof + 6] = static_cast<unsigned char>(altura);
    arquivo[sof + 7] = static_cast<unsigned char>(largura >> 8U);
    arquivo[sof + 8] = static_cast<unsigned char>(largura);
}

// 12000 x 12000 fits the pixel limit (432 MB) but a progressive decode
// needs twice that for its coefficients: libjpeg's own cap refuses it.
TEST(DecodificadorJpeg, MemoriaDoLibjpegLimitada) {
    teste::OpcoesJpeg o;
    o.progressivo = true;
    Bytes arquivo = teste::escrever_jpeg(o, 16, 16, Bytes(16 * 16 * 3, 128));
    // A 16 × 16 progressive file whose header now claims 12000 × 12000.
    trocar_tamanho_sof(arquivo, 12000, 12000);
    const auto r = decodificar(TipoImagem::jpeg, arquivo);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

TEST(DecodificadorJpeg, LadosAlemDoLimiteOuZeroFalhamComTexto) {
    Bytes grande = teste::escrever_jpeg({}, 16, 16, Bytes(16 * 16 * 3, 128));
    // 65535 exceeds libjpeg's largest side, 65500, and the message must name that limit.
    trocar_tamanho_sof(grande, 65535, 65535);
    const auto r = decodificar(TipoImagem::jpeg, grande);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("65500"), std::string::npos) << r.error();

    Bytes vazio = teste::escrever_jpeg({}, 16, 16, Bytes(16 * 16 * 3, 128));
    // A height of 0 must be refused as well.
    trocar_tamanho_sof(vazio, 16, 0);
    EXPECT_FALSE(decodificar(TipoImagem::jpeg, vazio).has_value());
}

// ---- GIF ----

teste::QuadroGif quadro_gif(int x, int y, int largura, int altura, bool entrelacado, int transparente = -1) {
    teste::QuadroGif q{x, y, largura, altura, entrelacado, {}, transparente};
    // Indices follow (i·37 + 11) mod 256, so neighbouring pixels differ and many palette entries
    // occur. transparente = −1 means no index is transparent.
    for (int i = 0; i < largura * altura; ++i) q.indices.push_back(static_cast<unsigned char>((i * 37 + 11) % 256));
    return q;
}

void conferir_quadro(const Imagem& img, const teste::QuadroGif& q) {
    const std::size_t n = canais(img.layout);
    for (int y = 0; y < q.altura; ++y) {
        for (int x = 0; x < q.largura; ++x) {
            const unsigned indice = q.indices[static_cast<std::size_t>(y * q.largura + x)];
            const auto cor = teste::cor_gif(indice);
            // Frame pixel (x, y) sits at (q.x + x, q.y + y) on the decoded canvas.
            const unsigned char* p = img.dados.data() + (std::size_t(q.y + y) * img.largura + std::size_t(q.x + x)) * n;
            ASSERT_EQ(p[0], cor[0]) << x << "," << y;
            ASSERT_EQ(p[1], cor[1]);
            ASSERT_EQ(p[2], cor[2]);
            if (n == 4) {
                // Alpha is checked only on 4-channel output: 0 for the frame's transparent index,
                // 255 for every other index.
                ASSERT_EQ(p[3], static_cast<int>(indice) == q.transparente ? 0 : 255);
            }
        }
    }
}

TEST(DecodificadorGif, QuadroEntrelacadoVoltaAOrdemDasLinhas) {
    // 19 rows reach all four GIF interlace passes (rows 0, 8, 16; then 4, 12; then 2, 6 … 18; then
    // the odd rows), and each must land back in its own row.
    const auto q = quadro_gif(0, 0, 9, 19, true);
    const auto r = decodificar(TipoImagem::gif, teste::escrever_gif(9, 19, {q}));
    ASSERT_TRUE(r.has_value()) << r.error();
    // Without a transparent index the result has no alpha channel.
    EXPECT_EQ(r->imagem.layout, Layout::rgb8);
    conferir_quadro(r->imagem, q);
}

TEST(DecodificadorGif, PrimeiroQuadroDaAnimacaoComTransparencia) {
    // Pixel 0 has index (0·37 + 11) mod 256 = 11, the first frame's transparent index, so it must
    // come out with alpha 0. The second frame must not be composited.
    const auto primeiro = quadro_gif(0, 0, 6, 5, false, 11);
    const auto segundo = quadro_gif(0, 0, 6, 5, false);
    const auto r = decodificar(TipoImagem::gif, teste::escrever_gif(6, 5, {primeiro, segundo}));
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    conferir_quadro(r->imagem, primeiro);
}

TEST(DecodificadorGif, QuadroForaDaTelaAumentaOQuadroETelaDescobertaFicaTransparente) {
    // The 8 × 8 frame placed at (6, 4) reaches 14 across and 12 down, past the 10 × 10 screen.
    const auto q = quadro_gif(6, 4, 8, 8, false);
    const Bytes arquivo = teste::escrever_gif(10, 10, {q});
    const auto r = decodificar(TipoImagem::gif, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->imagem.largura, 14U);
    EXPECT_EQ(r->imagem.altura, 12U);
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    conferir_quadro(r->imagem, q);
    EXPECT_EQ(r->imagem.dados[3], 0);  // (0, 0) lies outside the frame
    FonteMemoria fonte(arquivo);
    // ler_dimensoes must report the same enlarged size that the decoder produces.
    EXPECT_EQ(ler_dimensoes(TipoImagem::gif, fonte), (Dimensoes{14, 12}));
}

// ---- TIFF ----

struct CasoTiff {
    // fotometria is the TIFF photometric value, ladrilhos chooses tiles over strips, and extras is
    // the ExtraSamples kind of the alpha (0 for none).
    const char* nome;
    Layout layout;
    std::uint16_t fotometria;
    bool ladrilhos;
    std::uint16_t extras;
};

class TiffDireto : public ::testing::TestWithParam<CasoTiff> {};

TEST_P(TiffDireto, AmostrasExatasEmCadaProfundidade) {
    const auto& caso = GetParam();
    teste::PastaTemporaria pasta;
    // TIFF tile sides are multiples of 16, so 37 × 21 leaves partial tiles in both directions.
    const Imagem original = teste::imagem_padrao(37, 21, caso.layout);
    const Bytes arquivo = teste::escrever_tiff(pasta / "a.tif", [&](TIFF* t) {
        teste::gravar_tiff(t, original, caso.fotometria, caso.ladrilhos, caso.extras);
    });
    const auto r = decodificar(TipoImagem::tiff, arquivo, Rigor::estrito);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(teste::maior_diferenca(r->imagem, original), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Decodificadores, TiffDireto,
    ::testing::Values(CasoTiff{"rgb8", Layout::rgb8, PHOTOMETRIC_RGB, false, 0},
                      CasoTiff{"rgb8_ladrilhos", Layout::rgb8, PHOTOMETRIC_RGB, true, 0},
                      CasoTiff{"rgba8", Layout::rgba8, PHOTOMETRIC_RGB, false, EXTRASAMPLE_UNASSALPHA},
                      CasoTiff{"rgb16", Layout::rgb16, PHOTOMETRIC_RGB, false, 0},
                      CasoTiff{"rgba16_ladrilhos", Layout::rgba16, PHOTOMETRIC_RGB, true, EXTRASAMPLE_UNASSALPHA},
                      CasoTiff{"cinza8", Layout::cinza8, PHOTOMETRIC_MINISBLACK, false, 0},
                      CasoTiff{"cinza16", Layout::cinza16, PHOTOMETRIC_MINISBLACK, false, 0},
                      CasoTiff{"cinza_alfa8", Layout::cinza_alfa8, PHOTOMETRIC_MINISBLACK, false, EXTRASAMPLE_UNASSALPHA},
                      CasoTiff{"rgb32f", Layout::rgb32f, PHOTOMETRIC_RGB, false, 0},
                      CasoTiff{"rgba32f_ladrilhos", Layout::rgba32f, PHOTOMETRIC_RGB, true, EXTRASAMPLE_UNASSALPHA}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(DecodificadorTiff, CinzaEmPontoFlutuanteViraRgb) {
    teste::PastaTemporaria pasta;
    const Imagem cinza = teste::imagem_padrao(5, 3, Layout::cinza8);
    // The Imagem serves only as a byte buffer here; its layout field is not what the TIFF
    // declares.
    Imagem flutuante{5, 3, Layout::cinza8, {}};
    for (const unsigned char v : cinza.dados) {
        // Each grey byte v becomes the 4-byte float v/255, stored in host byte order.
        const float f = v / 255.0F;
        flutuante.dados.insert(flutuante.dados.end(), reinterpret_cast<const unsigned char*>(&f),
                               reinterpret_cast<const unsigned char*>(&f) + 4);
    }
    const Bytes arquivo = teste::escrever_tiff(pasta / "f.tif", [&](TIFF* t) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 5U);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 3U);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_FLOATINGPOINT);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // A row of 5 floats is 20 bytes.
        for (std::uint32_t y = 0; y < 3; ++y) TIFFWriteScanline(t, flutuante.dados.data() + y * 20, y, 0);
    });
    const auto r = decodificar(TipoImagem::tiff, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    // Each single float sample comes back as three equal RGB floats.
    ASSERT_EQ(r->imagem.layout, Layout::rgb32f);
    for (std::size_t i = 0; i < cinza.dados.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            float v = 0;
            std::memcpy(&v, r->imagem.dados.data() + (i * 3 + c) * 4, 4);
            EXPECT_FLOAT_EQ(v, cinza.dados[i] / 255.0F);
        }
    }
}

TEST(DecodificadorTiff, AlfaAssociadaVoltaASerDireta) {
    teste::PastaTemporaria pasta;
    const Bytes pre{100, 50, 0, 128, 0, 0, 0, 0};  // (200, 100, 0) at half alpha; then transparent
    const Imagem img{2, 1, Layout::rgba8, BytesPixels(pre.begin(), pre.end())};
    const Bytes arquivo = teste::escrever_tiff(pasta / "a.tif", [&](TIFF* t) {
        teste::gravar_tiff(t, img, PHOTOMETRIC_RGB, false, EXTRASAMPLE_ASSOCALPHA);
    });
    const auto r = decodificar(TipoImagem::tiff, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    // Worked out: 100·255/128 = 199.2 gives 199, and 50·255/128 = 99.6 gives 100, each rounded to
    // nearest. The pixel with alpha 0 stays all zero.
    EXPECT_EQ(r->imagem.dados, (Bytes{199, 100, 0, 128, 0, 0, 0, 0}));
}

// Formats the sample reader does not take go through libtiff's RGBA reader.
struct CasoRgba {
    // gravar writes the file through libtiff; layout and esperado are the exact expected output.
    const char* nome;
    std::function<void(TIFF*)> gravar;
    Layout layout;
    Bytes esperado;
};

// Sets contiguous sample order, which a caller may override after this call.
void cabecalho_tiff(TIFF* t, std::uint32_t largura, std::uint32_t altura, std::uint16_t amostras, std::uint16_t bits,
                    std::uint16_t fotometria) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, largura);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, altura);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, amostras);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, fotometria);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// A 2 × 2 image with 8-bit palette indices 0 to 3. Colormap entries are 16-bit, so multiplying by
// 257 turns an 8-bit value v into v·257.
void paleta_2x2(TIFF* t, std::uint16_t orientacao = ORIENTATION_TOPLEFT) {
    cabecalho_tiff(t, 2, 2, 1, 8, PHOTOMETRIC_PALETTE);
    std::vector<std::uint16_t> r(256, 0), g(256, 0), b(256, 0);
    for (unsigned i = 0; i < 4; ++i) {
        r[i] = static_cast<std::uint16_t>(i * 60 * 257);
        g[i] = static_cast<std::uint16_t>((255 - i * 60) * 257);
        b[i] = static_cast<std::uint16_t>(i * 10 * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    // The orientation is only a tag; the stored rows are the same for every value.
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientacao);
    unsigned char linhas[2][2] = {{0, 1}, {2, 3}};
    TIFFWriteScanline(t, linhas[0], 0, 0);
    TIFFWriteScanline(t, linhas[1], 1, 0);
}

// Entry i is (60i, 255 − 60i, 10i), so i = 1 gives (60, 195, 10). The pixels come in row order 0 1
// / 2 3.
const Bytes PALETA_2X2{0, 255, 0, 60, 195, 10, 120, 135, 20, 180, 75, 30};

class TiffRgba : public ::testing::TestWithParam<CasoRgba> {};

TEST_P(TiffRgba, LeitorRgbaDaBiblioteca) {
    const auto& caso = GetParam();
    teste::PastaTemporaria pasta;
    const auto r = decodificar(TipoImagem::tiff, teste::escrever_tiff(pasta / "r.tif", caso.gravar), Rigor::estrito);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->imagem.layout, caso.layout);
    EXPECT_EQ(r->imagem.dados, caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Decodificadores, TiffRgba,
    ::testing::Values(
        CasoRgba{"paleta", [](TIFF* t) { paleta_2x2(t); }, Layout::rgb8, PALETA_2X2},
        CasoRgba{"bilevel_minisWhite",
                 [](TIFF* t) {
                     // In MinIsWhite a 1 bit is black, so the bits 1, 0, 1 become 0, 255, 0.
                     cabecalho_tiff(t, 3, 1, 1, 1, PHOTOMETRIC_MINISWHITE);
                     unsigned char linha = 0b10100000;
                     TIFFWriteScanline(t, &linha, 0, 0);
                 },
                 Layout::cinza8, Bytes{0, 255, 0}},
        CasoRgba{"planar_separado",
                 [](TIFF* t) {
                     cabecalho_tiff(t, 2, 1, 3, 8, PHOTOMETRIC_RGB);
                     TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
                     unsigned char planos[3][2] = {{10, 20}, {30, 40}, {50, 60}};
                     // Each plane is written as its own scanline with sample index s. The reader
                     // must interleave them into (10,30,50) and (20,40,60).
                     for (std::uint16_t s = 0; s < 3; ++s) TIFFWriteScanline(t, planos[s], 0, s);
                 },
                 Layout::rgb8, Bytes{10, 30, 50, 20, 40, 60}},
        CasoRgba{"cmyk",
                 [](TIFF* t) {
                     cabecalho_tiff(t, 2, 1, 4, 8, PHOTOMETRIC_SEPARATED);
                     TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
                     unsigned char linha[8] = {0, 0, 0, 0, 255, 0, 255, 0};
                     // The first pixel has no ink and is white. The second has full cyan and
                     // yellow, which leave only green: (0, 255, 0).
                     TIFFWriteScanline(t, linha, 0, 0);
                 },
                 Layout::rgb8, Bytes{255, 255, 255, 0, 255, 0}}),
    [](const auto& info) { return std::string(info.param.nome); });

// libtiff's RGBA reader flips some orientations by itself; the decoder must
// hand back the stored rows for every one, so that the turn happens once.
TEST(DecodificadorTiff, LeitorRgbaNaoAplicaAOrientacao) {
    teste::PastaTemporaria pasta;
    // Orientations 1 to 8 all store the same rows, so each decode must return PALETA_2X2 unchanged
    // and report the tag's value.
    for (std::uint16_t o = 1; o <= 8; ++o) {
        const auto r = decodificar(TipoImagem::tiff, teste::escrever_tiff(pasta / "o.tif", [&](TIFF* t) { paleta_2x2(t, o); }));
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(r->orientacao, o);
        EXPECT_EQ(r->imagem.dados, PALETA_2X2) << "orientation " << o;
    }
}

TEST(DecodificadorTiff, PerfilIcc) {
    teste::PastaTemporaria pasta;
    const Bytes perfil = teste::perfil_icc("perfil tiff");
    const Bytes arquivo = teste::escrever_tiff(pasta / "p.tif", [&](TIFF* t) {
        // The profile tag is set before gravar_tiff writes the pixels.
        TIFFSetField(t, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(perfil.size()), perfil.data());
        teste::gravar_tiff(t, teste::imagem_padrao(3, 3, Layout::rgb8), PHOTOMETRIC_RGB);
    });
    const auto r = decodificar(TipoImagem::tiff, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->icc, perfil);
}

TEST(DecodificadorTiff, DiretorioDanificadoFalhaComOTextoDaBiblioteca) {
    Bytes arquivo{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto r = decodificar(TipoImagem::tiff, arquivo);
    ASSERT_FALSE(r.has_value());
    // Only a non-empty message is required, since its text comes from libtiff.
    EXPECT_FALSE(r.error().empty());
}

// ---- WebP ----

TEST(DecodificadorWebp, SemPerdaComAlfaExato) {
    const Imagem original = teste::imagem_padrao(17, 9, Layout::rgba8);
    const auto r = decodificar(TipoImagem::webp, teste::webp_sem_perda(original), Rigor::estrito);
    ASSERT_TRUE(r.has_value()) << r.error();
    // Lossless WebP must return every sample exactly, alpha included.
    EXPECT_EQ(teste::maior_diferenca(r->imagem, original), 0.0);
}

TEST(DecodificadorWebp, ComPerdaSemAlfaViraRgb) {
    const Imagem original = teste::imagem_padrao(16, 16, Layout::rgb8);
    const auto r = decodificar(TipoImagem::webp, teste::webp_com_perda(original));
    ASSERT_TRUE(r.has_value()) << r.error();
    // A lossy file without alpha decodes to three channels.
    EXPECT_EQ(r->imagem.layout, Layout::rgb8);
    EXPECT_EQ(r->imagem.largura, 16U);
}

TEST(DecodificadorWebp, PrimeiroQuadroDaAnimacaoNaTela) {
    const Imagem vermelho{4, 2, Layout::rgba8, BytesPixels(4 * 2 * 4, 0)};
    Imagem primeiro = vermelho;
    // R and alpha are set to 255 over a zeroed buffer, so the first frame is opaque red. The
    // second frame swaps R and B, which makes it opaque blue.
    for (std::size_t i = 0; i < primeiro.dados.size(); i += 4) primeiro.dados[i] = primeiro.dados[i + 3] = 255;
    Imagem segundo = primeiro;
    for (std::size_t i = 0; i < segundo.dados.size(); i += 4) std::swap(segundo.dados[i], segundo.dados[i + 2]);
    Bytes anim{0, 0, 0, 0, 0, 0};
    const Bytes arquivo = teste::montar_webp(
        8, 6, 0x12, {{"ANIM", anim}, {"ANMF", teste::quadro_anmf(2, 2, primeiro)}, {"ANMF", teste::quadro_anmf(0, 0, segundo)}});
    const auto r = decodificar(TipoImagem::webp, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->imagem.largura, 8U);
    ASSERT_EQ(r->imagem.altura, 6U);
    ASSERT_EQ(r->imagem.layout, Layout::rgba8);
    const auto pixel = [&](std::size_t x, std::size_t y) {
        const unsigned char* p = r->imagem.dados.data() + (y * 8 + x) * 4;
        return Bytes(p, p + 4);
    };
    // (3, 3) lies inside the first frame and must be red. (0, 0) lies outside it and must be
    // transparent, which shows the second frame was not drawn.
    EXPECT_EQ(pixel(3, 3), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 0)[3], 0);
    FonteMemoria fonte(arquivo);
    // ler_dimensoes must report the canvas size, not the size of a frame.
    EXPECT_EQ(ler_dimensoes(TipoImagem::webp, fonte), (Dimensoes{8, 6}));
}

TEST(DecodificadorWebp, PerfilEOrientacaoDosPedacosDoRecipiente) {
    const Imagem original = teste::imagem_padrao(3, 2, Layout::rgba8);
    std::string fourcc;
    // Takes the image chunk of a plain lossless file, and its fourcc, so it can be placed inside
    // an extended container.
    const Bytes imagem = teste::pedaco_imagem_webp(teste::webp_sem_perda(original), &fourcc);
    const Bytes perfil = teste::perfil_icc("perfil webp");
    const Bytes arquivo = teste::montar_webp(
        3, 2, 0x20 | 0x10 | 0x08, {{"ICCP", perfil}, {fourcc, imagem}, {"EXIF", teste::bloco_orientacao(3)}});
    const auto r = decodificar(TipoImagem::webp, arquivo);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->icc, perfil);
    EXPECT_EQ(r->orientacao, 3);
    EXPECT_EQ(teste::maior_diferenca(r->imagem, original), 0.0);
}

TEST(DecodificadorWebp, CortadoFalhaComTexto) {
    Bytes arquivo = teste::webp_com_perda(teste::imagem_padrao(64, 64, Layout::rgb8));
    // Half the file is cut off; the message must mention WebP.
    arquivo.resize(arquivo.size() / 2);
    const auto r = decodificar(TipoImagem::webp, arquivo);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("WebP"), std::string::npos);
}

// `nenhum` has no decoder; libheif refuses bytes that hold no HEIF or AVIF.
TEST(Decodificadores, SemDecodificadorOuSemCaixasFalham) {
    for (const TipoImagem tipo : {TipoImagem::heif, TipoImagem::avif, TipoImagem::nenhum}) {
        // Three arbitrary bytes are given to each type, and every decode must fail.
        EXPECT_FALSE(decodificar(tipo, Bytes{1, 2, 3}).has_value());
    }
}

}  // namespace
}  // namespace conversao
