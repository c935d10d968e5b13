/*
 * Table-driven tests of format detection. Small builders (bytes, ftyp, bmp) assemble the first
 * bytes of each format, and a wrapper hands them to detectar_imagem as an unsigned-char span. Each
 * case pairs a sample with the expected TipoImagem, including near misses one byte short or one
 * field off that must give nenhum. Further tables check parece_texto on short samples and how
 * alvo_de_nome maps loosely written names to FormatoAlvo. A final loop runs every target through
 * its own extension and back.
 */
#include <gtest/gtest.h>

#include <string>

#include "conversao/formatos.hpp"
#include "deteccao.hpp"

namespace conversao {
namespace {

// Builds a string from ints so zero and high-bit bytes need no escape sequences; each int is
// narrowed to char, so only its low 8 bits count.
std::string bytes(std::initializer_list<int> lista) {
    std::string s;
    for (int b : lista) s += static_cast<char>(b);
    return s;
}

// An ISO media file's first box: size, "ftyp", major brand, minor version,
// compatible brands.
std::string ftyp(std::string_view maior, std::string_view compativeis, std::uint32_t tamanho = 0) {
    // A size of 0 means the natural size: 16 bytes of fixed fields (size, "ftyp", major brand,
    // minor version) plus the brands list, so ftyp("mif1", "heic") declares 20. A nonzero size
    // lets a case declare a box shorter or longer than the bytes actually present.
    if (tamanho == 0) tamanho = static_cast<std::uint32_t>(16 + compativeis.size());
    // The box size is written big-endian, most significant byte first.
    std::string s = bytes({int(tamanho >> 24), int((tamanho >> 16) & 0xFF), int((tamanho >> 8) & 0xFF),
                           int(tamanho & 0xFF)});
    s += "ftyp";
    s += maior;
    // The minor version is four zero bytes; detection does not depend on it.
    s += std::string(4, '\0');
    s += compativeis;
    return s;
}

// "BM" plus 12 zero bytes reaches offset 14, where the DIB header size goes in little-endian
// order. The string is then padded or cut to total, so bmp(40, 25) stops one byte short of the 26
// bytes the table shows detection needs.
std::string bmp(std::uint32_t tamanho_dib, std::size_t total = 54) {
    std::string s = "BM" + std::string(12, '\0');
    s += bytes({int(tamanho_dib & 0xFF), int((tamanho_dib >> 8) & 0xFF), 0, 0});
    s.resize(total, '\0');
    return s;
}

struct CasoDeteccao {
    const char* nome;
    std::string inicio;
    TipoImagem esperado;
};

// Adapts a std::string to the byte span the detector takes, pointing at the string's own storage.
TipoImagem detectar(const std::string& s) {
    return detectar_imagem({reinterpret_cast<const unsigned char*>(s.data()), s.size()});
}

TEST(Deteccao, AssinaturasEQuaseAssinaturas) {
    // A RIFF container with form type WEBP and a first "VP8 " chunk. Cut to 11 bytes, it loses the
    // final byte of the "WEBP" tag and must no longer match.
    const std::string webp = "RIFF" + bytes({0x24, 0, 0, 0}) + "WEBPVP8 ";
    // The near misses show what is required. A text table starting with BM fails, and a RIFF file
    // with WAVE fails. For ftyp, a box size of 0 or 1, a size cut before the brands, or a trailing
    // three-byte brand fragment leaves only the major brand to decide. A video compatible brand
    // rules out heif but not avif.
    const CasoDeteccao casos[] = {
        {"vazio", "", TipoImagem::nenhum},
        {"jpeg tres bytes", bytes({0xFF, 0xD8, 0xFF}), TipoImagem::jpeg},
        {"jpeg dois bytes", bytes({0xFF, 0xD8}), TipoImagem::nenhum},
        {"png", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), TipoImagem::png},
        {"png sem o ultimo byte", bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), TipoImagem::nenhum},
        {"gif87a", "GIF87a", TipoImagem::gif},
        {"gif89a", "GIF89a", TipoImagem::gif},
        {"gif88a", "GIF88a", TipoImagem::nenhum},
        {"bmp 40", bmp(40), TipoImagem::bmp},
        {"bmp 124", bmp(124), TipoImagem::bmp},
        {"bmp os2 12", bmp(12), TipoImagem::bmp},
        {"bmp 26 bytes", bmp(40, 26), TipoImagem::bmp},
        {"bmp 25 bytes", bmp(40, 25), TipoImagem::nenhum},
        {"bmp cabecalho impossivel", bmp(41), TipoImagem::nenhum},
        {"tabela que comeca com BM", "BMW;2024;Serie 3;45000\r\nAudi;2023;A4;41000\r\n", TipoImagem::nenhum},
        {"tiff le", bytes({'I', 'I', 0x2A, 0}), TipoImagem::tiff},
        {"tiff be", bytes({'M', 'M', 0, 0x2A}), TipoImagem::tiff},
        {"tiff trocado", bytes({'I', 'I', 0, 0x2A}), TipoImagem::nenhum},
        {"ico cinco bytes", bytes({0, 0, 1, 0, 5}), TipoImagem::nenhum},
        {"ico seis bytes", bytes({0, 0, 1, 0, 5, 0}), TipoImagem::ico},
        {"ico longo", bytes({0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}), TipoImagem::ico},
        {"ico sem imagens curto", bytes({0, 0, 1, 0, 0, 0}), TipoImagem::nenhum},
        {"ico sem imagens longo", bytes({0, 0, 1, 0, 0, 0, 16, 16, 0, 0, 1, 0, 32, 0}), TipoImagem::nenhum},
        {"cur nao e ico", bytes({0, 0, 2, 0, 1, 0}), TipoImagem::nenhum},
        {"webp", webp, TipoImagem::webp},
        {"webp onze bytes", webp.substr(0, 11), TipoImagem::nenhum},
        {"wave", "RIFF" + bytes({0x24, 0, 0, 0}) + "WAVEfmt ", TipoImagem::nenhum},
        {"heif", ftyp("mif1", "heic"), TipoImagem::heif},
        {"heif com marca de video", ftyp("mif1", "heicmp41"), TipoImagem::nenhum},
        {"avif vence video", ftyp("avif", "mp41"), TipoImagem::avif},
        {"avis", ftyp("msf1", "avis"), TipoImagem::avif},
        {"mp4", ftyp("isom", "mp42"), TipoImagem::nenhum},
        {"quicktime com heic", ftyp("qt  ", "heic"), TipoImagem::nenhum},
        {"tamanho 0 so a marca principal", ftyp("mif1", "avif").replace(0, 4, bytes({0, 0, 0, 0})),
         TipoImagem::heif},
        {"tamanho 1 so a marca principal", ftyp("heic", "mp41").replace(0, 4, bytes({0, 0, 0, 1})),
         TipoImagem::heif},
        {"tamanho 11 so a marca principal", ftyp("heic", "mp41", 11), TipoImagem::heif},
        {"tamanho maior que a amostra", ftyp("mif1", "heic", 4096), TipoImagem::heif},
        {"caixa corta antes da marca", ftyp("mif1", "heicavif", 20), TipoImagem::heif},
        {"resto de tres bytes nao casa", ftyp("mif1", "heicavi"), TipoImagem::heif},
        {"sem ftyp", std::string(4, '\0') + "moov" + std::string(8, '\0'), TipoImagem::nenhum},
    };
    for (const auto& caso : casos) {
        // Each failure message carries the case name, so a broken row can be found in the table.
        EXPECT_EQ(detectar(caso.inicio), caso.esperado) << caso.nome;
    }
}

TEST(Deteccao, PareceTexto) {
    // An empty sample counts as text. A UTF-16 byte-order mark in either order lets NUL bytes
    // through, while a NUL without a mark means not text. A lone 0xFF byte is still text.
    const struct {
        std::string amostra;
        bool texto;
    } casos[] = {
        {"", true},
        {"nome;valor\r\n", true},
        {bytes({0xFF, 0xFE, 'A', 0}), true},
        {bytes({0xFE, 0xFF, 0, 'A'}), true},
        {bytes({'A', 0}), false},
        {bytes({0}), false},
        {bytes({0xFF}), true},
    };
    for (const auto& caso : casos) {
        const auto* dados = reinterpret_cast<const unsigned char*>(caso.amostra.data());
        // PrintToString escapes the raw bytes, so a failure shows which sample broke.
        EXPECT_EQ(parece_texto({dados, caso.amostra.size()}), caso.texto) << testing::PrintToString(caso.amostra);
    }
}

TEST(FormatoAlvo, AlvoDeNome) {
    // Names are trimmed of ASCII and Unicode spaces and of leading dots, compared without case,
    // and mapped through aliases such as JPEG to jpg and AAC to m4a. Inner spaces, full-width
    // letters and merely similar names give nullopt.
    const struct {
        const char* nome;
        std::optional<FormatoAlvo> alvo;
    } casos[] = {
        {".JPEG", FormatoAlvo::jpg},
        {"  ..Tif ", FormatoAlvo::tiff},
        {"\u00A0png\u3000", FormatoAlvo::png},
        {"AAC", FormatoAlvo::m4a},
        {"WebP", FormatoAlvo::webp},
        {"tiff", FormatoAlvo::tiff},
        {"csv", FormatoAlvo::csv},
        {".", std::nullopt},
        {"", std::nullopt},
        {"jpeg2000", std::nullopt},
        {"mpeg4", std::nullopt},
        {"xls", std::nullopt},
        {"tsv", std::nullopt},
        {"j pg", std::nullopt},
        {"\uFF4A\uFF50\uFF47", std::nullopt},  // full-width letters
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(alvo_de_nome(caso.nome), caso.alvo) << caso.nome;
    }
}

TEST(FormatoAlvo, CadaAlvoPelaSuaExtensao) {
    // Every target must parse back from its own extension. The tiff target's extension is "tif",
    // although the name "tiff" maps to it too.
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        EXPECT_EQ(alvo_de_nome(extensao(alvo)), alvo);
    }
    EXPECT_EQ(extensao(FormatoAlvo::tiff), "tif");
}

}  // namespace
}  // namespace conversao
