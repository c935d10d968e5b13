// The metadata policy and the EXIF writer: the Orientation patch of
// `manter`, the rebuilt block of `sem_localizacao` byte for byte, and what
// real photos keep and lose.
#include <gtest/gtest.h>

#include <algorithm>

#include "apoio.hpp"
#include "apoio_exif.hpp"
#include "apoio_imagem.hpp"
#include "exif/escrita.hpp"
#include "exif/exif.hpp"
#include "exif/politica.hpp"

namespace conversao {
namespace {

using namespace std::literals;
using teste::Bytes;
using teste::como_bytes;
using teste::MontadorTiff;

// Matches in any IFD of that kind, whatever its chain number.
bool tem(const ExifLido& e, TipoIfd ifd, std::uint16_t tag) {
    return std::ranges::any_of(e.campos, [&](const CampoExif& c) { return c.ifd == ifd && c.tag == tag; });
}

bool tem_gps(const ExifLido& e) {
    return std::ranges::any_of(e.campos, [](const CampoExif& c) { return c.ifd == TipoIfd::gps; });
}

bool tem_ifd1(const ExifLido& e) {
    // Chain number 1 marks IFD1, the thumbnail image.
    return std::ranges::any_of(e.campos, [](const CampoExif& c) { return c.numero_ifd == 1; });
}

ExifLido lido(const Bytes& bloco) {
    auto e = ler_bloco_exif(bloco);
    // A block that does not read records a nonfatal failure and returns an empty ExifLido. The
    // test goes on and its later checks fail, rather than reading an empty optional.
    EXPECT_TRUE(e) << "the block does not read";
    return e.value_or(ExifLido{});
}

// --- sem_localizacao, byte for byte ---

TEST(SemLocalizacao, MakeEGpsDaOBlocoDe44Bytes) {
    // Three entries put the first value at 8 + 2 + 36 + 4 = 50. Make's "Canon\0" sits at 50, and
    // the GPS IFD right after it at 56.
    MontadorTiff t(false);
    t.u16(3);
    t.entrada(0x010F, TIPO_ASCII, 6, 50);
    t.entrada_short(TAG_ORIENTACAO, 6);
    t.entrada(TAG_PONTEIRO_GPS, TIPO_LONG, 1, 56);
    t.u32(0);
    t.bruto("Canon");
    t.bruto({0});
    t.u16(1);
    // GPS tag 1 holds "N" and its zero inline in the value word.
    t.entrada(0x0001, TIPO_ASCII, 2, 'N');
    t.u32(0);
    // The rewrite drops the GPS pointer and its IFD, changes Orientation from 6 to 1, and moves
    // Make to 38, just past the new two-entry table.
    const auto bloco = reescrever_exif(lido(t.bytes()), Metadados::sem_localizacao);
    const Bytes esperado = {
        'I', 'I', 42, 0, 8, 0, 0, 0,                         // header, IFD0 at 8
        2, 0,                                                // two entries
        0x0F, 0x01, 2, 0, 6, 0, 0, 0, 38, 0, 0, 0,           // Make, ASCII, 6, at 38
        0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,            // Orientation, SHORT, 1, 1
        0, 0, 0, 0,                                          // no IFD1
        'C', 'a', 'n', 'o', 'n', 0,
    };
    ASSERT_TRUE(bloco);
    EXPECT_EQ(*bloco, esperado);
}

struct CasoSemLocalizacao {
    const char* nome;
    Bytes origem;
    // std::nullopt means the policy writes no block at all.
    std::optional<Bytes> esperado;
};

// IFD0 with `entradas` (values placed from offset `valores`), next 0.
Bytes ifd0_com(const std::vector<std::array<std::uint32_t, 4>>& entradas, std::string_view valores = {}) {
    // Each entry is {tag, type, count, value or offset}. `valores` is appended raw after the
    // next-IFD offset, at 8 + 2 + 12 × entries + 4.
    MontadorTiff t(false);
    t.u16(static_cast<std::uint32_t>(entradas.size()));
    for (const auto& e : entradas) {
        t.entrada(static_cast<std::uint16_t>(e[0]), static_cast<std::uint16_t>(e[1]), e[2], e[3]);
    }
    t.u32(0);
    t.bruto(valores);
    return t.bytes();
}

Bytes so_orientacao_1_e(std::initializer_list<int> resto_de_ifd0, std::uint16_t entradas) {
    // Builds the expected little-endian output: a header with IFD0 at 8, the entry count, then the
    // given entry and next-IFD bytes as they are.
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0, static_cast<unsigned char>(entradas), 0};
    for (int v : resto_de_ifd0) b.push_back(static_cast<unsigned char>(v));
    return b;
}

TEST(SemLocalizacao, OQueFicaEOQueSai) {
    constexpr std::uint32_t V = 8 + 2 + 12 * 3 + 4;  // first value offset with 3 entries
    // In the first case the GPS IFD sits at 38, just past the two-entry table. The offset-tag case
    // (strip, tile, free-space, sub-IFD and JPEG offsets and counts) expects IFD0 to hold only
    // Orientation 1. In the image-structure case, ImageWidth 640 (0x0280) stays as a SHORT before
    // the added Orientation. The forged case aims three 40-byte values at the same offset V.
    const CasoSemLocalizacao casos[] = {
        {"so orientacao e gps",
         ifd0_com({{0x0112, 3, 1, 6}, {0x8825, 4, 1, 8 + 2 + 24 + 4}}, "\x01\x00\x01\x00\x02\x00\x02\x00\x00\x00N\x00\x00\x00\x00\x00\x00\x00"sv),
         std::nullopt},
        {"tipo 13 nao se escreve", ifd0_com({{0x010F, 13, 1, 0}}), std::nullopt},
        {"xmp iptc e photoshop saem",
         ifd0_com({{0x02BC, 7, 4, 'x'}, {0x83BB, 7, 4, 'i'}, {0x8649, 7, 4, 'p'}}), std::nullopt},
        {"deslocamentos que nao se relocam saem",
         ifd0_com({{0x014A, 4, 1, 99}, {0x0120, 4, 1, 99}, {0x0121, 4, 1, 99}, {0x0207, 4, 1, 99},
                    {0x0208, 4, 1, 99}, {0x0209, 4, 1, 99}, {0x0111, 4, 1, 99}, {0x0117, 4, 1, 99},
                    {0x0144, 4, 1, 99}, {0x0145, 4, 1, 99}, {0x0201, 4, 1, 99}, {0x0202, 4, 1, 99}}),
         so_orientacao_1_e({0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1)},
        {"estrutura da imagem fica, faixas nao",
         ifd0_com({{0x0100, 3, 1, 640}, {0x0111, 4, 1, 500}, {0x0117, 4, 1, 100}}),
         so_orientacao_1_e({0x00, 0x01, 3, 0, 1, 0, 0, 0, 0x80, 0x02, 0, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 2)},
        {"valores sobrepostos de um bloco forjado",
         ifd0_com({{0x010E, 7, 40, V}, {0x010F, 7, 40, V}, {0x0110, 7, 40, V}},
                  "0123456789abcdefghij0123456789abcdefghij"sv),
         std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both sides are optionals, so a block where none is expected fails as well as the
        // reverse.
        EXPECT_EQ(reescrever_exif(lido(c.origem), Metadados::sem_localizacao), c.esperado);
    }
}

// IFD0 {Make, Exif pointer} and an Exif IFD with the given entries (values
// inline), optionally with an Interoperability IFD holding one field.
Bytes com_exif_ifd(const std::vector<std::array<std::uint32_t, 4>>& exif, bool interop) {
    // IFD0 holds Make "ABC" inline and the Exif pointer. Pointers are written as 0 and patched
    // once their target's offset is known.
    MontadorTiff t(false);
    t.u16(2);
    t.entrada(0x010F, TIPO_ASCII, 4, 'A' | 'B' << 8 | 'C' << 16);
    // The entry starts at the current size, and its value word is 8 bytes in, after tag, type and
    // count.
    const std::size_t ponteiro = t.tamanho() + 8;
    t.entrada(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 0);
    t.u32(0);
    // The Exif IFD begins right after IFD0's next-IFD offset.
    t.em32(ponteiro, static_cast<std::uint32_t>(t.tamanho()));
    t.u16(static_cast<std::uint32_t>(exif.size() + (interop ? 1 : 0)));
    std::size_t ponteiro_interop = 0;
    for (const auto& e : exif) t.entrada(static_cast<std::uint16_t>(e[0]), static_cast<std::uint16_t>(e[1]), e[2], e[3]);
    if (interop) {
        ponteiro_interop = t.tamanho() + 8;
        t.entrada(TAG_PONTEIRO_INTEROP, TIPO_LONG, 1, 0);
    }
    t.u32(0);
    if (interop) {
        // Same patch for the Interoperability pointer, which aims just past the Exif IFD's
        // next-IFD offset.
        t.em32(ponteiro_interop, static_cast<std::uint32_t>(t.tamanho()));
        t.u16(1);
        t.entrada(0x0001, TIPO_ASCII, 4, 'R' | '9' << 8 | '8' << 16);
        t.u32(0);
    }
    return t.bytes();
}

TEST(SemLocalizacao, IfdExifEInterop) {
    // Make + MakerNote only: IFD0 alone, no Exif pointer.
    const auto so_nota = reescrever_exif(lido(com_exif_ifd({{0x927C, 7, 4, 0x01020304}}, false)),
                                         Metadados::sem_localizacao);
    ASSERT_TRUE(so_nota);
    const ExifLido a = lido(*so_nota);
    // The two fields are Make and the Orientation the rewrite adds.
    ASSERT_EQ(a.campos.size(), 2u);
    EXPECT_FALSE(tem(a, TipoIfd::exif, 0x927C));
    EXPECT_EQ((*so_nota)[8], 2);  // Make and Orientation, no pointer

    // Nothing of Exif but the Interoperability IFD: the Exif IFD is written
    // with only its pointer, right after IFD0, and Interop after it.
    const auto interop = reescrever_exif(lido(com_exif_ifd({{0x927C, 7, 4, 1}}, true)), Metadados::sem_localizacao);
    ASSERT_TRUE(interop);
    const ExifLido b = lido(*interop);
    EXPECT_TRUE(tem(b, TipoIfd::interoperabilidade, 0x0001));
    // IFD0 now has Make, Orientation and the Exif pointer, so the Exif IFD is at 8 + 2 + 36 + 4 =
    // 50.
    const std::size_t exif_ifd = 8 + 2 + 12 * 3 + 4;
    // The third entry's value word is at 8 + 2 + 24 + 8 = 42.
    EXPECT_EQ(*ler32(*interop, 8 + 2 + 12 * 2 + 8, OrdemBytes::ii), exif_ifd);  // 0x8769 is the third entry
    // II order puts the count's low byte first. The one entry is the Interoperability pointer.
    EXPECT_EQ((*interop)[exif_ifd], 1);
    // That pointer's value word is at 50 + 2 + 8, and the Interoperability IFD follows at 50 + 2 +
    // 12 + 4 = 68.
    EXPECT_EQ(*ler32(*interop, exif_ifd + 2 + 8, OrdemBytes::ii), exif_ifd + 2 + 12 + 4);
}

// --- manter: the raw Orientation patch ---

struct CasoManter {
    const char* nome;
    bool mm;
    std::vector<std::array<std::uint32_t, 4>> entradas;
    std::optional<std::size_t> remendo;  // where 1 is written, if anywhere
};

TEST(Manter, SoOValorDaOrientacaoMuda) {
    // A SHORT Orientation whose value fits the word is patched in place: at 30, the second entry's
    // value word (8 + 2 + 12 + 8), or at 18 for a first entry. A LONG Orientation is left alone. A
    // SHORT of count 3 needs 6 bytes, so its word is an offset and nothing changes.
    const CasoManter casos[] = {
        {"II, SHORT 6", false, {{0x010F, 2, 4, 0x414243}, {0x0112, 3, 1, 6}}, 8 + 2 + 12 + 8},
        {"MM, SHORT 6", true, {{0x010F, 2, 4, 0x41424300}, {0x0112, 3, 1, 6 << 16}}, 8 + 2 + 12 + 8},
        {"sem orientacao", false, {{0x010F, 2, 4, 0x414243}}, std::nullopt},
        {"LONG e depois SHORT", false, {{0x0112, 4, 1, 6}, {0x0112, 3, 1, 8}}, 8 + 2 + 12 + 8},
        {"SHORT com contagem 2", false, {{0x0112, 3, 2, 0x00060006}}, 8 + 2 + 8},
        {"SHORT com contagem 3 guarda um deslocamento", false, {{0x0112, 3, 3, 8}}, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // In MM the value 6 << 16 puts the SHORT in the word's first two bytes, as big-endian
        // writing lays it out.
        MontadorTiff t(c.mm);
        t.u16(static_cast<std::uint32_t>(c.entradas.size()));
        for (const auto& e : c.entradas) {
            t.entrada(static_cast<std::uint16_t>(e[0]), static_cast<std::uint16_t>(e[1]), e[2], e[3]);
        }
        t.u32(0);
        const Bytes origem = t.bytes();
        Bytes esperado = origem;
        if (c.remendo) {
            // II writes 1 as 01 00 and MM as 00 01.
            esperado[*c.remendo] = c.mm ? 0 : 1;
            esperado[*c.remendo + 1] = c.mm ? 1 : 0;
        }
        // The result must equal the source except for those two bytes, or equal it entirely when
        // nothing is patched.
        EXPECT_EQ(reescrever_exif(lido(origem), Metadados::manter), esperado);
    }
}

TEST(Politica, NenhumNaoDaBloco) {
    // The nenhum policy yields no block, even when the source reads.
    EXPECT_EQ(reescrever_exif(lido(ifd0_com({{0x010F, 2, 4, 0x414243}})), Metadados::nenhum), std::nullopt);
}

// --- Real photos ---

using teste::CasoFoto;

class PoliticaEmFotos : public teste::FotoComExif {};

TEST_P(PoliticaEmFotos, ManterESemLocalizacao) {
    const CasoFoto c = GetParam();

    // manter sets Orientation to 1 but keeps GPS and the byte order.
    const auto mantido = reescrever_exif(*exif, Metadados::manter);
    ASSERT_TRUE(mantido);
    const ExifLido m = lido(*mantido);
    EXPECT_EQ(orientacao_exif(*mantido), 1);
    EXPECT_TRUE(tem_gps(m));
    EXPECT_EQ(m.ordem, exif->ordem);
    // For a TIFF file the block is the whole file, so manter rebuilds it from the fields. The
    // result is under 1 KiB, with strip offsets and byte counts gone and ImageWidth and the
    // Interoperability field kept.
    if (c.recipiente == teste::Recipiente::tiff) {
        // Rebuilt: the fields, not the pixels.
        EXPECT_LT(mantido->size(), 1024u);
        EXPECT_FALSE(tem(m, TipoIfd::tiff, 0x0111));
        EXPECT_FALSE(tem(m, TipoIfd::tiff, 0x0117));
        EXPECT_TRUE(tem(m, TipoIfd::tiff, 0x0100));
        EXPECT_TRUE(tem(m, TipoIfd::interoperabilidade, 0x0001));
    } else {
        EXPECT_TRUE(tem_ifd1(m));
        // For the other containers the block keeps its thumbnail and its exact size, as a patch in
        // place does.
        EXPECT_EQ(mantido->size(), exif->bloco.size());
    }

    // sem_localizacao drops GPS and the thumbnail chain but keeps Make, DateTimeOriginal (0x9003)
    // and the Interoperability IFD.
    const auto sem_lugar = reescrever_exif(*exif, Metadados::sem_localizacao);
    ASSERT_TRUE(sem_lugar);
    const ExifLido s = lido(*sem_lugar);
    EXPECT_EQ(s.ordem, exif->ordem);
    EXPECT_FALSE(tem_gps(s));
    EXPECT_FALSE(tem_ifd1(s));
    EXPECT_TRUE(tem(s, TipoIfd::tiff, 0x010F));
    EXPECT_TRUE(tem(s, TipoIfd::exif, 0x9003));
    EXPECT_TRUE(tem(s, TipoIfd::interoperabilidade, 0x0001));

    // exiftool reads the rebuilt block as a bare EXIF file.
    const auto caminho = pasta / "sem_lugar.exif";
    // The block is written out as a bare .exif file and read back by exiftool. GPSLatitude is
    // expected to come back as an empty string.
    teste::escrever_arquivo(caminho, teste::como_texto(*sem_lugar));
    EXPECT_EQ(teste::exiftool_valor(caminho, "Make"), "Brivel");
    EXPECT_EQ(teste::exiftool_valor(caminho, "Orientation"), "1");
    EXPECT_EQ(teste::exiftool_valor(caminho, "DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(teste::exiftool_valor(caminho, "GPSLatitude"), "");
}

INSTANTIATE_TEST_SUITE_P(Recipientes, PoliticaEmFotos,
                         testing::Values(CasoFoto{"jpeg_ii", teste::Recipiente::jpeg, false},
                                         CasoFoto{"jpeg_mm", teste::Recipiente::jpeg, true},
                                         CasoFoto{"tiff_ii", teste::Recipiente::tiff, false},
                                         CasoFoto{"tiff_mm", teste::Recipiente::tiff, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(PoliticaEmCameras, NikonComGpsENotaDoFabricante) {
    const auto caminho = teste::FOTOS / "DSCN0010.jpg";
    if (!std::filesystem::exists(caminho)) GTEST_SKIP() << "corpus ausente";
    const auto exif = ler_exif(como_bytes(teste::ler_arquivo(caminho)));
    ASSERT_TRUE(exif);
    ASSERT_TRUE(tem_gps(*exif));
    ASSERT_TRUE(tem(*exif, TipoIfd::exif, 0x927C));

    const auto sem_lugar = reescrever_exif(*exif, Metadados::sem_localizacao);
    ASSERT_TRUE(sem_lugar);
    const ExifLido s = lido(*sem_lugar);
    EXPECT_FALSE(tem_gps(s));
    // The maker note goes along with the location.
    EXPECT_FALSE(tem(s, TipoIfd::exif, 0x927C));
    EXPECT_FALSE(tem_ifd1(s));
    EXPECT_TRUE(tem(s, TipoIfd::exif, 0x829A));  // ExposureTime stays
    EXPECT_EQ(orientacao_exif(*sem_lugar), 1);
    // Every primary-image field that is not location, maker note or a
    // pointer comes through with its bytes.
    for (const CampoExif& c : exif->campos) {
        // Skips fields outside the primary image, GPS fields, the maker note, Orientation
        // (rewritten to 1), and IFD0 tags that tag_nao_escrita marks as not written.
        if (c.numero_ifd != 0 || c.ifd == TipoIfd::gps || c.tag == 0x927C || c.tag == TAG_ORIENTACAO) continue;
        if (c.ifd == TipoIfd::tiff && tag_nao_escrita(c.ifd, c.tag)) continue;
        const auto igual = std::ranges::find_if(s.campos, [&](const CampoExif& x) {
            const auto a = exif->bytes_do_valor(c), b = s.bytes_do_valor(x);
            // The original bytes must be a prefix of the rewritten ones. A longer original gives
            // ranges of different lengths and fails. A longer rewrite passes, as when an ASCII
            // value gains its zero.
            return x.tag == c.tag && x.ifd == c.ifd && std::ranges::equal(a, b.first(std::min(a.size(), b.size())));
        });
        EXPECT_NE(igual, s.campos.end()) << "tag " << c.tag;
    }
}

// --- The writer ---

TEST(EscritaExif, OrdemAlinhamentoEAscii) {
    const Bytes tres = como_bytes("abc"sv);      // ASCII without its zero: gains one
    const Bytes cinco = como_bytes("abcde"sv);   // odd value: the next starts even
    const Bytes seis = como_bytes("123456"sv);
    const Bytes dois = {7, 0};
    const Bytes oito = {8, 0};
    // The fields arrive out of order and across two IFD kinds. The writer sorts each IFD by tag
    // and keeps the two 0x0110 entries in their given order. It adds the Exif pointer to IFD0
    // because an Exif field is present.
    const CampoEscrito campos[] = {
        {0x0132, TipoIfd::tiff, TIPO_ASCII, 5, cinco},
        {0x010F, TipoIfd::tiff, TIPO_ASCII, 3, tres},
        {0x9000, TipoIfd::exif, TIPO_UNDEFINED, 6, seis},
        {0x0110, TipoIfd::tiff, TIPO_SHORT, 1, dois},
        {0x0110, TipoIfd::tiff, TIPO_SHORT, 1, oito},
    };
    const auto bloco = escrever_exif(OrdemBytes::ii, campos);
    ASSERT_TRUE(bloco);
    const Bytes& b = *bloco;
    // IFD0: 0x010F, 0x0110 (7), 0x0110 (8), 0x0132, 0x8769 -> 5 entries.
    ASSERT_EQ(b[8], 5);
    const auto tag = [&](int i) { return *ler16(b, 10 + 12 * static_cast<std::size_t>(i), OrdemBytes::ii); };
    EXPECT_EQ(tag(0), 0x010F);
    EXPECT_EQ(tag(1), 0x0110);
    // The value words of entries 1 and 2 (at 10 + 12i + 8) tell the duplicate tags apart.
    EXPECT_EQ(b[10 + 12 + 8], 7);
    EXPECT_EQ(b[10 + 24 + 8], 8);
    EXPECT_EQ(tag(3), 0x0132);
    EXPECT_EQ(tag(4), TAG_PONTEIRO_EXIF);
    // "abc" + zero fits in the entry; count 4.
    EXPECT_EQ(*ler32(b, 10 + 4, OrdemBytes::ii), 4u);
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 22), como_bytes("abc\0"sv));
    // Tables: IFD0 at 8 (66 bytes), Exif at 74 (18 bytes); values from 92.
    EXPECT_EQ(*ler32(b, 10 + 48 + 8, OrdemBytes::ii), 74u);
    EXPECT_EQ(*ler32(b, 10 + 36 + 4, OrdemBytes::ii), 6u);     // "abcde" + zero
    EXPECT_EQ(*ler32(b, 10 + 36 + 8, OrdemBytes::ii), 92u);
    EXPECT_EQ(*ler32(b, 74 + 2 + 8, OrdemBytes::ii), 98u);     // 92 + 6, already even
    // 98 + 6 = 104: the last value ends the block.
    EXPECT_EQ(b.size(), 104u);
    // The written block reads back.
    EXPECT_TRUE(ler_bloco_exif(b));
}

TEST(EscritaExif, LimitesDaTabelaEDoTipo) {
    const Bytes dois = {1, 0};
    // Each field is a SHORT of 1. 65,534 of them plus the Exif pointer fill a 16-bit count
    // exactly.
    std::vector<CampoEscrito> muitos(65534, CampoEscrito{0x0100, TipoIfd::tiff, TIPO_SHORT, 1, dois});
    // With the Exif pointer IFD0 holds 65,535 entries: still writable.
    muitos.push_back({0x9000, TipoIfd::exif, TIPO_SHORT, 1, dois});
    EXPECT_TRUE(escrever_exif(OrdemBytes::mm, muitos));
    muitos.push_back({0x0100, TipoIfd::tiff, TIPO_SHORT, 1, dois});
    // One more IFD0 field would need 65,536 entries, which the count cannot hold.
    EXPECT_FALSE(escrever_exif(OrdemBytes::mm, muitos));

    const Bytes palavra = {0, 0, 0, 0};
    // Type 13 has no known size, so the writer refuses it.
    const CampoEscrito desconhecido[] = {{0x0100, TipoIfd::tiff, 13, 1, palavra}};
    EXPECT_FALSE(escrever_exif(OrdemBytes::ii, desconhecido));
    // A LONG of count 2 needs 8 bytes, but only 2 are given.
    const CampoEscrito tamanho_errado[] = {{0x0100, TipoIfd::tiff, TIPO_LONG, 2, dois}};
    EXPECT_FALSE(escrever_exif(OrdemBytes::ii, tamanho_errado));
}

}  // namespace
}  // namespace conversao
