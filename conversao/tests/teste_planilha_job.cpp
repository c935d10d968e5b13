/*
 * Tests converter_planilha end to end. A Trabalho names the source, target format, separator,
 * text-only flag and output folder; the returned Saida list gives each file's path, byte size and
 * a localized detail line. Sources include CSV, TXT and TSV in several encodings, workbooks from
 * openpyxl and LibreOffice when installed, and workbooks assembled with montar_zip and livro_xlsx.
 * Outputs are checked by reading them again and comparing descrever texts. Failure tests swap file
 * operations through so::operacoes, cap the file size with setrlimit or measure peak memory, and
 * check each time that no partial output stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "apoio.hpp"
#include "apoio_planilha.hpp"
#include "planilha/csv.hpp"
#include "planilha/leitor.hpp"
#include "planilha/planilha.hpp"
#include "saida_passos.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {
namespace {

using teste::descrever;
using teste::escrever_arquivo;
using teste::IdiomaNoTeste;
using teste::ler_arquivo;
using teste::PastaTemporaria;
namespace fs = std::filesystem;
using Descricoes = std::vector<std::vector<std::string>>;

// Builds a Trabalho setting only the options these tests vary; the others keep their defaults.
Trabalho trabalho(const fs::path& origem, FormatoAlvo alvo, Separador separador, bool tudo_texto,
                  const fs::path& pasta) {
    Trabalho t{.origem = origem, .alvo = alvo, .pasta = pasta};
    t.opcoes.separador = separador;
    t.opcoes.tudo_texto = tudo_texto;
    return t;
}

// Returns the folder's file names, sorted so that comparisons do not depend on directory order.
std::vector<std::string> nomes_na(const fs::path& pasta) {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta)) nomes.push_back(entrada.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// Reads a file with ler_planilha and describes every sheet. A read failure is recorded as a test
// failure and yields an empty list.
Descricoes descrever_tudo(const fs::path& caminho) {
    auto lida = ler_planilha(caminho, false);
    EXPECT_TRUE(lida) << caminho << ": " << (lida ? "" : texto_do_erro(lida.error()));
    Descricoes d;
    if (lida) {
        for (const Aba& aba : lida->abas) d.push_back(descrever(aba));
    }
    return d;
}

// Returns the workbook's sheet names, or an empty list when it cannot be opened.
std::vector<std::string> nomes_das_abas(const fs::path& caminho) {
    auto livro = abrir_livro(caminho);
    return livro ? (*livro)->nomes_abas() : std::vector<std::string>{};
}

// Converting the same CSV twice into its own folder never overwrites: the second output gets "
// (2)" before the extension. The detail counts 3 rows, because the blank line and the
// separator-only line after the data are dropped.
TEST(ConverterPlanilha, TextoParaXlsxComDetalheENomeLivre) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "vendas.csv", "produto;qtd\nA;1,5\nB;2\n\n;;\n");
    for (const char* esperado : {"vendas.xlsx", "vendas (2).xlsx"}) {
        auto saidas = converter_planilha(
            trabalho(pasta / "vendas.csv", FormatoAlvo::xlsx, Separador::ponto_e_virgula, false, pasta.caminho()));
        ASSERT_TRUE(saidas) << texto_do_erro(saidas.error());
        ASSERT_EQ(saidas->size(), 1U);
        EXPECT_EQ((*saidas)[0].caminho, texto_caminho(pasta / esperado));
        EXPECT_EQ((*saidas)[0].bytes, fs::file_size(pasta / esperado));
        EXPECT_EQ((*saidas)[0].detalhe, "3 linhas · lido como UTF-8, separado por ponto e vírgula");
        // The workbook must describe the same cells as reading the CSV directly.
        EXPECT_EQ(descrever_tudo(pasta / esperado), descrever_tudo(pasta / "vendas.csv"));
        // The single sheet takes the source's base name.
        EXPECT_EQ(nomes_das_abas(pasta / esperado), std::vector<std::string>{"vendas"});
    }
    EXPECT_EQ(nomes_na(pasta.caminho()), (std::vector<std::string>{"vendas (2).xlsx", "vendas.csv", "vendas.xlsx"}));
}

// Each source holds the same two-by-two table in a different encoding and separator, detected from
// the bytes. All must read as the same cells. Converting to xlsx, and to CSV with either
// separator, must read back unchanged.
TEST(ConverterPlanilha, CadaCodificacaoDeIdaEVolta) {
    IdiomaNoTeste idioma("pt-BR");
    // The explicit length of 20 keeps the zero bytes of the UTF-16 texts. The little-endian text
    // pairs ; with a decimal comma, and the big-endian one pairs , with a decimal point.
    const std::string utf16le("\xFF\xFE" "a\0;\0\xE9\0\n\0" "1\0;\0" "2\0,\0" "5\0", 20);
    const std::string utf16be("\xFE\xFF\0a\0,\0\xE9\0\n\0" "1\0,\0" "2\0.\0" "5", 20);
    const struct {
        const char* nome;
        std::string bytes;
        const char* leitura;
    } casos[] = {
        {"bom.csv", "\xEF\xBB\xBF" "a;\xC3\xA9\n1;2,5\n", "UTF-8, separado por ponto e vírgula"},
        {"le.csv", utf16le, "UTF-16, separado por ponto e vírgula"},
        {"be.txt", utf16be, "UTF-16, separado por vírgula"},
        {"w.txt", "a|\xE9\n1|2,5\n", "Windows-1252, separado por barra vertical"},
        {"t.tsv", "a\t\xC3\xA9\n1\t2,5\n", "UTF-8, separado por tabulação"},
    };
    for (const auto& caso : casos) {
        PastaTemporaria pasta;
        escrever_arquivo(pasta / caso.nome, caso.bytes);
        const Descricoes origem = descrever_tudo(pasta / caso.nome);
        // Each source must already read as a text header and a numeric row, with 2,5 or 2.5
        // understood as 2.5 according to the separator.
        ASSERT_EQ(origem, (Descricoes{{"A1 t:a", "B1 t:\xC3\xA9", "A2 n:1", "B2 n:2.5"}})) << caso.nome;
        auto xlsx = converter_planilha(
            trabalho(pasta / caso.nome, FormatoAlvo::xlsx, Separador::virgula, false, pasta / "saida"));
        ASSERT_TRUE(xlsx) << texto_do_erro(xlsx.error());
        EXPECT_EQ((*xlsx)[0].detalhe, std::string("2 linhas · lido como ") + caso.leitura);
        EXPECT_EQ(descrever_tudo((*xlsx)[0].caminho), origem) << caso.nome;
        // The output separator can differ from the source's; either must read back to the same
        // cells.
        for (const Separador s : {Separador::virgula, Separador::ponto_e_virgula}) {
            auto csv = converter_planilha(trabalho(pasta / caso.nome, FormatoAlvo::csv, s, false, pasta / "csv"));
            ASSERT_TRUE(csv) << texto_do_erro(csv.error());
            EXPECT_EQ(descrever_tudo((*csv)[0].caminho), origem) << caso.nome;
        }
    }
}

// With tudo_texto set, 007 keeps its zeros and 1,5 stays literal text instead of becoming a
// number.
TEST(ConverterPlanilha, TudoTextoGuardaNumerosComoTexto) {
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "n.csv", "007;1,5\n");
    auto saidas =
        converter_planilha(trabalho(pasta / "n.csv", FormatoAlvo::xlsx, Separador::virgula, true, pasta.caminho()));
    ASSERT_TRUE(saidas);
    EXPECT_EQ(descrever_tudo(pasta / "n.xlsx"), (Descricoes{{"A1 t:007", "B1 t:1,5"}}));
}

// The four leading blank lines count as rows and are kept. The separator-only and blank lines
// after row 14 are dropped, so the detail says 14 rows.
TEST(ConverterPlanilha, LinhasVaziasNoFimNaoContamNoInicioContam) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    std::string texto = "\n\n\n\n";
    for (int i = 5; i <= 14; ++i) texto += "x;" + std::to_string(i) + "\n";
    texto += ";;\n\n;\n";
    escrever_arquivo(pasta / "meio.csv", texto);
    auto saidas = converter_planilha(
        trabalho(pasta / "meio.csv", FormatoAlvo::csv, Separador::ponto_e_virgula, false, pasta.caminho()));
    ASSERT_TRUE(saidas);
    EXPECT_EQ((*saidas)[0].detalhe, "14 linhas · lido como UTF-8, separado por ponto e vírgula");
    // Output goes into the source folder, where meio.csv already exists, so the file is named
    // "meio (2).csv".
    const std::string csv = ler_arquivo(pasta / "meio (2).csv");
    // The CSV starts with a UTF-8 BOM and ends each line with CRLF. Every row is padded to two
    // columns, so each blank leading row becomes a lone separator.
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF;\r\n;\r\n;\r\n;\r\nx;5\r\n")) << csv;
    EXPECT_TRUE(csv.ends_with("x;13\r\nx;14\r\n")) << csv;
}

// Workbooks written by other programs: openpyxl directly, and LibreOffice
// re-saving that file. Both must read the same and convert without loss.
class LivrosDeOutrosProgramas : public ::testing::Test {
protected:
    // Generates livro.xlsx with the openpyxl script. A non-zero exit is taken as openpyxl missing
    // and skips the test.
    void SetUp() override {
        const std::string gerar = "/usr/bin/python3 " + (fs::path(__FILE__).parent_path() / "dados" / "livro_openpyxl.py").string() +
                                  " " + (pasta_ / "livro.xlsx").string() + " >/dev/null 2>&1";
        if (std::system(gerar.c_str()) != 0) GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    PastaTemporaria pasta_;
    // The four sheets as read. The first is a table of texts, numbers, booleans and dates; the
    // second has cells starting at C5 and reaching D14; the third holds one cell; the fourth is
    // empty.
    const Descricoes esperado_ = {
        {"A1 t:nome", "B1 t:valor", "C1 t:quando", "A2 t:ana", "B2 n:1234.5", "C2 d:2024-03-05 07:08:09",
         "A3 t:b\xC3\xA9", "B3 b:1", "C3 d:2024-03-05", "A4 t:00123", "B4 n:42", "C4 n:0.1", "A5 t:a;b", "B5 b:0",
         "C5 n:1.5"},
        {"C5 t:x", "D14 n:7"},
        {"A1 n:1"},
        {}};
};

TEST_F(LivrosDeOutrosProgramas, LidoConvertidoERelido) {
    IdiomaNoTeste idioma("pt-BR");
    const fs::path livro = pasta_ / "livro.xlsx";
    EXPECT_EQ(descrever_tudo(livro), esperado_);
    auto xlsx = converter_planilha(trabalho(livro, FormatoAlvo::xlsx, Separador::ponto_e_virgula, false, pasta_ / "x"));
    ASSERT_TRUE(xlsx) << texto_do_erro(xlsx.error());
    // The detail adds rows over all sheets: 5 + 14 + 1 + 0 = 20 rows in 4 sheets.
    EXPECT_EQ((*xlsx)[0].detalhe, "20 linhas em 4 abas");
    EXPECT_EQ(descrever_tudo(pasta_ / "x" / "livro.xlsx"), esperado_);
    EXPECT_EQ(nomes_das_abas(pasta_ / "x" / "livro.xlsx"), (std::vector<std::string>{"Jan", "Fev", "Oculta", "Vazia"}));

    // CSV output writes one file per sheet, named "<book> - <sheet>.csv", and skips the empty
    // sheet, so there are three files.
    auto csv = converter_planilha(trabalho(livro, FormatoAlvo::csv, Separador::ponto_e_virgula, false, pasta_ / "c"));
    ASSERT_TRUE(csv) << texto_do_erro(csv.error());
    ASSERT_EQ(csv->size(), 3U);
    EXPECT_EQ(nomes_na(pasta_ / "c"),
              (std::vector<std::string>{"livro - Fev.csv", "livro - Jan.csv", "livro - Oculta.csv"}));
    EXPECT_EQ((*csv)[0].detalhe, "5 linhas");
    EXPECT_EQ((*csv)[1].detalhe, "14 linhas");
    EXPECT_EQ((*csv)[2].detalhe, "1 linha");
    // Under pt-BR the CSV writes numbers with a decimal comma, dates day-first and booleans as
    // VERDADEIRO/FALSO. Text containing the separator is quoted.
    EXPECT_EQ(ler_arquivo(pasta_ / "c" / "livro - Jan.csv"),
              "\xEF\xBB\xBFnome;valor;quando\r\nana;1234,5;05/03/2024 07:08:09\r\nb\xC3\xA9;VERDADEIRO;05/03/2024\r\n"
              "00123;42;0,1\r\n\"a;b\";FALSO;1,5\r\n");
}

// The extra argument makes the script write the workbook in the 1904 date system. The reader must
// still produce the same dates as the default file.
TEST_F(LivrosDeOutrosProgramas, SistemaDe1904LeAsMesmasDatas) {
    const std::string gerar = "/usr/bin/python3 " + (fs::path(__FILE__).parent_path() / "dados" / "livro_openpyxl.py").string() +
                              " " + (pasta_ / "mac.xlsx").string() + " 1904";
    ASSERT_EQ(std::system(gerar.c_str()), 0);
    EXPECT_EQ(descrever_tudo(pasta_ / "mac.xlsx"), esperado_);
}

// Re-saves the openpyxl workbook as xlsm with headless LibreOffice, using a profile inside the
// temporary folder. If the command fails or no file appears, the test is skipped.
TEST_F(LivrosDeOutrosProgramas, SalvoPeloLibreOffice) {
    const std::string converter = "soffice -env:UserInstallation=file://" + (pasta_ / "perfil").string() +
                                  " --headless --convert-to xlsm --outdir " + (pasta_ / "lo").string() + " " +
                                  (pasta_ / "livro.xlsx").string() + " >/dev/null 2>&1";
    if (std::system(converter.c_str()) != 0 || !fs::exists(pasta_ / "lo" / "livro.xlsm")) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    // The macro-enabled file must read as the same cells, and converting it to xlsx must keep
    // them.
    EXPECT_EQ(descrever_tudo(pasta_ / "lo" / "livro.xlsm"), esperado_);
    auto xlsx = converter_planilha(
        trabalho(pasta_ / "lo" / "livro.xlsm", FormatoAlvo::xlsx, Separador::virgula, false, pasta_ / "x"));
    ASSERT_TRUE(xlsx) << texto_do_erro(xlsx.error());
    EXPECT_EQ(descrever_tudo(pasta_ / "x" / "livro.xlsx"), esperado_);
}

// Workbooks built part by part, for the cases office programs do not write.
fs::path livro_montado(const PastaTemporaria& pasta, const char* nome, const std::vector<std::string>& corpos) {
    // Writes a workbook with one sheet per given body and returns its path.
    teste::montar_zip(pasta / nome, teste::livro_xlsx(corpos));
    return pasta / nome;
}

// CSV output skips empty sheets. One non-empty sheet, or none at all, gives a single file named
// after the book, holding only the BOM when empty. Several non-empty sheets give one file per
// sheet, named with the sheet names.
TEST(ConverterPlanilha, EscolhaDasAbasParaCsv) {
    IdiomaNoTeste idioma("pt-BR");
    const std::string dado = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const struct {
        std::vector<std::string> corpos;
        std::vector<std::string> arquivos;
        std::vector<std::string> conteudos;
    } casos[] = {
        {{"", dado, ""}, {"p.csv"}, {"\xEF\xBB\xBF" "1\r\n"}},
        {{"", ""}, {"p.csv"}, {"\xEF\xBB\xBF"}},
        {{dado, dado}, {"p - Plan1.csv", "p - Plan2.csv"}, {"\xEF\xBB\xBF" "1\r\n", "\xEF\xBB\xBF" "1\r\n"}},
    };
    for (const auto& caso : casos) {
        PastaTemporaria pasta;
        const fs::path livro = livro_montado(pasta, "p.xlsx", caso.corpos);
        auto saidas =
            converter_planilha(trabalho(livro, FormatoAlvo::csv, Separador::ponto_e_virgula, false, pasta / "s"));
        ASSERT_TRUE(saidas) << texto_do_erro(saidas.error());
        ASSERT_EQ(nomes_na(pasta / "s"), caso.arquivos);
        for (std::size_t i = 0; i < caso.arquivos.size(); ++i) {
            EXPECT_EQ(ler_arquivo(pasta / "s" / caso.arquivos[i]), caso.conteudos[i]);
        }
    }
    // Two empty sheets give a detail of 0 rows.
    PastaTemporaria pasta;
    auto vazias = converter_planilha(trabalho(livro_montado(pasta, "p.xlsx", {"", ""}), FormatoAlvo::csv,
                                              Separador::ponto_e_virgula, false, pasta / "s"));
    EXPECT_EQ((*vazias)[0].detalhe, "0 linhas");
}

// The CSV of a one-sheet workbook is made while the sheet is read; it must be
// the file the sheet read whole gives, whatever order the values come in.
TEST(ConverterPlanilha, CsvFeitoDuranteALeituraIgualAoDaAbaInteira) {
    IdiomaNoTeste idioma("pt-BR");
    // n, t and s build numeric, inline-text and shared-string cells at a reference; linha wraps
    // cells in a row with its number.
    const auto n = [](const std::string& ref, const std::string& v) { return "<c r=\"" + ref + "\"><v>" + v + "</v></c>"; };
    const auto t = [](const std::string& ref, const std::string& v) {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
    };
    const auto s = [](const std::string& ref, int i) { return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c>"; };
    const auto linha = [](int r, const std::string& celulas) { return "<row r=\"" + std::to_string(r) + "\">" + celulas + "</row>"; };
    // In estreito the first row is narrower than later ones and rows are missing between them. The
    // expected file below pads row 1 to the five columns that are only reached at row 7.
    const std::string estreito = linha(1, t("A1", "título")) + linha(3, n("A3", "1") + n("C3", "2.5")) +
                                 linha(4, t("B4", "a;b")) + linha(7, n("E7", "5"));
    // Lines before the last column is met lack 16383 separators each: more
    // than one block of the file.
    std::string ultima_coluna;
    // Rows 1 to 12 use only column A. Row 13 reaches XFD, the last column, so every earlier line
    // must be widened after it has been produced.
    for (int r = 1; r <= 12; ++r) ultima_coluna += linha(r, n("A" + std::to_string(r), std::to_string(r)));
    ultima_coluna += linha(13, n("XFD13", "9")) + linha(14, n("B14", "1"));
    // The cases cover rows out of order, a repeated reference, a comment between rows, shared
    // strings including an empty one, and a sheet with no cells.
    const struct {
        const char* nome;
        std::string corpo;
        std::string textos;
    } casos[] = {
        {"em ordem", linha(1, t("A1", "id") + t("B1", "nome")) + linha(2, n("A2", "1") + t("B2", "x \"y\"")), ""},
        {"cabeçalho estreito", estreito, ""},
        {"última coluna", ultima_coluna, ""},
        {"linha anterior depois", linha(2, n("B2", "2")) + linha(1, n("A1", "1")) + linha(3, n("D3", "3")), ""},
        {"coluna repetida", linha(1, n("B1", "1") + n("B1", "2") + n("A1", "0")), ""},
        {"comentário no fim", estreito + "<!-- lido de novo -->" + linha(9, n("G9", "7")), ""},
        {"textos comuns", linha(1, s("A1", 0) + s("B1", 1) + t("C1", "") + s("D1", 2)) + linha(2, s("C2", 1)),
         "<si><t>um</t></si><si><t></t></si><si><t>três</t></si>"},
        {"sem valores", "", ""},
    };
    for (const auto& caso : casos) {
        // Both separators are tried, because whether a;b needs quotes depends on the separator.
        for (const Separador separador : {Separador::ponto_e_virgula, Separador::virgula}) {
            PastaTemporaria pasta;
            teste::montar_zip(pasta / "p.xlsx", teste::livro_xlsx({caso.corpo}, caso.textos));
            auto lida = ler_livro(pasta / "p.xlsx");
            ASSERT_TRUE(lida) << caso.nome;
            // montar_csv builds the whole CSV in memory from the fully read sheet. It is the
            // reference the streamed file must equal.
            const Crescente<char> inteira = montar_csv(lida->abas[0], separador);
            auto saidas =
                converter_planilha(trabalho(pasta / "p.xlsx", FormatoAlvo::csv, separador, false, pasta / "s"));
            ASSERT_TRUE(saidas) << caso.nome << ": " << texto_do_erro(saidas.error());
            EXPECT_EQ(nomes_na(pasta / "s"), std::vector<std::string>{"p.csv"}) << caso.nome;
            EXPECT_EQ(ler_arquivo(pasta / "s" / "p.csv"), std::string(inteira.data(), inteira.size())) << caso.nome;
            // The detail must match detalhe_linhas applied to the sheet's used rows.
            EXPECT_EQ((*saidas)[0].detalhe, detalhe_linhas(lida->abas[0].linhas_usadas())) << caso.nome;
            if (std::string(caso.nome) == "cabeçalho estreito" && separador == Separador::ponto_e_virgula) {
                EXPECT_EQ(ler_arquivo(pasta / "s" / "p.csv"),
                          "\xEF\xBB\xBF" "título;;;;\r\n;;;;\r\n1;;2,5;;\r\n;\"a;b\";;;\r\n;;;;\r\n;;;;\r\n;;;;5\r\n");
            }
        }
    }
}

// 20,000 valid rows followed by a row numbered 0 leave the sheet damaged only near its end. The
// streamed CSV must report the same error as ler_livro and leave no file.
TEST(ConverterPlanilha, AbaDanificadaDepoisDeMuitasLinhasNaoDeixaCsv) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    std::string corpo;
    for (int r = 1; r <= 20000; ++r) {
        corpo += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>123456</v></c></row>";
    }
    corpo += "<row r=\"0\"/>";
    teste::montar_zip(pasta / "p.xlsx", teste::livro_xlsx({corpo}));
    const auto lida = ler_livro(pasta / "p.xlsx");
    ASSERT_FALSE(lida);
    auto csv = converter_planilha(trabalho(pasta / "p.xlsx", FormatoAlvo::csv, Separador::virgula, false, pasta / "s"));
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error(), lida.error());
    EXPECT_TRUE(nomes_na(pasta / "s").empty());
}

// A workbook with no sheets fails CSV conversion with Conferencia because the output would be
// empty. Converting it to xlsx gives a single empty Sheet1.
TEST(ConverterPlanilha, LivroSemAbaNenhuma) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    const fs::path livro = livro_montado(pasta, "nada.xlsx", {});
    auto csv = converter_planilha(trabalho(livro, FormatoAlvo::csv, Separador::ponto_e_virgula, false, pasta / "s"));
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error(), ErroConversao(erros::Conferencia{texto_caminho(livro), "o arquivo gerado ficou vazio"}));
    auto xlsx = converter_planilha(trabalho(livro, FormatoAlvo::xlsx, Separador::ponto_e_virgula, false, pasta / "x"));
    ASSERT_TRUE(xlsx) << texto_do_erro(xlsx.error());
    EXPECT_EQ((*xlsx)[0].detalhe, "0 linhas");
    EXPECT_EQ(nomes_das_abas(pasta / "x" / "nada.xlsx"), std::vector<std::string>{"Sheet1"});
}

// The third call fails with EEXIST, as if the name had been taken meanwhile; every other call goes
// to the real operation.
int contagem_de_ligacoes = 0;
int ligar_menos_a_terceira(const char* existente, const char* novo) {
    if (++contagem_de_ligacoes == 3) {
        errno = EEXIST;
        return -1;
    }
    return so::operacoes_reais().ligar(existente, novo);
}

// The workbook has three non-empty sheets, so three CSV files must each get their final name
// through ligar.
TEST(ConverterPlanilha, TerceiroCsvSemNomeFinalDeixaOsDoisPrimeiros) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    const std::string dado = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const fs::path livro = livro_montado(pasta, "p.xlsx", {dado, dado, dado});
    contagem_de_ligacoes = 0;
    so::operacoes().ligar = &ligar_menos_a_terceira;
    auto saidas = converter_planilha(trabalho(livro, FormatoAlvo::csv, Separador::virgula, false, pasta / "s"));
    // Restores the real operations before any assertion can end the test early.
    so::operacoes() = so::operacoes_reais();
    ASSERT_FALSE(saidas);
    EXPECT_EQ(saidas.error(),
              ErroConversao(erros::Gravacao{texto_caminho(pasta / "s" / "p - Plan3.csv"),
                                            "o nome foi ocupado durante a gravação; tente de novo"}));
    // The first two files stay; the third fails with Gravacao naming its final path and leaves
    // nothing behind.
    EXPECT_EQ(nomes_na(pasta / "s"), (std::vector<std::string>{"p - Plan1.csv", "p - Plan2.csv"}));
}

// Each failure leaves no output. A destination below a regular file fails with Gravacao naming
// that folder. Too many rows fail with GrandeDemais, JPG is refused for a spreadsheet, and bytes
// that only start like a ZIP are reported as damaged.
TEST(ConverterPlanilha, FalhasNaoDeixamParcial) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "ok.csv", "a;1\n");
    escrever_arquivo(pasta / "arquivo", "");
    // 1,048,576 newlines followed by "x" put data on row 1,048,577, because leading blank lines
    // count.
    std::string muitas(1'048'576, '\n');
    muitas += "x\n";
    escrever_arquivo(pasta / "grande.csv", muitas);

    auto sem_pasta = converter_planilha(
        trabalho(pasta / "ok.csv", FormatoAlvo::xlsx, Separador::virgula, false, pasta / "arquivo" / "sub"));
    ASSERT_FALSE(sem_pasta);
    ASSERT_TRUE(sem_pasta.error().e<erros::Gravacao>());
    EXPECT_EQ(sem_pasta.error().como<erros::Gravacao>()->caminho, texto_caminho(pasta / "arquivo" / "sub"));

    auto grande =
        converter_planilha(trabalho(pasta / "grande.csv", FormatoAlvo::xlsx, Separador::virgula, false, pasta / "g"));
    ASSERT_FALSE(grande);
    EXPECT_EQ(grande.error(),
              ErroConversao(erros::GrandeDemais{texto_caminho(pasta / "grande.csv"),
                                                "a aba \"grande\" tem 1.048.577 linhas, e o Excel aceita até 1.048.576"}));
    EXPECT_TRUE(nomes_na(pasta / "g").empty());

    auto jpg = converter_planilha(trabalho(pasta / "ok.csv", FormatoAlvo::jpg, Separador::virgula, false, pasta / "j"));
    ASSERT_FALSE(jpg);
    EXPECT_EQ(jpg.error(), ErroConversao(erros::NaoConverte{texto_caminho(pasta / "ok.csv"), "planilha", "JPG"}));
    auto falta =
        converter_planilha(trabalho(pasta / "falta.csv", FormatoAlvo::jpg, Separador::virgula, false, pasta / "j"));
    ASSERT_FALSE(falta);
    // The missing source fails with Leitura even though JPG is also refused, and the output folder
    // is never created.
    EXPECT_TRUE(falta.error().e<erros::Leitura>());
    EXPECT_FALSE(fs::exists(pasta / "j"));

    escrever_arquivo(pasta / "quebrado.xlsx", "PK nada");
    auto quebrado =
        converter_planilha(trabalho(pasta / "quebrado.xlsx", FormatoAlvo::csv, Separador::virgula, false, pasta / "q"));
    ASSERT_FALSE(quebrado);
    EXPECT_TRUE(quebrado.error().e<erros::Danificado>());
}

// A1 and, at row 4000 and column 2000, a text that needs quotes: 4000 lines
// of 1999 commas, 8 MB of CSV from a workbook of a few hundred bytes.
const std::string ESPARSA = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"4000\"><c r=\"" +
                            teste::referencia(3999, 1999) + "\" t=\"inlineStr\"><is><t>a,\"b\"</t></is></c></row>";

// Builds the expected CSV. Row 1 is 1 followed by 1999 commas, rows 2 to 3999 are only commas, and
// row 4000 ends with the text quoted, its inner quotes doubled.
std::string csv_da_esparsa() {
    const std::string vazias(1999, ',');
    std::string csv = "\xEF\xBB\xBF" "1" + vazias + "\r\n";
    for (int linha = 2; linha < 4000; ++linha) csv += vazias + "\r\n";
    return csv + vazias + "\"a,\"\"b\"\"\"\r\n";
}

// The CSV of a sparse sheet can be far larger than the memory at hand: it is
// written and checked a block at a time, never held whole.
TEST(ConverterPlanilha, CsvDeAbaEsparsaNaoFicaInteiroNaMemoria) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    const fs::path esparsa = livro_montado(pasta, "esparsa.xlsx", {ESPARSA});
    // Messages and number formats are loaded once, before the measure.
    ASSERT_TRUE(
        converter_planilha(trabalho(livro_montado(pasta, "um.xlsx", {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"}),
                                    FormatoAlvo::csv, Separador::virgula, false, pasta / "aquecer")));
    // Takes a baseline for peak memory; acrescimo then reports how much the peak grew during the
    // conversion.
    const teste::PicoDeMemoria pico;
    auto saidas = converter_planilha(trabalho(esparsa, FormatoAlvo::csv, Separador::virgula, false, pasta / "s"));
    const std::uint64_t acrescimo = pico.acrescimo();
    ASSERT_TRUE(saidas) << texto_do_erro(saidas.error());
    const std::string esperado = csv_da_esparsa();
    ASSERT_EQ(saidas->size(), 1U);
    EXPECT_EQ((*saidas)[0].detalhe, "4.000 linhas");
    EXPECT_EQ((*saidas)[0].bytes, esperado.size());
    std::ostringstream escrito;
    // Reads the file in binary so the CRLFs are compared unchanged.
    escrito << std::ifstream(pasta / "s" / "esparsa.csv", std::ios::binary).rdbuf();
    EXPECT_TRUE(escrito.str() == esperado);
    // The peak may rise by less than a quarter of the CSV size, about 2 MB for 8 MB.
    EXPECT_LT(acrescimo, esperado.size() / 4) << "peak grew by " << acrescimo << " bytes for a CSV of " << esperado.size();
}

// The file size limit, for one test: writing past it fails as on a full disk.
class LimiteDeTamanho {
public:
    // Lowers only the soft RLIMIT_FSIZE and ignores SIGXFSZ, so a write past the limit fails with
    // EFBIG instead of killing the process. The old limit and handler are kept for the destructor.
    explicit LimiteDeTamanho(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &antes_);
        sinal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limite = antes_;
        limite.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    // Restores the limit before the handler, so no oversized write can arrive under the default
    // signal action.
    ~LimiteDeTamanho() {
        ::setrlimit(RLIMIT_FSIZE, &antes_);
        std::signal(SIGXFSZ, sinal_);
    }
    // Copies would restore the saved limit and handler more than once.
    LimiteDeTamanho(const LimiteDeTamanho&) = delete;
    LimiteDeTamanho& operator=(const LimiteDeTamanho&) = delete;

private:
    rlimit antes_{};
    void (*sinal_)(int) = SIG_DFL;
};

// A write refused half-way through is a write error on the partial file,
// which does not stay.
TEST(ConverterPlanilha, CsvQueNaoCabeEhErroDeGravacaoSemParcial) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    const fs::path esparsa = livro_montado(pasta, "esparsa.xlsx", {ESPARSA});
    fs::create_directories(pasta / "s");
    // nome_parcial gives the temporary name used while writing; the error must name it, not the
    // final file.
    const fs::path parcial = nome_parcial(pasta / "s", "esparsa", "csv");
    std::expected<std::vector<Saida>, ErroConversao> saidas;
    {
        // 1 MiB is far below the 8 MB the sparse sheet's CSV needs.
        const LimiteDeTamanho limite(1U << 20U);
        saidas = converter_planilha(trabalho(esparsa, FormatoAlvo::csv, Separador::virgula, false, pasta / "s"));
    }
    ASSERT_FALSE(saidas);
    EXPECT_EQ(saidas.error(),
              ErroConversao(erros::Gravacao{texto_caminho(parcial), texto_erro_es(std::make_error_code(std::errc::file_too_large))}));
    EXPECT_TRUE(nomes_na(pasta / "s").empty());
}

// The row detail follows the language's digit grouping and plural: one takes the singular, and
// zero takes the plural in pt-BR.
TEST(DetalheLinhas, PluralENumeroDoIdioma) {
    const struct {
        const char* idioma;
        std::uint64_t n;
        const char* detalhe;
    } casos[] = {
        {"pt-BR", 1, "1 linha"}, {"pt-BR", 0, "0 linhas"}, {"pt-BR", 1234567, "1.234.567 linhas"},
        {"en", 1, "1 row"},      {"en", 1234, "1,234 rows"},
    };
    for (const auto& caso : casos) {
        IdiomaNoTeste idioma(caso.idioma);
        EXPECT_EQ(detalhe_linhas(caso.n), caso.detalhe) << caso.idioma;
    }
}

}  // namespace
}  // namespace conversao::planilha
