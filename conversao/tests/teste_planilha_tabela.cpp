/*
 * Tests the text-table side of the spreadsheet code: turning raw bytes into UTF-8 with a named
 * encoding, choosing a separator, splitting CSV, recognising numbers, reading a text file into one
 * Aba, turning date serials into calendar values, storing sparse cells, printing numbers and
 * writing CSV. The helpers csv, dividir and grade turn the library's outputs into strings and rows
 * of strings, so expectations can be written as plain literals. Several tests feed the same input
 * whole and in pieces (to DivisorCsv, ContagemLinhasCsv or a DestinoCsv) and require identical
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "apoio.hpp"
#include "planilha/csv.hpp"
#include "planilha/tabela.hpp"

namespace conversao::planilha {
namespace {

using teste::escrever_arquivo;
using teste::IdiomaNoTeste;
using teste::PastaTemporaria;
using Linhas = std::vector<std::vector<std::string>>;

std::string csv(const Aba& aba, Separador separador) {
    // montar_csv returns a Crescente<char>. It is copied through data() and size() so tests
    // compare whole outputs, byte-order mark included, against literals.
    const Crescente<char> bytes = montar_csv(aba, separador);
    return std::string(bytes.data(), bytes.size());
}

Linhas dividir(std::string_view texto, char separador) {
    // Rows start with one open row because the field callback appends to the last row and the
    // end-of-line callback opens the next.
    Linhas linhas(1);
    dividir_csv(
        texto, separador, [&](std::string_view campo) { linhas.back().emplace_back(campo); },
        [&] { linhas.emplace_back(); });
    // Every line end opens one row too many. Dropping it turns "a\nb" into {{"a"},{"b"}}, and
    // empty text, which gets no line end, into no rows at all.
    linhas.pop_back();
    return linhas;
}

TEST(DecodificarTexto, CadaCodificacao) {
    // A leading EF BB BF is dropped and reported as UTF-8. FF FE and FE FF select UTF-16 with the
    // low or high byte first. Unmarked text that is not valid UTF-8 is read as Windows-1252, where
    // the five bytes it leaves undefined become the same code points.
    const struct {
        std::string bytes;
        std::string texto;
        std::string_view codificacao;
    } casos[] = {
        {"", "", "UTF-8"},
        {"a;b\r\n", "a;b\r\n", "UTF-8"},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9", "UTF-8"},
        // With the mark an invalid byte is repaired; without it the bytes are Windows-1252.
        {"\xEF\xBB\xBF" "a\xFFz", "a\xEF\xBF\xBDz", "UTF-8"},
        {"a\xFFz", "a\xC3\xBFz", "Windows-1252"},
        {"\x80\x81\x8D\x8F\x90\x9D\x9F", "\xE2\x82\xAC\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC5\xB8",
         "Windows-1252"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9", "Windows-1252"},
        {std::string("\xFF\xFE" "a\0\xE9\0", 6), "a\xC3\xA9", "UTF-16"},
        {std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9", "UTF-16"},
        // A surrogate pair, a lone surrogate and an odd trailing byte.
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8x", 9), "\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD",
         "UTF-16"},
        // UTF-16 without its mark is never guessed: these bytes happen to be valid UTF-8.
        {std::string("a\0b\0", 4), std::string("a\0b\0", 4), "UTF-8"},
    };
    for (const auto& caso : casos) {
        const TextoDecodificado d = decodificar_texto(caso.bytes);
        EXPECT_EQ(d.texto, caso.texto) << caso.bytes;
        EXPECT_EQ(d.codificacao, caso.codificacao) << caso.bytes;
    }
}

TEST(DetectarSeparador, Casos) {
    // Fifty comma lines come before sixty semicolon lines, which carry more separators each. ','
    // is still expected, so the later lines must not outweigh the first fifty.
    std::string cinquenta_virgulas;
    for (int i = 0; i < 50; ++i) cinquenta_virgulas += "a,b,c\n";
    for (int i = 0; i < 60; ++i) cinquenta_virgulas += "a;b;c;d\n";
    const struct {
        std::string texto;
        // ';' is the answer when no candidate is found. Separators inside quotes are not counted:
        // "1,5";"2,5" gives ';', though unquoted the commas would win.
        char separador;
    } casos[] = {
        {"", ';'},
        {"nada aqui\n", ';'},
        {"a;b;c\nd;e;f\n", ';'},
        {"a,b,c\nd,e,f\n", ','},
        {"a|b|c\nd|e|f\n", '|'},
        {"a\tb\nc\td\n", '\t'},
        {"1,5;2,5\n3,5;4,5\n", ','},
        {"\"1,5\";\"2,5\"\n\"3,5\";\"4,5\"\n", ';'},
        {"\"x;y\",1\n\"x;y\",2\n", ','},
        {"a;b\n\n   \na,b,c\n", ','},  // as many lines each: the larger usual count wins
        {"a,b\r\nc,d\r\n", ','},
        {cinquenta_virgulas, ','},
        // Only LF ends a line here: the whole text is one line with three ';' and two ','.
        {"a;b;c;d\ra,b,c\r", ';'},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(detectar_separador(caso.texto), caso.separador) << caso.texto;
    }
}

TEST(DividirCsv, Casos) {
    const struct {
        std::string_view texto;
        char separador;
        // Each ending (CR, LF or CRLF) closes one line. A trailing separator leaves an empty last
        // field. A quote in the middle of a field is kept as a letter, text after a closing quote
        // is appended, and an unclosed quote runs to the end of the text.
        Linhas linhas;
    } casos[] = {
        {"", ';', {}},
        {"a;b\nc;d\n", ';', {{"a", "b"}, {"c", "d"}}},
        {"a;b;\n", ';', {{"a", "b", ""}}},
        {"a\n\nb", ';', {{"a"}, {""}, {"b"}}},
        {"a\rb\r\nc\n", ';', {{"a"}, {"b"}, {"c"}}},
        {"a;\"b;c\";\"x \"\"y\"\" z\"\n", ';', {{"a", "b;c", "x \"y\" z"}}},
        {"\"linha\nquebrada\";2\n", ';', {{"linha\nquebrada", "2"}}},
        {"ab\"c;d\n", ';', {{"ab\"c", "d"}}},
        {"\"ab\"cd;e", ';', {{"abcd", "e"}}},
        {"\"aberta;sem fim\nx", ';', {{"aberta;sem fim\nx"}}},
        {"a,b;c", ',', {{"a", "b;c"}}},
        {"\"fim\"", ';', {{"fim"}}},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(dividir(caso.texto, caso.separador), caso.linhas) << caso.texto;
    }
}

TEST(ReconhecerNumero, Casos) {
    const std::optional<double> nada;
    const struct {
        std::string_view campo;
        char decimal;
        // With ',' as the decimal mark, '.' only groups exactly three digits: "1.500" is 1500,
        // "1.5" and "1.2345" are refused. A sign other than '-', exponents, leading zeros and a
        // bare mark at either end are refused. At most 15 digits are taken across both sides:
        // 123456789012345 passes, one more digit fails.
        std::optional<double> valor;
    } casos[] = {
        {"1.234,56", ',', 1234.56}, {"1.500", ',', 1500.0}, {"1.5", ',', nada},
        {"12,5", ',', 12.5},        {"-3", ',', -3.0},      {"+3", ',', nada},
        {"007", ',', nada},         {"0,25", ',', 0.25},    {" 42 ", ',', 42.0},
        {"\xC2\xA0" "42", ',', 42.0},
        {"1.2345", ',', nada},      {"12,", ',', nada},     {",5", ',', nada},
        {"-", ',', nada},           {"1,234.5", '.', 1234.5}, {"3.14", '.', 3.14},
        {"0.123", ',', nada},       {"0", ',', 0.0},        {"1,2,3", ',', nada},
        {"1e5", '.', nada},         {"1.2.3", '.', nada},   {"1 000", ',', nada},
        {"1234.567.890", ',', nada}, {"12.345.678", ',', 12345678.0}, {"", ',', nada},
        {"123456789012345", ',', 123456789012345.0}, {"1234567890123456", ',', nada},
        {"12345678901234,5", ',', 12345678901234.5}, {"12345678901234,56", ',', nada},
        {"1.000,", ',', nada},      {"1,5 ", '.', nada},
        // Spaces outside ASCII at either end are trimmed too; other letters are not.
        {"42\xE2\x80\x83", ',', 42.0}, {"\t-7\n", ',', -7.0}, {"42\xC3\xA9", ',', nada},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(reconhecer_numero(caso.campo, caso.decimal), caso.valor) << caso.campo;
    }
    // "-0" must keep its sign; an EXPECT_EQ against 0.0 could not show that, since -0 == 0.
    const std::optional<double> menos_zero = reconhecer_numero("-0", ',');
    ASSERT_TRUE(menos_zero);
    EXPECT_TRUE(std::signbit(*menos_zero));
}

// The digits are read as one integer and divided by a power of ten: that
// must be the double the decimal text itself reads as, at every length and
// every place of the decimal separator.
TEST(ReconhecerNumero, IgualAoTextoDecimal) {
    // A fixed seed draws the same numbers on every run, so a failing field can be reproduced.
    std::mt19937_64 sorteio(7);
    for (std::size_t digitos = 1; digitos <= MAX_DIGITOS_NUMERO; ++digitos) {
        // Every split of the digits into integer and fraction parts is tried. With digitos 3 and
        // inteiros 1 the text is "d.dd"; with inteiros equal to digitos there is no mark.
        for (std::size_t inteiros = 1; inteiros <= digitos; ++inteiros) {
            for (int vez = 0; vez < 40; ++vez) {
                std::string decimal = vez % 2 == 0 ? "" : "-";
                // The first digit is drawn from 1 to 9, since a leading zero makes
                // reconhecer_numero refuse the field.
                decimal += static_cast<char>('1' + sorteio() % 9);
                for (std::size_t k = 1; k < digitos; ++k) {
                    if (k == inteiros) decimal += '.';
                    decimal += static_cast<char>('0' + sorteio() % 10);
                }
                double esperado = 0;
                const auto fim = decimal.data() + decimal.size();
                // from_chars must consume the whole text; its correctly rounded double is the
                // reference.
                ASSERT_EQ(std::from_chars(decimal.data(), fim, esperado).ptr, fim);
                std::string campo = decimal;
                // The only '.' is the decimal point, so after swapping it for ',' the field
                // contains no grouping points.
                std::replace(campo.begin(), campo.end(), '.', ',');
                const std::optional<double> lido = reconhecer_numero(campo, ',');
                ASSERT_TRUE(lido) << campo;
                // Bit patterns are compared so the two doubles must agree exactly, down to the
                // last bit.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(*lido), std::bit_cast<std::uint64_t>(esperado)) << campo;
            }
        }
    }
}

// Fields that lie whole inside a piece are handed over where they lie; the
// others are gathered across pieces. Both give the same fields: every text
// of up to five characters among quote, separator, CR, LF and a letter,
// split whole, a character at a time, and cut in two at every place.
TEST(DividirCsv, OsPedacosNaoMudamOsCampos) {
    constexpr std::string_view ALFABETO = "\";\r\na";
    std::vector<std::string> textos{""};
    // The vector grows while it is walked, so an index is used instead of iterators that push_back
    // would invalidate. Texts of length 5 are not extended, which ends the loop after
    // 1+5+25+125+625+3125 = 3906 texts.
    for (std::size_t inicio = 0; inicio < textos.size(); ++inicio) {
        if (textos[inicio].size() == 5) continue;
        for (const char c : ALFABETO) textos.push_back(textos[inicio] + c);
    }
    const auto em_pedacos = [](const std::vector<std::string_view>& pedacos) {
        Linhas linhas(1);
        auto campo = [&](std::string_view c) { linhas.back().emplace_back(c); };
        auto fim_linha = [&] { linhas.emplace_back(); };
        // The callback types are reference types, so the divider calls these two lambdas, which
        // fill linhas.
        DivisorCsv<decltype(campo)&, decltype(fim_linha)&> divisor(';', campo, fim_linha);
        for (const std::string_view pedaco : pedacos) divisor.alimentar(pedaco);
        // terminar delivers what is still pending: for "a" fed in one piece, its field and line
        // end come only here.
        divisor.terminar();
        linhas.pop_back();
        return linhas;
    };
    for (const std::string& texto : textos) {
        const Linhas inteiro = dividir(texto, ';');
        std::vector<std::string_view> caracteres;
        for (std::size_t k = 0; k < texto.size(); ++k) caracteres.push_back(std::string_view(texto).substr(k, 1));
        ASSERT_EQ(em_pedacos(caracteres), inteiro) << testing::PrintToString(texto);
        // The cut runs up to texto.size() inclusive, so an empty first or last piece is also
        // tried.
        for (std::size_t corte = 0; corte <= texto.size(); ++corte) {
            const std::string_view t = texto;
            ASSERT_EQ(em_pedacos({t.substr(0, corte), t.substr(corte)}), inteiro)
                << testing::PrintToString(texto) << " cut at " << corte;
        }
    }
}

TEST(TabelaTexto, PelaExtensao) {
    const struct {
        // The last extension decides and case does not matter. A name made only of ".csv" is not a
        // table, but "a..csv" is.
        const char* caminho;
        bool tabela;
    } casos[] = {
        {"/d/dados.csv", true}, {"dados.CSV", true}, {"x.Tsv", true},     {"notas.txt", true},
        {"dados.csv.bak", false}, {".csv", false},   {"/d/planilha.xlsx", false}, {"csv", false},
        {"/d/", false},         {"a..csv", true},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(e_tabela_texto(caso.caminho), caso.tabela) << caso.caminho;
    }
}

// The sheet's cells as texts, "" where nothing is stored, row by row up to
// the last used row.
Linhas grade(const Aba& aba) {
    // One row per sheet row up to the last used one. quantas_linhas counts only stored rows, and
    // indice_linha gives each stored row's sheet row.
    Linhas linhas(aba.linhas_usadas());
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        auto& linha = linhas[aba.indice_linha(k)];
        for (const Celula& c : aba.celulas_da_linha(k)) {
            // Cells of a row come in ascending column order (as the Aba test below expects), so
            // each resize only grows the row.
            linha.resize(c.coluna() + 1);
            // Numbers are prefixed with '#' so 1234.5 reads "#1234.5" and cannot be mistaken for a
            // text holding the same digits.
            linha[c.coluna()] = c.tipo() == Tipo::texto ? std::string(aba.texto(c))
                                                       : "#" + texto_do_numero(c.numero());
        }
    }
    return linhas;
}

TEST(LerTabelaTexto, ArquivosInteiros) {
    // The leitura descriptions come out in Portuguese under this language.
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    const struct {
        const char* nome;
        std::string bytes;
        bool tudo_texto;
        std::string leitura;
        // An all-empty row such as ";" stores nothing and vanishes, while "   " stays text. The
        // decimal mark is ',' except where ',' is the separator, so "3,5" after a tab is 3.5 and
        // "2.5" in the comma file is 2.5. With tudo_texto every field stays text.
        Linhas linhas;
    } casos[] = {
        {"vazio.csv", "", false, "UTF-8, separado por ponto e vírgula", {}},
        {"vendas 2024.csv", "nome;valor\r\nana;1.234,5\r\n;\r\n", false,
         "UTF-8, separado por ponto e vírgula", {{"nome", "valor"}, {"ana", "#1234.5"}}},
        {"w.txt", "a|b\n\xE9|   \n", false, "Windows-1252, separado por barra vertical",
         {{"a", "b"}, {"\xC3\xA9", "   "}}},
        {"t.tsv", "1;2\t3,5\n", false, "UTF-8, separado por tabulação", {{"1;2", "#3.5"}}},
        {"u.csv", std::string("\xFF\xFE" "1\0,\0" "2\0.\0" "5\0", 12), false,
         "UTF-16, separado por vírgula", {{"#1", "#2.5"}}},
        {"texto.csv", "1;2\n;x\n", true, "UTF-8, separado por ponto e vírgula", {{"1", "2"}, {"", "x"}}},
    };
    for (const auto& caso : casos) {
        escrever_arquivo(pasta / caso.nome, caso.bytes);
        auto lida = ler_tabela_texto(pasta / caso.nome, caso.tudo_texto);
        ASSERT_TRUE(lida) << caso.nome;
        ASSERT_EQ(lida->abas.size(), 1U);
        EXPECT_EQ(lida->leitura, caso.leitura) << caso.nome;
        EXPECT_EQ(grade(lida->abas[0]), caso.linhas) << caso.nome;
    }
    auto lida = ler_tabela_texto(pasta / "vendas 2024.csv", false);
    // The sheet is named after the file without its extension, spaces kept; the file was written
    // by the loop above.
    EXPECT_EQ(lida->abas[0].nome(), "vendas 2024");
}

TEST(LerTabelaTexto, SemArquivoEhErroDeLeitura) {
    PastaTemporaria pasta;
    // Both a missing file and the folder itself must fail with erros::Leitura.
    for (const auto& caminho : {pasta / "falta.csv", pasta.caminho()}) {
        auto lida = ler_tabela_texto(caminho, false);
        ASSERT_FALSE(lida);
        EXPECT_TRUE(lida.error().e<erros::Leitura>()) << caminho;
    }
}

TEST(DataHoraDeSerial, SistemaDe1900) {
    const struct {
        double serial;
        // The last field repeats the serial. Serial 60 gives 28 February 1900 like 59, and 0 gives
        // 31 December 1899.
        DataHora data;
    } casos[] = {
        {45000, {2023, 3, 15, 0, 0, 0, 45000}},
        {45000.5, {2023, 3, 15, 12, 0, 0, 45000.5}},
        {45292.75, {2024, 1, 1, 18, 0, 0, 45292.75}},
        {1, {1900, 1, 1, 0, 0, 0, 1}},
        {59, {1900, 2, 28, 0, 0, 0, 59}},
        {60, {1900, 2, 28, 0, 0, 0, 60}},
        {61, {1900, 3, 1, 0, 0, 0, 61}},
        {0, {1899, 12, 31, 0, 0, 0, 0}},
        {1462, {1904, 1, 1, 0, 0, 0, 1462}},
        {45000 + (12 * 3600 + 34 * 60 + 56.789) / 86400, {2023, 3, 15, 12, 34, 56, 45000 + (12 * 3600 + 34 * 60 + 56.789) / 86400}},
        {2958465.99999, {9999, 12, 31, 23, 59, 59, 2958465.99999}},
        {-693960, {0, 1, 1, 0, 0, 0, -693960}},  // below 60 a serial counts one day more
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(data_hora_de_serial(caso.serial), caso.data) << caso.serial;
    }
    // The first two values lie one day past each end of the range accepted above; infinities, NaN
    // and huge magnitudes are refused as well.
    for (const double fora : {2958466.0, -693961.0, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::nan(""), 1e300, -1e300}) {
        EXPECT_FALSE(data_hora_de_serial(fora)) << fora;
    }
}

TEST(Aba, EsparsaEmQualquerOrdem) {
    // Cells may be written in any order, and each test calls concluir before reading.
    Aba aba("a");
    aba.por_numero(1'048'575, 16'383, 2);
    aba.por_texto(0, 0, "primeira");
    aba.por_texto(0, 0, "vence");
    aba.por_texto(5, 1, "");
    aba.por_logico(0, 2, true);
    aba.concluir();
    // Only rows 0 and 1'048'575 are stored: the empty text at row 5 stores nothing, and rewriting
    // (0, 0) keeps the last text.
    EXPECT_EQ(aba.quantas_linhas(), 2U);
    // The last zero-based row and column, 1'048'575 and 16'383, give used counts one larger.
    EXPECT_EQ(aba.linhas_usadas(), 1'048'576U);
    EXPECT_EQ(aba.colunas_usadas(), 16'384U);
    ASSERT_EQ(aba.celulas_da_linha(0).size(), 2U);
    EXPECT_EQ(aba.texto(aba.celulas_da_linha(0)[0]), "vence");
    EXPECT_EQ(aba.celulas_da_linha(0)[1].coluna(), 2U);
    EXPECT_EQ(aba.celulas_da_linha(1)[0].numero(), 2);
}

TEST(Aba, DataForaDoCalendarioViraNumero) {
    Aba aba("a");
    // 1e12 lies beyond the calendar range, so the cell falls back to a plain number.
    aba.por_data_hora(0, 0, 1e12);
    aba.concluir();
    EXPECT_EQ(aba.celulas_da_linha(0)[0].tipo(), Tipo::numero);
}

TEST(TextoDoNumero, Casos) {
    const struct {
        double valor;
        // Output is fixed notation rounded to 15 significant digits: 0.1 + 0.2 gives "0.3" and 1/3
        // gives fifteen threes.
        const char* texto;
    } casos[] = {
        {1234.5, "1234.5"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {1e20, "100000000000000000000"}, {-0.0, "-0"}, {42, "42"}, {1e-7, "0.0000001"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(texto_do_numero(caso.valor), caso.texto) << caso.valor;
    }
    EXPECT_TRUE(texto_do_numero(std::numeric_limits<double>::denorm_min()).starts_with("0.0000"));
    // The largest double has 309 integer digits, so with its minus sign the text is 310
    // characters.
    EXPECT_EQ(texto_do_numero(-std::numeric_limits<double>::max()).size(), 310U);
}

TEST(MontarCsv, CadaTipoNosDoisDialetos) {
    Aba aba("a");
    aba.por_numero(0, 0, 1234.5);
    aba.por_logico(0, 1, true);
    aba.por_data_hora(0, 2, 45356);                                        // 2024-03-05
    aba.por_data_hora(0, 3, 45356 + (7 * 3600 + 8 * 60 + 9) / 86400.0);    // 07:08:09
    aba.por_texto(0, 4, "a;b");
    aba.por_texto(0, 5, "1,5");
    aba.por_texto(0, 6, "diz \"oi\"");
    aba.por_texto(0, 7, " borda");
    aba.por_texto(0, 8, "\tsem");
    aba.por_texto(0, 9, "007");
    aba.por_logico(0, 10, false);
    aba.por_texto(1, 0, "duas\nlinhas");
    aba.concluir();
    // The ';' dialect uses ',' decimals, VERDADEIRO/FALSO and day/month/year; the ',' dialect uses
    // '.', TRUE/FALSE and year-month-day. Fields holding the separator, a quote, a line break or a
    // leading space are quoted; a leading tab or "007" is not. Each row is padded to eleven
    // fields.
    EXPECT_EQ(csv(aba, Separador::ponto_e_virgula),
              "\xEF\xBB\xBF" "1234,5;VERDADEIRO;05/03/2024;05/03/2024 07:08:09;\"a;b\";1,5;"
              "\"diz \"\"oi\"\"\";\" borda\";\tsem;007;FALSO\r\n"
              "\"duas\nlinhas\";;;;;;;;;;\r\n");
    EXPECT_EQ(csv(aba, Separador::virgula),
              "\xEF\xBB\xBF" "1234.5,TRUE,2024-03-05,2024-03-05 07:08:09,a;b,\"1,5\","
              "\"diz \"\"oi\"\"\",\" borda\",\tsem,007,FALSE\r\n"
              "\"duas\nlinhas\",,,,,,,,,,\r\n");
}

TEST(MontarCsv, LinhasEColunasUsadas) {
    Aba vazia("v");
    vazia.concluir();
    EXPECT_EQ(csv(vazia, Separador::ponto_e_virgula), "\xEF\xBB\xBF");

    Aba c3("c3");
    c3.por_numero(2, 2, 7);
    c3.concluir();
    // Rows and columns are filled up to the last used cell, so 7 at (2, 2) yields three rows of
    // three fields.
    EXPECT_EQ(csv(c3, Separador::ponto_e_virgula), "\xEF\xBB\xBF;;\r\n;;\r\n;;7\r\n");

    Aba curtas("c");
    curtas.por_texto(0, 0, "a");
    curtas.por_texto(1, 2, "b");
    // The empty text stores nothing, so row 3 and column 9 do not count and the output has two
    // rows of three fields.
    curtas.por_texto(3, 9, "");
    curtas.concluir();
    EXPECT_EQ(csv(curtas, Separador::virgula), "\xEF\xBB\xBF" "a,,\r\n,,b\r\n");
}

TEST(MontarCsv, RelidoDaAsMesmasLinhas) {
    Aba aba("a");
    aba.por_texto(0, 0, "x\r\ny");
    aba.por_texto(1, 1, "\"");
    aba.por_texto(3, 0, "\r");
    aba.concluir();
    for (const Separador s : {Separador::ponto_e_virgula, Separador::virgula}) {
        // decodificar_texto removes the byte-order mark before splitting; the quoted CR and CRLF
        // must come back inside their fields.
        const TextoDecodificado d = decodificar_texto(csv(aba, s));
        const Linhas linhas = dividir(d.texto, s == Separador::virgula ? ',' : ';');
        EXPECT_EQ(linhas, (Linhas{{"x\r\ny", ""}, {"", "\""}, {"", ""}, {"\r", ""}}));
    }
}

// What a CSV writer hands its destination, piece by piece.
struct Pedacos final : DestinoCsv {
    // Every accepted piece is appended in order.
    std::string bytes;
    // The largest accepted piece, checked against BLOCO_CSV.
    std::size_t maior = 0;
    std::size_t quantos = 0;
    std::size_t falhar_no = 0;  // the piece (counted from 1) that fails; 0: none
    std::error_code receber(std::string_view pedaco) override {
        // The count rises before the check, so the failing piece is counted but not appended. With
        // falhar_no 0 it never matches, since the count starts at 1.
        if (++quantos == falhar_no) return std::make_error_code(std::errc::no_space_on_device);
        bytes += pedaco;
        maior = std::max(maior, pedaco.size());
        return {};
    }
};

TEST(EscreverCsv, EmPedacosLimitadosComOsMesmosBytes) {
    // A text of quotes, each written twice, longer than several pieces.
    const std::string aspas(BLOCO_CSV + 7, '"');
    Aba aba("a");
    aba.por_numero(0, 0, 1.5);
    // Column 3 * BLOCO_CSV gives every row that many separators. The quotes, doubled and wrapped,
    // make one field of 2 * (BLOCO_CSV + 7) + 2 bytes.
    aba.por_texto(2, 3 * BLOCO_CSV, aspas);
    aba.concluir();
    Pedacos pedacos;
    // An empty error_code tests false, so success is expected here.
    EXPECT_FALSE(escrever_csv(aba, Separador::ponto_e_virgula, pedacos));
    const std::string vazias(3 * BLOCO_CSV, ';');
    EXPECT_EQ(pedacos.bytes, "\xEF\xBB\xBF" "1,5" + vazias + "\r\n" + vazias + "\r\n" + vazias + "\"" +
                                 std::string(2 * aspas.size(), '"') + "\"\r\n");
    // No piece exceeds BLOCO_CSV, although the quoted field alone is more than twice that.
    EXPECT_LE(pedacos.maior, BLOCO_CSV);
    EXPECT_EQ(pedacos.bytes, csv(aba, Separador::ponto_e_virgula));
}

// A full disk stops the writing at the piece that failed.
TEST(EscreverCsv, ErroDoDestinoParaAEscrita) {
    Aba aba("a");
    // 5001 rows of 5000 separators each produce far more than one piece.
    aba.por_numero(5000, 5000, 1);
    aba.concluir();
    Pedacos pedacos;
    pedacos.falhar_no = 2;
    EXPECT_EQ(escrever_csv(aba, Separador::virgula, pedacos), std::errc::no_space_on_device);
    EXPECT_EQ(pedacos.quantos, 2U);
    // Only the first piece got through, and it is exactly BLOCO_CSV bytes, so pieces are filled to
    // the limit before being handed over.
    EXPECT_EQ(pedacos.bytes.size(), BLOCO_CSV);
}

std::uint64_t linhas_do_texto_inteiro(const std::string& bytes, char separador) {
    std::uint64_t linhas = 0;
    // Fields are ignored; only the end-of-line callback is counted, over the whole decoded text.
    dividir_csv(decodificar_texto(bytes).texto, separador, [](std::string_view) {}, [&] { ++linhas; });
    return linhas;
}

std::string em_utf16(std::string_view bytes, bool grande_primeiro) {
    std::string saida;
    for (const char c : bytes) {
        // Each byte as one code unit; 0xFF stands for a character outside ASCII.
        const char alto = c == '\xFF' ? '\x20' : '\0';
        // 0xFF becomes the code unit 0x20AC. grande_primeiro puts its high byte first, as the FE
        // FF mark requires.
        const char baixo = c == '\xFF' ? '\xAC' : c;
        saida += grande_primeiro ? alto : baixo;
        saida += grande_primeiro ? baixo : alto;
    }
    return saida;
}

// Counting while a file is read in pieces gives what splitting its whole
// decoded text gives: every text of up to four characters among quote,
// separator, CR, LF, a letter and a byte outside ASCII, in each encoding the
// decoding may choose, cut in two at every place.
TEST(ContagemLinhasCsv, IgualADividirOTextoInteiro) {
    constexpr std::string_view ALFABETO = "\";\r\na\xFF";
    std::vector<std::string> textos{""};
    for (std::size_t inicio = 0; inicio < textos.size(); ++inicio) {
        // Six characters up to length 4 give 1+6+36+216+1296 = 1555 texts.
        if (textos[inicio].size() == 4) continue;
        for (const char c : ALFABETO) textos.push_back(textos[inicio] + c);
    }
    for (const std::string& texto : textos) {
        // Plain, with the UTF-8 mark, UTF-16 in both byte orders, and little-endian UTF-16 with an
        // odd trailing byte.
        const std::string formas[] = {
            texto,
            "\xEF\xBB\xBF" + texto,
            "\xFF\xFE" + em_utf16(texto, false),
            "\xFE\xFF" + em_utf16(texto, true),
            "\xFF\xFE" + em_utf16(texto, false) + "x",
        };
        for (const std::string& bytes : formas) {
            const std::uint64_t esperado = linhas_do_texto_inteiro(bytes, ';');
            for (std::size_t corte = 0; corte <= bytes.size(); ++corte) {
                // A fresh counter is used for each cut; terminar returns the total, including a
                // last line with no ending.
                ContagemLinhasCsv contagem(';');
                contagem.alimentar(std::string_view(bytes).substr(0, corte));
                contagem.alimentar(std::string_view(bytes).substr(corte));
                ASSERT_EQ(contagem.terminar(), esperado) << testing::PrintToString(bytes) << " cut at " << corte;
            }
        }
    }
}

}  // namespace
}  // namespace conversao::planilha
