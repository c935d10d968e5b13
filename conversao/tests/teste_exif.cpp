// The EXIF reader: the block's place in each container, the TIFF structure
// field by field against exiftool, the failure rules and the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "apoio.hpp"
#include "apoio_exif.hpp"
#include "apoio_imagem.hpp"
#include "exif/exif.hpp"

namespace conversao {
namespace {

using namespace std::literals;
using teste::Bytes;
using teste::como_bytes;
using teste::MontadorTiff;

// Returns the first field whose IFD kind, tag and chain number all match; numero 0 is the primary
// image and 1 the next image in the chain. The pointer aims into `e.campos`, so it is only valid
// while `e` is alive and its list is unchanged.
const CampoExif* achar(const ExifLido& e, TipoIfd ifd, std::uint16_t tag, std::uint8_t numero = 0) {
    const auto it = std::ranges::find_if(
        e.campos, [&](const CampoExif& c) { return c.ifd == ifd && c.tag == tag && c.numero_ifd == numero; });
    return it == e.campos.end() ? nullptr : &*it;
}

// A missing field yields a marker text, so a failed lookup shows up as a readable mismatch.
// Trailing zero bytes are stripped, so an ASCII value stored as "Canon\0" compares equal to
// "Canon".
std::string texto_do_campo(const ExifLido& e, const CampoExif* c) {
    if (!c) return "(ausente)";
    const auto b = e.bytes_do_valor(*c);
    std::string s(b.begin(), b.end());
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// Reads only the first element of the value: 16 bits for SHORT and 32 bits for any other type, in
// the block's byte order. A missing field gives 0.
std::uint32_t numero_do_campo(const ExifLido& e, const CampoExif* c) {
    if (!c) return 0;
    const auto b = e.bytes_do_valor(*c);
    return c->valor.tipo == TIPO_SHORT ? *ler16(b, 0, e.ordem) : *ler32(b, 0, e.ordem);
}

// --- Files written by real tools ---

using teste::CasoFoto;
using teste::Recipiente;

// (kind, IFD number, tag) of every field exiftool lists for the file.
std::set<std::tuple<TipoIfd, int, int>> campos_segundo_exiftool(const std::filesystem::path& arquivo) {
    // -H adds the hexadecimal tag ID column and -G1 the group name, such as [IFD0] or [GPS]. -a
    // keeps duplicate tags and -u/-U include unknown ones, so the list covers the same entries the
    // reader reports.
    const auto saida = teste::executar({"exiftool", "-H", "-G1", "-a", "-u", "-U", "-s", arquivo.string()});
    // Maps exiftool group names to the reader's IFD kind and chain number. IFD1 is the second
    // image of the main chain.
    const std::map<std::string, std::pair<TipoIfd, int>> grupos = {
        {"[IFD0]", {TipoIfd::tiff, 0}},        {"[IFD1]", {TipoIfd::tiff, 1}},
        {"[ExifIFD]", {TipoIfd::exif, 0}},     {"[GPS]", {TipoIfd::gps, 0}},
        {"[InteropIFD]", {TipoIfd::interoperabilidade, 0}}};
    std::set<std::tuple<TipoIfd, int, int>> campos;
    std::istringstream linhas(saida.value_or(""));
    // Each line splits into the group, the tag ID and the rest (name and value), and the rest is
    // discarded. If exiftool gave no output, the text is empty and the set stays empty, so the
    // comparison below fails instead of the test crashing.
    for (std::string grupo, id, resto; linhas >> grupo >> id && std::getline(linhas, resto);) {
        const auto g = grupos.find(grupo);
        // Lines are skipped when their group is not in the map or their ID column is not a hex
        // tag.
        if (g == grupos.end() || !id.starts_with("0x")) continue;
        // Base 16 accepts the "0x" prefix, so "0x010f" becomes 271.
        campos.insert({g->second.first, g->second.second, std::stoi(id, nullptr, 16)});
    }
    return campos;
}

// The fixture supplies `exif`, `arquivo` and `pasta`, which the test below uses for each CasoFoto.
class ExifDeArquivos : public teste::FotoComExif {};

TEST_P(ExifDeArquivos, LeCadaCampoComoOExiftool) {
    const CasoFoto a = GetParam();
    // `mm` in the case means the photo was written big-endian.
    EXPECT_EQ(exif->ordem, a.mm ? OrdemBytes::mm : OrdemBytes::ii);
    EXPECT_EQ(exif->arquivo_tiff, a.recipiente == Recipiente::tiff);
    // For a TIFF container the whole file is the EXIF block, so `bloco` must equal the file byte
    // for byte.
    if (a.recipiente == Recipiente::tiff) {
        EXPECT_EQ(exif->bloco, *arquivo);
    }
    std::set<std::tuple<TipoIfd, int, int>> meus;
    for (const auto& c : exif->campos) meus.insert({c.ifd, c.numero_ifd, c.tag});
    // Compares the full set of (kind, number, tag) triples. A field the reader misses or invents
    // fails the test, not only the spot checks below.
    EXPECT_EQ(meus, campos_segundo_exiftool(teste::caminho_da_foto(pasta, a.recipiente)));

    EXPECT_EQ(texto_do_campo(*exif, achar(*exif, TipoIfd::tiff, 0x010F)), "Brivel");
    EXPECT_EQ(numero_do_campo(*exif, achar(*exif, TipoIfd::tiff, TAG_ORIENTACAO)), 6u);
    EXPECT_EQ(texto_do_campo(*exif, achar(*exif, TipoIfd::exif, 0x9003)), "2024:05:06 07:08:09");
    EXPECT_EQ(texto_do_campo(*exif, achar(*exif, TipoIfd::gps, 0x0001)), "N");
    EXPECT_EQ(texto_do_campo(*exif, achar(*exif, TipoIfd::interoperabilidade, 0x0001)), "R98");
    if (a.recipiente != Recipiente::tiff) {
        // Compression 6 in IFD1 marks a JPEG-compressed thumbnail. This check is made only for the
        // non-TIFF containers.
        EXPECT_EQ(numero_do_campo(*exif, achar(*exif, TipoIfd::tiff, 0x0103, 1)), 6u);  // JPEG thumbnail
    }
    // The orientation shortcut, given the whole file rather than the parsed block, must agree with
    // the parsed value of 6.
    EXPECT_EQ(orientacao_exif(*arquivo), 6);
}

INSTANTIATE_TEST_SUITE_P(Recipientes, ExifDeArquivos,
                         testing::Values(CasoFoto{"jpeg_ii", Recipiente::jpeg, false},
                                         CasoFoto{"jpeg_mm", Recipiente::jpeg, true},
                                         CasoFoto{"png_mm", Recipiente::png, true},
                                         CasoFoto{"webp_ii", Recipiente::webp, false},
                                         CasoFoto{"tiff_ii", Recipiente::tiff, false},
                                         CasoFoto{"tiff_mm", Recipiente::tiff, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// --- Camera photos ---

struct Foto {
    const char* arquivo;
    OrdemBytes ordem;
    const char* marca;  // Make, "" when the camera wrote none
    // Whether any GPS field is expected.
    bool gps;
    // Whether the Exif IFD should hold tag 0x927C, the maker note.
    bool nota_fabricante;
    bool miniatura;  // a thumbnail IFD1
};

TEST(ExifDeCameras, FotosReais) {
    // The camera photos are an optional corpus; without it the test is skipped, not failed.
    if (!std::filesystem::exists(teste::FOTOS)) GTEST_SKIP() << "corpus ausente";
    const Foto fotos[] = {
        {"Canon_40D.jpg", OrdemBytes::ii, "Canon", true, false, true},
        {"Nikon_D70.jpg", OrdemBytes::ii, "NIKON CORPORATION", false, false, true},
        {"DSCN0010.jpg", OrdemBytes::ii, "NIKON", true, true, true},
        {"BlueSquare.jpg", OrdemBytes::mm, "", false, false, true},
        {"Arbitro.tiff", OrdemBytes::mm, "", false, false, false},
    };
    for (const Foto& f : fotos) {
        SCOPED_TRACE(f.arquivo);
        const Bytes arquivo = como_bytes(teste::ler_arquivo(teste::FOTOS / f.arquivo));
        const auto lido = ler_exif(arquivo);
        ASSERT_TRUE(lido);
        EXPECT_EQ(lido->ordem, f.ordem);
        // An empty Make means the camera wrote none, so the check is skipped.
        if (*f.marca) {
            EXPECT_EQ(texto_do_campo(*lido, achar(*lido, TipoIfd::tiff, 0x010F)), f.marca);
        }
        const auto tem = [&](auto pred) { return std::ranges::any_of(lido->campos, pred); };
        EXPECT_EQ(tem([](const CampoExif& c) { return c.ifd == TipoIfd::gps; }), f.gps);
        EXPECT_EQ(achar(*lido, TipoIfd::exif, 0x927C) != nullptr, f.nota_fabricante);
        // A thumbnail shows up as any field with chain number 1.
        EXPECT_EQ(tem([](const CampoExif& c) { return c.numero_ifd == 1; }), f.miniatura);
    }
}

TEST(ExifDeCameras, AsOitoOrientacoes) {
    const auto pasta = teste::FOTOS / "orientation";
    if (!std::filesystem::exists(pasta)) GTEST_SKIP() << "corpus ausente";
    // Sixteen files, landscape_N and portrait_N for N from 1 to 8, each expected to carry
    // Orientation N.
    for (const char* forma : {"landscape", "portrait"}) {
        for (int n = 1; n <= 8; ++n) {
            const auto nome = std::string(forma) + "_" + std::to_string(n) + ".jpg";
            SCOPED_TRACE(nome);
            const Bytes arquivo = como_bytes(teste::ler_arquivo(pasta / nome));
            // Both the shortcut reader and the full parse must give N.
            EXPECT_EQ(orientacao_exif(arquivo), n);
            const auto lido = ler_exif(arquivo);
            ASSERT_TRUE(lido);
            EXPECT_EQ(numero_do_campo(*lido, achar(*lido, TipoIfd::tiff, TAG_ORIENTACAO)), static_cast<unsigned>(n));
        }
    }
}

// --- Containers built by hand ---

// A little-endian block: IFD0 with Make "Canon" and Orientation `orientacao`.
Bytes bloco_simples(std::uint16_t orientacao = 6) {
    // Little-endian. The header takes bytes 0-7 and IFD0 starts at 8. The Make entry is at 10
    // (type at 12, count at 14, offset at 18) and the Orientation entry at 22 (type at 24, count
    // at 26, value at 30). The next-IFD offset is at 34 and "Canon\0" at 38, 44 bytes in all.
    // Tests below patch these offsets.
    MontadorTiff t(false);
    t.u16(2);
    // Six bytes do not fit in the 4-byte value word, so the entry holds an offset: 38 = 8 + 2 + 2
    // × 12 + 4, just past the table.
    t.entrada(0x010F, TIPO_ASCII, 6, 38);
    t.entrada_short(TAG_ORIENTACAO, orientacao);
    // A next-IFD offset of 0 ends the chain after IFD0.
    t.u32(0);
    t.bruto("Canon");
    t.bruto({0});
    return t.bytes();
}

// A JPEG marker segment is FF, the marker, then a big-endian length that counts its own two bytes
// but not the marker. For example, 10 bytes of content give 00 0C.
Bytes segmento_jpeg(int marcador, const Bytes& conteudo) {
    Bytes s = {0xFF, static_cast<unsigned char>(marcador), static_cast<unsigned char>((conteudo.size() + 2) >> 8),
               static_cast<unsigned char>(conteudo.size() + 2)};
    s.insert(s.end(), conteudo.begin(), conteudo.end());
    return s;
}

// Takes `a` by value, so the caller's vector is left untouched and calls can be chained.
Bytes mais(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes jpeg_com(std::initializer_list<Bytes> segmentos) {
    // SOI comes first and EOI last; the given segments are all the file holds in between.
    Bytes j = {0xFF, 0xD8};
    for (const Bytes& s : segmentos) j = mais(j, s);
    return mais(j, {0xFF, 0xD9});
}

// Big-endian, as ISO BMFF box fields are.
Bytes be32(std::uint32_t v) {
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// An ISO BMFF box: a 32-bit size that counts the 8-byte header, the four-character type, then the
// body.
Bytes caixa(std::string_view tipo, const Bytes& conteudo) {
    return mais(mais(be32(static_cast<std::uint32_t>(conteudo.size() + 8)), como_bytes(tipo)), conteudo);
}

// An HEIF-like file: ftyp, then meta with iinf (one Exif item, id 7) and
// iloc (version 0, 4-byte offsets and lengths), then the item in mdat. The
// item is "Exif" 00 00 before the block, as cameras write it.
Bytes heif_com(const Bytes& bloco, std::string_view marcas) {
    // ftyp holds major brand "heic", minor version 0, then the compatible brands given in
    // `marcas`. A case below expects no EXIF when neither mif1 nor msf1 is listed.
    const Bytes ftyp = caixa("ftyp", mais(como_bytes("heic\0\0\0\0"sv), como_bytes(marcas)));
    // infe version 2: version and flags, 16-bit item ID 7, protection index 0, then the item type
    // "Exif".
    const Bytes infe = caixa("infe", mais(Bytes{2, 0, 0, 0, 0, 7, 0, 0}, como_bytes("Exif"sv)));
    // iinf version 0 with a 16-bit entry count of 1.
    const Bytes iinf = caixa("iinf", mais(Bytes{0, 0, 0, 0, 0, 1}, infe));
    // The item begins with a 32-bit offset of 6 to the TIFF header, which skips the six bytes of
    // "Exif\0\0".
    const Bytes item = mais(mais(be32(6), como_bytes("Exif\0\0"sv)), bloco);
    const auto iloc_para = [&](std::uint32_t posicao) {
        // iloc: version and flags, then 0x44 for 4-byte offsets and lengths and 0x00 for no base
        // offset. One item follows, with ID 7, data reference 0 and one extent, then that extent's
        // absolute offset and length.
        return caixa("iloc", mais(mais(Bytes{0, 0, 0, 0, 0x44, 0x00, 0, 1, 0, 7, 0, 0, 0, 1}, be32(posicao)),
                                  be32(static_cast<std::uint32_t>(item.size()))));
    };
    const auto meta_para = [&](std::uint32_t posicao) {
        return caixa("meta", mais(mais(Bytes{0, 0, 0, 0}, iinf), iloc_para(posicao)));
    };
    // The item's file offset is ftyp plus meta plus mdat's 8-byte header. meta's size does not
    // depend on the offset value, so it is measured with 0 and then rebuilt with the real offset.
    const std::size_t antes_do_item = ftyp.size() + meta_para(0).size() + 8;
    return mais(mais(ftyp, meta_para(static_cast<std::uint32_t>(antes_do_item))), caixa("mdat", item));
}

struct CasoRecipiente {
    const char* nome;
    Bytes arquivo;
    // Whether ler_exif should find a block in the file.
    bool tem_exif;
};

TEST(ExifRecipientes, OndeCadaUmGuardaOBloco) {
    using namespace std::literals;
    const Bytes bloco = bloco_simples();
    // EXIF in JPEG is an APP1 segment whose content starts with "Exif\0\0".
    const Bytes app1 = segmento_jpeg(0xE1, mais(como_bytes("Exif\0\0"sv), bloco));
    // Also APP1, but with the XMP identifier: the reader must pass over it and keep looking.
    const Bytes xmp = segmento_jpeg(0xE1, como_bytes("http://ns.adobe.com/xap/1.0/\0<x/>"sv));
    Bytes truncado = bloco;
    // IFD0's entries run to byte 34, so 30 bytes cut the table short.
    truncado.resize(30);  // inside IFD0's table
    const Bytes png = teste::png_de_teste(4, 4, false);
    const Bytes gif = como_bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;"sv);
    const Bytes webp = [&] {
        Bytes w = teste::webp_de_teste(4, 4, false, false);
        // The EXIF chunk is its ID, a 32-bit little-endian size (the 44-byte block fits in its low
        // byte), then the block. 44 is even, so no pad byte is needed.
        Bytes exif_chunk = mais(mais(como_bytes("EXIF"sv), Bytes{static_cast<unsigned char>(bloco.size()), 0, 0, 0}), bloco);
        w = mais(w, exif_chunk);
        // The RIFF size at bytes 4-7 counts everything after those first 8 bytes, so it must grow
        // with the added chunk.
        const auto riff = static_cast<std::uint32_t>(w.size() - 8);
        for (int i = 0; i < 4; ++i) w[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(riff >> (8 * i));
        return w;
    }();
    // The cases expected to have no EXIF are XMP only, an APP1 after a start-of-scan segment, a
    // cut IFD0, an APP1 too short for its six-byte prefix, a PNG without one, a GIF, a HEIF
    // without an accepted brand, and an empty file.
    const CasoRecipiente casos[] = {
        {"tiff inteiro", bloco, true},
        {"jpeg app1", jpeg_com({segmento_jpeg(0xE0, como_bytes("JFIF\0"sv)), app1}), true},
        {"jpeg xmp antes do exif", jpeg_com({xmp, app1}), true},
        {"jpeg so xmp", jpeg_com({xmp}), false},
        {"jpeg exif depois da varredura", jpeg_com({segmento_jpeg(0xDA, {0, 0}), app1}), false},
        {"jpeg ifd truncado", jpeg_com({segmento_jpeg(0xE1, mais(como_bytes("Exif\0\0"sv), truncado))}), false},
        {"jpeg app1 curto demais", jpeg_com({segmento_jpeg(0xE1, como_bytes("Exif\0"sv))}), false},
        {"png sem exif", png, false},
        {"gif", gif, false},
        {"webp com exif", webp, true},
        {"webp sem exif", teste::webp_de_teste(4, 4, false, false), false},
        {"heif mif1", heif_com(bloco, "mif1heic"), true},
        {"heif sem mif1 nem msf1", heif_com(bloco, "heicheix"), false},
        {"vazio", {}, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto lido = ler_exif(c.arquivo);
        ASSERT_EQ(lido.has_value(), c.tem_exif);
        if (!c.tem_exif) continue;
        // The extracted block must be exactly the TIFF structure, with the container's prefix and
        // offsets stripped.
        EXPECT_EQ(lido->bloco, bloco);
        EXPECT_EQ(texto_do_campo(*lido, achar(*lido, TipoIfd::tiff, 0x010F)), "Canon");
    }
}

// --- The failure rules of the TIFF structure ---

struct CasoBloco {
    const char* nome;
    Bytes bloco;
    // Whether ler_bloco_exif should succeed.
    bool le;
    // The number of fields expected when it does.
    std::size_t campos = 0;
};

// A chain of `n` IFDs, each with one SHORT field.
Bytes cadeia(std::size_t n) {
    // Each IFD is 2 + 12 + 4 = 18 bytes, so IFD i starts at 8 + 18i. For n = 2, IFD1 is at 26 and
    // its next-IFD offset at 40.
    MontadorTiff t(false);
    for (std::size_t i = 0; i < n; ++i) {
        t.u16(1);
        // The field's value is the IFD's index.
        t.entrada_short(0x0100, static_cast<std::uint16_t>(i));
        // The next IFD begins right after this 4-byte pointer; the last IFD gets 0.
        t.u32(i + 1 < n ? static_cast<std::uint32_t>(t.tamanho() + 4) : 0);
    }
    return t.bytes();
}

// IFD0 holding `entradas` and then a pointer of `tag` to a sub-IFD with one
// field and the given next-IFD offset.
Bytes com_sub_ifd(std::uint16_t tag, std::uint16_t tipo, std::uint32_t contagem, std::uint32_t proximo_do_sub,
                  int ponteiros = 1) {
    // Big-endian. Every pointer entry aims at the same sub-IFD, which directly follows IFD0. With
    // one pointer it sits at 8 + 2 + 12 + 4 = 26.
    MontadorTiff t(true);
    t.u16(static_cast<std::uint32_t>(ponteiros));
    const std::uint32_t sub = 8 + 2 + 12 * static_cast<std::uint32_t>(ponteiros) + 4;
    for (int i = 0; i < ponteiros; ++i) t.entrada(tag, tipo, contagem, sub);
    t.u32(0);
    t.u16(1);
    t.entrada_short(0x9000, 1);
    // A nonzero value gives the sub-IFD a successor, which a case below expects to make the block
    // unreadable.
    t.u32(proximo_do_sub);
    return t.bytes();
}

// One IFD of `n` SHORT fields, then optionally a second IFD of `m`.
Bytes muitos_campos(std::uint32_t n, std::uint32_t m) {
    // A 16-bit count holds at most 65,535 entries, so 65,536 fields need a second IFD.
    MontadorTiff t(false);
    t.u16(n);
    for (std::uint32_t i = 0; i < n; ++i) t.entrada_short(0x0100, 1);
    // The second IFD starts right after this pointer.
    t.u32(m == 0 ? 0 : static_cast<std::uint32_t>(t.tamanho() + 4));
    if (m != 0) {
        t.u16(m);
        for (std::uint32_t i = 0; i < m; ++i) t.entrada_short(0x0100, 1);
        t.u32(0);
    }
    return t.bytes();
}

// Overwrites bytes of a copy starting at `pos`.
Bytes alterado(Bytes b, std::size_t pos, std::initializer_list<int> novos) {
    for (int v : novos) b[pos++] = static_cast<unsigned char>(v);
    return b;
}

TEST(ExifRegras, BlocosDanificadosOuHostisNaoTemExif) {
    const Bytes bom = bloco_simples();
    // IFD1's next-IFD offset (at 40) points back at IFD0.
    const Bytes laco = alterado(cadeia(2), 40, {8, 0, 0, 0});
    // The offsets refer to bloco_simples. Offset 4 holds IFD0's offset and 8 the entry count; 3
    // entries need 50 bytes, but the block has 44. Offset 12 is Make's type and 14 its count.
    // Offset 18 is Make's value offset: 39 + 6 passes 44, and 0xFFFFFFFC + 6 wraps 32 bits. Eight
    // chained IFDs read and nine do not. A repeated pointer enters its sub-IFD once. 65,536 fields
    // read and 65,537 do not.
    const CasoBloco casos[] = {
        {"bom", bom, true, 2},
        {"sete bytes", Bytes(bom.begin(), bom.begin() + 7), false},
        {"marca IM", alterado(bom, 0, {'I', 'M'}), false},
        {"sem 42", alterado(bom, 2, {43}), false},
        {"ifd0 em 0", alterado(bom, 4, {0, 0, 0, 0}), false},
        {"ifd0 fora do bloco", alterado(bom, 4, {0xFF, 0, 0, 0}), false},
        {"mais entradas que bytes", alterado(bom, 8, {3, 0}), false},
        {"sem o proximo ifd", Bytes(bom.begin(), bom.begin() + 35), false},
        {"valor fora do bloco", alterado(bom, 18, {39, 0, 0, 0}), false},
        {"posicao que da a volta", alterado(bom, 18, {0xFC, 0xFF, 0xFF, 0xFF}), false},
        {"contagem gigante", alterado(bom, 14, {0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"tipo desconhecido guardado com a palavra", alterado(bom, 12, {13, 0}), true, 2},
        {"oito ifds", cadeia(8), true, 8},
        {"nove ifds", cadeia(9), false},
        {"cadeia em laco", laco, false},
        {"sub-ifd", com_sub_ifd(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 0), true, 1},
        {"ponteiro do tipo IFD", com_sub_ifd(TAG_PONTEIRO_GPS, TIPO_IFD, 1, 0), true, 1},
        {"sub-ifd com proximo", com_sub_ifd(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 8), false},
        {"ponteiro SHORT", com_sub_ifd(TAG_PONTEIRO_EXIF, TIPO_SHORT, 1, 0), false},
        {"ponteiro com contagem 2", com_sub_ifd(TAG_PONTEIRO_EXIF, TIPO_LONG, 2, 0), false},
        {"ponteiro repetido entra uma vez", com_sub_ifd(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 0, 500), true, 1},
        {"interop so dentro do exif", com_sub_ifd(TAG_PONTEIRO_INTEROP, TIPO_LONG, 1, 0), true, 1},
        {"65536 campos", muitos_campos(65535, 1), true, 65536},
        {"65537 campos", muitos_campos(65535, 2), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Reads a bare TIFF block, with no container to search.
        const auto lido = ler_bloco_exif(c.bloco);
        ASSERT_EQ(lido.has_value(), c.le);
        if (c.le) {
            EXPECT_EQ(lido->campos.size(), c.campos);
        }
    }
}

TEST(ExifRegras, TipoDesconhecidoGuardaContagemEPalavra) {
    // Type 13 is not a known TIFF type, so its value cannot be sized. The field keeps its count of
    // 6, and its value is the raw 4-byte word 38 0 0 0, not the bytes at that offset.
    const auto lido = ler_bloco_exif(alterado(bloco_simples(), 12, {13, 0}));
    ASSERT_TRUE(lido);
    // Fields come in table order, so Make is first.
    const CampoExif& make = lido->campos[0];
    EXPECT_EQ(make.valor.tipo, 13);
    EXPECT_EQ(make.valor.contagem, 6u);
    const auto palavra = lido->bytes_do_valor(make);
    EXPECT_EQ(Bytes(palavra.begin(), palavra.end()), (Bytes{38, 0, 0, 0}));
}

TEST(ExifRegras, SubIfdsNumeradosPelaImagemDaCadeia) {
    // IFD0 -> IFD1, and IFD1 has an Exif IFD: its fields are Exif kind, number 1.
    MontadorTiff t(false);
    t.u16(1);
    t.entrada_short(0x0100, 1);
    // IFD0 at 8 is 18 bytes long, so IFD1 starts at 26.
    t.u32(26);
    t.u16(2);
    t.entrada_short(0x0103, 6);
    // IFD1 is 2 + 2 × 12 + 4 = 30 bytes long starting at 26, so the Exif IFD starts at 56.
    t.entrada(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 56);
    t.u32(0);
    t.u16(1);
    t.entrada_short(0x9000, 2);
    t.u32(0);
    const auto lido = ler_bloco_exif(t.bytes());
    ASSERT_TRUE(lido);
    ASSERT_EQ(lido->campos.size(), 3u);
    // The sub-IFD's field comes after its parent IFD's fields and takes the number of the chain
    // image that points to it.
    EXPECT_EQ(lido->campos[2].ifd, TipoIfd::exif);
    EXPECT_EQ(lido->campos[2].numero_ifd, 1);
    EXPECT_EQ(lido->campos[1].numero_ifd, 1);
}

TEST(ExifRegras, BlocoHostilDe64KiBLeSemCopiarValores) {
    // 5,000 entries whose values all are the same 4 KiB, and Exif, GPS and
    // Interoperability pointers that all aim at that same table.
    MontadorTiff t(true);
    // The table alone is 2 + 12 × 5000 = 60,002 bytes, so the shared value starts at 8 + 60,002 +
    // 4 = 60,014 and its 4,096 bytes end at 64,110, inside 64 KiB.
    constexpr std::uint32_t N = 5000;
    const std::uint32_t valor = 8 + 2 + 12 * N + 4;
    t.u16(N);
    // All three pointers aim back at IFD0's own table at offset 8.
    t.entrada(TAG_PONTEIRO_EXIF, TIPO_LONG, 1, 8);
    t.entrada(TAG_PONTEIRO_GPS, TIPO_LONG, 1, 8);
    t.entrada(TAG_PONTEIRO_INTEROP, TIPO_LONG, 1, 8);
    for (std::uint32_t i = 3; i < N; ++i) t.entrada(0x010E, TIPO_UNDEFINED, 4096, valor);
    t.u32(0);
    // Pads the block to 65,536 bytes so the shared value lies within it.
    t.bytes().resize(65536, 'x');
    const auto lido = ler_bloco_exif(t.bytes());
    ASSERT_TRUE(lido);
    // IFD0 has 4,998 fields (the Interoperability pointer is a plain field
    // there); as the Exif IFD the same table has 4,999 (the Exif
    // and GPS pointers are plain fields there) and leads once into the
    // Interoperability IFD (5,000); as the GPS IFD it has 5,000.
    EXPECT_EQ(lido->campos.size(), 4998u + 4999u + 5000u + 5000u);
    // The parsed result keeps the block at its 65,536 bytes.
    EXPECT_EQ(lido->bloco.size(), 65536u);
}

// --- The orientation the decoders apply ---

TEST(ExifOrientacao, ComoOsDecodificadoresALeem) {
    using namespace std::literals;
    // Wraps a block as an APP1 segment in a minimal JPEG.
    const auto em_jpeg = [](const Bytes& bloco) {
        return jpeg_com({segmento_jpeg(0xE1, mais(como_bytes("Exif\0\0"sv), bloco))});
    };
    Bytes danificado_depois = bloco_simples(6);
    // Byte 34 is the low byte of IFD0's next-IFD offset. The expected 6 shows Orientation is still
    // read when the rest of the block is damaged.
    danificado_depois[34] = 0xFF;  // next-IFD offset out of the block
    // Out-of-range values 0 and 9 give 1. So do an Orientation retyped to LONG (type at 24), one
    // given count 2 (count at 26), and files without EXIF.
    struct Caso {
        const char* nome;
        Bytes arquivo;
        std::uint16_t esperado;
    } casos[] = {
        {"6", em_jpeg(bloco_simples(6)), 6},
        {"8", em_jpeg(bloco_simples(8)), 8},
        {"0 fora da faixa", em_jpeg(bloco_simples(0)), 1},
        {"9 fora da faixa", em_jpeg(bloco_simples(9)), 1},
        {"LONG", em_jpeg(alterado(bloco_simples(6), 24, {4, 0})), 1},
        {"contagem 2", em_jpeg(alterado(bloco_simples(6), 26, {2})), 1},
        {"resto do bloco danificado", em_jpeg(danificado_depois), 6},
        {"sem exif", jpeg_com({}), 1},
        {"nada", {}, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(orientacao_exif(c.arquivo), c.esperado);
    }
}

}  // namespace
}  // namespace conversao
