/*
 * Exercises the spreadsheet readers for ODS, XLSB, XLS and XLSX. Each workbook is built as ZIP
 * parts or compound-file bytes in a temporary folder, opened by the reader its extension selects,
 * and compared sheet by sheet as descrever lines such as "A1 n:42". The tests cover ODS typing and
 * repetition within the grid, memory use for many empty sheets, damage turned into reader errors,
 * one workbook produced in four formats by openpyxl and LibreOffice, and protection detection. A
 * corpus of real files is also used when present. Reader errors are mapped to conversion errors
 * through erro_de_planilha.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_formatos.hpp"
#include "apoio_planilha.hpp"
#include "planilha/leitor.hpp"
#include "planilha/ods.hpp"
#include "planilha/protecao.hpp"
#include "planilha/xls.hpp"
#include "planilha/xlsb.hpp"
#include "planilha/xlsx.hpp"
#include "texto.hpp"

namespace conversao::planilha {
namespace {

using namespace teste;
using Descricao = std::vector<std::string>;

using Abrir = Lido<std::unique_ptr<LivroAberto>> (*)(const std::filesystem::path&);

// Only the exact lowercase .xls, .xlsb and .ods select their own readers; every other extension,
// .xlsm included, goes to the XLSX reader.
Abrir leitor_da_extensao(const std::filesystem::path& caminho) {
    const std::string ext = caminho.extension().string();
    if (ext == ".xls") return &abrir_xls;
    if (ext == ".xlsb") return &abrir_xlsb;
    if (ext == ".ods") return &abrir_ods;
    return &abrir_xlsx;
}

// ---------------------------------------------------------------- ODS

std::string conteudo_ods(const std::string& tabelas) {
    // The root declares every namespace prefix the cell markup uses, so tabelas may use table:,
    // text:, draw: and calcext: freely. tabelas goes inside office:spreadsheet as written.
    return "<?xml version=\"1.0\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
           "<office:body><office:spreadsheet>" + tabelas + "</office:spreadsheet></office:body></office:document-content>";
}

std::vector<ParteZip> livro_ods(const std::string& tabelas) {
    // The mimetype part names a spreadsheet; with a text-document mimetype the reader refuses the
    // file.
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", conteudo_ods(tabelas)}};
}

std::string tabela(std::string_view nome, const std::string& linhas) {
    // nome goes into the attribute unescaped, so it must not contain a quote, ampersand or angle
    // bracket.
    return "<table:table table:name=\"" + std::string(nome) + "\">" + linhas + "</table:table>";
}

// Writes the package into pasta and opens it with the reader its name selects; pasta must outlive
// any use of the returned workbook.
Lido<std::unique_ptr<LivroAberto>> abrir_partes(const std::vector<ParteZip>& partes, std::string_view nome,
                                                const PastaTemporaria& pasta) {
    montar_zip(pasta / nome, partes);
    return leitor_da_extensao(pasta / nome)(pasta / nome);
}

// Reads the first sheet while the local folder still exists. The tests rely on the returned Aba
// staying usable after the folder is removed.
Lido<Aba> primeira_aba(const std::vector<ParteZip>& partes, std::string_view nome) {
    PastaTemporaria pasta;
    auto livro = abrir_partes(partes, nome, pasta);
    if (!livro) return std::unexpected(livro.error());
    return (*livro)->ler_aba(0);
}

TEST(LerOds, TiposTextosERepeticoes) {
    // Stored values win over shown text: 42 rather than "42,0", and guardado rather than mostrado.
    // Spaces, tabs, paragraphs and line breaks rebuild the text, while annotations and drawn
    // frames are dropped. An empty string cell makes no cell. A #DIV/0! error reads as #Div0, but
    // Err:502 stays text. The million-row repeat moves the next row to 1,000,003. There, three
    // empty repeats push the two 1s to D and E, and a covered cell still counts at F.
    const std::string linhas =
        "<table:table-column table:number-columns-repeated=\"16384\"/>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"float\" office:value=\"42\"><text:p>42,0</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
        "<table:table-cell office:value-type=\"currency\" office:value=\"-3.5\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2023-03-15T12:00:00\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H34M56S\"/>"
        "</table:table-row>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"string\"><text:p><text:s text:c=\"2\"/>a<text:s/>b<text:tab/>c</text:p>"
        "<text:p>d<text:line-break/><text:span>e</text:span></text:p>"
        "<office:annotation><text:p>nota</text:p></office:annotation></table:table-cell>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"guardado\"><text:p>mostrado</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=SQRT(-1)\" office:value-type=\"string\" office:string-value=\"\" "
        "calcext:value-type=\"error\"><text:p>Err:502</text:p></table:table-cell>"
        "<table:table-cell><text:p>sem tipo</text:p><draw:frame><draw:text-box><text:p>figura</text:p></draw:text-box></draw:frame></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p></text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"3\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"2\"/>"
        "<table:covered-table-cell office:value-type=\"string\"><text:p>coberta</text:p></table:covered-table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"float\" office:value=\"5\"/></table:table-row>";
    PastaTemporaria pasta;
    // The second and third sheets are empty, and the non-ASCII third name must come back byte for
    // byte.
    auto livro = abrir_partes(livro_ods(tabela("Um", linhas) + tabela("Oculta", "") + tabela("Tr\xC3\xAAs", "")), "l.ods", pasta);
    ASSERT_TRUE(livro) << livro.error().mensagem;
    EXPECT_EQ((*livro)->nomes_abas(), (std::vector<std::string>{"Um", "Oculta", "Tr\xC3\xAAs"}));
    auto aba = (*livro)->ler_aba(0);
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(descrever(*aba), (Descricao{
        "A1 n:42", "B1 n:0.25", "C1 n:-3.5", "D1 b:1", "E1 b:0", "F1 t:2023-03-15T12:00:00", "G1 t:PT12H34M56S",
        "A2 t:  a b\tc\nd\ne", "B2 t:guardado", "C2 t:#Div0", "D2 t:Err:502", "E2 t:sem tipo",
        "D1000003 n:1", "E1000003 n:1", "F1000003 t:coberta",
        "A1000004 n:5", "A1000005 n:5"}));
    // A million empty rows cost nothing: only the rows that hold cells exist.
    EXPECT_EQ(aba->quantas_linhas(), 5U);
    // The limits are zero-based. The last row, 1,000,005, gives 1,000,004, and the first row's
    // seven columns, A to G, give 6.
    auto limites = (*livro)->limites_aba(0);
    ASSERT_TRUE(limites && *limites) << (limites ? "" : limites.error().mensagem);
    EXPECT_EQ((*limites)->linha_final, 1'000'004U);
    EXPECT_EQ((*limites)->coluna_final, 6U);
    // An empty sheet reads without error but has no limits at all: an empty optional inside the
    // success.
    auto vazia = (*livro)->limites_aba(1);
    ASSERT_TRUE(vazia);
    EXPECT_FALSE(*vazia);
}

TEST(LerOds, RepeticoesCheiasParamNaBordaDaGrade) {
    // The 1,048,570 empty rows leave room for only 6 of the 2,000,000 repeats. In each row, A plus
    // 16,380 empty cells leave room for 3 of the 9 text repeats within 16,384 columns. Repeats are
    // cut at the edge rather than refused, and the used extents equal the grid's.
    auto aba = primeira_aba(
        livro_ods(tabela("T", "<table:table-row table:number-rows-repeated=\"1048570\"/>"
                              "<table:table-row table:number-rows-repeated=\"2000000\">"
                              "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
                              "<table:table-cell table:number-columns-repeated=\"16380\"/>"
                              "<table:table-cell office:value-type=\"string\" table:number-columns-repeated=\"9\">"
                              "<text:p>x</text:p></table:table-cell></table:table-row>")),
        "l.ods");
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(aba->quantas_linhas(), 6U);
    EXPECT_EQ(aba->linhas_usadas(), MAX_LINHAS_GRADE);
    EXPECT_EQ(aba->colunas_usadas(), MAX_COLUNAS_GRADE);
    EXPECT_EQ(aba->celulas_da_linha(5).size(), 4U);
}

// A workbook may declare a great many sheets that hold nothing. Opening it to
// list them (as the analysis does) costs their names and sets nothing aside
// for the sheets themselves; reading them costs a small amount each, about
// what their declarations take in the file.
TEST(LerOds, MuitasAbasVaziasCustamOQueOcupamNoArquivo) {
    std::string tabelas;
    // 50,000 self-closing sheet declarations; the memory limits below scale with the size of this
    // text.
    for (int i = 0; i < 50000; ++i) tabelas += "<table:table table:name=\"F" + std::to_string(i) + "\"/>";
    PastaTemporaria pasta;
    montar_zip(pasta / "muitas.ods", livro_ods(tabelas));
    {
        // The peak is measured from here, so only growth caused by opening counts.
        const PicoDeMemoria pico;
        auto livro = abrir_ods(pasta / "muitas.ods");
        const std::uint64_t acrescimo = pico.acrescimo();
        ASSERT_TRUE(livro);
        EXPECT_EQ((*livro)->nomes_abas().size(), 50000U);
        // Opening may grow the peak by less than five bytes per byte of table markup.
        EXPECT_LT(acrescimo, 5 * tabelas.size()) << "opening grew the peak by " << acrescimo << " bytes for "
                                                 << tabelas.size() << " bytes of tables";
    }
    // The first workbook was freed with its block, so this peak counts only ler_livro, which
    // returns all 50,000 sheets.
    const PicoDeMemoria pico;
    auto lida = ler_livro(pasta / "muitas.ods");
    const std::uint64_t acrescimo = pico.acrescimo();
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->abas.size(), 50000U);
    // Reading is allowed twelve bytes per byte of markup.
    EXPECT_LT(acrescimo, 12 * tabelas.size()) << "reading grew the peak by " << acrescimo << " bytes for "
                                              << tabelas.size() << " bytes of tables";
}

TEST(LerOds, DanosViramErroDoLeitor) {
    // A row of 16,384 numeric cells; repeated 1,048,576 times, it exceeds the allowance for
    // repeated cells.
    const std::string cheia = "<table:table-cell office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"16384\"/>";
    // Each cell below its own limit, all of them above the reading's.
    std::string espacadas;
    // 17 cells of 1,000,000 spaces each, 17,000,000 spaces in all.
    for (int i = 0; i < 17; ++i) espacadas += "<table:table-cell><text:p><text:s text:c=\"1000000\"/></text:p></table:table-cell>";
    // The other damage: a cell one past the 16,384th column, a repeat count too large to parse, a
    // float that is not a number, 4,000,000,000 spaces in one cell, and an unclosed row the XML
    // parser rejects. Each must surface as a failed sheet whose message contains its phrase.
    const struct {
        const char* nome;
        std::vector<ParteZip> partes;
        std::string_view trecho;
    } casos[] = {
        {"repeticoes demais",
         livro_ods(tabela("T", "<table:table-row table:number-rows-repeated=\"1048576\">" + cheia + "</table:table-row>")),
         "too many repeated cells"},
        {"fora da grade",
         livro_ods(tabela("T", "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
                               "<table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>")),
         "beyond the sheet grid"},
        {"linha fora da grade",
         livro_ods(tabela("T", "<table:table-row table:number-rows-repeated=\"99999999999999999999\"/>")),
         "invalid row repeat count"},
        {"numero", livro_ods(tabela("T", "<table:table-row><table:table-cell office:value-type=\"float\" "
                                         "office:value=\"abc\"/></table:table-row>")),
         "invalid number"},
        {"espacos", livro_ods(tabela("T", "<table:table-row><table:table-cell><text:p><text:s text:c=\"4000000000\"/>"
                                          "</text:p></table:table-cell></table:table-row>")),
         "cell text too long"},
        {"espacos em muitas celulas", livro_ods(tabela("T", "<table:table-row>" + espacadas + "</table:table-row>")),
         "too many repeated spaces"},
        {"xml", livro_ods(tabela("T", "<table:table-row>")), "mismatched tag"},
    };
    for (const auto& caso : casos) {
        auto aba = primeira_aba(caso.partes, "l.ods");
        ASSERT_FALSE(aba) << caso.nome;
        EXPECT_NE(aba.error().mensagem.find(caso.trecho), std::string::npos) << caso.nome << ": " << aba.error().mensagem;
    }
    PastaTemporaria pasta;
    // The ZIP layout is right but the mimetype is that of a text document, so the file is refused
    // at opening, before any sheet is read.
    auto texto = abrir_partes({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", conteudo_ods("")}},
                              "l.ods", pasta);
    ASSERT_FALSE(texto);
    EXPECT_NE(texto.error().mensagem.find("not an OpenDocument spreadsheet"), std::string::npos);
}

// ---------------------------------------------------------------- XLSB

std::string real(std::uint32_t coluna, std::uint32_t estilo, double v, std::uint32_t tipo = 0x05) {
    // A number cell: the cell header for column and style followed by the 8-byte double, in a
    // record of type tipo, which is 0x05 unless given.
    std::string d = celula_xlsb(coluna, estilo);
    anexar_f64(d, v);
    return registro_xlsb(tipo, d);
}

// A cell header with style 0 and a single payload byte.
std::string byte_xlsb(std::uint32_t tipo, std::uint32_t coluna, std::uint8_t v) {
    return registro_xlsb(tipo, celula_xlsb(coluna, 0) + std::string(1, static_cast<char>(v)));
}

// A cell holding a 32-bit index into the shared strings, in a record of type 0x07.
std::string indice_xlsb(std::uint32_t coluna, std::uint32_t indice) {
    std::string d = celula_xlsb(coluna, 0);
    anexar_u32(d, indice);
    return registro_xlsb(0x07, d);
}

// A cell with its text inline after the header.
std::string texto_na_celula(std::uint32_t coluna, std::string_view t, std::uint32_t tipo = 0x06) {
    return registro_xlsb(tipo, celula_xlsb(coluna, 0) + texto_xlsb(t));
}

TEST(LerXlsb, DanosViramErroDoLeitor) {
    const auto com_folha = [](const std::string& registros) {
        // One visible sheet F, a single shared string, no number formats, one style and the 1900
        // system, so index 1 lies past the shared strings.
        return livro_xlsb({{"F", registros, false}}, {"um"}, {}, {0}, false);
    };
    // Cut inside the number record, before the end of the sheet data.
    auto truncado = com_folha(linha_xlsb(0) + real(0, 0, 1));
    truncado[0].conteudo.resize(truncado[0].conteudo.size() - 10);
    const struct {
        const char* nome;
        std::vector<ParteZip> partes;
        std::string_view trecho;
    } casos[] = {
        {"truncado", truncado, "truncated record"},
        {"enorme", com_folha(linha_xlsb(0) + std::string("\x05\xFF\xFF\xFF\x7F", 5)), "record too large"},
        {"tipo", com_folha(linha_xlsb(0) + std::string("\x81\x81\x01\x00", 4)), "invalid record type"},
        {"coluna", com_folha(linha_xlsb(0) + real(16384, 0, 1)), "beyond the sheet grid"},
        {"linha", com_folha(linha_xlsb(1048576)), "beyond the sheet grid"},
        {"indice", com_folha(linha_xlsb(0) + indice_xlsb(0, 1)), "shared string index"},
        {"texto", com_folha(linha_xlsb(0) + registro_xlsb(0x06, celula_xlsb(0, 0) + "\xFF\xFF\0\0ab")),
         "text beyond its record"},
        {"celula curta", com_folha(linha_xlsb(0) + registro_xlsb(0x05, "\0\0")), "truncated cell record"},
    };
    // Each case must fail its sheet with the phrase, and erro_de_planilha must classify the
    // failure as Danificado.
    for (const auto& caso : casos) {
        auto aba = primeira_aba(caso.partes, "l.xlsb");
        ASSERT_FALSE(aba) << caso.nome;
        EXPECT_NE(aba.error().mensagem.find(caso.trecho), std::string::npos) << caso.nome << ": " << aba.error().mensagem;
        EXPECT_TRUE(erro_de_planilha(aba.error(), "l.xlsb").e<erros::Danificado>()) << caso.nome;
    }
}

// ---------------------------------------------------------------- one workbook, four formats

// Two workbooks alike but for their date system, written by openpyxl for
// LibreOffice to save as XLSX, XLS and ODS.
constexpr std::string_view GERADOR = R"py(
import datetime, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
for nome, epoca in (("livro1900", None), ("livro1904", CALENDAR_MAC_1904)):
    wb = openpyxl.Workbook()
    if epoca:
        wb.epoch = epoca
    ws = wb.active
    ws.title = "Dados"
    ws["A1"] = 42; ws["B1"] = 0.1; ws["C1"] = -3.5; ws["D1"] = 1e15
    ws["A2"] = "a\u00e7\u00e3o \u00e7\u00e3 \u65e5\u672c"; ws["B2"] = "  dois  espa\u00e7os"; ws["C2"] = "linha1\nlinha2"
    ws["A3"] = True; ws["B3"] = False
    ws["A4"] = "=1/0"; ws["B4"] = "=NA()"
    ws["A5"] = datetime.datetime(2023, 3, 15); ws["A5"].number_format = "yyyy-mm-dd"
    ws["B5"] = datetime.datetime(2024, 1, 1, 18); ws["B5"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["C5"] = datetime.time(12, 34, 56); ws["C5"].number_format = "hh:mm:ss"
    ws["A6"] = "=A1*2"
    ws["C8"] = "fim"
    wb.create_sheet("Vazia")
    oculta = wb.create_sheet("Oculta"); oculta["B2"] = 7; oculta.sheet_state = "hidden"
    wb.save(nome + ".xlsx")
)py";

// 12 h 34 min 56 s is 43,200 + 2,040 + 56 = 45,296 seconds, taken as a fraction of the
// 86,400-second day.
constexpr double MEIO_DIA_E_POUCO = 45296.0 / 86400;  // 12:34:56

// The XLSB twin, record by record.
std::vector<ParteZip> gemeo_xlsb(bool sistema_1904) {
    // The 1904 twin stores each date serial 1,462 days smaller. Reading 45000 − 1462 = 43538 from
    // it must give serial 45000 again, as the suite checks.
    const double desvio = sistema_1904 ? 1462 : 0;
    std::string rk = celula_xlsb(0, 0);
    // The value 42 shifted above two flag bits with the 2 bit set, 168 | 2 = 170, which must read
    // back as the number 42.
    anexar_u32(rk, (42U << 2U) | 2U);
    // Rows 0 to 5 and then 7, so the last text lands in C8. A2 and C2 are shared strings 0 and 1,
    // B2 is inline text, and A6 carries the 84 that =A1*2 gives. A5 to C5 use styles 1 to 3 so the
    // dates take their formats; B5's .75 of a day is 18:00.
    const std::string dados =
        linha_xlsb(0) + registro_xlsb(0x02, rk) + real(1, 0, 0.1) + real(2, 0, -3.5) + real(3, 0, 1e15) +
        linha_xlsb(1) + indice_xlsb(0, 0) + texto_na_celula(1, "  dois  espa\xC3\xA7os") + indice_xlsb(2, 1) +
        linha_xlsb(2) + byte_xlsb(0x04, 0, 1) + byte_xlsb(0x04, 1, 0) +
        linha_xlsb(3) + byte_xlsb(0x0B, 0, 0x07) + byte_xlsb(0x0B, 1, 0x2A) +
        linha_xlsb(4) + real(0, 1, 45000 - desvio) + real(1, 2, 45292.75 - desvio) + real(2, 3, MEIO_DIA_E_POUCO) +
        linha_xlsb(5) + real(0, 0, 84, 0x09) + linha_xlsb(7) + texto_na_celula(2, "fim", 0x08);
    // The style list maps styles 1, 2 and 3 to formats 164, 165 and 21, and only the two custom
    // formats are declared. The third sheet is hidden and holds 7 in B2.
    return livro_xlsb({{"Dados", dados, false}, {"Vazia", "", false}, {"Oculta", linha_xlsb(1) + real(1, 0, 7), true}},
                      {"a\xC3\xA7\xC3\xA3o \xC3\xA7\xC3\xA3 \xE6\x97\xA5\xE6\x9C\xAC", "linha1\nlinha2"},
                      {{164, "yyyy\\-mm\\-dd"}, {165, "yyyy\\-mm\\-dd hh:mm:ss"}}, {0, 164, 165, 21}, sistema_1904);
}

// What every format gives; ODS differs where the file itself does: dates and
// times are the ISO 8601 texts it stores, and LibreOffice keeps an imported
// boolean as the number of a TRUE() or FALSE() formula.
Descricao esperado(bool sistema_1904, bool ods) {
    // A time alone is a date on the system's day zero, 1899-12-31 or 1904-01-01, which is why C5
    // differs between the two systems outside ODS.
    return {"A1 n:42", "B1 n:0.1", "C1 n:-3.5", "D1 n:1000000000000000",
            "A2 t:a\xC3\xA7\xC3\xA3o \xC3\xA7\xC3\xA3 \xE6\x97\xA5\xE6\x9C\xAC", "B2 t:  dois  espa\xC3\xA7os",
            "C2 t:linha1\nlinha2",
            ods ? "A3 n:1" : "A3 b:1", ods ? "B3 n:0" : "B3 b:0",
            "A4 t:#Div0", "B4 t:#NA",
            ods ? "A5 t:2023-03-15" : "A5 d:2023-03-15",
            ods ? "B5 t:2024-01-01T18:00:00" : "B5 d:2024-01-01 18:00:00",
            ods ? "C5 t:PT12H34M56S" : (sistema_1904 ? "C5 d:1904-01-01 12:34:56" : "C5 d:1899-12-31 12:34:56"),
            "A6 n:84", "C8 t:fim"};
}

// The workbooks are produced once per suite. When preparation fails, every test is skipped with
// the recorded reason instead of failing.
class MesmoLivro : public ::testing::Test {
protected:
    // pasta_ and motivo_ are static, so the files persist across every test of the suite until
    // TearDownTestSuite removes them.
    static void SetUpTestSuite() {
        pasta_ = std::make_unique<PastaTemporaria>();
        motivo_ = preparar(*pasta_);
    }
    static void TearDownTestSuite() { pasta_.reset(); }
    void SetUp() override {
        // An empty motivo_ means preparation succeeded.
        if (!motivo_.empty()) GTEST_SKIP() << motivo_;
    }

    // LibreOffice starts slowly: one call per target format converts both
    // workbooks, with a profile of its own so that other runs do not meet it.
    static std::string preparar(const PastaTemporaria& pasta) {
        // Each returned reason names what is missing; the empty string comes back only after every
        // file is built.
        if (std::system("command -v soffice > /dev/null 2>&1") != 0) {
            return "soffice is not installed (scripts/install-deps installs libreoffice-calc-nogui)";
        }
        const std::string raiz = pasta.caminho().string();
        escrever_arquivo(pasta / "gerador.py", GERADOR);
        // The generator writes livro1900.xlsx and livro1904.xlsx into the folder. The paths are
        // single-quoted, so a folder name holding a quote would break the command.
        if (std::system(("cd '" + raiz + "' && /usr/bin/python3 gerador.py > /dev/null 2>&1").c_str()) != 0) {
            return "python3-openpyxl is not installed (scripts/install-deps)";
        }
        for (const char* formato : {"xlsx", "xls", "ods"}) {
            // Each format goes to a subfolder named after it, and the LibreOffice profile lives
            // under the temporary folder.
            const std::string comando = "soffice -env:UserInstallation=file://" + raiz + "/perfil --headless --convert-to " +
                                        formato + " --outdir '" + raiz + "/" + formato + "' '" + raiz + "/livro1900.xlsx' '" +
                                        raiz + "/livro1904.xlsx' > /dev/null 2>&1";
            // A failed exit, or a missing livro1904 output, stops preparation with a reason.
            if (std::system(comando.c_str()) != 0 ||
                !std::filesystem::exists(pasta / formato / (std::string("livro1904.") + formato))) {
                return std::string("soffice did not convert to ") + formato;
            }
        }
        // The XLSB twins are assembled in code rather than converted, and sit at the folder root.
        montar_zip(pasta / "livro1900.xlsb", gemeo_xlsb(false));
        montar_zip(pasta / "livro1904.xlsb", gemeo_xlsb(true));
        return {};
    }

    static inline std::unique_ptr<PastaTemporaria> pasta_;
    static inline std::string motivo_;
};

TEST_F(MesmoLivro, ModelosIguaisEmCadaFormato) {
    // Every workbook of each system must list the same three sheets and give the same cells,
    // allowing only the ODS differences in esperado.
    for (const bool sistema_1904 : {false, true}) {
        const std::string nome = sistema_1904 ? "livro1904" : "livro1900";
        const std::vector<std::filesystem::path> caminhos = {*pasta_ / "xlsx" / (nome + ".xlsx"),
                                                             *pasta_ / "xls" / (nome + ".xls"),
                                                             *pasta_ / "ods" / (nome + ".ods"), *pasta_ / (nome + ".xlsb")};
        for (const std::filesystem::path& caminho : caminhos) {
            const bool ods = caminho.extension() == ".ods";
            // The reader is chosen by extension, so each file goes through the reader of its own
            // format.
            auto livro = leitor_da_extensao(caminho)(caminho);
            ASSERT_TRUE(livro) << caminho << ": " << livro.error().mensagem;
            ASSERT_EQ((*livro)->nomes_abas(), (std::vector<std::string>{"Dados", "Vazia", "Oculta"})) << caminho;
            auto dados = (*livro)->ler_aba(0);
            auto vazia = (*livro)->ler_aba(1);
            auto oculta = (*livro)->ler_aba(2);
            ASSERT_TRUE(dados && vazia && oculta) << caminho;
            EXPECT_EQ(descrever(*dados), esperado(sistema_1904, ods)) << caminho;
            EXPECT_EQ(vazia->quantas_linhas(), 0U) << caminho;
            // The hidden sheet is read like any other.
            EXPECT_EQ(descrever(*oculta), Descricao{"B2 n:7"}) << caminho;
            // The same instant has the same 1900-system serial in either system.
            if (!ods) {
                // ODS is left out here because its dates are texts with no serial.
                EXPECT_EQ(dados->celulas_da_linha(4)[0].serial(), 45000) << caminho;
            }
        }
    }
}

// ---------------------------------------------------------------- protection

// Each kind of protected workbook, under each workbook extension.
TEST(Protecao, QualquerExtensao) {
    // Three protected byte sets: an encrypted package in a compound file, a BIFF8 workbook
    // starting with the filepass record, and an ODS whose manifest marks content.xml as encrypted.
    PastaTemporaria pasta;
    const std::string ooxml = montar_composto({{"EncryptionInfo", std::string(600, 'i')},
                                               {"EncryptedPackage", std::string(900, 'p')}});
    const std::string filepass = montar_composto(
        {{"Workbook", livro_biff8(registro_biff(0x002F, std::string(6, '\0')), {""})}});
    montar_zip(pasta / "odf", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                               {"content.xml", "cifrado"},
                               {"META-INF/manifest.xml",
                                "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                                "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                                "</manifest:file-entry></manifest:manifest>"}});
    const std::string odf = ler_arquivo(pasta / "odf");
    // Each set is written under all three extensions, so each reader must recognise the protection
    // of the other formats too, not only its own.
    for (const auto& [tipo, bytes] : {std::pair{"ooxml", ooxml}, {"filepass", filepass}, {"odf", odf}}) {
        for (const char* ext : {".xls", ".xlsb", ".ods"}) {
            const auto caminho = pasta / (std::string(tipo) + ext);
            escrever_arquivo(caminho, bytes);
            auto livro = leitor_da_extensao(caminho)(caminho);
            ASSERT_FALSE(livro) << caminho;
            EXPECT_TRUE(erro_de_planilha(livro.error(), caminho).e<erros::Protegido>()) << caminho << ": "
                                                                                         << livro.error().mensagem;
        }
        // protecao_do_livro detects all three sets even under an .xlsx name, while an unencrypted
        // ODS is not flagged.
        escrever_arquivo(pasta / "x.xlsx", bytes);
        EXPECT_TRUE(protecao_do_livro(pasta / "x.xlsx")) << tipo;
    }
    montar_zip(pasta / "aberto.ods", livro_ods(tabela("T", "")));
    EXPECT_FALSE(protecao_do_livro(pasta / "aberto.ods"));
}

// A package whose every part is encrypted with a ZIP password.
void montar_zip_com_senha(const std::filesystem::path& caminho, const std::vector<ParteZip>& partes) {
    int erro = 0;
    zip_t* arquivo = zip_open(caminho.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    for (const ParteZip& parte : partes) {
        // With freep 0, libzip does not take ownership of the buffer, which must stay alive until
        // zip_close writes the archive; partes is held by reference throughout.
        zip_source_t* fonte = zip_source_buffer(arquivo, parte.conteudo.data(), parte.conteudo.size(), 0);
        const zip_int64_t indice = zip_file_add(arquivo, parte.nome.c_str(), fonte, ZIP_FL_ENC_UTF_8);
        // Every entry gets traditional PKWARE encryption with the same password.
        zip_file_set_encryption(arquivo, static_cast<zip_uint64_t>(indice), ZIP_EM_TRAD_PKWARE, "senha");
    }
    zip_close(arquivo);
}

// The first failure met opening a workbook and reading every sheet.
std::optional<ErroLeitor> falha_ao_ler(const std::filesystem::path& caminho) {
    // abrir_livro picks the reader itself. A failure while reading any sheet also counts, so
    // protection found only during a sheet read is still caught.
    auto livro = abrir_livro(caminho);
    if (!livro) return livro.error();
    for (std::size_t i = 0; i < (*livro)->nomes_abas().size(); ++i) {
        auto aba = (*livro)->ler_aba(i);
        if (!aba) return aba.error();
    }
    // nullopt means the workbook opened and every sheet was read.
    return std::nullopt;
}

// Only a workbook found encrypted is protected: a damaged one stays damaged
// whatever the names its reader quotes.
TEST(Protecao, SoOLivroCifradoEProtegido) {
    PastaTemporaria pasta;
    // Works on a copy of the parts and replaces every occurrence of de in the named part. The
    // search resumes past the inserted text, so a replacement containing de is not matched again.
    const auto trocar = [](std::vector<ParteZip> partes, std::string_view parte, std::string_view de, std::string_view para) {
        for (ParteZip& p : partes) {
            if (p.nome != parte) continue;
            for (std::size_t i = p.conteudo.find(de); i != std::string::npos; i = p.conteudo.find(de, i + para.size())) {
                p.conteudo.replace(i, de.size(), para);
            }
        }
        return partes;
    };
    // A sheet named Passwords puts the word into messages about it without any encryption.
    const auto xlsx_passwords = trocar(livro_xlsx({""}), "xl/workbook.xml", "Plan1", "Passwords");
    // The relation now targets a part that does not exist, so reading fails as damage.
    const auto xlsx_sem_parte = trocar(xlsx_passwords, "xl/_rels/workbook.xml.rels", "sheet1.xml", "Passwords.xml");
    // The sheet refers to a relation id that is absent.
    const auto xlsx_sem_relacao = trocar(xlsx_passwords, "xl/workbook.xml", "rId1", "rId9");
    const auto xlsb_sem_parte = trocar(livro_xlsb({{"Passwords", "", false}}, {}, {}, {0}, false),
                                       "xl/_rels/workbook.bin.rels", "sheet1.bin", "Passwords.bin");
    // Past the part of the globals looked at before any reader starts.
    std::string muitos_xf;
    // 200 records of 20 zero bytes push the filepass record far into the workbook stream.
    for (int i = 0; i < 200; ++i) muitos_xf += registro_biff(0x00E0, std::string(20, '\0'));
    const std::string filepass = registro_biff(0x002F, std::string(6, '\0'));
    const std::string pacote_cifrado = montar_composto({{"EncryptionInfo", std::string(600, 'i')},
                                                        {"EncryptedPackage", std::string(900, 'p')}});
    // Eight signature bytes, then 70,000 zero bytes, then the 16 UTF-16 characters of
    // EncryptedPackage (32 bytes), with no valid structure around them. It must still be judged
    // protected.
    std::string composto_quebrado = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(70000, '\0');
    composto_quebrado += std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

    montar_zip(pasta / "danificada.xlsx", xlsx_sem_parte);
    montar_zip(pasta / "sem_relacao.xlsx", xlsx_sem_relacao);
    montar_zip(pasta / "danificada.xlsb", xlsb_sem_parte);
    montar_zip(pasta / "cifrada.ods", {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                       {"content.xml", "cifrado"},
                                       {"META-INF/manifest.xml",
                                        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                                        "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                                        "</manifest:file-entry></manifest:manifest>"}});
    // The ZIP itself is password-encrypted around an otherwise valid XLSX.
    montar_zip_com_senha(pasta / "zip_com_senha.xlsx", livro_xlsx({"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}));
    for (const char* nome : {"cifrada.xlsx", "cifrada.xlsm", "cifrada.xlsb"}) escrever_arquivo(pasta / nome, pacote_cifrado);
    escrever_arquivo(pasta / "composto_quebrado.xlsx", composto_quebrado);
    escrever_arquivo(pasta / "filepass.xls", montar_composto({{"Workbook", livro_biff8(filepass, {""})}}));
    escrever_arquivo(pasta / "filepass_adiante.xls", montar_composto({{"Workbook", livro_biff8(muitos_xf + filepass, {""})}}));

    const struct {
        const char* arquivo;
        bool protegido;
    } casos[] = {
        {"danificada.xlsx", false},
        {"sem_relacao.xlsx", false},
        {"danificada.xlsb", false},
        {"cifrada.xlsx", true},
        {"cifrada.xlsm", true},
        {"cifrada.xlsb", true},
        {"composto_quebrado.xlsx", true},
        {"zip_com_senha.xlsx", true},
        {"filepass.xls", true},
        {"filepass_adiante.xls", true},
        {"cifrada.ods", true},
    };
    for (const auto& caso : casos) {
        const auto caminho = pasta / caso.arquivo;
        const auto falha = falha_ao_ler(caminho);
        // Every case must fail somewhere; none may open and read cleanly.
        ASSERT_TRUE(falha) << caso.arquivo;
        const ErroConversao erro = erro_de_planilha(*falha, caminho);
        // Protegido carries only the path text, while Danificado carries the path and the reader's
        // message.
        const ErroConversao esperado = caso.protegido
                                           ? ErroConversao(erros::Protegido{texto_caminho(caminho)})
                                           : ErroConversao(erros::Danificado{texto_caminho(caminho), falha->mensagem});
        EXPECT_EQ(erro, esperado) << caso.arquivo << ": " << falha->mensagem;
        // Protected or not, each message names a password.
        EXPECT_NE(texto::minusculas_ascii(falha->mensagem).find("password"), std::string::npos)
            << caso.arquivo << ": " << falha->mensagem;
    }
}

// ---------------------------------------------------------------- real files

class CorpusFormatos : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the corpus folder, every test here is skipped.
        if (!std::filesystem::is_directory(pasta_)) GTEST_SKIP() << "no corpus at " << pasta_;
    }
    // BRIVEL_CORPUS is fixed at build time, and the workbooks live in a folder under it.
    std::filesystem::path pasta_ = std::filesystem::path(BRIVEL_CORPUS) / "workbooks";
};

// Every format of the same workbook gives what its XLSX twin gives, except
// ODS dates and durations, which stay the ISO 8601 texts stored.
TEST_F(CorpusFormatos, IguaisAoGemeoXlsx) {
    // The date workbooks are not compared in ODS, where dates stay texts.
    const struct {
        const char* nome;
        std::vector<const char*> extensoes;
    } casos[] = {
        {"any_sheets", {".xls", ".xlsb", ".ods"}},
        {"date", {".xls", ".xlsb"}},
        {"date_1904", {".xls", ".xlsb"}},
        {"issue127", {".xls", ".xlsb", ".ods"}},
    };
    // Each twin is opened once and read again for every other extension.
    for (const auto& caso : casos) {
        auto gemeo = abrir_xlsx(pasta_ / (std::string(caso.nome) + ".xlsx"));
        ASSERT_TRUE(gemeo) << caso.nome;
        for (const char* ext : caso.extensoes) {
            const auto caminho = pasta_ / (std::string(caso.nome) + ext);
            auto livro = leitor_da_extensao(caminho)(caminho);
            ASSERT_TRUE(livro) << caminho << ": " << livro.error().mensagem;
            ASSERT_EQ((*livro)->nomes_abas(), (*gemeo)->nomes_abas()) << caminho;
            for (std::size_t i = 0; i < (*gemeo)->nomes_abas().size(); ++i) {
                auto aba = (*livro)->ler_aba(i);
                auto esperada = (*gemeo)->ler_aba(i);
                ASSERT_TRUE(aba && esperada) << caminho;
                EXPECT_EQ(descrever(*aba), descrever(*esperada)) << caminho << " " << aba->nome();
            }
        }
    }
}

TEST_F(CorpusFormatos, ValoresConhecidos) {
    const struct {
        const char* arquivo;
        std::size_t aba;
        Descricao inicio;
        std::size_t celulas;
    } casos[] = {
        {"date.ods", 0, {"A1 t:2021-01-01", "B1 n:15", "A2 t:2021-01-01T10:10:10", "B2 n:16", "A3 t:PT10H10M10S"}, 8},
        {"covered.ods", 0, {"A1 t:a1", "A2 t:a2", "A3 t:a3"}, 3},
        {"number_rows_repeated.ods", 0, {"A1 t:A", "B1 t:B", "A2 t:C", "B2 t:D", "A3 t:C", "B3 t:D", "A6 t:C"}, 10},
        {"sst_continue.xls", 0,
         {"A1 t:This is a long string with a serial number at the end 0001",
          "A2 t:This is a long string with a serial number at the end 0002"}, 136},
    };
    for (const auto& caso : casos) {
        // The reader is picked from the bare file name, and the file is read from the corpus
        // folder.
        auto livro = leitor_da_extensao(caso.arquivo)(pasta_ / caso.arquivo);
        ASSERT_TRUE(livro) << caso.arquivo << ": " << livro.error().mensagem;
        auto aba = (*livro)->ler_aba(caso.aba);
        ASSERT_TRUE(aba) << caso.arquivo << ": " << aba.error().mensagem;
        const Descricao celulas = descrever(*aba);
        ASSERT_EQ(celulas.size(), caso.celulas) << caso.arquivo;
        // Only the leading cells are compared, after the total count has matched.
        EXPECT_EQ(Descricao(celulas.begin(), celulas.begin() + static_cast<std::ptrdiff_t>(caso.inicio.size())), caso.inicio)
            << caso.arquivo;
    }
    // The one string split by a CONTINUE record boundary reads whole.
    auto livro = abrir_xls(pasta_ / "sst_continue.xls");
    ASSERT_TRUE(livro);
    auto aba = (*livro)->ler_aba(0);
    ASSERT_TRUE(aba);
    EXPECT_EQ(descrever(*aba).back(), "A136 t:New CONTINUE block");
}

TEST_F(CorpusFormatos, SenhaEProtegido) {
    // Both files must be refused at opening as Protegido.
    for (const char* arquivo : {"pass_protected.xlsb", "pass_protected.ods"}) {
        auto livro = leitor_da_extensao(arquivo)(pasta_ / arquivo);
        ASSERT_FALSE(livro) << arquivo;
        EXPECT_TRUE(erro_de_planilha(livro.error(), pasta_ / arquivo).e<erros::Protegido>()) << arquivo;
    }
    // An encrypted package is protected under an XLS name too.
    auto xls = abrir_xls(pasta_ / "pass_protected.xlsx");
    ASSERT_FALSE(xls);
    // The path given to erro_de_planilha only labels the error; the classification comes from the
    // reader's error.
    EXPECT_TRUE(erro_de_planilha(xls.error(), "x.xls").e<erros::Protegido>());
}

}  // namespace
}  // namespace conversao::planilha
