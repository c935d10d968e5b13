/*
 * Tests the localisation layer. Language tags resolve to a catalogue code, and counts format with
 * each language's separator. Messages pick variants through the Fluent parser and formatter and
 * fall back when text or arguments are missing. The built-in catalogues must agree with their
 * files and with the pt-BR reference. A text goes from `resolver_idioma` to a code, and
 * `traduzir_em` looks it up in that code's bundle, then in pt-BR, then returns the id. `traduzir`
 * uses the shared current language set by `definir_idioma_atual`, which the last test changes from
 * several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apoio.hpp"
#include "conversao/idioma.hpp"
#include "idioma/fluent.hpp"
#include "idioma/tabela.hpp"
#include "texto.hpp"

namespace conversao {
namespace {

using detalhe::CATALOGOS_EMBUTIDOS;
using teste::IdiomaNoTeste;

// Unicode FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE; the ar catalogue wraps each variable
// it shows in this pair so paths and numbers keep their own direction inside right-to-left text.
constexpr std::string_view FSI = "\u2068";
constexpr std::string_view PDI = "\u2069";

// ---------------------------------------------------------------- resolver_idioma

TEST(ResolverIdioma, TagsConhecidasEDesconhecidas) {
    // Case-insensitive with '-' or '_' as separator. The six regions AO, MZ, CV, GW, ST and TL
    // give pt-PT like PT. The region only counts as the second subtag with exactly two letters, so
    // "pt-Latn-PT" and "pt-PTX" stay pt-BR. Blank tags and tags starting with a separator give
    // pt-BR. Unknown languages, three-letter codes and a non-ASCII "é" give en.
    const struct {
        std::string_view tag;
        std::string_view codigo;
    } casos[] = {
        {"", "pt-BR"},         {"   ", "pt-BR"},       {"pt", "pt-BR"},
        {"pt_PT", "pt-PT"},    {"PT-ao", "pt-PT"},     {"pt-mz", "pt-PT"},
        {"pt-cv", "pt-PT"},    {"pt-GW", "pt-PT"},     {"pt_st", "pt-PT"},
        {"pt-TL", "pt-PT"},    {"pt-PT-x-y", "pt-PT"}, {"pt-BR", "pt-BR"},
        {"pt-US", "pt-BR"},    {"pt-", "pt-BR"},       {"pt-Latn-PT", "pt-BR"},
        {"pt-PTX", "pt-BR"},   {"en-US", "en"},        {"EN", "en"},
        {"en_GB", "en"},       {"de_AT", "de"},        {"fr-CA", "fr"},
        {"ja-JP", "ja"},       {"es-419", "es"},       {"IT_it", "it"},
        {"ar-EG", "ar"},       {"zh-CN", "en"},        {"por", "en"},
        {"x", "en"},           {"-PT", "pt-BR"},       {"_pt", "pt-BR"},
        {"ptb", "en"},         {"\u00e9s", "en"},
    };
    // Pairs of text put before and after each tag, from none to Unicode spaces and line breaks
    // (NBSP, ideographic space, em space, NEL, LINE SEPARATOR), so trimming must strip more than
    // ASCII whitespace.
    const std::pair<std::string_view, std::string_view> envoltorios[] = {
        {"", ""}, {" ", " "}, {"\t\n", "\r\n"}, {"\u00a0", "\u3000"}, {"\u2003\u0085", "\u2028"},
    };
    // Every tag is tried with every wrapper and must resolve to the same code each time.
    for (const auto& caso : casos) {
        for (const auto& [antes, depois] : envoltorios) {
            // The tag is a temporary: the view must not point into it.
            std::string_view codigo = resolver_idioma(
                std::string(antes) + std::string(caso.tag) + std::string(depois));
            EXPECT_EQ(codigo, caso.codigo) << "tag [" << antes << caso.tag << depois << "]";
        }
    }
}

// Each supported code is a fixed point, so passing an already resolved code back in changes
// nothing.
TEST(ResolverIdioma, CodigosResolvemParaSiMesmos) {
    for (std::string_view codigo : CODIGOS_IDIOMA) {
        EXPECT_EQ(resolver_idioma(codigo), codigo);
    }
}

// Constructing `IdiomaNoTeste` sets the current language for the test. `definir_idioma_atual`
// returns the resolved code, and later `traduzir` calls pick up the new language at once.
TEST(IdiomaAtual, DefinirResolveEPassaATraduzir) {
    IdiomaNoTeste idioma("en_US");
    EXPECT_EQ(idioma_atual(), "en");
    EXPECT_EQ(traduzir("erro-cancelado"), "cancelled");
    EXPECT_EQ(definir_idioma_atual(" PT_ao "), "pt-PT");
    EXPECT_EQ(traduzir("nome-arquivo"), "ficheiro");
}

// ---------------------------------------------------------------- formatar_numero

TEST(FormatarNumero, SeparadorDeCadaIdioma) {
    // The largest 64-bit value has 20 digits, so it checks grouping all the way to a leading group
    // of two.
    constexpr std::uint64_t MAXIMO = std::numeric_limits<std::uint64_t>::max();
    // Groups of three from the right with '.' for pt-BR, pt-PT, es, de and it, ',' for en, ja and
    // ar, and NARROW NO-BREAK SPACE for fr. Nothing is inserted below 1000. "xx", "EN", "eng" and
    // "" all get the dot, which shows that `formatar_numero` matches codes exactly instead of
    // resolving tags.
    const struct {
        std::string_view idioma;
        std::uint64_t n;
        std::string_view esperado;
    } casos[] = {
        {"pt-BR", 1204, "1.204"},
        {"pt-PT", 1048576, "1.048.576"},
        {"en", 1204, "1,204"},
        {"en", 1048576, "1,048,576"},
        {"es", 1204, "1.204"},
        {"fr", 1204, "1\u202f204"},
        {"fr", 1048576, "1\u202f048\u202f576"},
        {"fr", MAXIMO, "18\u202f446\u202f744\u202f073\u202f709\u202f551\u202f615"},
        {"de", 1204, "1.204"},
        {"it", 1048576, "1.048.576"},
        {"ja", 1048576, "1,048,576"},
        {"ar", 1204, "1,204"},
        {"en", MAXIMO, "18,446,744,073,709,551,615"},
        {"de", MAXIMO, "18.446.744.073.709.551.615"},
        {"en", 999, "999"},
        {"fr", 999, "999"},
        {"pt-BR", 0, "0"},
        {"ja", 0, "0"},
        {"en", 100000, "100,000"},
        {"xx", 1204, "1.204"},
        {"EN", 1204, "1.204"},
        {"eng", 1204, "1.204"},
        {"", 1204, "1.204"},
    };
    // The idiom and number are streamed so a failure names the row.
    for (const auto& caso : casos) {
        EXPECT_EQ(formatar_numero(caso.idioma, caso.n), caso.esperado)
            << caso.idioma << " " << caso.n;
    }
}

// ---------------------------------------------------------------- plural choice

TEST(Traduzir, LinhasEscolheAVariantePorIdioma) {
    // For ar the choice of 1204 goes by its last two digits, 04, which falls in 3 to 10, giving
    // the same form as 3 and 103. 102 ends in 02 but is not exactly 2, so it takes the "other"
    // form with 0, 11 and 111. Only 1 and 2 print no number.
    const struct {
        std::string_view idioma;
        std::uint64_t n;
        std::string esperado;
    } casos[] = {
        // pt-BR, pt-PT and fr choose the singular by the exact number 1, so 0
        // is plural although CLDR puts it in "one" for pt-BR and fr.
        {"pt-BR", 0, "0 linhas"},
        {"pt-BR", 1, "1 linha"},
        {"pt-BR", 2, "2 linhas"},
        {"pt-BR", 1204, "1.204 linhas"},
        {"pt-BR", 1000000, "1.000.000 linhas"},
        {"pt-PT", 0, "0 linhas"},
        {"pt-PT", 1, "1 linha"},
        {"pt-PT", 11, "11 linhas"},
        {"fr", 0, "0 lignes"},
        {"fr", 1, "1 ligne"},
        {"fr", 2, "2 lignes"},
        {"fr", 1000000, "1\u202f000\u202f000 lignes"},
        {"en", 0, "0 rows"},
        {"en", 1, "1 row"},
        {"en", 2, "2 rows"},
        {"en", 1204, "1,204 rows"},
        {"es", 1, "1 fila"},
        {"es", 0, "0 filas"},
        {"es", 1000000, "1.000.000 filas"},
        {"de", 1, "1 Zeile"},
        {"de", 3, "3 Zeilen"},
        {"it", 1, "1 riga"},
        {"it", 0, "0 righe"},
        {"ja", 0, "0 行"},
        {"ja", 1, "1 行"},
        {"ja", 1204, "1,204 行"},
        // ar: one, two, few (last two digits 3 to 10), everything else other.
        {"ar", 1, "صف واحد"},
        {"ar", 2, "صفان"},
        {"ar", 3, "\u20683\u2069 صفوف"},
        {"ar", 10, "\u206810\u2069 صفوف"},
        {"ar", 103, "\u2068103\u2069 صفوف"},
        {"ar", 110, "\u2068110\u2069 صفوف"},
        {"ar", 1204, "\u20681,204\u2069 صفوف"},
        {"ar", 0, "\u20680\u2069 صفًا"},
        {"ar", 11, "\u206811\u2069 صفًا"},
        {"ar", 100, "\u2068100\u2069 صفًا"},
        {"ar", 102, "\u2068102\u2069 صفًا"},
        {"ar", 111, "\u2068111\u2069 صفًا"},
    };
    for (const auto& caso : casos) {
        ArgumentosFluent args;
        // `n` is given as a number because only numbers are matched against plural categories and
        // number keys.
        args.definir("n", static_cast<double>(caso.n));
        // `qtd` is the count already grouped for the language, and the messages print `qtd`, not
        // `n`. Fluent itself writes numbers as plain digits, as FormataTrechos shows, so the
        // separator comes only from here.
        args.definir("qtd", formatar_numero(caso.idioma, caso.n));
        EXPECT_EQ(traduzir_em(caso.idioma, "linhas", args), caso.esperado)
            << caso.idioma << " n=" << caso.n;
    }
}

// Argument values are put in literally. The path with a space keeps it. In ar the value is wrapped
// in the isolates. A value that looks like Fluent syntax, such as "{ $caminho }", is not parsed
// again or substituted.
TEST(Traduzir, FrasesExemplares) {
    const struct {
        std::string_view idioma;
        std::string_view chave;
        std::vector<std::pair<std::string_view, std::string_view>> args;
        std::string esperado;
    } casos[] = {
        {"en", "erro-sem-ffmpeg", {},
         "the audio and video converter (FFmpeg) was not found; reinstall Brivel Zeviziz"},
        {"ar", "erro-nao-existe", {{"caminho", "/tmp/a b.png"}}, "غير موجود: \u2068/tmp/a b.png\u2069"},
        {"en", "erro-nao-existe", {{"caminho", "/tmp/a b.png"}}, "not found: /tmp/a b.png"},
        {"fr", "erro-nao-existe", {{"caminho", "x"}}, "introuvable : x"},
        {"pt-PT", "erro-nao-converte", {{"caminho", "a"}, {"de", "PNG"}, {"para", "ICO"}},
         "a: PNG não passa a ICO"},
        {"ja", "conf-dimensoes", {{"tem", "1×2"}, {"esperado", "3×4"}}, "3×4 のはずが 1×2 になりました"},
        {"de", "conf-linhas-aba", {{"aba", "A"}, {"tem", "1"}, {"esperado", "2"}},
         "das Blatt „A“ hat 1 Zeilen statt 2"},
        {"pt-BR", "erro-leitura", {{"caminho", "/a/{ $b }"}, {"mensagem", "{ $caminho }"}},
         "não foi possível ler /a/{ $b }: { $caminho }"},
    };
    // Each row gives only the arguments that message uses.
    for (const auto& caso : casos) {
        ArgumentosFluent args;
        for (const auto& [nome, valor] : caso.args) args.definir(nome, valor);
        EXPECT_EQ(traduzir_em(caso.idioma, caso.chave, args), caso.esperado)
            << caso.idioma << " " << caso.chave;
    }
}

// ---------------------------------------------------------------- fallbacks

TEST(Traduzir, RecursosQuandoFaltaAlgo) {
    // A code with no catalogue, including a wrong-case one, falls back to the pt-BR text.
    EXPECT_EQ(traduzir_em("xx", "erro-cancelado"), "cancelado");
    EXPECT_EQ(traduzir_em("EN", "erro-cancelado"), "cancelado");  // codes match exactly
    // A key missing from every catalogue comes back unchanged as the id, for both `traduzir_em`
    // and `traduzir`.
    EXPECT_EQ(traduzir_em("en", "chave-que-nao-existe"), "chave-que-nao-existe");
    EXPECT_EQ(traduzir("chave-que-nao-existe"), "chave-que-nao-existe");
    // A variable with no argument is printed as "{$name}" with no spaces, however the source
    // spaced it. Supplied arguments are still substituted, as the last line shows.
    EXPECT_EQ(traduzir_em("en", "erro-leitura"), "could not read {$caminho}: {$mensagem}");
    ArgumentosFluent so_caminho;
    so_caminho.definir("caminho", "/x");
    EXPECT_EQ(traduzir_em("en", "erro-leitura", so_caminho), "could not read /x: {$mensagem}");
}

// A two-language table built from inline FTL. pt-BR has three messages and en lacks `so-pt`, so
// fallback can be tested apart from the built-in catalogues. `emplace` moves each bundle in under
// its code.
detalhe::TabelaIdiomas tabela_de_teste() {
    const std::pair<std::string_view, std::string_view> fontes[] = {
        {"pt-BR", "so-pt = só em pt-BR { $x }\nambas = pt\ncom-var = pt { $x }\n"},
        {"en", "ambas = en\ncom-var = en { $x }\n"},
    };
    detalhe::TabelaIdiomas tabela;
    for (const auto& [codigo, ftl] : fontes) {
        // The code given to `Pacote::criar` also decides which plural rules the bundle uses.
        auto pacote = fluent::Pacote::criar(codigo);
        auto analise = fluent::analisar(ftl);
        EXPECT_TRUE(pacote && analise.erros.empty());
        // `adicionar` returns the list of problems, for example duplicate ids, and an empty list
        // means the whole resource was taken.
        EXPECT_TRUE(pacote->adicionar(std::move(analise.recurso)).empty());
        tabela.emplace(codigo, std::move(*pacote));
    }
    return tabela;
}

// A miss in en is formatted from pt-BR with the caller's arguments. A code absent from the table,
// such as fr, goes straight to pt-BR. A miss everywhere returns the id.
TEST(Traduzir, MensagemSoEmPtBrVemDePtBr) {
    const detalhe::TabelaIdiomas tabela = tabela_de_teste();
    ArgumentosFluent args;
    args.definir("x", "1");
    const struct {
        std::string_view idioma;
        std::string_view chave;
        const ArgumentosFluent* args;
        std::string esperado;
    } casos[] = {
        {"en", "ambas", nullptr, "en"},
        {"en", "so-pt", &args, "só em pt-BR 1"},
        {"fr", "ambas", nullptr, "pt"},
        {"en", "nenhuma", nullptr, "nenhuma"},
        // A message found in the language never falls back over a missing argument.
        {"en", "com-var", nullptr, "en {$x}"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(detalhe::traduzir_na_tabela(tabela, caso.idioma, caso.chave, caso.args),
                  caso.esperado)
            << caso.idioma << " " << caso.chave;
    }
}

// ---------------------------------------------------------------- the parser and formatter

struct Formatado {
    // The formatted text, with placeholders left for anything that could not be resolved.
    std::string texto;
    // How many errors `formatar` reported, for example missing variables or selectors.
    std::size_t erros = 0;
};

// Parses a snippet, puts it into a fresh bundle for the given code and formats message `id`. It
// returns "<sem mensagem>" with no errors when the id was not defined.
Formatado formatar_trecho(std::string_view codigo, std::string_view ftl,
                          const ArgumentosFluent* args, std::string_view id = "m") {
    auto pacote = fluent::Pacote::criar(codigo);
    auto analise = fluent::analisar(ftl);
    // gtest evaluates the streamed text only when the expectation fails, that is when `erros` is
    // not empty, so `at(0)` is always in range.
    EXPECT_TRUE(analise.erros.empty()) << ftl << "\n" << fluent::descrever(analise.erros.at(0));
    pacote->adicionar(std::move(analise.recurso));
    const fluent::Padrao* padrao = pacote->mensagem(id);
    // Returning early keeps `formatar` from being called through a null pattern.
    if (padrao == nullptr) return {"<sem mensagem>", 0};
    std::vector<std::string> erros;
    std::string texto = pacote->formatar(*padrao, args, erros);
    return {texto, erros.size()};
}

// Variant keys are tried in the order written and the first match wins. With [1] before [one], n=1
// gives "um", but with [one] first it gives "categoria". pt-BR puts 0 in "one" while pt-PT and en
// do not, so 0 gives "categoria" only in pt-BR.
TEST(Fluent, FormataTrechos) {
    const std::string escolha_numerica = "m = { $n ->\n    [1] um\n    [one] categoria\n   *[other] outro\n}\n";
    const std::string categoria_antes = "m = { $n ->\n    [one] categoria\n    [1] um\n   *[other] outro\n}\n";
    // Arabic categories: 0 is zero, 2 is two, 11 is many, and 100 matches none of the written
    // keys, so it takes the default.
    const std::string arabe = "m = { $n ->\n    [zero] z\n    [two] dois\n    [many] muitos\n   *[other] o\n}\n";
    // The selector here is text. It matches only name keys, so the text "1" skips [1] and takes
    // the default.
    const std::string por_texto = "m = { $g ->\n    [feminino] a\n    [1] um\n   *[other] o\n}\n";
    // `valor` holds no argument (monostate), a text or a number, so one table can cover all three
    // kinds of argument.
    const struct {
        std::string_view codigo;
        std::string ftl;
        std::string_view nome;
        std::variant<std::monostate, std::string, double> valor;
        std::string esperado;
        std::size_t erros;
    } casos[] = {
        // Number keys and category names, tried in the order written.
        {"pt-BR", escolha_numerica, "n", 1.0, "um", 0},
        {"pt-BR", escolha_numerica, "n", 0.0, "categoria", 0},
        {"pt-BR", escolha_numerica, "n", 2.0, "outro", 0},
        {"pt-BR", categoria_antes, "n", 1.0, "categoria", 0},
        {"pt-PT", escolha_numerica, "n", 0.0, "outro", 0},
        {"en", escolha_numerica, "n", 0.0, "outro", 0},
        {"ar", arabe, "n", 0.0, "z", 0},
        {"ar", arabe, "n", 2.0, "dois", 0},
        {"ar", arabe, "n", 11.0, "muitos", 0},
        {"ar", arabe, "n", 100.0, "o", 0},
        // A text selects only a key written as a name.
        {"pt-BR", por_texto, "g", std::string("feminino"), "a", 0},
        {"pt-BR", por_texto, "g", std::string("1"), "o", 0},
        {"pt-BR", por_texto, "g", std::string("other"), "o", 0},
        // A missing selector gives the default variant and an error.
        {"pt-BR", escolha_numerica, "outro-nome", 1.0, "outro", 1},
        // CR LF, comments and text around a selection.
        {"en", "# c\r\n## g\r\n### r\r\n#\r\nm = a { $n ->\r\n   *[other] b\r\n} c\r\n", "n", 1.0, "a b c", 0},
        {"en", "m =   a  b   \n", "x", std::monostate{}, "a  b", 0},
        {"en", "m = { $x }   \n", "x", std::string("v"), "v", 0},
        // Values go in as they are; numbers as plain digits.
        {"en", "m = <{ $x }>\n", "x", std::string("{ $x } \u2068"), "<{ $x } \u2068>", 0},
        {"en", "m = <{ $x }>\n", "x", 1204.0, "<1204>", 0},
        {"en", "m = <{ $x }>\n", "x", 1e21, "<1000000000000000000000>", 0},
        {"en", "m = <{ $x }>\n", "x", -3.0, "<-3>", 0},
        {"en", "m = <{ $x }>\n", "x", 1.5, "<1.5>", 0},
        // A missing variable leaves a visible placeholder and goes on.
        {"en", "m = a { $x } b { $y }\n", "y", std::string("Y"), "a {$x} b Y", 1},
        // Line ends are allowed inside braces, as in standard Fluent.
        {"en", "m = [{\n  $x\n}]\n", "x", std::string("v"), "[v]", 0},
    };
    // With monostate neither branch runs and the variable is left undefined.
    for (const auto& caso : casos) {
        ArgumentosFluent args;
        if (const auto* texto = std::get_if<std::string>(&caso.valor)) args.definir(caso.nome, *texto);
        if (const auto* numero = std::get_if<double>(&caso.valor)) args.definir(caso.nome, *numero);
        Formatado f = formatar_trecho(caso.codigo, caso.ftl, &args);
        EXPECT_EQ(f.texto, caso.esperado) << caso.ftl;
        EXPECT_EQ(f.erros, caso.erros) << caso.ftl;
    }
}

// A second `definir` of the same name replaces the first value, even from text to number.
// `definir` returns the arguments, which is what allows the chained calls.
TEST(Fluent, RedefinirArgumentoSubstitui) {
    ArgumentosFluent args;
    args.definir("x", "a").definir("x", 2.0).definir("y", "b").definir("y", "c");
    EXPECT_EQ(formatar_trecho("en", "m = { $x } { $y }\n", &args).texto, "2 c");
}

TEST(Fluent, RejeitaOQueNaoEntende) {
    const struct {
        std::string ftl;
        std::size_t linha;
    } casos[] = {
        {"m = { $n ->\n    [one] a\n    [other] b\n}\n", 4},    // no default variant
        {"m = { $n ->\n   *[one] a\n   *[other] b\n}\n", 4},    // two defaults
        {"m = { $n ->\n    [1a] a\n   *[other] b\n}\n", 2},     // key neither number nor name
        {"m = { $n ->\n    [\"a\"] a\n   *[other] b\n}\n", 2},
        {"m = { $n ->\n    [] a\n   *[other] b\n}\n", 2},
        {"m = { $n ->\n    [one two] a\n   *[other] b\n}\n", 2},
        {"m = { $n ->\n    [1.] a\n   *[other] b\n}\n", 2},
        {"m = { $n ->\n    [one]\n   *[other] b\n}\n", 2},      // variant text on the next line
        {"m = { $n ->\n    [one] a\n      more\n   *[other] b\n}\n", 3},
        {"m = { $n ->\n    [one] a\n# c\n   *[other] b\n}\n", 3},
        {"m = { $n ->\n   *[other] b\n", 3},                   // never closed
        {"m = { $n -> [one] a *[other] b }\n", 1},
        {"m = { $n ->\n   *[other] { $k ->\n       *[other] x\n    }\n}\n", 2},
        {"m = { $n ->\n    *other] b\n}\n", 2},
        {"m = { message }\n", 1},
        {"m = { \"literal\" }\n", 1},
        {"m = { -termo }\n", 1},
        {"m = { 5 }\n", 1},
        {"m = { NUMBER($n) }\n", 1},
        {"m = { $x.attr }\n", 1},
        {"m = { $1 }\n", 1},
        {"m = { }\n", 1},
        {"m = { $x\n", 2},
        {"m = a } b\n", 1},
        {"m = { { $x } }\n", 1},
        {"-termo = x\n", 1},
        {"m =\n    bloco\n", 1},
        {"m = a\n    continua\n", 2},
        {"m = a\n\n    continua\n", 3},
        {"m = a\n    .attr = b\n", 2},
        {" m = a\n", 1},
        {"m: a\n", 1},
        {"m\t= a\n", 1},
        {"1m = a\n", 1},
        {"#sem espaço\n", 1},
        {"#### quatro\n", 1},
        {"ok = a\r\nm = a }\r\n", 2},
    };
    // `ASSERT_EQ` stops the row before `erros[0]` is read when the count is wrong.
    for (const auto& caso : casos) {
        auto analise = fluent::analisar(caso.ftl);
        ASSERT_EQ(analise.erros.size(), 1U) << caso.ftl;
        EXPECT_EQ(analise.erros[0].linha, caso.linha) << caso.ftl;
        // A message with an error must be dropped whole, not kept half-parsed.
        for (const auto& m : analise.recurso.mensagens) EXPECT_NE(m.id, "m") << caso.ftl;
    }
}

TEST(Fluent, DepoisDeUmErroContinuaNaProximaEntrada) {
    auto analise = fluent::analisar("a = 1\nb = { oops }\n  lixo\n}\nc = 3\n#x\nd = 4\n");
    ASSERT_EQ(analise.erros.size(), 2U);
    EXPECT_EQ(analise.erros[0].linha, 2U);
    EXPECT_EQ(analise.erros[1].linha, 6U);
    std::vector<std::string> ids;
    for (const auto& m : analise.recurso.mensagens) ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));
}

TEST(Fluent, IdRepetidoEErroDoPacoteEOPrimeiroFica) {
    auto analise = fluent::analisar("a = primeiro\nb = x\n\na = segundo\n");
    ASSERT_TRUE(analise.erros.empty());
    auto pacote = fluent::Pacote::criar("pt-BR");
    ASSERT_TRUE(pacote);
    auto erros = pacote->adicionar(std::move(analise.recurso));
    ASSERT_EQ(erros.size(), 1U);
    EXPECT_NE(erros[0].find("linha 4"), std::string::npos) << erros[0];
    EXPECT_NE(erros[0].find("\"a\""), std::string::npos) << erros[0];
    std::vector<std::string> nenhum;
    // An empty vector for errors the call might report; nothing checks it afterwards.
    EXPECT_EQ(pacote->formatar(*pacote->mensagem("a"), nullptr, nenhum), "primeiro");
    // `mensagem` returns null for an id the bundle does not have.
    EXPECT_EQ(pacote->mensagem("c"), nullptr);
}

// ---------------------------------------------------------------- the built-in catalogues

// The ids of conversao.ftl in their order.
const std::vector<std::string> IDS_DO_CATALOGO = {
    "erro-nao-existe", "erro-leitura", "erro-gravacao", "erro-formato-desconhecido",
    "erro-nao-converte", "erro-danificado", "erro-protegido", "erro-sem-ffmpeg",
    "erro-sem-audio", "erro-sem-video", "erro-conferencia", "erro-grande-demais",
    "erro-cancelado", "erro-nada-escolhido", "erro-nome-ocupado", "erro-nao-e-imagem",
    "erro-nao-e-convertido", "danif-sem-faixas", "danif-formato-nao-reconhecido",
    "danif-nao-abriu", "danif-conversor-parou", "conf-vazio", "conf-imagem-nao-abre",
    "conf-dimensoes", "conf-midia-nao-abre", "conf-sem-som", "conf-nao-h264", "conf-duracao",
    "conf-planilha-nao-abre", "conf-abas", "conf-linhas-aba", "conf-linhas", "grande-linhas",
    "grande-colunas", "grande-celula", "linhas", "linhas-em-abas", "lido-como", "leitura-csv",
    "sep-ponto-e-virgula", "sep-virgula", "sep-tabulacao", "sep-barra", "tamanho-bytes",
    "tipo-planilha", "nome-arquivo", "nome-aba-padrao",
};

// Each message with the variables it uses and the text sequences it can
// produce (one per variant of a selection).
struct MensagemLida {
    // The message id, in catalogue order.
    std::string id;
    // Every variable read, whether shown in the text or used as a selector.
    std::set<std::string> variaveis;
    // One element sequence per path through the selections, so two selections with 2 and 3
    // variants give 6 alternatives.
    std::vector<fluent::PadraoSimples> alternativas;
    std::size_t marcadores = 0;  // variable placeables as written
};

// Appends the same part to every alternative built so far.
void juntar(std::vector<fluent::PadraoSimples>& alternativas, const fluent::PadraoSimples& parte) {
    for (auto& a : alternativas) a.insert(a.end(), parte.begin(), parte.end());
}

MensagemLida ler_mensagem(const fluent::Mensagem& m) {
    // It starts with one empty alternative so that the first text or variable has something to be
    // appended to.
    MensagemLida lida{m.id, {}, {{}}, 0};
    for (const fluent::Elemento& e : m.valor) {
        if (const auto* texto = std::get_if<std::string>(&e)) {
            juntar(lida.alternativas, {*texto});
        } else if (const auto* v = std::get_if<fluent::Variavel>(&e)) {
            lida.variaveis.insert(v->nome);
            ++lida.marcadores;
            juntar(lida.alternativas, {*v});
        } else {
            const auto& selecao = std::get<fluent::Selecao>(e);
            // The selector counts as used but not as a marker, because its value is not printed.
            lida.variaveis.insert(selecao.seletor);
            std::vector<fluent::PadraoSimples> novas;
            for (const auto& variante : selecao.variantes) {
                for (const auto& el : variante.valor) {
                    if (const auto* var = std::get_if<fluent::Variavel>(&el)) {
                        lida.variaveis.insert(var->nome);
                        // Variables inside a variant are counted once per variant, not once per
                        // alternative, to match how often they appear in the file.
                        ++lida.marcadores;
                    }
                }
                // `a` is a copy so that each variant extends its own version of every earlier
                // alternative.
                for (auto a : lida.alternativas) {
                    a.insert(a.end(), variante.valor.begin(), variante.valor.end());
                    novas.push_back(std::move(a));
                }
            }
            lida.alternativas = std::move(novas);
        }
    }
    return lida;
}

std::vector<MensagemLida> ler_catalogo(std::string_view ftl) {
    auto analise = fluent::analisar(ftl);
    // Parse errors become test failures, but the messages that were read are still returned and
    // checked.
    for (const auto& erro : analise.erros) ADD_FAILURE() << fluent::descrever(erro);
    std::vector<MensagemLida> lidas;
    for (const auto& m : analise.recurso.mensagens) lidas.push_back(ler_mensagem(m));
    return lidas;
}

// Bidirectional formatting characters: ALM, LRM, RLM, the embeddings and
// overrides, and the isolates.
bool e_marca_de_direcao(char32_t c) {
    // U+061C, U+200E and U+200F, U+202A to U+202E, and U+2066 to U+2069.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::vector<char32_t> marcas_de_direcao(std::string_view texto) {
    std::vector<char32_t> marcas;
    for (std::size_t pos = 0; pos < texto.size();) {
        char32_t c = 0;
        std::size_t n = 0;
        // `n` receives the byte length of the decoded code point. On invalid UTF-8 the scan stops,
        // because the position of the next character is unknown.
        if (!texto::decodificar_utf8(texto, pos, c, n)) {
            ADD_FAILURE() << "UTF-8 inválido na posição " << pos;
            return marcas;
        }
        if (e_marca_de_direcao(c)) marcas.push_back(c);
        pos += n;
    }
    return marcas;
}

std::size_t ocorrencias(std::string_view texto, std::string_view trecho) {
    std::size_t total = 0;
    // Searching again from `pos + 1` counts overlapping matches, so "aa" occurs twice in "aaa".
    for (auto pos = texto.find(trecho); pos != std::string_view::npos; pos = texto.find(trecho, pos + 1)) {
        ++total;
    }
    return total;
}

// The parameter indexes both `CODIGOS_IDIOMA` and `CATALOGOS_EMBUTIDOS`, so the two must list
// languages in the same order.
class Catalogo : public ::testing::TestWithParam<std::size_t> {
protected:
    std::string_view codigo() const { return CODIGOS_IDIOMA[GetParam()]; }
    std::string_view texto() const { return CATALOGOS_EMBUTIDOS[GetParam()]; }
};

TEST_P(Catalogo, EmbutidoIgualAoArquivo) {
    // `BRIVEL_LOCALES` is the locales directory given at build time. Each language has its own
    // folder holding conversao.ftl.
    const auto arquivo =
        std::filesystem::path(BRIVEL_LOCALES) / std::string(codigo()) / "conversao.ftl";
    // The embedded text must match the file byte for byte.
    EXPECT_EQ(texto(), teste::ler_arquivo(arquivo));
}

TEST_P(Catalogo, Utf8SemBomComCrLfEmCadaLinha) {
    std::string_view t = texto();
    // No UTF-8 byte order mark.
    EXPECT_FALSE(t.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(t.ends_with("\r\n"));
    // These two counts make every '\n' preceded by '\r' and every '\r' followed by '\n'.
    EXPECT_EQ(ocorrencias(t, "\n"), ocorrencias(t, "\r\n"));
    EXPECT_EQ(ocorrencias(t, "\r"), ocorrencias(t, "\r\n"));
    // Replacing invalid sequences changes nothing only when the text is already valid UTF-8.
    EXPECT_EQ(texto::utf8_com_substituicao(t), t);
}

TEST_P(Catalogo, MesmasMensagensEVariaveisQuePtBr) {
    // Index 0 is the pt-BR reference the test name refers to.
    const auto referencia = ler_catalogo(CATALOGOS_EMBUTIDOS[0]);
    const auto lidas = ler_catalogo(texto());
    std::vector<std::string> ids;
    for (const auto& m : lidas) ids.push_back(m.id);
    // Ids must appear in exactly the listed order.
    EXPECT_EQ(ids, IDS_DO_CATALOGO);
    ASSERT_EQ(lidas.size(), referencia.size());
    for (std::size_t i = 0; i < lidas.size(); ++i) {
        // The variables are compared as sets, so order and repeats inside a message do not matter.
        EXPECT_EQ(lidas[i].variaveis, referencia[i].variaveis) << lidas[i].id;
    }
}

TEST_P(Catalogo, MarcasDeDirecaoSoEmArabeEColadasAsVariaveis) {
    const auto lidas = ler_catalogo(texto());
    const auto marcas = marcas_de_direcao(texto());
    // Only ar may contain direction marks of any kind.
    if (codigo() != "ar") {
        EXPECT_TRUE(marcas.empty()) << marcas.size() << " marcas";
        return;
    }
    std::size_t marcadores = 0;
    for (const auto& m : lidas) {
        marcadores += m.marcadores;
        for (const auto& alternativa : m.alternativas) {
            for (std::size_t i = 0; i < alternativa.size(); ++i) {
                if (!std::holds_alternative<fluent::Variavel>(alternativa[i])) continue;
                const auto* antes = i > 0 ? std::get_if<std::string>(&alternativa[i - 1]) : nullptr;
                const auto* depois =
                    i + 1 < alternativa.size() ? std::get_if<std::string>(&alternativa[i + 1]) : nullptr;
                // Each variable in every alternative must have text just before it ending in FSI
                // and text just after it starting with PDI. A variable at either end of an
                // alternative fails.
                EXPECT_TRUE(antes && antes->ends_with(FSI)) << m.id;
                EXPECT_TRUE(depois && depois->starts_with(PDI)) << m.id;
            }
        }
    }
    // Every mark of the file is one of those around a variable.
    EXPECT_EQ(marcas.size(), 2 * marcadores);
    // Equal counts of FSI and PDI, each matching the number of variable markers, leave no room for
    // a stray isolate.
    EXPECT_EQ(ocorrencias(texto(), FSI), marcadores);
    EXPECT_EQ(ocorrencias(texto(), PDI), marcadores);
}

TEST_P(Catalogo, NomesSemMarcasESemPontoFinal) {
    // These two messages are used as names, so they must be non-empty and carry no direction
    // marks.
    for (std::string_view id : {"nome-arquivo", "nome-aba-padrao"}) {
        std::string nome = traduzir_em(codigo(), id);
        EXPECT_TRUE(marcas_de_direcao(nome).empty()) << id;
        EXPECT_FALSE(nome.empty()) << id;
    }
    for (const auto& m : ler_catalogo(texto())) {
        for (const auto& alternativa : m.alternativas) {
            ASSERT_FALSE(alternativa.empty()) << m.id;
            const auto* fim = std::get_if<std::string>(&alternativa.back());
            // No alternative may end with a full stop or an ideographic full stop. An alternative
            // ending in a variable has `fim` null and passes.
            EXPECT_FALSE(fim && (fim->ends_with(".") || fim->ends_with("\u3002"))) << m.id;
        }
    }
}

TEST_P(Catalogo, TodaMensagemFormataComSeusArgumentos) {
    for (const auto& m : ler_catalogo(texto())) {
        // 0, 1 and 2 reach the special plural forms, and 5 reaches a form that prints the count.
        for (double n : {0.0, 1.0, 2.0, 5.0}) {
            ArgumentosFluent args;
            std::vector<std::string> textos;
            for (const auto& nome : m.variaveis) {
                if (nome == "n") {
                    args.definir(nome, n);
                } else if (nome == "abas") {
                    // `abas` gets a number, and its expected text is the plain digits "37".
                    args.definir(nome, 37.0);
                    textos.push_back("37");
                } else {
                    // The value contains "{ $name }" with spaces, so if it is inserted literally
                    // it never looks like the "{$" placeholder checked below.
                    textos.push_back("<" + nome + " { $" + nome + " }>");
                    args.definir(nome, textos.back());
                }
            }
            std::string frase = traduzir_em(codigo(), m.id, args);
            // The id comes back only when the message was not found.
            EXPECT_NE(frase, m.id);
            // No "{$" placeholder may remain, since every variable was given an argument.
            EXPECT_EQ(frase.find("{$"), std::string::npos) << m.id << ": " << frase;
            // In ar the counts 1 and 2 are words, without the count itself.
            if (n != 5.0) continue;
            for (const auto& t : textos) {
                EXPECT_NE(frase.find(t), std::string::npos) << m.id << ": " << frase;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Idiomas, Catalogo, ::testing::Range<std::size_t>(0, CODIGOS_IDIOMA.size()),
                         [](const auto& info) {
                             std::string nome(CODIGOS_IDIOMA[info.param]);
                             std::erase(nome, '-');
                             return nome;
                         });

// ---------------------------------------------------------------- concurrency

TEST(Traduzir, TrocaDeIdiomaDuranteTraducoesEmOutrasLinhas) {
    // Nothing is looked up before the threads start, so the first lookups
    // also race to build the table.
    ArgumentosFluent args;
    args.definir("caminho", "/x/y.png").definir("mensagem", "falha");
    // One writer cycles through every code 100 times while four readers each translate 500 times.
    // Each reader writes only its own vector, and `args` is only read.
    constexpr int LEITORES = 4;
    constexpr int TRADUCOES = 500;
    std::vector<std::vector<std::string>> vistas(LEITORES);
    {
        std::vector<std::jthread> linhas;
        // The `jthread`s join when this block ends, so every vector is complete before it is
        // checked.
        linhas.emplace_back([] {
            for (int volta = 0; volta < 100; ++volta) {
                for (std::string_view codigo : CODIGOS_IDIOMA) definir_idioma_atual(codigo);
            }
        });
        for (auto& vista : vistas) {
            linhas.emplace_back([&vista, &args] {
                for (int i = 0; i < TRADUCOES; ++i) vista.push_back(traduzir("erro-danificado", args));
            });
        }
    }
    // The writer leaves the last code in `CODIGOS_IDIOMA` current, so pt-BR is set again for the
    // tests that follow.
    definir_idioma_atual("pt-BR");
    std::set<std::string> validas;
    for (std::string_view codigo : CODIGOS_IDIOMA) {
        validas.insert(traduzir_em(codigo, "erro-danificado", args));
    }
    // Each language must give a different text. Otherwise a phrase could be accepted as valid
    // while belonging to the wrong language.
    EXPECT_EQ(validas.size(), CODIGOS_IDIOMA.size());
    for (const auto& vista : vistas) {
        ASSERT_EQ(vista.size(), static_cast<std::size_t>(TRADUCOES));
        // Each result must equal one language's whole translation. A text mixed from two languages
        // would fail.
        for (const auto& frase : vista) EXPECT_TRUE(validas.contains(frase)) << frase;
    }
}

}  // namespace
}  // namespace conversao
