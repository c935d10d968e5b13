/*
 * Checks the JSON readers that turn command arguments into a conversion request, options, a path
 * list or a single text argument, pinning both the accepted values and the exact error text for
 * each rejection. A record is read either as an object, where unknown or wrongly cased keys are
 * ignored and missing optional members take defaults, or as an array in declaration order. Object
 * members are checked in byte order of their keys, so which error is reported first depends on
 * that order. The command-level readers wrap the inner reader's text with the argument and command
 * names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nucleo/json_leitura.hpp"

namespace brivel {
namespace {

using conversao::FormatoAlvo;
using conversao::Metadados;
using conversao::Opcoes;
using conversao::QualidadeAudio;
using conversao::Separador;
using conversao::TamanhoVideo;

using nlohmann::json;

// The thirteen target names in the order the reader lists them; every unknown-variant message for
// alvo ends with this list.
constexpr const char* TREZE_ALVOS =
    "one of `jpg`, `png`, `webp`, `tiff`, `bmp`, `ico`, `mp3`, `m4a`, `wav`, `flac`, `mp4`, `xlsx`, `csv`";

// The reader's text for a `pedido` given as JSON text, or "" when it reads.
std::string erro_do_pedido(const std::string& texto) {
    // Every input row is valid JSON, so the parse never throws and only the reader can fail.
    const auto lido = ler_valor_pedido(json::parse(texto));
    // Success maps to "", so a rejection row that the reader unexpectedly accepted shows up as an
    // empty actual text.
    return lido ? "" : lido.error();
}

// Target names are matched case-sensitively, so "PNG", "jpeg" and "tif" are unknown. alvo may also
// be a map with exactly one key whose value is null. opcoes given as null is rejected rather than
// treated as absent. The array form reports "with 4 elements" when it is too short, checks each
// element's type before its length, and rejects five or more elements.
TEST(JsonLeitura, PedidoRecusadoComOTextoExato) {
    const struct {
        const char* pedido;
        std::string erro;
    } casos[] = {
        // The record itself.
        {R"({})", "missing field `arquivos`"},
        {R"({"arquivos":[]})", "missing field `alvo`"},
        {R"({"alvo":"png"})", "missing field `arquivos`"},
        {R"({"arquivos":["a"],"Alvo":"png"})", "missing field `alvo`"},
        {R"("x")", "invalid type: string \"x\", expected struct Pedido"},
        {R"(null)", "invalid type: null, expected struct Pedido"},
        {R"(7)", "invalid type: integer `7`, expected struct Pedido"},
        // alvo is read before arquivos: its key comes first in byte order.
        {R"({"arquivos":5,"alvo":"PNG"})", std::string("unknown variant `PNG`, expected ") + TREZE_ALVOS},
        {R"({"arquivos":5,"alvo":"png"})", "invalid type: integer `5`, expected a sequence"},
        {R"({"arquivos":null,"alvo":"png"})", "invalid type: null, expected a sequence"},
        {R"({"arquivos":"a.png","alvo":"png"})", "invalid type: string \"a.png\", expected a sequence"},
        {R"({"arquivos":["a",null],"alvo":"png"})", "invalid type: null, expected path string"},
        {R"({"arquivos":[["a"]],"alvo":"png"})", "invalid type: sequence, expected path string"},
        {R"({"arquivos":[],"alvo":"jpeg"})", std::string("unknown variant `jpeg`, expected ") + TREZE_ALVOS},
        {R"({"arquivos":[],"alvo":"tif"})", std::string("unknown variant `tif`, expected ") + TREZE_ALVOS},
        {R"({"arquivos":[],"alvo":{"png":1}})", "invalid type: integer `1`, expected unit"},
        {R"({"arquivos":[],"alvo":{"PNG":1}})", std::string("unknown variant `PNG`, expected ") + TREZE_ALVOS},
        {R"({"arquivos":[],"alvo":{}})", "invalid value: map, expected map with a single key"},
        {R"({"arquivos":[],"alvo":{"png":null,"jpg":null}})", "invalid value: map, expected map with a single key"},
        {R"({"arquivos":[],"alvo":["png"]})", "invalid type: sequence, expected string or map"},
        {R"({"arquivos":[],"alvo":null})", "invalid type: null, expected string or map"},
        {R"({"arquivos":[],"alvo":"png","opcoes":null})", "invalid type: null, expected struct Opcoes"},
        {R"({"arquivos":[],"alvo":"png","opcoes":"x"})", "invalid type: string \"x\", expected struct Opcoes"},
        {R"({"arquivos":[],"alvo":"png","pasta":3})", "invalid type: integer `3`, expected path string"},
        {R"({"arquivos":[],"alvo":"png","pasta":false})", "invalid type: boolean `false`, expected path string"},
        // The array form.
        {R"([])", "invalid length 0, expected struct Pedido with 4 elements"},
        {R"([["a"]])", "invalid length 1, expected struct Pedido with 4 elements"},
        {R"([5])", "invalid type: integer `5`, expected a sequence"},
        {R"([[],"png",{},null,0])", "invalid length 5, expected fewer elements in array"},
        {R"([[],"png",{},null,0,1,2])", "invalid length 7, expected fewer elements in array"},
        {R"([[],"png",{},7,0])", "invalid type: integer `7`, expected path string"},
        {R"([[],"gif",{},null,0])", std::string("unknown variant `gif`, expected ") + TREZE_ALVOS},
        {R"([[],"png",null])", "invalid type: null, expected struct Opcoes"},
    };
    // The JSON text is streamed so that a failing row names its input.
    for (const auto& caso : casos) EXPECT_EQ(erro_do_pedido(caso.pedido), caso.erro) << caso.pedido;
}

// qualidade must be an integer in 0..255 and lado_maximo in 0..4294967295. Any number written with
// a fraction or exponent counts as floating point even when integral (9e1 is shown as `90.0`).
// Integers beyond the 64-bit range, and -0, also arrive as floating point and are printed in short
// form, e.g. `1.8446744073709552e19`. Out-of-range integers give "invalid value"; wrong kinds give
// "invalid type".
TEST(JsonLeitura, OpcoesRecusadasComOTextoExato) {
    const struct {
        const char* opcoes;
        const char* erro;
    } casos[] = {
        {R"({"qualidade":256})", "invalid value: integer `256`, expected u8"},
        {R"({"qualidade":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"qualidade":90.0})", "invalid type: floating point `90.0`, expected u8"},
        {R"({"qualidade":9e1})", "invalid type: floating point `90.0`, expected u8"},
        {R"({"qualidade":90.5})", "invalid type: floating point `90.5`, expected u8"},
        {R"({"qualidade":1e16})", "invalid type: floating point `1e16`, expected u8"},
        {R"({"qualidade":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u8"},
        {R"({"qualidade":-0})", "invalid type: floating point `-0.0`, expected u8"},
        {R"({"qualidade":-0.0})", "invalid type: floating point `-0.0`, expected u8"},
        {R"({"qualidade":-9223372036854775809})", "invalid type: floating point `-9.223372036854776e18`, expected u8"},
        {R"({"qualidade":"90"})", "invalid type: string \"90\", expected u8"},
        {R"({"qualidade":null})", "invalid type: null, expected u8"},
        {R"({"qualidade":true})", "invalid type: boolean `true`, expected u8"},
        {R"({"qualidade":{}})", "invalid type: map, expected u8"},
        {R"({"lado_maximo":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"lado_maximo":-5})", "invalid value: integer `-5`, expected u32"},
        {R"({"lado_maximo":1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"lado_maximo":"800"})", "invalid type: string \"800\", expected u32"},
        {R"({"tudo_texto":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"tudo_texto":null})", "invalid type: null, expected a boolean"},
        {R"({"metadados":"sem_gps"})", "unknown variant `sem_gps`, expected one of `manter`, `sem_localizacao`, `nenhum`"},
        {R"({"qualidade_audio":"Alta"})", "unknown variant `Alta`, expected one of `menor`, `normal`, `alta`"},
        {R"({"tamanho_video":"ate480"})", "unknown variant `ate480`, expected one of `original`, `ate1080`, `ate720`"},
        {R"({"separador":"tab"})", "unknown variant `tab`, expected `ponto_e_virgula` or `virgula`"},
        {R"({"separador":{"virgula":false}})", "invalid type: boolean `false`, expected unit"},
        {R"({"separador":{"tab":false}})", "unknown variant `tab`, expected `ponto_e_virgula` or `virgula`"},
        {R"({"metadados":3})", "invalid type: integer `3`, expected string or map"},
        // Members are met in byte order of their keys: lado_maximo first.
        {R"({"qualidade":999,"lado_maximo":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"tudo_texto":2,"separador":"x"})", "unknown variant `x`, expected `ponto_e_virgula` or `virgula`"},
        // The array form, in declaration order.
        {R"([256])", "invalid value: integer `256`, expected u8"},
        {R"([90,null,"manter","normal","original","virgula",true,0])",
         "invalid length 8, expected fewer elements in array"},
        {R"([90,null,null])", "invalid type: null, expected string or map"},
        {R"([90,null,"manter","normal","original","virgula",3,0])", "invalid type: integer `3`, expected a boolean"},
        {R"(null)", "invalid type: null, expected struct Opcoes"},
        {R"(true)", "invalid type: boolean `true`, expected struct Opcoes"},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_opcoes(json::parse(caso.opcoes));
        // ASSERT_FALSE ends the row before error() is read on a value that unexpectedly parsed.
        ASSERT_FALSE(lido) << caso.opcoes;
        EXPECT_EQ(lido.error(), caso.erro) << caso.opcoes;
    }
}

TEST(JsonLeitura, StringsDescritasComEscapes) {
    const struct {
        const char* alvo;
        const char* erro;
    } casos[] = {
        {R"("a\"b\\c")", R"(invalid type: string "a\"b\\c", expected u8)"},
        {R"("\n\t\r\u0000")", R"(invalid type: string "\n\t\r\0", expected u8)"},
        {R"("\u001b\u007f\u0085")", R"(invalid type: string "\u{1b}\u{7f}\u{85}", expected u8)"},
        {R"("ação 'x'")", R"(invalid type: string "ação 'x'", expected u8)"},
    };
    for (const auto& caso : casos) {
        // The quoted string is placed under qualidade, a u8 field, so every row fails and exposes
        // how the string is described.
        const auto lido = ler_opcoes(json{{"qualidade", json::parse(caso.alvo)}});
        ASSERT_FALSE(lido) << caso.alvo;
        EXPECT_EQ(lido.error(), caso.erro) << caso.alvo;
    }
}

TEST(JsonLeitura, OpcoesAceitasGuardamOsNumerosComoVieram) {
    // Default-constructed options are the expected result when members are missing, null or
    // ignored.
    const Opcoes padrao;
    Opcoes extremos;
    extremos.qualidade = 0;
    extremos.lado_maximo = 0;
    // Aggregate initialisation follows the same member order as the array form.
    Opcoes tudo{255, 4294967295U, Metadados::nenhum, QualidadeAudio::alta, TamanhoVideo::ate720,
                Separador::virgula, true};
    Opcoes parcial;
    parcial.qualidade = 40;
    parcial.lado_maximo = 800;
    parcial.metadados = Metadados::sem_localizacao;

    const struct {
        const char* opcoes;
        Opcoes esperado;
    } casos[] = {
        {R"({})", padrao},
        {R"([])", padrao},
        {R"({"lado_maximo":null,"Qualidade":3,"x":[1]})", padrao},
        {R"({"qualidade":0,"lado_maximo":0})", extremos},
        {R"({"qualidade":255,"lado_maximo":4294967295,"metadados":"nenhum","qualidade_audio":"alta",)"
         R"("tamanho_video":"ate720","separador":{"virgula":null},"tudo_texto":true})",
         tudo},
        {R"([255,4294967295,"nenhum","alta",{"ate720":null},"virgula",true])", tudo},
        {R"([40,800,"sem_localizacao"])", parcial},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_opcoes(json::parse(caso.opcoes));
        // The streamed error() is evaluated only when the assertion fails, so it is never read
        // from a successful result.
        ASSERT_TRUE(lido) << caso.opcoes << ": " << lido.error();
        EXPECT_EQ(*lido, caso.esperado) << caso.opcoes;
    }
}

// Paths are kept exactly as given, including surrounding spaces and an empty string. pasta null
// means absent, while pasta "" is a present empty path. In the duplicate-key row the earlier
// invalid "gif" is never reported, because only the last value is read. In the array form, opcoes
// may itself be an array and pasta may be omitted or null.
TEST(JsonLeitura, PedidoAceitoNasDuasFormas) {
    Opcoes opcoes;
    opcoes.qualidade = 70;
    const struct {
        const char* pedido;
        std::vector<std::filesystem::path> arquivos;
        FormatoAlvo alvo;
        Opcoes opcoes;
        std::optional<std::filesystem::path> pasta;
    } casos[] = {
        {R"({"arquivos":["/a b/x.png"," y.jpg ",""],"alvo":"webp"})", {"/a b/x.png", " y.jpg ", ""},
         FormatoAlvo::webp, {}, std::nullopt},
        {R"({"arquivos":[],"alvo":{"png":null},"pasta":null,"extra":1})", {}, FormatoAlvo::png, {}, std::nullopt},
        {R"({"arquivos":["x"],"alvo":"csv","pasta":"","opcoes":{"qualidade":70}})", {"x"}, FormatoAlvo::csv,
         opcoes, std::filesystem::path{}},
        {R"({"arquivos":["日本.heic"],"alvo":"jpg","pasta":"/saída"})", {"日本.heic"}, FormatoAlvo::jpg, {},
         std::filesystem::path{"/saída"}},
        // A key named twice holds its last value.
        {R"({"arquivos":["x"],"alvo":"gif","alvo":"png"})", {"x"}, FormatoAlvo::png, {}, std::nullopt},
        {R"([["x"],"mp3"])", {"x"}, FormatoAlvo::mp3, {}, std::nullopt},
        {R"([["x"],"mp4",[70]])", {"x"}, FormatoAlvo::mp4, opcoes, std::nullopt},
        {R"([["x"],"xlsx",{},"/d"])", {"x"}, FormatoAlvo::xlsx, {}, std::filesystem::path{"/d"}},
        {R"([["x"],"ico",{},null])", {"x"}, FormatoAlvo::ico, {}, std::nullopt},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_valor_pedido(json::parse(caso.pedido));
        ASSERT_TRUE(lido) << caso.pedido << ": " << lido.error();
        EXPECT_EQ(lido->arquivos, caso.arquivos) << caso.pedido;
        EXPECT_EQ(lido->alvo, caso.alvo) << caso.pedido;
        EXPECT_EQ(lido->opcoes, caso.opcoes) << caso.pedido;
        EXPECT_EQ(lido->pasta, caso.pasta) << caso.pedido;
    }
}

TEST(JsonLeitura, CaminhoGuardaOsBytesUtf8DoTexto) {
    // The native form of the stored path must equal the UTF-8 bytes of the JSON text, with no
    // re-encoding.
    const auto lido = ler_valor_pedido(json::parse(R"({"arquivos":["/tmp/ação.png"],"alvo":"png"})"));
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->arquivos.at(0).native(), "/tmp/a\xC3\xA7\xC3\xA3o.png");
}

TEST(JsonLeitura, ArgumentosEmbrulhamOErroDoLeitor) {
    // A bytes payload is rejected because of its kind; its unfinished JSON text plays no part in
    // the message.
    const ArgumentosChamada bytes = BytesChamada{"{\"pedido\":"};
    const struct {
        ArgumentosChamada argumentos;
        std::string erro;
    } casos[] = {
        {json::object(),
         "invalid args `pedido` for command `converter`: command converter missing required key pedido"},
        {json{{"Pedido", json::object()}},
         "invalid args `pedido` for command `converter`: command converter missing required key pedido"},
        {json{{"pedido", json::object()}}, "invalid args `pedido` for command `converter`: missing field `arquivos`"},
        {json{{"pedido", nullptr}},
         "invalid args `pedido` for command `converter`: invalid type: null, expected struct Pedido"},
        {bytes,
         "invalid args `pedido` for command `converter`: command converter expected a value for key pedido "
         "but the IPC call used a bytes payload"},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_pedido(caso.argumentos);
        ASSERT_FALSE(lido) << caso.erro;
        EXPECT_EQ(lido.error(), caso.erro);
    }
}

// caminhos must be an array of strings, and its elements are described as "a string" rather than
// the "path string" used in the request reader.
TEST(JsonLeitura, CaminhosDeAnalisar) {
    const struct {
        const char* argumentos;
        std::string erro;
    } casos[] = {
        {R"({})", "invalid args `caminhos` for command `analisar`: command analisar missing required key caminhos"},
        {R"({"caminhos":"a"})", "invalid args `caminhos` for command `analisar`: invalid type: string \"a\", expected a sequence"},
        {R"({"caminhos":null})", "invalid args `caminhos` for command `analisar`: invalid type: null, expected a sequence"},
        {R"({"caminhos":["a",1]})", "invalid args `caminhos` for command `analisar`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_caminhos(json::parse(caso.argumentos));
        ASSERT_FALSE(lido) << caso.argumentos;
        EXPECT_EQ(lido.error(), caso.erro);
    }
    // An accepted list keeps whitespace and empty entries as given, and extra keys in the
    // arguments are ignored.
    const auto lido = ler_caminhos(json::parse(R"({"caminhos":[" a ","","/b/c.png"],"outro":1})"));
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, (std::vector<std::string>{" a ", "", "/b/c.png"}));
}

// The command and key names are parameters used only to build the key lookup and the wrapped
// message, so one reader serves several commands.
TEST(JsonLeitura, ArgumentoTextoDosComandosRapidos) {
    const struct {
        const char* argumentos;
        std::string erro;
    } casos[] = {
        {R"({})", "invalid args `caminho` for command `listar_pasta`: command listar_pasta missing required key caminho"},
        {R"({"caminho":5})", "invalid args `caminho` for command `listar_pasta`: invalid type: integer `5`, expected a string"},
        {R"({"caminho":null})", "invalid args `caminho` for command `listar_pasta`: invalid type: null, expected a string"},
        {R"({"caminho":[]})", "invalid args `caminho` for command `listar_pasta`: invalid type: sequence, expected a string"},
        {R"({"caminho":{}})", "invalid args `caminho` for command `listar_pasta`: invalid type: map, expected a string"},
    };
    for (const auto& caso : casos) {
        const auto lido = ler_argumento_texto(json::parse(caso.argumentos), "listar_pasta", "caminho");
        ASSERT_FALSE(lido) << caso.argumentos;
        EXPECT_EQ(lido.error(), caso.erro);
    }
    // The success row uses a different command and key, showing that nothing is tied to
    // listar_pasta.
    const auto lido = ler_argumento_texto(json::parse(R"({"codigo":"pt_BR"})"), "definir_idioma", "codigo");
    ASSERT_TRUE(lido);
    EXPECT_EQ(*lido, "pt_BR");
}

}  // namespace
}  // namespace brivel
