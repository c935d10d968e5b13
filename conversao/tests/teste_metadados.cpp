// Inserting EXIF and ICC profiles into JPEG, PNG and WebP: results that the
// real codec libraries and exiftool read back, and the container rules at
// their edges.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

#include "apoio.hpp"
#include "apoio_imagem.hpp"
#include "exif/escrita.hpp"
#include "exif/exif.hpp"
#include "imagem/metadados.hpp"
#include "imagem/recipientes.hpp"

namespace conversao {
namespace {

using namespace std::literals;
using teste::Bytes;
using teste::como_bytes;

// An EXIF block as the policy makes it: Make "Brivel", Orientation 1.
Bytes bloco_de_teste() {
    // The Make value keeps its terminating NUL, so the count of 7 covers the six letters plus that
    // NUL.
    const Bytes make = como_bytes("Brivel\0"sv);
    // The SHORT value 1 stored low byte first.
    const Bytes um = {1, 0};
    const CampoEscrito campos[] = {{0x010F, TipoIfd::tiff, TIPO_ASCII, 7, make},
                                   {TAG_ORIENTACAO, TipoIfd::tiff, TIPO_SHORT, 1, um}};
    // The exact bytes this returns are what each test expects the libraries and containers to give
    // back unchanged.
    return *escrever_exif(OrdemBytes::ii, campos);
}

// The markers before the first scan, as an independent walk sees them.
std::vector<int> marcadores_jpeg(const Bytes& j) {
    // The walk starts at offset 2, just past SOI. It stops at the first byte that is not 0xFF, at
    // SOS (0xDA, which is recorded), or when fewer than four bytes remain for a marker and its
    // length.
    std::vector<int> m;
    for (std::size_t pos = 2; pos + 4 <= j.size() && j[pos] == 0xFF;) {
        m.push_back(j[pos + 1]);
        if (j[pos + 1] == 0xDA) break;
        // The big-endian length counts its own two bytes but not the marker. For example, an APP0
        // at offset 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        pos += 2 + (std::size_t{j[pos + 2]} << 8 | j[pos + 3]);
    }
    return m;
}

// The chunk types of a PNG or the chunk ids of a WebP, in order.
std::vector<std::string> chunks(const Bytes& b) {
    std::vector<std::string> tipos;
    // A WebP file starts with "RIFF" and a PNG with 0x89, so the first byte is enough to choose
    // the parser. The size check leaves room for the RIFF header and the "WEBP" tag.
    if (b.size() > 12 && b[0] == 'R') {
        const auto lista = ler_webp(b);
        // value() on a failed parse throws, which stops the test instead of giving an empty list.
        for (const auto& c : lista.value()) tipos.push_back(c.id);
    } else {
        const auto lista = ler_png(b);
        for (const auto& c : lista.value()) tipos.push_back(c.tipo);
    }
    return tipos;
}

std::vector<int> so_app(std::vector<int> m) {
    // Keeps only APP0 through APP15, so the checks ignore the tables and frame the encoder wrote.
    std::erase_if(m, [](int x) { return x < 0xE0 || x > 0xEF; });
    return m;
}

// --- Results the libraries and exiftool read back ---

enum class Formato { jpeg, png, png_alfa, webp, webp_alfa, webp_sem_perda };

// One parameter of Insercao; nome becomes the test's name.
struct CasoInsercao {
    const char* nome;
    Formato formato;
};

// The same 33 x 17 size for every format, so the read-back checks can use fixed numbers.
Bytes codificado(Formato f) {
    switch (f) {
        case Formato::jpeg: return teste::jpeg_de_teste(33, 17);
        case Formato::png: return teste::png_de_teste(33, 17, false);
        case Formato::png_alfa: return teste::png_de_teste(33, 17, true);
        case Formato::webp: return teste::webp_de_teste(33, 17, false, false);
        case Formato::webp_alfa: return teste::webp_de_teste(33, 17, true, false);
        case Formato::webp_sem_perda: return teste::webp_de_teste(33, 17, true, true);
    }
    // Reached only with a value outside the enumeration.
    return {};
}

// Every WebP variant, lossy, with alpha or lossless, is read by libwebp.
teste::Lido ler_de_volta(Formato f, const Bytes& b) {
    switch (f) {
        case Formato::jpeg: return teste::ler_com_libjpeg(b);
        case Formato::png:
        case Formato::png_alfa: return teste::ler_com_libpng(b);
        default: return teste::ler_com_libwebp(b);
    }
}

class Insercao : public testing::TestWithParam<CasoInsercao> {};

TEST_P(Insercao, BibliotecasEExiftoolLeemOsMetadados) {
    const Formato f = GetParam().formato;
    const Bytes original = codificado(f);
    const Bytes bloco = bloco_de_teste();
    const Bytes perfil = teste::perfil_icc("Perfil Brivel");
    // Both an EXIF block and a profile go in at once. The single-item cases are in
    // InsercaoSoUmDosDois.
    const auto saida = gravar_metadados(original, bloco, perfil);
    ASSERT_TRUE(saida) << saida.error();

    // The real decoders must still decode the pixels and return both metadata items byte for byte.
    const teste::Lido lido = ler_de_volta(f, *saida);
    EXPECT_TRUE(lido.decodificou);
    EXPECT_EQ(lido.largura, 33);
    EXPECT_EQ(lido.altura, 17);
    EXPECT_EQ(lido.exif, bloco);
    EXPECT_EQ(lido.icc, perfil);

    switch (f) {
        // In JPEG, the new APP1 (EXIF) and APP2 (ICC) follow the encoder's APP0, in that order.
        case Formato::jpeg: EXPECT_EQ(so_app(marcadores_jpeg(*saida)), (std::vector<int>{0xE0, 0xE1, 0xE2})); break;
        case Formato::png:
        case Formato::png_alfa: {
            const auto tipos = chunks(*saida);
            // In PNG, the profile and EXIF come right after IHDR. No sRGB chunk may remain next to
            // the inserted profile.
            EXPECT_EQ(std::vector<std::string>(tipos.begin(), tipos.begin() + 3),
                      (std::vector<std::string>{"IHDR", "iCCP", "eXIf"}));
            EXPECT_EQ(std::ranges::count(tipos, "sRGB"), 0);
            break;
        }
        case Formato::webp:
            // The VP8X flags are 0x20 for ICC and 0x08 for EXIF. The alpha cases add 0x10, which
            // gives 0x38.
            EXPECT_EQ(chunks(*saida), (std::vector<std::string>{"VP8X", "ICCP", "VP8 ", "EXIF"}));
            EXPECT_EQ(lido.bandeiras_webp, 0x28u);
            break;
        case Formato::webp_alfa:
            EXPECT_EQ(chunks(*saida), (std::vector<std::string>{"VP8X", "ICCP", "ALPH", "VP8 ", "EXIF"}));
            EXPECT_EQ(lido.bandeiras_webp, 0x38u);
            break;
        case Formato::webp_sem_perda:
            EXPECT_EQ(chunks(*saida), (std::vector<std::string>{"VP8X", "ICCP", "VP8L", "EXIF"}));
            // Even without an ALPH chunk, the flag comes from the lossless bitstream's own header.
            EXPECT_EQ(lido.bandeiras_webp, 0x38u);  // alpha from the VP8L header
            break;
    }

    // Run again on its own output: the same bytes.
    EXPECT_EQ(gravar_metadados(*saida, bloco, perfil), saida);

    // The library checks above have already run; only the exiftool checks are skipped.
    if (!teste::tem_exiftool()) GTEST_SKIP() << "exiftool ausente";
    teste::PastaTemporaria pasta;
    const auto caminho = pasta / "resultado";
    teste::escrever_arquivo(caminho, teste::como_texto(*saida));
    EXPECT_EQ(teste::exiftool_valor(caminho, "EXIF:Make"), "Brivel");
    EXPECT_EQ(teste::exiftool_valor(caminho, "EXIF:Orientation"), "1");
    EXPECT_EQ(teste::exiftool_valor(caminho, "ProfileDescription"), "Perfil Brivel");
    // An empty Warning means exiftool reported nothing odd about the container.
    EXPECT_EQ(teste::exiftool_valor(caminho, "Warning"), "");
}

INSTANTIATE_TEST_SUITE_P(Formatos, Insercao,
                         testing::Values(CasoInsercao{"jpeg", Formato::jpeg}, CasoInsercao{"png", Formato::png},
                                         CasoInsercao{"png_alfa", Formato::png_alfa},
                                         CasoInsercao{"webp", Formato::webp},
                                         CasoInsercao{"webp_alfa", Formato::webp_alfa},
                                         CasoInsercao{"webp_sem_perda", Formato::webp_sem_perda}),
                         [](const auto& info) { return std::string(info.param.nome); });

// With only one item given, only its segment or chunk is added, and only its flag is set.
TEST(InsercaoSoUmDosDois, OrdemDosSegmentosEChunks) {
    const Bytes bloco = bloco_de_teste();
    const Bytes perfil = teste::perfil_icc("p");
    const Bytes jpeg = teste::jpeg_de_teste(8, 8);
    const Bytes webp = teste::webp_de_teste(8, 8, false, false);
    EXPECT_EQ(so_app(marcadores_jpeg(*gravar_metadados(jpeg, bloco, std::nullopt))), (std::vector<int>{0xE0, 0xE1}));
    EXPECT_EQ(so_app(marcadores_jpeg(*gravar_metadados(jpeg, std::nullopt, perfil))), (std::vector<int>{0xE0, 0xE2}));
    // Index 2 is the marker right after the new APP1: the encoder's quantization table, so nothing
    // was placed between them.
    EXPECT_EQ(marcadores_jpeg(*gravar_metadados(jpeg, bloco, std::nullopt))[2], 0xDB);  // then the encoder's own
    const auto so_exif = *gravar_metadados(webp, bloco, std::nullopt);
    EXPECT_EQ(chunks(so_exif), (std::vector<std::string>{"VP8X", "VP8 ", "EXIF"}));
    // With EXIF alone, only the EXIF bit is set.
    EXPECT_EQ(teste::ler_com_libwebp(so_exif).bandeiras_webp, 0x08u);
    const auto so_icc = *gravar_metadados(webp, std::nullopt, perfil);
    EXPECT_EQ(chunks(so_icc), (std::vector<std::string>{"VP8X", "ICCP", "VP8 "}));
    // With the profile alone, only the ICC bit is set.
    EXPECT_EQ(teste::ler_com_libwebp(so_icc).bandeiras_webp, 0x20u);
    // The canvas comes from the key frame.
    EXPECT_EQ(ler_webp(so_icc)->at(0).dados, (Bytes{0x20, 0, 0, 0, 7, 0, 0, 7, 0, 0}));
    // sRGB stays when only EXIF goes in.
    EXPECT_EQ(std::ranges::count(chunks(*gravar_metadados(teste::png_de_teste(4, 4, false), bloco, std::nullopt)), "sRGB"), 1);
}

// --- Sizes at the JPEG limits ---

struct CasoTamanho {
    // One JPEG size case with the expected content lengths of the APP1 and APP2 segments.
    const char* nome;
    std::size_t exif;    // 0: none
    // SIZE_MAX marks "no profile" because 0 is a real case: an empty profile.
    std::size_t perfil;  // SIZE_MAX: none
    std::vector<std::size_t> app1;  // contents lengths of the APP1 segments
    std::vector<std::size_t> app2;
};

// Content lengths of every segment with this marker, in file order.
std::vector<std::size_t> tamanhos(const Jpeg& j, unsigned char marcador) {
    std::vector<std::size_t> t;
    for (const auto& s : j.segmentos) {
        if (s.marcador == marcador) t.push_back(s.conteudo.size());
    }
    return t;
}

// An APP1 holds at most 65533 bytes of content. EXIF of 65527 plus the 6-byte "Exif\0\0" prefix
// fits, while 65528 gives no APP1 and no error. Each APP2 spends 14 bytes on its header, so it
// carries 65519 profile bytes. One extra byte needs a second segment of 15, and 255 full segments
// (255 × 65519 = 16707345) is the most there can be.
TEST(LimitesJpeg, BlocoEPerfilNoLimite) {
    constexpr std::size_t SEM = SIZE_MAX;
    const CasoTamanho casos[] = {
        {"exif 65527", 65527, SEM, {65533}, {}},
        {"exif 65528", 65528, SEM, {}, {}},
        {"perfil vazio", 0, 0, {}, {14}},
        {"perfil 65519", 0, 65519, {}, {65533}},
        {"perfil 65520", 0, 65520, {}, {65533, 15}},
        {"perfil 16707345", 0, 16707345, {}, std::vector<std::size_t>(255, 65533)},
        {"perfil 16707346", 0, 16707346, {}, {}},
    };
    const Bytes jpeg = teste::jpeg_de_teste(8, 8);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        std::optional<Bytes> exif, perfil;
        // Absent or empty values are left as nullopt for EXIF.
        if (c.exif) exif = Bytes(c.exif, 0x5A);
        if (c.perfil != SEM) {
            perfil = Bytes(c.perfil);
            // The profile bytes vary with the index, so pieces joined in the wrong order would not
            // match.
            for (std::size_t i = 0; i < c.perfil; ++i) (*perfil)[i] = static_cast<unsigned char>(i * 7);
        }
        const auto saida = gravar_metadados(jpeg, exif, perfil);
        ASSERT_TRUE(saida);
        const auto j = ler_jpeg(*saida);
        ASSERT_TRUE(j);
        EXPECT_EQ(tamanhos(*j, 0xE1), c.app1);
        EXPECT_EQ(tamanhos(*j, 0xE2), c.app2);
        // The empty profile is left out: it gives an APP2 with no profile bytes to join again.
        if (!c.app2.empty() && c.perfil > 0) {
            // libjpeg puts the pieces together again.
            EXPECT_EQ(teste::ler_com_libjpeg(*saida).icc, perfil);
        }
        if (!c.app2.empty()) {
            // The last APP2 in the file is found by searching from the end.
            const auto ultimo = *std::find_if(j->segmentos.rbegin(), j->segmentos.rend(),
                                              [](const SegmentoJpeg& s) { return s.marcador == 0xE2; });
            // Bytes 12 and 13 follow the 12-byte "ICC_PROFILE\0" tag. In the last piece both equal
            // the number of pieces, which is 255 at most.
            EXPECT_EQ(ultimo.conteudo[12], c.app2.size());  // sequence number of the last one
            EXPECT_EQ(ultimo.conteudo[13], c.app2.size());  // count
        }
    }
}

// --- Hand-made containers ---

Bytes seg(int m, std::string_view conteudo) {
    // The big-endian length covers the two length bytes plus the content. For example, "q" gives
    // 00 03.
    Bytes s = {0xFF, static_cast<unsigned char>(m), static_cast<unsigned char>((conteudo.size() + 2) >> 8),
               static_cast<unsigned char>(conteudo.size() + 2)};
    s.insert(s.end(), conteudo.begin(), conteudo.end());
    return s;
}

Bytes junta(std::initializer_list<Bytes> partes) {
    Bytes b;
    for (const auto& p : partes) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// An SOS with length 2 has an empty header. The data after it includes a stuffed FF 00 before EOI,
// so a scanner must not stop at that FF.
const Bytes SOI = {0xFF, 0xD8};
const Bytes SOS = {0xFF, 0xDA, 0, 2};
const Bytes DADOS_E_EOI = {0x12, 0x34, 0xFF, 0x00, 0xFF, 0xD9};

Bytes chunk_png(std::string_view tipo, std::string_view dados) {
    // The big-endian length counts only the data, not the type or the CRC.
    Bytes c = {static_cast<unsigned char>(dados.size() >> 24), static_cast<unsigned char>(dados.size() >> 16),
               static_cast<unsigned char>(dados.size() >> 8), static_cast<unsigned char>(dados.size())};
    c.insert(c.end(), tipo.begin(), tipo.end());
    c.insert(c.end(), dados.begin(), dados.end());
    // The CRC covers the type and the data, so the first four bytes (the length) are skipped. It
    // is then appended high byte first.
    uLong crc = crc32(0, c.data() + 4, static_cast<uInt>(c.size() - 4));
    for (int i = 3; i >= 0; --i) c.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    return c;
}

// The eight-byte PNG signature that every hand-made PNG starts with.
const Bytes ASSINATURA_PNG = como_bytes("\x89PNG\r\n\x1A\n"sv);

// The RIFF size defaults to the true body size ("WEBP" plus the chunks). A given tamanho lets a
// case declare a size that does not match.
Bytes riff(std::initializer_list<Bytes> chunks_webp, std::optional<std::uint32_t> tamanho = std::nullopt) {
    Bytes corpo = como_bytes("WEBP"sv);
    for (const auto& c : chunks_webp) corpo.insert(corpo.end(), c.begin(), c.end());
    const std::uint32_t t = tamanho.value_or(static_cast<std::uint32_t>(corpo.size()));
    return junta({como_bytes("RIFF"sv), {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                                          static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)},
                  corpo});
}

Bytes chunk_webp(std::string_view id, const Bytes& dados, bool com_pad = true) {
    Bytes c = como_bytes(id);
    const auto n = static_cast<std::uint32_t>(dados.size());
    // The little-endian size sets only the low two bytes, which is enough for these small chunks.
    // It never counts the pad byte.
    c.insert(c.end(), {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), 0, 0});
    c.insert(c.end(), dados.begin(), dados.end());
    // An odd-sized chunk is followed by one zero byte unless com_pad is false, which builds the
    // unpadded chunk in the last case.
    if (com_pad && n % 2) c.push_back(0);
    return c;
}

// esperado holds either the exact output bytes or the exact error text.
struct CasoBytes {
    const char* nome;
    Bytes entrada;
    std::optional<Bytes> exif;
    std::optional<Bytes> perfil;
    std::expected<Bytes, std::string> esperado;
};

TEST(Recipientes, CasosNasBordas) {
    // Nothing checks that the EXIF block is well formed.
    const Bytes E = como_bytes("II*\0"sv);  // a 4-byte "block": inserted as it is
    // In JPEG, the block goes into APP1 behind the 6-byte "Exif\0\0" prefix.
    const Bytes app1_de_E = seg(0xE1, "Exif\0\0II*\0"sv);
    const Bytes com = seg(0xFE, "oi"sv);
    const Bytes velho = seg(0xE1, "Exif\0\0MM\0*velho"sv);
    // In the expected VP8X, the canvas is stored as width−1 and height−1 in three bytes each, so 2
    // x 2 gives 1 and 1. The flags are 0x30: ICC plus alpha.
    const Bytes vp8l = {0x2F, 0x01, 0x40, 0x00, 0x10, 0xAA};  // 2 x 2, alpha-is-used set
    // Wraps the expected error text so that an error case can be compared with a single EXPECT_EQ.
    const auto falha = [](std::string_view t) { return std::unexpected(std::string(t)); };
    // Input that is not JPEG, PNG or WebP comes back unchanged even when there is something to
    // insert. In JPEG, every old APP1 goes and the new one sits before the first table or frame
    // segment, while fill and stray bytes before the scan go. In PNG, the new eXIf follows IHDR
    // and bytes after IEND go. In the last flags case, 0xF7 loses 0x20 and gains 0x08, which gives
    // 0xDF.
    const CasoBytes casos[] = {
        {"nada a inserir: lixo intacto", como_bytes("nada disso e imagem"sv), std::nullopt, std::nullopt,
         como_bytes("nada disso e imagem"sv)},
        {"quatro bytes FF D8 FF FF", {0xFF, 0xD8, 0xFF, 0xFF}, E, E, Bytes{0xFF, 0xD8, 0xFF, 0xFF}},
        {"bmp", como_bytes("BM\x1e\0\0\0\0\0\0\0\x1a\0\0\0"sv), E, E, como_bytes("BM\x1e\0\0\0\0\0\0\0\x1a\0\0\0"sv)},
        {"jpeg: exif antigo depois de COM troca de lugar",
         junta({SOI, seg(0xE0, "J"sv), com, velho, SOS, DADOS_E_EOI}), E, std::nullopt,
         junta({SOI, seg(0xE0, "J"sv), com, app1_de_E, SOS, DADOS_E_EOI})},
        {"jpeg: dois exif viram um", junta({SOI, velho, seg(0xDB, "q"sv), velho, SOS, DADOS_E_EOI}), E, std::nullopt,
         junta({SOI, app1_de_E, seg(0xDB, "q"sv), SOS, DADOS_E_EOI})},
        {"jpeg: exif nunca depois do quadro", junta({SOI, seg(0xC0, "f"sv), SOS, DADOS_E_EOI}), E, std::nullopt,
         junta({SOI, app1_de_E, seg(0xC0, "f"sv), SOS, DADOS_E_EOI})},
        {"jpeg: enchimento e lixo antes da varredura somem",
         junta({SOI, {0xFF, 0xFF, 0x00, 0x17}, {0xFF, 0xD0}, seg(0xE0, "J"sv), SOS, DADOS_E_EOI}), E, std::nullopt,
         junta({SOI, seg(0xE0, "J"sv), app1_de_E, SOS, DADOS_E_EOI})},
        {"jpeg: EOI antes da varredura encerra", junta({SOI, seg(0xE0, "J"sv), {0xFF, 0xD9, 1, 2, 3}}), E,
         std::nullopt, junta({SOI, seg(0xE0, "J"sv), app1_de_E, {0xFF, 0xD9}})},
        {"jpeg: app2 icc curto fica", junta({SOI, seg(0xE2, "ICC_PROFILE\0\1"sv), SOS, DADOS_E_EOI}), std::nullopt,
         Bytes{}, junta({SOI, seg(0xE2, "ICC_PROFILE\0\1"sv), seg(0xE2, "ICC_PROFILE\0\1\1"sv), SOS, DADOS_E_EOI})},
        {"jpeg: cortado antes da varredura", junta({SOI, seg(0xE0, "J"sv)}), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
        {"jpeg: varredura sem dados", junta({SOI, SOS}), E, std::nullopt, falha(TEXTO_TRUNCADO)},
        {"jpeg: tamanho menor que 2", junta({SOI, {0xFF, 0xE0, 0, 1}, SOS, DADOS_E_EOI}), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
        {"jpeg: segmento alem do fim", junta({SOI, {0xFF, 0xE0, 0, 9, 1}}), E, std::nullopt, falha(TEXTO_TRUNCADO)},
        {"png: exif depois do IHDR, sRGB fica, resto apos IEND some",
         junta({ASSINATURA_PNG, chunk_png("IHDR", "h"), chunk_png("sRGB", "\0"sv), chunk_png("eXIf", "velho"),
                chunk_png("IEND", ""), como_bytes("lixo"sv)}),
         E, std::nullopt,
         junta({ASSINATURA_PNG, chunk_png("IHDR", "h"), chunk_png("eXIf", "II*\0"sv), chunk_png("sRGB", "\0"sv),
                chunk_png("IEND", "")})},
        {"png: sem chunk nenhum", ASSINATURA_PNG, E, std::nullopt, junta({ASSINATURA_PNG, chunk_png("eXIf", "II*\0"sv)})},
        {"png: CRC errado",
         [] { Bytes b = junta({ASSINATURA_PNG, chunk_png("IHDR", "h")}); b.back() ^= 1; return b; }(), E,
         std::nullopt, falha(TEXTO_CRC_ERRADO)},
        {"png: chunk cortado", junta({ASSINATURA_PNG, {0, 0, 0, 9, 'I', 'H'}}), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
        {"webp: exif impar ganha pad", riff({chunk_webp("VP8X", Bytes(10, 0))}), Bytes{1, 2, 3}, std::nullopt,
         riff({chunk_webp("VP8X", {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), chunk_webp("EXIF", {1, 2, 3})})},
        {"webp: sem perda com perfil vazio", riff({chunk_webp("VP8L", vp8l)}), std::nullopt, Bytes{},
         riff({chunk_webp("VP8X", {0x30, 0, 0, 0, 1, 0, 0, 1, 0, 0}), chunk_webp("ICCP", {}), chunk_webp("VP8L", vp8l)})},
        {"webp: bytes alem do RIFF somem", junta({riff({chunk_webp("VP8X", Bytes(10, 0))}), {9, 9}}), E, std::nullopt,
         riff({chunk_webp("VP8X", {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0}), chunk_webp("EXIF", E)})},
        // The stale ICC bit goes, the EXIF bit comes; alpha, XMP, animation
        // and the reserved bits stay as the encoder set them.
        {"webp: so os bits de icc e exif mudam",
         riff({chunk_webp("VP8X", {0xF7, 1, 2, 3, 4, 5, 6, 7, 8, 9}), chunk_webp("XYZW", {1, 2})}), E, std::nullopt,
         riff({chunk_webp("VP8X", {0xDF, 1, 2, 3, 4, 5, 6, 7, 8, 9}), chunk_webp("XYZW", {1, 2}), chunk_webp("EXIF", E)})},
        {"webp: RIFF maior que os dados", riff({chunk_webp("VP8X", Bytes(10, 0))}, 40), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
        {"webp: RIFF menor que WEBP", riff({chunk_webp("VP8X", Bytes(10, 0))}, 3), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
        {"webp: chunk impar sem pad", riff({chunk_webp("VP8L", {1, 2, 3}, false)}), E, std::nullopt,
         falha(TEXTO_TRUNCADO)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Equality of expected values compares both sides: the bytes on success, and the error
        // text on failure.
        EXPECT_EQ(gravar_metadados(c.entrada, c.exif, c.perfil), c.esperado);
    }
}

TEST(Recipientes, PerfilVazioNoPngDescomprimeEmNada) {
    // Gives an empty profile and no EXIF, so the chunk after IHDR must be the iCCP.
    const auto saida = gravar_metadados(teste::png_de_teste(4, 4, false), std::nullopt, Bytes{});
    ASSERT_TRUE(saida);
    const auto lista = *ler_png(*saida);
    ASSERT_EQ(lista[1].tipo, "iCCP");
    const Bytes& d = lista[1].dados;
    ASSERT_GE(d.size(), 7u);
    // The chunk holds the name "icc", its NUL terminator, and compression method 0, followed by a
    // zlib stream header.
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 7), (Bytes{'i', 'c', 'c', 0, 0, 0x78, 0xDA}));
    unsigned char destino[16];
    uLongf tamanho = sizeof destino;
    // The stream begins after those five bytes. Inflating it must succeed and give zero bytes, so
    // any output would show in tamanho.
    EXPECT_EQ(uncompress(destino, &tamanho, d.data() + 5, d.size() - 5), Z_OK);
    EXPECT_EQ(tamanho, 0u);
}

}  // namespace
}  // namespace conversao
