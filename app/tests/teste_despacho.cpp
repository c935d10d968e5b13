/*
 * Tests for the Nucleo dispatcher. They cover which command names the quick dispatcher answers on
 * the spot, how converter and analisar run as jobs whose results come back through the
 * FilaBloqueante, and how progress events are ordered before the answer. They also cover how a job
 * that throws is answered, how task failures are worded, and how the page's raw argument text is
 * read. Montagem wires a Nucleo to a queue, a Pagina recorder and an optional Motor that replaces
 * the conversion and analysis functions. Its chamar runs queued work on the test's own thread
 * until the answer arrives, so that thread plays the main thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "conversao/idioma.hpp"
#include "nucleo/despacho.hpp"
#include "nucleo/execucao.hpp"
#include "nucleo/tarefas.hpp"

namespace brivel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using conversao::Cancelar;
using conversao::ErroConversao;
using conversao::Ferramentas;
using conversao::Pedido;
using conversao::Progresso;
using conversao::Relatorio;
using conversao::RelatorProgresso;
using conversao::ResultadoAnalise;
using conversao::teste::escrever_arquivo;
using conversao::teste::IdiomaNoTeste;
using conversao::teste::PastaTemporaria;

// What reached the page, in order: answers as "ok:JSON" / "err:JSON",
// events as "progresso:PAYLOAD".
struct Pagina {
    // Answers and events share one list, so their relative order can be checked.
    std::vector<std::string> recebido;
    // Counts answers only, so chamar can tell an answer from an event.
    std::size_t respostas = 0;

    Responder responder() {
        // Captures this, so the Pagina must outlive the Nucleo holding this callback.
        return [this](Desfecho desfecho, std::string json) {
            recebido.push_back((desfecho == Desfecho::resolvida ? "ok:" : "err:") + json);
            ++respostas;
        };
    }
    Janela::Emissor emissor() {
        return [this](std::string_view evento, const std::string& payload) {
            recebido.push_back(std::string(evento) + ":" + payload);
        };
    }
};

struct Montagem {
    FilaBloqueante fila;
    Pagina pagina;
    EstadoGerenciado estado = criar_estado(std::nullopt);
    // Declared last, so fila, pagina and estado exist when its constructor runs and are destroyed
    // after it.
    Nucleo nucleo;

    explicit Montagem(Motor motor = {}) : nucleo(estado, fila, pagina.emissor(), {}, std::move(motor)) {}

    // Dispatches one call and returns the answer once it has come.
    std::string chamar(const std::string& comando, ArgumentosChamada argumentos = json::object()) {
        // Any answer beyond this count ends the wait, whichever call it belongs to.
        const std::size_t antes = pagina.respostas;
        nucleo.atender(Chamada{comando, std::move(argumentos), pagina.responder()});
        const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (pagina.respostas == antes) {
            // proximo returns an empty function once the one-minute limit passes with nothing
            // queued, and that ends the wait as a failure instead of hanging the test.
            const std::function<void()> trabalho = fila.proximo(limite);
            if (!trabalho) {
                ADD_FAILURE() << comando << " was not answered";
                break;
            }
            trabalho();
        }
        // The last entry is the answer, because the loop stops as soon as one arrives.
        return pagina.recebido.empty() ? "" : pagina.recebido.back();
    }
};

// A minimal convert request with "png" as the target.
json pedido_json(const json& arquivos) { return json{{"pedido", {{"arquivos", arquivos}, {"alvo", "png"}}}}; }

// Quick commands are answered inside despachar_comando itself, which returns true. Nothing is
// queued, so no queue work is run here.
TEST(Despacho, ComandosRapidosRespondemNaHora) {
    IdiomaNoTeste idioma("pt-BR");
    Montagem montagem;
    const struct {
        const char* comando;
        json argumentos;
        std::string resposta;
    } casos[] = {
        {"sobre", json::object(), R"(ok:{"versao":"0.1.1","tem_ffmpeg":false})"},
        {"cancelar", json::object(), "ok:null"},
        {"definir_idioma", {{"codigo", "zz"}}, R"(ok:"en")"},
        {"definir_idioma", {{"codigo", "pt_BR"}}, R"(ok:"pt-BR")"},
        {"listar_pasta", json::object(),
         "err:\"invalid args `caminho` for command `listar_pasta`: "
         "command listar_pasta missing required key caminho\""},
        {"abrir_arquivo", {{"caminho", "/nada/x.gif"}}, "err:\"n\xC3\xA3o \xC3\xA9 um arquivo convertido: /nada/x.gif\""},
        {"abrir_pasta", {{"caminho", "/nada/\"x\""}}, "err:\"n\xC3\xA3o encontrado: /nada/\\\"x\\\"\""},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.comando);
        const std::size_t antes = montagem.pagina.respostas;
        Chamada chamada{caso.comando, caso.argumentos, montagem.pagina.responder()};
        EXPECT_TRUE(montagem.nucleo.despachar_comando(chamada));
        // Answered before the dispatcher returned, with nothing posted.
        ASSERT_EQ(montagem.pagina.respostas, antes + 1);
        EXPECT_EQ(montagem.pagina.recebido.back(), caso.resposta);
    }
    // The "cancelar" case above left the shared flag raised.
    EXPECT_TRUE(montagem.estado.cancelar->load());
}

// Only exact names count: case, trailing blanks and newlines make a name unknown.
// despachar_comando returns false without answering, and atender then rejects the call as an
// unknown command.
TEST(Despacho, NomeDesconhecidoNaoEAtendidoPeloDespachanteMasRecusadoNaChamada) {
    Montagem montagem;
    for (const char* nome : {"Sobre", "SOBRE", "sobre ", "", "converter\n"}) {
        SCOPED_TRACE(nome);
        Chamada chamada{nome, json::object(), montagem.pagina.responder()};
        EXPECT_FALSE(montagem.nucleo.despachar_comando(chamada));
        EXPECT_EQ(montagem.pagina.respostas, 0U);
    }
    EXPECT_EQ(montagem.chamar("Sobre"), "err:\"unknown command `Sobre`\"");
}

// Each case raises the flag first. It is cleared only when the request has been read, so the
// engine starts with it false, while a missing key or a bytes payload is rejected and leaves it
// raised.
TEST(Despacho, ConverterZeraOCancelamentoSoDepoisDeLerOPedido) {
    bool cancelado_ao_comecar = true;
    Motor motor;
    motor.converter = [&](const Pedido&, const Ferramentas*, RelatorProgresso&, const Cancelar& cancelar) {
        cancelado_ao_comecar = cancelar.load();
        return std::expected<Relatorio, ErroConversao>(Relatorio{});
    };
    Montagem montagem(motor);
    const struct {
        const char* caso;
        ArgumentosChamada argumentos;
        std::string resposta;
        bool cancelado_depois;
    } casos[] = {
        {"pedido legivel", pedido_json(json::array({"/a.png"})), R"(ok:{"itens":[],"cancelado":false})", false},
        {"sem pedido", json::object(),
         "err:\"invalid args `pedido` for command `converter`: command converter missing required key pedido\"",
         true},
        {"bytes", BytesChamada{"{"},
         "err:\"invalid args `pedido` for command `converter`: command converter expected a value for key pedido "
         "but the IPC call used a bytes payload\"",
         true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        montagem.estado.cancelar->store(true);
        EXPECT_EQ(montagem.chamar("converter", caso.argumentos), caso.resposta);
        EXPECT_EQ(montagem.estado.cancelar->load(), caso.cancelado_depois);
    }
    EXPECT_FALSE(cancelado_ao_comecar);
}

// Events are sent only when the whole percent changes within a file. 0.004 and 0.2549 round to the
// 0 % and 25 % already sent. A new index is sent even at 0 %. NaN counts as 0 %, so the first NaN
// for file 1 repeats its start and is dropped, while the NaN after 50 % differs and is sent with
// fracao as null. Every event comes before the answer.
TEST(Despacho, ProgressoChegaAntesDaRespostaUmPorArquivoEPorcentoInteiro) {
    Motor motor;
    motor.converter = [](const Pedido&, const Ferramentas*, RelatorProgresso& avisar, const Cancelar&) {
        for (const auto& [indice, fracao] : std::vector<std::pair<std::uint64_t, float>>{
                 {0, 0.0F}, {0, 0.004F}, {0, 0.25F}, {0, 0.2549F}, {0, 1.0F}, {1, 0.0F}, {1, std::nanf("")},
                 {1, 0.5F}, {1, std::nanf("")}}) {
            avisar(Progresso{indice, 2, "a.wav", fracao});
        }
        return std::expected<Relatorio, ErroConversao>(Relatorio{{}, true});
    };
    Montagem montagem(motor);
    montagem.chamar("converter", pedido_json(json::array({"/a.wav"})));
    const auto evento = [](int indice, const char* fracao) {
        return "progresso:{\"indice\":" + std::to_string(indice) + R"(,"total":2,"arquivo":"a.wav","fracao":)" +
               fracao + "}";
    };
    const std::vector<std::string> esperado = {
        evento(0, "0.0"),  evento(0, "0.25"), evento(0, "1.0"),
        // NaN counts as 0 %: the same as the file's start, so not sent.
        evento(1, "0.0"), evento(1, "0.5"), evento(1, "null"), R"(ok:{"itens":[],"cancelado":true})"};
    EXPECT_EQ(montagem.pagina.recebido, esperado);
}

// An empty list gives "[]". Results keep the input's order and length: a failing path in the
// middle gets an error object and a null "arquivo", and a repeated path gets an equal result. One
// non-string element rejects the whole call.
TEST(Despacho, AnalisarMantemOrdemETamanhoComFalhasNoMeio) {
    IdiomaNoTeste idioma("pt-BR");
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "a.csv", "x;y\n1;2\n");
    Montagem montagem;
    EXPECT_EQ(montagem.chamar("analisar", json{{"caminhos", json::array()}}), "ok:[]");
    const std::string existe = (pasta / "a.csv").string();
    const json resposta = json::parse(
        montagem.chamar("analisar", json{{"caminhos", {existe, "nada.png", existe}}}).substr(3));
    ASSERT_EQ(resposta.size(), 3U);
    EXPECT_EQ(resposta[0]["caminho"], existe);
    EXPECT_TRUE(resposta[0]["erro"].is_null());
    EXPECT_EQ(resposta[0]["arquivo"]["formato"], "CSV");
    EXPECT_EQ(resposta[1]["caminho"], "nada.png");
    EXPECT_EQ(resposta[1]["erro"]["erro"], "nao_existe");
    EXPECT_TRUE(resposta[1]["arquivo"].is_null());
    EXPECT_EQ(resposta[2], resposta[0]);
    EXPECT_EQ(montagem.chamar("analisar", json{{"caminhos", {"a", 5}}}),
              "err:\"invalid args `caminhos` for command `analisar`: invalid type: integer `5`, expected a string\"");
}

// A request with no files is rejected with the error object itself as the JSON. The flag is still
// cleared, because the request was read before the check.
TEST(Despacho, PedidoSemArquivosERecusadoComOObjetoDoErro) {
    Montagem montagem;
    montagem.estado.cancelar->store(true);
    EXPECT_EQ(montagem.chamar("converter", pedido_json(json::array())), R"(err:{"erro":"nada_escolhido"})");
    EXPECT_FALSE(montagem.estado.cancelar->load());
}

// A job that throws answers its call with the failure instead of leaving the
// page waiting; each job has its own number.
TEST(Despacho, TarefaQueTerminaSemResultadoRespondeComOTexto) {
    // One file throws a standard exception whose message holds a quote, a newline and a control
    // byte. Two files throw a non-exception value, which carries no message.
    Motor motor;
    motor.converter = [](const Pedido& pedido, const Ferramentas*, RelatorProgresso&,
                         const Cancelar&) -> std::expected<Relatorio, ErroConversao> {
        if (pedido.arquivos.size() == 1) throw std::runtime_error("sem \"mem\"\n\x01");
        throw 42;
    };
    motor.analisar = [](const fs::path&, const Ferramentas*) -> std::expected<ResultadoAnalise, ErroConversao> {
        throw std::length_error("longo");
    };
    Montagem montagem(motor);
    const struct {
        const char* comando;
        json argumentos;
        std::regex resposta;
    } casos[] = {
        {"converter", pedido_json(json::array({"/a"})),
         std::regex(R"(err:\{"caminho":"","erro":"leitura","mensagem":"task ([0-9]+) panicked with message )"
                    R"(\\"sem \\\\\\"mem\\\\\\"\\\\n\\\\u\{1\}\\""\})")},
        {"converter", pedido_json(json::array({"/a", "/b"})),
         std::regex(R"(err:\{"caminho":"","erro":"leitura","mensagem":"task ([0-9]+) panicked"\})")},
        {"analisar", json{{"caminhos", {"/a"}}}, std::regex(R"(err:"task ([0-9]+) panicked with message \\"longo\\"")")},
    };
    // Task numbers seen so far; each must be nonzero and different from every earlier one.
    std::vector<std::string> numeros;
    for (const auto& caso : casos) {
        const std::string resposta = montagem.chamar(caso.comando, caso.argumentos);
        std::smatch partes;
        ASSERT_TRUE(std::regex_match(resposta, partes, caso.resposta)) << resposta;
        EXPECT_NE(partes[1].str(), "0");
        EXPECT_EQ(std::ranges::count(numeros, partes[1].str()), 0);
        numeros.push_back(partes[1].str());
    }
}

TEST(Despacho, TextoDaFalhaDeTarefa) {
    const struct {
        std::optional<std::string> mensagem;
        const char* texto;
    } casos[] = {
        {std::nullopt, "task 7 panicked"},
        {"", R"(task 7 panicked with message "")"},
        {"a\"b\\c", R"(task 7 panicked with message "a\"b\\c")"},
        {"l1\nl2\r\t", R"(task 7 panicked with message "l1\nl2\r\t")"},
        {std::string("nul\0esc\x1b" "del\x7f", 12), R"(task 7 panicked with message "nul\0esc\u{1b}del\u{7f}")"},
        {"caf\xC3\xA9 \xFF", "task 7 panicked with message \"caf\xC3\xA9 \xEF\xBF\xBD\""},
    };
    for (const auto& caso : casos) EXPECT_EQ(texto_falha_tarefa(7, caso.mensagem), caso.texto);
}

TEST(Despacho, ArgumentosDaPagina) {
    // With duplicate keys the last value wins.
    EXPECT_EQ(std::get<json>(argumentos_da_pagina(R"({"caminho":"a","caminho":"b"})")), json({{"caminho", "b"}}));
    // Text that is not exactly one JSON object is kept as a bytes payload holding the text
    // unchanged. This covers empty text, an incomplete object, an array, a string, null, and an
    // object with trailing text.
    for (const char* texto : {"", "{", "[1]", "\"texto\"", "null", "{\"a\":1} x"}) {
        SCOPED_TRACE(texto);
        const ArgumentosChamada argumentos = argumentos_da_pagina(texto);
        ASSERT_TRUE(std::holds_alternative<BytesChamada>(argumentos));
        EXPECT_EQ(std::get<BytesChamada>(argumentos).bytes, texto);
    }
}

}  // namespace
}  // namespace brivel
