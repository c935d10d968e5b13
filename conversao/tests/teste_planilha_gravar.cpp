/*
 * Tests the XLSX writer and its support code. It covers sheet-name cleaning and de-duplication
 * through nome_de_aba, round trips of every cell type through gravar_xlsx and abrir_livro, a
 * cross-check of the written file against openpyxl run as a subprocess, and the piecewise ZIP
 * writer PacoteGravado. Most tests build Aba objects with the por_* setters, call concluir, write
 * them into a PastaTemporaria and read them back with the library's own reader. IdiomaNoTeste pins
 * the message language wherever expected names or messages depend on it. Limit tests check that a
 * sheet or cell one past the limit fails with GrandeDemais and leaves no file.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_planilha.hpp"
#include "planilha/gravar_xlsx.hpp"
#include "planilha/leitor.hpp"
#include "planilha/pacote.hpp"
#include "planilha/pacote_gravado.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {
namespace {

using teste::descrever;
using teste::IdiomaNoTeste;
using teste::PastaTemporaria;
using Descricao = std::vector<std::string>;
namespace fs = std::filesystem;

// Passes each raw name to nome_de_aba together with the names already accepted, so later
// duplicates get numbered suffixes. For example, {"Data", "DATA"} yields {"Data", "DATA (2)"},
// which shows that duplicates are compared without regard to case.
std::vector<std::string> nomes_dados(const std::vector<std::string>& lidos) {
    std::vector<std::string> dados;
    for (const std::string& lido : lidos) dados.push_back(nome_de_aba(lido, dados));
    return dados;
}

// Concatenates pedaco vezes times; zero times gives an empty string.
std::string repetido(std::string_view pedaco, std::size_t vezes) {
    std::string t;
    for (std::size_t i = 0; i < vezes; ++i) t += pedaco;
    return t;
}

// Each case lists raw names in order and the names expected back. Forbidden characters are
// removed, surrounding blanks and apostrophes are trimmed, and an empty result becomes the
// localized default name with numbering. Names are cut to 31 characters, and duplicates that
// differ only in case get " (n)".
TEST(NomeDeAba, Casos) {
    IdiomaNoTeste idioma("pt-BR");
    // Eleven copies of a name at the 31-character limit show the suffix eating into the base: 27
    // characters plus " (2)" make 31, and from " (10)" on only 26 remain. The multibyte case keeps
    // 31 copies of its sequence, so the limit counts characters, not bytes.
    const std::string trinta_e_um = repetido("a", 31);
    const struct {
        std::vector<std::string> lidos;
        std::vector<std::string> dados;
    } casos[] = {
        {{"Q1/Q2: [plan]?"}, {"Q1Q2 plan"}},
        {{"  'Budget'  "}, {"Budget"}},
        {{"*/:", " ' ' ", ""}, {"Planilha", "Planilha (2)", "Planilha (3)"}},
        {{repetido("b", 40)}, {repetido("b", 31)}},
        {{"Data", "DATA", "data"}, {"Data", "DATA (2)", "data (3)"}},
        {{"Data (2)", "Data", "Data"}, {"Data (2)", "Data", "Data (3)"}},
        {{"\xC3\x84pfel", "\xC3\xA4PFEL"}, {"\xC3\x84pfel", "\xC3\xA4PFEL (2)"}},
        {{"Stra\xC3\x9F" "e", "STRASSE"}, {"Stra\xC3\x9F" "e", "STRASSE (2)"}},
        // The cut at 31 characters must not leave a blank or an apostrophe at the end.
        {{repetido("c", 30) + " d"}, {repetido("c", 30)}},
        {{repetido("e", 30) + "'f"}, {repetido("e", 30)}},
        {{repetido("\xF0\x9F\x98\x80", 35)}, {repetido("\xF0\x9F\x98\x80", 31)}},
        {std::vector<std::string>(11, trinta_e_um),
         {trinta_e_um, repetido("a", 27) + " (2)", repetido("a", 27) + " (3)", repetido("a", 27) + " (4)",
          repetido("a", 27) + " (5)", repetido("a", 27) + " (6)", repetido("a", 27) + " (7)",
          repetido("a", 27) + " (8)", repetido("a", 27) + " (9)", repetido("a", 26) + " (10)",
          repetido("a", 26) + " (11)"}},
    };
    // The first raw name labels a failing case in the test output.
    for (const auto& caso : casos) {
        EXPECT_EQ(nomes_dados(caso.lidos), caso.dados) << caso.lidos.front();
    }
    // In English the fallback changes: "[]" is empty once its forbidden characters are removed,
    // and becomes "Sheet".
    IdiomaNoTeste ingles("en");
    EXPECT_EQ(nome_de_aba("[]", {}), "Sheet");
}

// Writes the sheets and reads them back whole.
std::vector<Aba> ida_e_volta(const std::vector<Aba>& abas, std::vector<std::string>* nomes = nullptr) {
    // The folder is deleted when this function returns, so every sheet is read back before then.
    // The origem path only has to name the source for error values; the file itself need not
    // exist.
    PastaTemporaria pasta;
    const fs::path destino = pasta / "saida.xlsx";
    auto gravado = gravar_xlsx(abas, destino, pasta / "origem.csv");
    EXPECT_TRUE(gravado) << (gravado ? "" : texto_do_erro(gravado.error()));
    auto livro = abrir_livro(destino);
    EXPECT_TRUE(livro) << livro.error().mensagem;
    // Sheet names are copied out only when the caller asks for them.
    if (nomes != nullptr) *nomes = (*livro)->nomes_abas();
    std::vector<Aba> lidas;
    // Reads every sheet by index, in the order the workbook lists them.
    for (std::size_t i = 0; i < (*livro)->nomes_abas().size(); ++i) {
        auto aba = (*livro)->ler_aba(i);
        EXPECT_TRUE(aba) << aba.error().mensagem;
        lidas.push_back(std::move(*aba));
    }
    return lidas;
}

// Positions are 0-based, so row 4, column 2 is C5. Each cell must come back with the same kind and
// value, which descrever labels t, n, b or d.
TEST(GravarXlsx, CadaTipoVoltaIgual) {
    Aba aba("Tipos");
    aba.por_texto(4, 2, "em C5");
    aba.por_numero(5, 2, 1234.5);
    aba.por_numero(5, 3, 0.1);
    // The sign of -0.0 must survive writing and reading ("E6 n:-0").
    aba.por_numero(5, 4, -0.0);
    // Fifteen significant digits must come back exactly and without exponent notation.
    aba.por_numero(5, 5, 123456789012345.0);
    aba.por_logico(6, 2, true);
    aba.por_logico(6, 3, false);
    // 45000 is a day serial that the reader reports as 2023-03-15; the .5 fraction adds noon.
    aba.por_data_hora(7, 2, 45000);
    aba.por_data_hora(7, 3, 45000.5);
    // The explicit length keeps the embedded NUL byte; the expected description is built the same
    // way.
    aba.por_texto(8, 2, std::string("nul\0dentro", 10));
    // Text that already looks like an _xHHHH_ escape must read back literally, so the writer has
    // to escape it.
    aba.por_texto(8, 3, "literal _x0041_ e _x005F_");
    aba.por_texto(8, 4, "cr\r\nlf\ttab\x01" "fim");
    // Text starting with = and a zero-padded number must stay text, not become a formula or a
    // number.
    aba.por_texto(8, 5, "=1+1");
    aba.por_texto(8, 6, "00123");
    aba.por_texto(8, 7, " ");
    aba.por_texto(8, 8, "n\xC3\xA3o \xEF\xBF\xBF \xF0\x9F\x98\x80");
    // Non-finite numbers come back as the texts NAN, INF and -INF rather than as numbers.
    aba.por_numero(9, 2, std::numeric_limits<double>::quiet_NaN());
    aba.por_numero(9, 3, std::numeric_limits<double>::infinity());
    aba.por_numero(9, 4, -std::numeric_limits<double>::infinity());
    aba.concluir();
    std::vector<Aba> abas;
    abas.push_back(std::move(aba));
    const std::vector<Aba> lidas = ida_e_volta(abas);
    ASSERT_EQ(lidas.size(), 1U);
    EXPECT_EQ(descrever(lidas[0]),
              (Descricao{"C5 t:em C5", "C6 n:1234.5", "D6 n:0.1", "E6 n:-0", "F6 n:123456789012345",
                         "C7 b:1", "D7 b:0", "C8 d:2023-03-15", "D8 d:2023-03-15 12:00:00",
                         std::string("C9 t:nul\0dentro", 15), "D9 t:literal _x0041_ e _x005F_",
                         "E9 t:cr\r\nlf\ttab\x01" "fim", "F9 t:=1+1", "G9 t:00123", "H9 t: ",
                         "I9 t:n\xC3\xA3o \xEF\xBF\xBF \xF0\x9F\x98\x80", "C10 t:NAN", "D10 t:INF",
                         "E10 t:-INF"}));
}

// Every cell as openpyxl reads it ("Folha\tC5\ts\t'texto'\tGeneral").
std::vector<std::string> celulas_no_openpyxl(const fs::path& livro) {
    // Runs the helper script beside this source file, with the workbook path in single quotes.
    // Stderr is merged into the captured output so that a script failure shows up in the test's
    // comparison.
    const std::string comando = "/usr/bin/python3 " +
                                (fs::path(__FILE__).parent_path() / "dados" / "celulas_openpyxl.py").string() +
                                " '" + livro.string() + "' 2>&1";
    std::FILE* saida = ::popen(comando.c_str(), "r");
    // If the process cannot start, the empty result makes the caller's comparison fail instead of
    // crashing.
    if (saida == nullptr) return {};
    std::string texto;
    char bloco[4096];
    while (const std::size_t n = std::fread(bloco, 1, sizeof bloco, saida)) texto.append(bloco, n);
    // A non-zero exit returns all the output as a single line prefixed "failed: ".
    if (::pclose(saida) != 0) return {"failed: " + texto};
    std::vector<std::string> linhas;
    // Splits on newlines. A trailing newline adds no empty last line, because the loop stops once
    // inicio reaches the end; a last line without a newline is taken whole through npos.
    for (std::size_t inicio = 0; inicio < texto.size();) {
        const std::size_t fim = texto.find('\n', inicio);
        linhas.push_back(texto.substr(inicio, fim - inicio));
        inicio = fim == std::string::npos ? texto.size() : fim + 1;
    }
    return linhas;
}

// Skips the test when the system Python cannot import openpyxl.
TEST(GravarXlsx, OpenpyxlLeAsMesmasCelulas) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3-openpyxl is not installed";
    }
    // The sheet name contains XML-special characters. The cells hold quotes, markup-like text,
    // edge blanks, a literal escape sequence and a long text far out at AB10, so the writer's
    // escaping is checked by a reader independent of this library.
    Aba aba("Mista & <1>");
    aba.por_texto(0, 0, "aspas \"duplas\" e 'simples'");
    aba.por_texto(0, 1, "<tag> & &amp;");
    aba.por_texto(0, 3, "n\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80");
    aba.por_texto(0, 4, "  margens  ");
    // openpyxl returns this cell as _x005F_x0041_, the escaped form the writer stored, so the
    // expected line shows that escaping.
    aba.por_texto(0, 5, "literal _x0041_");
    aba.por_numero(1, 0, 42);
    aba.por_numero(1, 1, -1234.5);
    // 0.1 + 0.2 checks that all shortest round-trip digits are written, giving
    // 0.30000000000000004.
    aba.por_numero(1, 2, 0.1 + 0.2);
    aba.por_numero(1, 3, 1e20);
    aba.por_numero(1, 4, 123456789012345.0);
    aba.por_logico(2, 0, true);
    aba.por_data_hora(2, 1, 45000);
    aba.por_data_hora(2, 2, 45000.75);
    // Half of MAX_CARACTERES_CELULA copies of a two-character piece give a text close to the
    // character limit. Its byte length is larger, because one character of the piece is multibyte.
    aba.por_texto(9, 27, repetido("x\xC3\xA9", static_cast<std::size_t>(MAX_CARACTERES_CELULA) / 2));
    aba.concluir();
    std::vector<Aba> abas;
    abas.push_back(std::move(aba));
    PastaTemporaria pasta;
    const fs::path destino = pasta / "saida.xlsx";
    auto gravado = gravar_xlsx(abas, destino, pasta / "origem.csv");
    ASSERT_TRUE(gravado) << texto_do_erro(gravado.error());
    // Builds the same long text again for the expected line.
    const std::string longo = repetido("x\xC3\xA9", static_cast<std::size_t>(MAX_CARACTERES_CELULA) / 2);
    // openpyxl also reports each cell's number format. Dates come with day-first date formats, and
    // the .75 fraction is read as 18:00.
    EXPECT_EQ(celulas_no_openpyxl(destino),
              (std::vector<std::string>{
                  "Mista & <1>\tA1\ts\t'aspas \"duplas\" e \\'simples\\''\tGeneral",
                  "Mista & <1>\tB1\ts\t'<tag> & &amp;'\tGeneral",
                  "Mista & <1>\tD1\ts\t'n\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80'\tGeneral",
                  "Mista & <1>\tE1\ts\t'  margens  '\tGeneral",
                  "Mista & <1>\tF1\ts\t'literal _x005F_x0041_'\tGeneral",
                  "Mista & <1>\tA2\tn\t42\tGeneral",
                  "Mista & <1>\tB2\tn\t-1234.5\tGeneral",
                  "Mista & <1>\tC2\tn\t0.30000000000000004\tGeneral",
                  "Mista & <1>\tD2\tn\t1e+20\tGeneral",
                  "Mista & <1>\tE2\tn\t123456789012345\tGeneral",
                  "Mista & <1>\tA3\tb\tTrue\tGeneral",
                  "Mista & <1>\tB3\td\tdatetime.datetime(2023, 3, 15, 0, 0)\tdd/mm/yyyy",
                  "Mista & <1>\tC3\td\tdatetime.datetime(2023, 3, 15, 18, 0)\tdd/mm/yyyy hh:mm:ss",
                  "Mista & <1>\tAB10\ts\t'" + longo + "'\tGeneral",
              }));
}

// Pieces deflated apart, joined in one part, read back through the reader's
// own ZIP access (which checks each part's CRC), beside the same bytes
// written as one whole part.
TEST(PacoteGravado, PedacosFormamAMesmaParte) {
    // The fixed seed gives the same 3 MiB (3 × 1,048,576 bytes) of hard-to-compress bytes on every
    // run.
    std::mt19937 gerador(7);
    std::string aleatorio(3U << 20U, '\0');
    for (char& c : aleatorio) c = static_cast<char>(gerador());
    // Each case stores dados twice: once whole through adicionar, and once split into pieces of at
    // most pedaco bytes, each deflated separately. The empty case and the one-byte pieces test the
    // edges of the split.
    const struct {
        const char* nome;
        std::string dados;
        std::size_t pedaco;
    } casos[] = {
        {"vazio", "", 1},
        {"um pedaco", repetido("<c r=\"A1\"><v>1</v></c>", 1000), 1U << 20U},
        {"xml em pedacos", repetido("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>", 50000),
         100000},
        {"sem repeticao", aleatorio, 700000},
        {"pedacos de um byte", "abcdefgh", 1},
    };
    for (const auto& caso : casos) {
        PastaTemporaria pasta;
        const fs::path caminho = pasta / "pacote.zip";
        {
            // The inner block ends the lifetimes of arquivo and pacote before Pacote::abrir reads
            // the file.
            auto arquivo = so::criar_novo(caminho);
            ASSERT_TRUE(arquivo);
            PacoteGravado pacote(arquivo->fd());
            // adicionar, iniciar_parte, anexar, concluir_parte and concluir return a falsy value
            // on success, hence ASSERT_FALSE.
            ASSERT_FALSE(pacote.adicionar("inteira.xml", caso.dados));
            ASSERT_FALSE(pacote.iniciar_parte("pedacos.xml"));
            std::size_t inicio = 0;
            // The do-while runs at least once, so empty data still yields one final piece. The
            // second argument marks the piece that ends the stream: "abcdefgh" with pieces of 1
            // gives eight pieces, and only the eighth is flagged.
            do {
                const std::string_view pedaco = std::string_view(caso.dados).substr(inicio, caso.pedaco);
                inicio += pedaco.size();
                PedacoDeflacionado deflacionado;
                ASSERT_TRUE(deflacionar_pedaco(pedaco, inicio >= caso.dados.size(), deflacionado));
                ASSERT_FALSE(pacote.anexar(deflacionado));
            } while (inicio < caso.dados.size());
            ASSERT_FALSE(pacote.concluir_parte());
            ASSERT_FALSE(pacote.concluir());
        }
        auto pacote = Pacote::abrir(caminho);
        ASSERT_TRUE(pacote) << caso.nome << ": " << pacote.error().mensagem;
        // Both parts must read back byte for byte as the source data.
        for (const char* parte : {"inteira.xml", "pedacos.xml"}) {
            const auto indice = pacote->localizar(parte);
            ASSERT_TRUE(indice) << caso.nome << ' ' << parte;
            std::string lido;
            // The callback appends each decompressed block and returns true to continue.
            auto percorrido = pacote->percorrer(*indice, [&](std::string_view bloco) {
                lido += bloco;
                return true;
            });
            ASSERT_TRUE(percorrido) << caso.nome << ' ' << parte << ": " << percorrido.error().mensagem;
            EXPECT_TRUE(lido == caso.dados) << caso.nome << ' ' << parte;
        }
    }
}

// Writing no sheets still gives a workbook with one sheet, named Sheet1 even under pt-BR.
TEST(GravarXlsx, NomesVaziosETodasAsAbas) {
    IdiomaNoTeste idioma("pt-BR");
    std::vector<std::string> nomes;
    EXPECT_EQ(ida_e_volta({}, &nomes).size(), 1U);
    EXPECT_EQ(nomes, (std::vector<std::string>{"Sheet1"}));

    std::vector<Aba> abas;
    // Case-only duplicates and a name with forbidden characters are renamed at write time by the
    // same rules as nome_de_aba. The sheet with no cells must still read back, with zero rows.
    for (const char* nome : {"Data", "DATA", "Q1/Q2", "vazia"}) {
        abas.emplace_back(nome);
        if (std::string_view(nome) != "vazia") abas.back().por_numero(0, 0, 1);
        abas.back().concluir();
    }
    const std::vector<Aba> lidas = ida_e_volta(abas, &nomes);
    EXPECT_EQ(nomes, (std::vector<std::string>{"Data", "DATA (2)", "Q1Q2", "vazia"}));
    EXPECT_EQ(lidas[3].quantas_linhas(), 0U);
}

// Builds a de_DE locale, which uses a decimal comma, in a temporary folder with localedef, and
// makes it the process locale. The workbook must still hold 1.5 and the correct time.
TEST(GravarXlsx, NumerosIndependemDoLocaleDoProcesso) {
    PastaTemporaria locais;
    const std::string comando =
        "localedef -i de_DE -f UTF-8 " + (locais / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(comando.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE";
    ::setenv("LOCPATH", locais.caminho().c_str(), 1);
    // LOCPATH is needed only while setlocale loads the locale, so it is removed right after.
    const char* anterior = std::setlocale(LC_ALL, "de_DE.UTF-8");
    ::unsetenv("LOCPATH");
    // setlocale returns null when the locale cannot be loaded; the test is then skipped rather
    // than run under the old locale.
    if (anterior == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not loadable";
    Aba aba("n");
    aba.por_numero(0, 0, 1.5);
    aba.por_data_hora(0, 1, 45000.25);
    aba.concluir();
    std::vector<Aba> abas;
    abas.push_back(std::move(aba));
    const std::vector<Aba> lidas = ida_e_volta(abas);
    // Puts the C locale back before comparing, so the rest of the process does not run under
    // de_DE.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(descrever(lidas.at(0)), (Descricao{"A1 n:1.5", "B1 d:2023-03-15 06:00:00"}));
}

// One limit case: the sheets to write and the exact GrandeDemais reason expected, or nullptr when
// writing must succeed.
struct CasoLimite {
    const char* nome;
    std::vector<Aba> abas;
    const char* motivo;  // nullptr: written
};

// Makes a one-sheet list. It creates an Aba named nome, lets preencher set cells, then calls
// concluir before the sheet is written.
std::vector<Aba> uma_aba(const char* nome, auto preencher) {
    std::vector<Aba> abas;
    abas.emplace_back(nome);
    preencher(abas.back());
    abas.back().concluir();
    return abas;
}

// The limits are 1,048,576 rows, 16,384 columns and 32,767 characters per cell. Positions are
// 0-based, so index 1,048,575 is the last allowed row. Each limit is hit exactly, which must
// write, and exceeded by one, which must fail and leave no file.
TEST(GravarXlsx, LimitesExatamenteNoEUmAlem) {
    IdiomaNoTeste idioma("pt-BR");
    const std::string no_limite = repetido("x", 32'767);
    const std::string alem = repetido("x", 32'768);
    // The first sheet has a text that is too long and the second has too many rows. The reason
    // expected is the text, so the first problem in sheet order is the one reported.
    std::vector<Aba> texto_e_linhas = uma_aba("a", [&](Aba& a) { a.por_texto(2, 0, alem); });
    texto_e_linhas.emplace_back("b");
    texto_e_linhas.back().por_numero(1'048'576, 0, 1);
    texto_e_linhas.back().concluir();
    // When rows and columns both overflow, only the row reason is given. A text of 32,767
    // multibyte characters still writes, so the text limit counts characters. Counts in messages
    // use pt-BR grouping, as in 1.048.577.
    CasoLimite casos[] = {
        {"linhas no limite", uma_aba("L", [](Aba& a) { a.por_numero(1'048'575, 0, 1); }), nullptr},
        {"linhas alem", uma_aba("Q1/Q2", [](Aba& a) { a.por_numero(1'048'576, 0, 1); }),
         "a aba \"Q1/Q2\" tem 1.048.577 linhas, e o Excel aceita até 1.048.576"},
        {"colunas no limite", uma_aba("C", [](Aba& a) { a.por_numero(0, 16'383, 1); }), nullptr},
        {"colunas alem", uma_aba("C", [](Aba& a) { a.por_numero(0, 16'384, 1); }),
         "a aba \"C\" tem 16.385 colunas, e o Excel aceita até 16.384"},
        {"as duas alem", uma_aba("D", [](Aba& a) { a.por_numero(1'048'576, 16'384, 1); }),
         "a aba \"D\" tem 1.048.577 linhas, e o Excel aceita até 1.048.576"},
        {"texto no limite", uma_aba("T", [&](Aba& a) { a.por_texto(0, 0, no_limite); }), nullptr},
        {"texto fora do plano basico", uma_aba("T", [&](Aba& a) { a.por_texto(0, 0, repetido("\xF0\x9F\x98\x80", 32'767)); }), nullptr},
        {"texto alem", uma_aba("T", [&](Aba& a) { a.por_texto(2, 0, alem); }),
         "a célula da linha 3 tem texto maior do que o Excel aceita (32.767 caracteres)"},
        {"texto antes das linhas", std::move(texto_e_linhas),
         "a célula da linha 3 tem texto maior do que o Excel aceita (32.767 caracteres)"},
    };
    for (const CasoLimite& caso : casos) {
        PastaTemporaria pasta;
        auto gravado = gravar_xlsx(caso.abas, pasta / "s.xlsx", "/origem/v.csv");
        if (caso.motivo == nullptr) {
            EXPECT_TRUE(gravado) << caso.nome;
            EXPECT_TRUE(fs::exists(pasta / "s.xlsx")) << caso.nome;
            continue;
        }
        ASSERT_FALSE(gravado) << caso.nome;
        // The error carries the origem path exactly as passed, not the destination.
        EXPECT_EQ(gravado.error(), ErroConversao(erros::GrandeDemais{"/origem/v.csv", caso.motivo})) << caso.nome;
        // A refused write must not leave the destination file behind.
        EXPECT_FALSE(fs::exists(pasta / "s.xlsx")) << caso.nome;
    }
    // In English the same count is grouped as 16,385, showing that the message follows the active
    // language.
    IdiomaNoTeste ingles("en");
    PastaTemporaria pasta;
    auto gravado = gravar_xlsx(uma_aba("C", [](Aba& a) { a.por_numero(0, 16'384, 1); }), pasta / "s.xlsx", "/o.csv");
    ASSERT_FALSE(gravado);
    EXPECT_NE(gravado.error().como<erros::GrandeDemais>()->motivo.find("16,385"), std::string::npos);
}

// An existing file at the destination makes gravar_xlsx fail with Gravacao and keeps the old
// contents unchanged.
TEST(GravarXlsx, NuncaTruncaUmArquivoExistente) {
    PastaTemporaria pasta;
    teste::escrever_arquivo(pasta / "s.xlsx", "de outra pessoa");
    auto gravado = gravar_xlsx(uma_aba("a", [](Aba& a) { a.por_numero(0, 0, 1); }), pasta / "s.xlsx", "/o.csv");
    ASSERT_FALSE(gravado);
    EXPECT_TRUE(gravado.error().e<erros::Gravacao>());
    EXPECT_EQ(teste::ler_arquivo(pasta / "s.xlsx"), "de outra pessoa");
}

}  // namespace
}  // namespace conversao::planilha
