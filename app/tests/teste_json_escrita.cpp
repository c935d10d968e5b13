/*
 * Checks, row by row, the exact text the JSON writer produces: the shortest form of doubles and
 * floats, string quoting with control escapes and replacement of invalid UTF-8, and the objects
 * written for progress, reports, analysis results and conversion errors. Each table pairs an input
 * with its expected output, and the loop streams the expected text into the failure message so a
 * failing row names itself. Each record has a fixed member order. Non-finite numbers and absent
 * optionals are written as null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nucleo/json_escrita.hpp"

namespace brivel {
namespace {

using conversao::ErroConversao;
using conversao::FormatoAlvo;
using conversao::Progresso;
using conversao::Relatorio;
using conversao::ResultadoAnalise;
using conversao::ResultadoArquivo;
using conversao::TipoArquivo;
namespace erros = conversao::erros;

// Lets the analysis case show that an infinite duration is written as null rather than as a
// number.
constexpr double INFINITO = std::numeric_limits<double>::infinity();

// Integral doubles keep a trailing ".0" through 1234567890123456 (16 digits) and switch to
// exponent form at 1e16. Small values stay positional down to 0.00001 and switch at 1e-6.
// Exponents carry no plus sign and no leading zeros (1e300, 5e-324), and negative zero keeps its
// sign.
TEST(JsonEscrita, FormaCurtaDouble) {
    const struct {
        double valor;
        const char* texto;
    } casos[] = {
        {3.0, "3.0"},
        {0.5, "0.5"},
        {61.44, "61.44"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {123456789.125, "123456789.125"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e300, "1e300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    // Streaming the expected text makes a failing row identify itself in the gtest output.
    for (const auto& caso : casos) EXPECT_EQ(forma_curta(caso.valor), caso.texto) << caso.texto;
}

TEST(JsonEscrita, FormaCurtaFloatPeloMenorTextoDoFloat) {
    const struct {
        float valor;
        const char* texto;
    } casos[] = {
        {0.1F, "0.1"},  // not 0.10000000149011612, the double it widens to
        {1.0F, "1.0"},
        {0.0F, "0.0"},
        {0.25F, "0.25"},
        {0.004F, "0.004"},
        {0.000001F, "0.000001"},
        {0.0000001F, "1e-7"},
        {1e12F, "1000000000000.0"},
        {1e13F, "1e13"},
        {16777216.0F, "16777216.0"},
        {3.4028235e38F, "3.4028235e38"},
    };
    for (const auto& caso : casos) EXPECT_EQ(forma_curta(caso.valor), caso.texto) << caso.texto;
}

TEST(JsonEscrita, TextoEscapaControlesESubstituiUtf8Invalido) {
    const struct {
        std::string entrada;
        const char* json;
    } casos[] = {
        {"simples", R"("simples")"},
        {"aspas \" e \\ barra", R"("aspas \" e \\ barra")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/", "\"\x7f/\""},
        {"ação × 日本 😀", "\"ação × 日本 😀\""},
        {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},                      // cut short
        {"\xE2\x82", "\"\xEF\xBF\xBD\""},                  // one mark for the maximal subpart
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a lone surrogate
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},      // overlong
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
    };
    for (const auto& caso : casos) EXPECT_EQ(texto_json(caso.entrada), caso.json) << caso.json;
}

// Members always come out as indice, total, arquivo, fracao. The file name is escaped like any
// string. The fraction uses the float short form, so 0.1F prints as 0.1, and NaN or infinity
// becomes null.
TEST(JsonEscrita, ProgressoEmOrdemComNullParaNaoFinito) {
    const struct {
        float fracao;
        const char* json;
    } casos[] = {
        {0.0F, R"({"indice":2,"total":5,"arquivo":"a\"b.mp4","fracao":0.0})"},
        {0.1F, R"({"indice":2,"total":5,"arquivo":"a\"b.mp4","fracao":0.1})"},
        {1.0F, R"({"indice":2,"total":5,"arquivo":"a\"b.mp4","fracao":1.0})"},
        {std::nanf(""), R"({"indice":2,"total":5,"arquivo":"a\"b.mp4","fracao":null})"},
        {std::numeric_limits<float>::infinity(), R"({"indice":2,"total":5,"arquivo":"a\"b.mp4","fracao":null})"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(escrever_progresso(Progresso{2, 5, "a\"b.mp4", caso.fracao}), caso.json);
    }
}

// An empty report still writes both members: an empty item array and cancelado false.
TEST(JsonEscrita, Relatorio) {
    Relatorio vazio;
    EXPECT_EQ(escrever_relatorio(vazio), R"({"itens":[],"cancelado":false})");

    Relatorio relatorio;
    // The largest 64-bit unsigned value must appear digit for digit, so byte counts are never
    // routed through a double.
    relatorio.itens.push_back(ResultadoArquivo{
        "/f/a.png", 18446744073709551615ULL, {{"/f/a.jpg", 10, "1920 × 1080"}, {"/f/b.jpg", 0, ""}}, std::nullopt});
    // Inside a report the error object puts its "erro" tag first and then the fields. The
    // standalone writer tested below sorts keys by bytes instead.
    relatorio.itens.push_back(ResultadoArquivo{"/f/c.png", 0, {}, erros::NaoConverte{"/f/c.png", "PNG", "MP3"}});
    // A cancelled item keeps its byte count, and the report-level cancelado flag is set separately
    // rather than derived from the items.
    relatorio.itens.push_back(ResultadoArquivo{"/f/d.mp4", 7, {}, erros::Cancelado{}});
    relatorio.cancelado = true;
    EXPECT_EQ(escrever_relatorio(relatorio),
              R"({"itens":[)"
              R"({"origem":"/f/a.png","bytes_antes":18446744073709551615,"saidas":[)"
              R"({"caminho":"/f/a.jpg","bytes":10,"detalhe":"1920 × 1080"},)"
              R"({"caminho":"/f/b.jpg","bytes":0,"detalhe":""}],"erro":null},)"
              R"({"origem":"/f/c.png","bytes_antes":0,"saidas":[],)"
              R"("erro":{"erro":"nao_converte","caminho":"/f/c.png","de":"PNG","para":"MP3"}},)"
              R"({"origem":"/f/d.mp4","bytes_antes":7,"saidas":[],"erro":{"erro":"cancelado"}}],)"
              R"("cancelado":true})");
}

// An empty list writes a bare empty array, with no wrapper object.
TEST(JsonEscrita, AnaliseComTodosOsMembrosENull) {
    EXPECT_EQ(escrever_analise({}), "[]");

    // Every member of the analysis record is written even when unset: missing dimensions, duration
    // and codec become null, tem_audio defaults to false, abas to [], and bytes to 0, as the
    // spreadsheet row shows.
    ResultadoAnalise imagem;
    imagem.caminho = "/f/x.heic";
    imagem.bytes = 1234;
    imagem.tipo = TipoArquivo::imagem;
    imagem.formato = "HEIC";
    imagem.largura = 4032;
    imagem.altura = 3024;
    imagem.alvos = {FormatoAlvo::jpg, FormatoAlvo::tiff};

    ResultadoAnalise video;
    video.caminho = "/f/v.mkv";
    video.bytes = 5;
    video.tipo = TipoArquivo::video;
    video.formato = "MKV";
    video.duracao = 61.44;
    video.tem_audio = true;
    video.codec = "H.264";
    video.alvos = {FormatoAlvo::mp4};

    ResultadoAnalise planilha;
    planilha.caminho = "/f/p.xlsx";
    planilha.tipo = TipoArquivo::planilha;
    planilha.formato = "XLSX";
    planilha.duracao = INFINITO;
    planilha.abas = {"Plan1", "Vendas \"24\""};
    planilha.alvos = {FormatoAlvo::csv};

    // Each item pairs the text as requested with an optional result and an optional error. The
    // outer caminho is that requested text ("x.heic"), distinct from the path inside the result
    // ("/f/x.heic"). An item with only an error writes arquivo as null.
    const std::vector<ItemAnalise> itens{
        {"x.heic", imagem, std::nullopt},
        {"v.mkv", video, std::nullopt},
        {"p.xlsx", planilha, std::nullopt},
        {"nada", std::nullopt, erros::NaoExiste{"/f/nada"}},
    };
    EXPECT_EQ(escrever_analise(itens),
              R"([{"caminho":"x.heic","arquivo":{"caminho":"/f/x.heic","bytes":1234,"tipo":"imagem",)"
              R"("formato":"HEIC","largura":4032,"altura":3024,"duracao":null,"tem_audio":false,)"
              R"("codec":null,"abas":[],"alvos":["jpg","tiff"]},"erro":null},)"
              R"({"caminho":"v.mkv","arquivo":{"caminho":"/f/v.mkv","bytes":5,"tipo":"video",)"
              R"("formato":"MKV","largura":null,"altura":null,"duracao":61.44,"tem_audio":true,)"
              R"("codec":"H.264","abas":[],"alvos":["mp4"]},"erro":null},)"
              R"({"caminho":"p.xlsx","arquivo":{"caminho":"/f/p.xlsx","bytes":0,"tipo":"planilha",)"
              R"("formato":"XLSX","largura":null,"altura":null,"duracao":null,"tem_audio":false,)"
              R"("codec":null,"abas":["Plan1","Vendas \"24\""],"alvos":["csv"]},"erro":null},)"
              R"({"caminho":"nada","arquivo":null,"erro":{"erro":"nao_existe","caminho":"/f/nada"}}])");
}

// The standalone error object sorts its keys by bytes, so the "erro" tag lands between fields
// (caminho, de, erro, para). An empty path is still written as "". Errors without fields write
// only the tag.
TEST(JsonEscrita, ErroEmObjetoComChavesEmOrdemDeBytes) {
    const struct {
        ErroConversao erro;
        const char* json;
    } casos[] = {
        {erros::Leitura{"", "task 3 panicked"}, R"({"caminho":"","erro":"leitura","mensagem":"task 3 panicked"})"},
        {erros::NaoConverte{"/a", "PNG", "MP3"}, R"({"caminho":"/a","de":"PNG","erro":"nao_converte","para":"MP3"})"},
        {erros::Conferencia{"/a", "m"}, R"({"caminho":"/a","erro":"conferencia","motivo":"m"})"},
        {erros::NadaEscolhido{}, R"({"erro":"nada_escolhido"})"},
        {erros::SemFfmpeg{}, R"({"erro":"sem_ffmpeg"})"},
    };
    for (const auto& caso : casos) EXPECT_EQ(erro_em_objeto(caso.erro), caso.json);
}

}  // namespace
}  // namespace brivel
