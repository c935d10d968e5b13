/*
 * Tests the spreadsheet reader: how workbook parts are decoded into cells, how damaged or hostile
 * archives are turned into reader errors, and how those errors map to conversion errors. Most
 * tests build an in-memory list of zip parts with livro_xlsx, pack them into a file in a temporary
 * folder, then call abrir_livro followed by ler_aba or limites_aba on the opened workbook. Cell
 * results are compared through descrever, which gives one "reference type:value" string per stored
 * cell in row-then-column order. The corpus tests run only when a directory of saved workbooks
 * exists under BRIVEL_CORPUS.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_planilha.hpp"
#include "planilha/leitor.hpp"
#include "planilha/xlsx.hpp"

namespace conversao::planilha {
namespace {

using teste::descrever;
using teste::escrever_arquivo;
using teste::livro_xlsx;
using teste::montar_zip;
using teste::PastaTemporaria;
using Descricao = std::vector<std::string>;

// Default spreadsheet namespace attribute, needed whenever a test writes a whole worksheet part by
// hand instead of letting livro_xlsx wrap the rows.
const std::string NS = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Reads the first sheet of a workbook built from the given parts.
Lido<Aba> primeira_aba(const std::vector<teste::ParteZip>& partes) {
    PastaTemporaria pasta;
    montar_zip(pasta / "l.xlsx", partes);
    auto livro = abrir_livro(pasta / "l.xlsx");
    // An open failure is passed through unchanged, so callers check the same reader message
    // whether opening or reading failed.
    if (!livro) return std::unexpected(livro.error());
    return (*livro)->ler_aba(0);
}

// _xHHHH_ escapes decode to UTF-8. _x005F_ is an escaped underscore, so the text after it is left
// literal and not decoded again. A high and low surrogate pair joins into one four-byte sequence,
// while a lone high surrogate is replaced rather than dropped. Lower-case hex is accepted. Too few
// digits, non-hex digits or a missing closing underscore leave the text unchanged.
TEST(DesfazerEscapes, Casos) {
    const struct {
        std::string_view texto;
        std::string_view desfeito;
    } casos[] = {
        {"ABC_x000D_\nDEF", "ABC\r\nDEF"},
        {"_x0041__x0042_", "AB"},
        {"_x005F_x0041_", "_x0041_"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},
        {"_xD83D_x", "\xEF\xBF\xBDx"},
        {"_x00e9_", "\xC3\xA9"},
        {"_x12_ _xZZZZ_ _x1234", "_x12_ _xZZZZ_ _x1234"},
        {"sem nada", "sem nada"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(desfazer_escapes(caso.texto), caso.desfeito) << caso.texto;
    }
    // _x0000_ yields an embedded NUL, so the expectation needs the length-taking string
    // constructor; a plain literal would end at the NUL.
    EXPECT_EQ(desfazer_escapes("a_x0000_b"), std::string("a\0b", 3));
}

// Date tokens make a code data_hora even when escaped ("\\-") or preceded by a locale tag.
// Bracketed elapsed hours make it duracao. Letters inside colour brackets, quoted text ("dias") or
// after a backslash ("\\m") do not count as dates. Unbalanced "[" or a lone quote falls back to
// numero.
TEST(ClassificarFormato, CodigosProprios) {
    const struct {
        std::string_view codigo;
        ClasseFormato classe;
    } casos[] = {
        {"General", ClasseFormato::numero},     {"0.00", ClasseFormato::numero},
        {"dd/mm/yyyy", ClasseFormato::data_hora}, {"yyyy\\-mm\\-dd", ClasseFormato::data_hora},
        {"[$-409]h:mm AM/PM", ClasseFormato::data_hora}, {"[hh]:mm:ss", ClasseFormato::duracao},
        {"[h]:mm", ClasseFormato::duracao},     {"[Red]0.00", ClasseFormato::numero},
        {"0 \"dias\"", ClasseFormato::numero},  {"#,##0 \\m", ClasseFormato::numero},
        {"0.00E+00", ClasseFormato::numero},    {"_(* #,##0_)", ClasseFormato::numero},
        {"[", ClasseFormato::numero},           {"\"", ClasseFormato::numero},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(classificar_formato(caso.codigo), caso.classe) << caso.codigo;
    }
    // Built-in format ids have fixed classes: 14 and 22 are dates, 46 is a duration, and 0 and 49
    // are plain numbers.
    EXPECT_EQ(classificar_formato_embutido(14), ClasseFormato::data_hora);
    EXPECT_EQ(classificar_formato_embutido(22), ClasseFormato::data_hora);
    EXPECT_EQ(classificar_formato_embutido(46), ClasseFormato::duracao);
    EXPECT_EQ(classificar_formato_embutido(0), ClasseFormato::numero);
    EXPECT_EQ(classificar_formato_embutido(49), ClasseFormato::numero);
}

TEST(LerXlsx, CadaTipoDeCelula) {
    // Shared strings: index 0 is plain, index 1 is rich text whose runs are concatenated with the
    // phonetic rPh run ignored, and index 2 is empty.
    const std::string textos =
        "<si><t>com\xC3\xBAm</t></si>"
        "<si><r><t>ri</t></r><r><t xml:space=\"preserve\">co </t></r><rPh><t>FONETICO</t></rPh></si>"
        "<si><t></t></si>";
    // Style index s selects a cellXfs entry: 1 uses custom date 164, 2 uses duration 165, 3 uses
    // built-in 22. The cellStyleXfs entry is not what s refers to.
    const std::string estilos =
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/></numFmts>"
        "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"22\"/></cellXfs>";
    const std::string corpo =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\"><v>42</v></c><c r=\"E1\"><v>0.1</v></c>"
        "<c r=\"F1\" t=\"b\"><v>1</v></c><c r=\"G1\" t=\"b\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45000</v></c><c r=\"B2\" s=\"3\"><v>45292.75</v></c>"
        "<c r=\"C2\" s=\"2\"><v>1.5</v></c><c r=\"D2\" s=\"1\"><v>1e12</v></c><c r=\"E2\" s=\"9\"><v>7</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"e\"><v>#DIV/0!</v></c><c r=\"B3\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"C3\" t=\"e\"><v>#SPILL!</v></c><c r=\"D3\" t=\"e\"><v>#GETTING_DATA</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>em_x0020_linha</t></is></c>"
        "<c r=\"B4\" t=\"str\"><f>A1</f><v>f\xC3\xB3rmula</v></c><c r=\"C4\" t=\"d\"><v>2024-01-02T03:04:05</v></c>"
        "<c r=\"D4\" s=\"1\"/><c r=\"E4\" t=\"s\"/><c r=\"F4\"><v>00123</v></c></row>"
        "<row r=\"5\"><c t=\"inlineStr\"><is><t>sem r</t></is></c><c><v>2</v></c></row>";
    // A1–C1 cover shared-string lookups (C1 is the empty string and is dropped). A2–E2 cover
    // styles, where E2's style 9 does not exist and the value stays a number. Row 3 covers error
    // codes, row 4 covers inline, formula, ISO-date and empty cells, and row 5 has cells with no r
    // that take the next columns.
    auto aba = primeira_aba(livro_xlsx({corpo}, textos, estilos));
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(aba->nome(), "Plan1");
    // Worked numbers: serial 45000 is 2023-03-15, and 45292.75 is 2024-01-01 plus 0.75 day, which
    // is 18:00. Durations and a 1e12 date serial stay numbers. Known errors get fixed names while
    // unknown ones like #SPILL! pass through. "00123" reads as 123.
    EXPECT_EQ(descrever(*aba), (Descricao{
        "A1 t:com\xC3\xBAm", "B1 t:rico ", "D1 n:42", "E1 n:0.1", "F1 b:1", "G1 b:0",
        "A2 d:2023-03-15", "B2 d:2024-01-01 18:00:00", "C2 n:1.5", "D2 n:1000000000000", "E2 n:7",
        "A3 t:#Div0", "B3 t:#NA", "C3 t:#SPILL!", "D3 t:#GettingData",
        "A4 t:em linha", "B4 t:f\xC3\xB3rmula", "C4 t:2024-01-02T03:04:05", "F4 n:123",
        "A5 t:sem r", "B5 n:2"}));
}

// A shared-string cell with no index is an empty cell, as office suites open it.
TEST(LerXlsx, TextoComumSemIndiceFicaVazio) {
    const struct {
        const char* nome;
        std::string celula;
    } casos[] = {
        {"sem v", "<c r=\"A1\" t=\"s\"/>"},
        {"v vazio", "<c r=\"A1\" t=\"s\"><v></v></c>"},
        {"v fechado", "<c r=\"A1\" t=\"s\"><v/></c>"},
        {"v em branco", "<c r=\"A1\" t=\"s\"><v> </v></c>"},
        {"so formula", "<c r=\"A1\" t=\"s\"><f>B1</f></c>"},
    };
    // B1 always resolves to "x", so any output other than the single B1 entry means the empty A1
    // variant produced a cell or broke the lookup.
    for (const auto& caso : casos) {
        auto aba = primeira_aba(
            livro_xlsx({"<row r=\"1\">" + caso.celula + "<c r=\"B1\" t=\"s\"><v>0</v></c></row>"}, "<si><t>x</t></si>"));
        ASSERT_TRUE(aba) << caso.nome << ": " << aba.error().mensagem;
        EXPECT_EQ(descrever(*aba), Descricao{"B1 t:x"}) << caso.nome;
    }
}

// The final true selects the 1904 date system. 43538 plus the 1462-day offset is 45000, the same
// 2023-03-15 as in the 1900 system.
TEST(LerXlsx, SistemaDe1904) {
    const std::string estilos = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    auto aba = primeira_aba(livro_xlsx(
        {"<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>43538</v></c>"
         "<c r=\"C1\" s=\"1\"><v>3000000</v></c></row>"},
        "", estilos, true));
    ASSERT_TRUE(aba) << aba.error().mensagem;
    // 3000000 carries a date style but is kept as a number rather than a date.
    EXPECT_EQ(descrever(*aba), (Descricao{"A1 d:1904-01-01", "B1 d:2023-03-15", "C1 n:3000000"}));
    // serial() returns the 1900-based value (45000), so the stored serial does not depend on the
    // workbook's date system.
    EXPECT_EQ(aba->celulas_da_linha(0)[1].serial(), 45000);
}

// Cells at the first and last grid positions (row 1048576, column XFD = 16384) are accepted and
// stored sparsely.
TEST(LerXlsx, EsparsaNosCantosDaGrade) {
    auto aba = primeira_aba(livro_xlsx(
        {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>"}));
    ASSERT_TRUE(aba) << aba.error().mensagem;
    // Only the two rows that hold cells are stored, while the used counts run to the last index
    // plus one.
    EXPECT_EQ(aba->quantas_linhas(), 2U);
    EXPECT_EQ(aba->linhas_usadas(), 1'048'576U);
    EXPECT_EQ(aba->colunas_usadas(), 16'384U);
}

// Rows and cells given out of order come back sorted by row, then by column.
TEST(LerXlsx, ForaDeOrdemFicaOrdenada) {
    auto aba = primeira_aba(livro_xlsx(
        {"<row r=\"3\"><c r=\"B3\"><v>3</v></c><c r=\"A3\"><v>2</v></c></row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}));
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(descrever(*aba), (Descricao{"A1 n:1", "A3 n:2", "B3 n:3"}));
}

// Each malformed input must fail with a message containing the given fragment. Column XFE is 16385
// and row 1048577 is one past the last row. A shared-string index counts as bad when it is past
// the table, when there is no table, or when it is negative. An entity-expanding DOCTYPE is
// rejected as a document type, not expanded.
TEST(LerXlsx, DanosViramErroDoLeitor) {
    std::string bomba_entidades =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
        "<worksheet " + NS + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    auto com_entidades = livro_xlsx({""});
    com_entidades[0].conteudo = bomba_entidades;
    // The second sheet names the first one's relationship, and so its part.
    auto parte_dividida = livro_xlsx({"", ""});
    for (teste::ParteZip& parte : parte_dividida) {
        if (parte.nome != "xl/workbook.xml") continue;
        // 11 is the length of r:id="rId2". Rewriting it to rId1 points both sheets at sheet1.xml.
        parte.conteudo.replace(parte.conteudo.find("r:id=\"rId2\""), 11, "r:id=\"rId1\"");
    }
    const struct {
        std::vector<teste::ParteZip> partes;
        std::string_view trecho;
    } casos[] = {
        {livro_xlsx({"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"}), "beyond the sheet grid"},
        {livro_xlsx({"<row r=\"1048577\"><c><v>1</v></c></row>"}), "beyond the sheet grid"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>"}), "beyond the sheet grid"},
        {livro_xlsx({"<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"}), "invalid cell reference"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"}, "<si><t>x</t></si>"), "shared string index"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}), "shared string index"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row>"}, "<si><t>x</t></si>"), "shared string index"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>abc</v></c></row>"}), "invalid number"},
        {livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></row>"}), "mismatched tag"},
        {com_entidades, "document type"},
        {parte_dividida, "two sheets share one part: xl/worksheets/sheet1.xml"},
    };
    // primeira_aba reads only sheet 0, so the shared-part error is reported while the workbook is
    // opened or sheet 0 is read, not when sheet 1 is read.
    for (const auto& caso : casos) {
        auto aba = primeira_aba(caso.partes);
        ASSERT_FALSE(aba) << caso.trecho;
        EXPECT_NE(aba.error().mensagem.find(caso.trecho), std::string::npos) << aba.error().mensagem;
    }
}

TEST(LerXlsx, BombaDeZipParaSemInflar) {
    auto partes = livro_xlsx({""});
    // 40U << 20U is 41,943,040 spaces, which compress to almost nothing. The compression-ratio
    // check rejects the part before inflating all of it.
    partes[0].conteudo = "<worksheet " + NS + "><sheetData>" + std::string(40U << 20U, ' ') + "</sheetData></worksheet>";
    auto aba = primeira_aba(partes);
    ASSERT_FALSE(aba);
    EXPECT_NE(aba.error().mensagem.find("ratio"), std::string::npos) << aba.error().mensagem;
}

TEST(LerXlsx, TamanhoDeclaradoMentiroso) {
    PastaTemporaria pasta;
    auto partes = livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(5000, ' ')});
    montar_zip(pasta / "l.xlsx", partes);
    std::string bytes = teste::ler_arquivo(pasta / "l.xlsx");
    // Every size field of the first part claims 100 bytes.
    const std::string nome = "xl/worksheets/sheet1.xml";
    // In a central directory header the name starts at offset 46 and the uncompressed size sits at
    // offset 24. In a local header they sit at 30 and 22. Each occurrence of the name is checked
    // against the signature just before it, so only real headers are patched, with little-endian
    // 100.
    for (std::size_t p = bytes.find(nome); p != std::string::npos; p = bytes.find(nome, p + 1)) {
        const bool central = p >= 46 && bytes.compare(p - 46, 4, "PK\1\2") == 0;
        const bool local = p >= 30 && bytes.compare(p - 30, 4, "PK\3\4") == 0;
        if (central) bytes.replace(p - 46 + 24, 4, std::string("\x64\0\0\0", 4));
        if (local) bytes.replace(p - 30 + 22, 4, std::string("\x64\0\0\0", 4));
    }
    escrever_arquivo(pasta / "l.xlsx", bytes);
    // The size fields are only relied on when the sheet is read, so opening succeeds and the
    // failure comes from ler_aba, since the stored part is far longer than 100 bytes.
    auto livro = abrir_livro(pasta / "l.xlsx");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    auto aba = (*livro)->ler_aba(0);
    ASSERT_FALSE(aba);
}

TEST(LerXlsx, AbaDeGraficoNaoTemCelulas) {
    auto partes = livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
    for (auto& parte : partes) {
        if (parte.nome == "xl/workbook.xml") {
            // Adds a hidden sheet whose relationship type is a chartsheet. Its name uses a
            // multibyte character split across two literals so "\xA1" "f" is not read as a longer
            // hex escape.
            parte.conteudo.insert(parte.conteudo.find("</sheets>"),
                                  "<sheet name=\"Gr\xC3\xA1" "fico\" sheetId=\"9\" state=\"hidden\" r:id=\"rG\"/>");
        }
        if (parte.nome == "xl/_rels/workbook.xml.rels") {
            parte.conteudo.insert(parte.conteudo.find("</Relationships>"),
                                  "<Relationship Id=\"rG\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                  "2006/relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>");
        }
    }
    PastaTemporaria pasta;
    montar_zip(pasta / "l.xlsx", partes);
    auto livro = abrir_livro(pasta / "l.xlsx");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    EXPECT_EQ((*livro)->nomes_abas(), (std::vector<std::string>{"Plan1", "Gr\xC3\xA1" "fico"}));
    // A chart sheet is listed among the sheet names but reads as a sheet with no rows. Its limits
    // are an empty optional rather than an error.
    auto grafico = (*livro)->ler_aba(1);
    ASSERT_TRUE(grafico);
    EXPECT_EQ(grafico->quantas_linhas(), 0U);
    auto limites = (*livro)->limites_aba(1);
    ASSERT_TRUE(limites);
    EXPECT_FALSE(*limites);
}

// The zero-based limits come from the rows and cells alone. D3 and Z9 have no value and do not
// widen them. C3's shared-string index is not looked up, so C3 counts. That gives rows 2..6 (rows
// 3 to 7) and columns 1..2 (B to C).
TEST(LerXlsx, LimitesSemGuardarValores) {
    PastaTemporaria pasta;
    montar_zip(pasta / "l.xlsx",
               livro_xlsx({"<row r=\"3\"><c r=\"C3\" t=\"s\"><v>0</v></c><c r=\"D3\" s=\"4\"/></row>"
                           "<row r=\"7\"><c r=\"B7\"><v>1</v></c></row><row r=\"9\"><c r=\"Z9\"/></row>",
                           ""}));
    auto livro = abrir_livro(pasta / "l.xlsx");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    auto limites = (*livro)->limites_aba(0);
    ASSERT_TRUE(limites) << limites.error().mensagem;
    ASSERT_TRUE(*limites);
    EXPECT_EQ((*limites)->linha_inicial, 2U);
    EXPECT_EQ((*limites)->coluna_inicial, 1U);
    EXPECT_EQ((*limites)->linha_final, 6U);
    EXPECT_EQ((*limites)->coluna_final, 2U);
}

TEST(AbrirLivro, TentativaDeFormatos) {
    PastaTemporaria pasta;
    montar_zip(pasta / "planilha.XLSX", livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}));
    // An upper-case extension still opens when the file really is a zip.
    EXPECT_TRUE(abrir_livro(pasta / "planilha.XLSX"));
    escrever_arquivo(pasta / "quebrada.XLSX", "isto nao e um zip");
    escrever_arquivo(pasta / "quebrada.xlsx", "isto nao e um zip");
    // The extension check is case-sensitive: ".xlsx" is opened directly as a zip, while ".XLSX"
    // goes through format detection, hence the two different messages for the same bytes.
    const struct {
        const char* nome;
        const char* mensagem;
    } casos[] = {
        {"quebrada.XLSX", "Cannot detect file format"},
        {"quebrada.xlsx", "Not a zip archive"},
    };
    for (const auto& caso : casos) {
        auto livro = abrir_livro(pasta / caso.nome);
        ASSERT_FALSE(livro);
        EXPECT_EQ(livro.error().mensagem, caso.mensagem);
        // Both failures map to Danificado and keep the reader's message word for word.
        const ErroConversao erro = erro_de_planilha(livro.error(), pasta / caso.nome);
        ASSERT_TRUE(erro.e<erros::Danificado>());
        EXPECT_EQ(erro.como<erros::Danificado>()->mensagem, caso.mensagem);
    }
}

// The reader's word on protection counts, not the names its message quotes.
TEST(ErroDePlanilha, ProtegidoSoPeloLeitor) {
    // Only errors built by livro_protegido become Protegido. Messages that merely mention
    // passwords or encryption stay Danificado with the path and message.
    const struct {
        ErroLeitor lido;
        bool protegido;
    } casos[] = {
        {livro_protegido("encrypted package"), true},
        {ErroLeitor{"missing part (xl/worksheets/Passwords.xml)"}, false},
        {ErroLeitor{"sheet without a part: Encrypted"}, false},
        {ErroLeitor{"Not a zip archive"}, false},
    };
    for (const auto& caso : casos) {
        const ErroConversao erro = erro_de_planilha(caso.lido, "/x/p.xlsx");
        const ErroConversao esperado = caso.protegido ? ErroConversao(erros::Protegido{"/x/p.xlsx"})
                                                      : ErroConversao(erros::Danificado{"/x/p.xlsx", caso.lido.mensagem});
        EXPECT_EQ(erro, esperado) << caso.lido.mensagem;
    }
    // livro_protegido wraps its argument in parentheses after a fixed sentence.
    EXPECT_EQ(livro_protegido("FILEPASS record").mensagem, "Workbook is password protected (FILEPASS record)");
}

TEST(AbrirLivro, DocumentoCompostoCriptografado) {
    PastaTemporaria pasta;
    // A fixed eight-byte header followed by 70000 zero bytes, then the name EncryptedPackage
    // written as 16 two-byte little-endian characters (32 bytes).
    std::string composto = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(70000, '\0');
    composto += std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    escrever_arquivo(pasta / "senha.xlsx", composto);
    auto livro = abrir_livro(pasta / "senha.xlsx");
    ASSERT_FALSE(livro);
    EXPECT_TRUE(erro_de_planilha(livro.error(), pasta / "senha.xlsx").e<erros::Protegido>());
    // The first 1000 bytes lack the encrypted-package name, so the same header alone is reported
    // as damaged, not protected.
    escrever_arquivo(pasta / "velho.xlsx", composto.substr(0, 1000));
    auto velho = abrir_livro(pasta / "velho.xlsx");
    ASSERT_FALSE(velho);
    EXPECT_TRUE(erro_de_planilha(velho.error(), pasta / "velho.xlsx").e<erros::Danificado>());
}

// Workbooks saved by Excel and LibreOffice.
class CorpusXlsx : public ::testing::Test {
protected:
    // The corpus is optional, so the whole fixture is skipped rather than failed when the
    // directory is absent.
    void SetUp() override {
        if (!std::filesystem::is_directory(pasta_)) GTEST_SKIP() << "no corpus at " << pasta_;
    }
    std::filesystem::path pasta_ = std::filesystem::path(BRIVEL_CORPUS) / "workbooks";
};

// Every sheet of each workbook must read without error, but cells are compared only for sheet
// caso.aba. date.xlsx and date_1904.xlsx must give identical cells, so the date system does not
// leak into output.
TEST_F(CorpusXlsx, ValoresConhecidos) {
    const struct {
        const char* arquivo;
        std::vector<std::string> abas;
        std::size_t aba;
        Descricao celulas;
    } casos[] = {
        {"any_sheets.xlsx", {"Visible", "Hidden", "VeryHidden", "Chart"}, 0,
         {"A1 n:1", "B1 n:2", "A2 n:3", "B2 n:4", "A3 n:5", "B3 n:6",
          "A5 t:This workbook contains 4 sheets: Visible, Hidden, VeryHidden and Chart"}},
        {"date.xlsx", {"Sheet1"}, 0,
         {"A1 d:2021-01-01", "B1 n:15", "A2 d:2021-01-02", "B2 n:16", "A3 n:10.6320601851852", "B3 n:17"}},
        {"date_1904.xlsx", {"Sheet1"}, 0,
         {"A1 d:2021-01-01", "B1 n:15", "A2 d:2021-01-02", "B2 n:16", "A3 n:10.6320601851852", "B3 n:17"}},
        {"errors.xlsx", {"Feuil1", "Feuil2", "Feuil3"}, 0,
         {"A1 t:#Div0", "A2 t:#Name", "A3 t:#Value", "A4 t:#Null", "A5 t:#Ref", "A6 t:#Num", "A7 t:#NA"}},
        {"has_x000D_.xlsx", {"Sheet1"}, 0, {"A1 t:ABC\r\nDEF"}},
        {"vba.xlsm", {"Sheet1", "Sheet2", "Sheet3"}, 0, {}},
        {"empty_sheet.xlsx", {"Sheet1"}, 0, {}},
    };
    for (const auto& caso : casos) {
        auto livro = abrir_livro(pasta_ / caso.arquivo);
        ASSERT_TRUE(livro) << caso.arquivo << ": " << livro.error().mensagem;
        EXPECT_EQ((*livro)->nomes_abas(), caso.abas) << caso.arquivo;
        for (std::size_t i = 0; i < caso.abas.size(); ++i) {
            auto aba = (*livro)->ler_aba(i);
            ASSERT_TRUE(aba) << caso.arquivo << ": " << aba.error().mensagem;
            if (i == caso.aba) {
                EXPECT_EQ(descrever(*aba), caso.celulas) << caso.arquivo;
            }
        }
    }
}

TEST_F(CorpusXlsx, SenhaEProtegido) {
    auto livro = abrir_livro(pasta_ / "pass_protected.xlsx");
    ASSERT_FALSE(livro);
    EXPECT_TRUE(erro_de_planilha(livro.error(), pasta_ / "pass_protected.xlsx").e<erros::Protegido>());
}

// Every .xlsx and .xlsm in the corpus except the password-protected one must open. For each sheet,
// the full read and the value-free limits scan must agree.
TEST_F(CorpusXlsx, TodosAbremEOsLimitesBatem) {
    for (const auto& entrada : std::filesystem::directory_iterator(pasta_)) {
        const std::string ext = entrada.path().extension().string();
        if ((ext != ".xlsx" && ext != ".xlsm") || entrada.path().filename() == "pass_protected.xlsx") continue;
        auto livro = abrir_livro(entrada.path());
        ASSERT_TRUE(livro) << entrada.path() << ": " << livro.error().mensagem;
        for (std::size_t i = 0; i < (*livro)->nomes_abas().size(); ++i) {
            auto aba = (*livro)->ler_aba(i);
            auto limites = (*livro)->limites_aba(i);
            ASSERT_TRUE(aba && limites) << entrada.path();
            // A sheet with no limits must report zero used rows. Otherwise, used rows may not pass
            // the limits' last zero-based row plus one.
            EXPECT_LE(aba->linhas_usadas(), *limites ? (*limites)->linha_final + 1 : 0) << entrada.path();
        }
    }
}

}  // namespace
}  // namespace conversao::planilha
