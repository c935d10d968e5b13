// The two commands that do the program's work, `analisar` and `converter`:
// each runs as a short task on a worker and hands its whole work to one job
// on a thread of its own, so neither the main thread nor a worker ever waits
// for files. Replies and `progresso` events reach the page through the
// main-thread queue, in the order they were made.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "conversao/analise.hpp"
#include "conversao/conversor.hpp"
#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "nucleo/estado.hpp"
#include "nucleo/execucao.hpp"
#include "nucleo/json_leitura.hpp"
#include "nucleo/progresso.hpp"

namespace brivel {

enum class Desfecho : unsigned char { resolvida, rejeitada };

// The answer channel of one page call: the outcome and its JSON text. It is
// called exactly once, on the main thread.
using Responder = std::function<void(Desfecho desfecho, std::string json)>;

// Answers a call from any thread by posting the answer to the main thread.
void responder_pela_fila(FilaPrincipal& fila, const Responder& responder, Desfecho desfecho, std::string json);

// The handle through which jobs emit events to the page. Events are posted
// to the main-thread queue, so they reach the page before a reply posted
// after them.
class Janela {
public:
    // Hands one event to every web view; called on the main thread.
    using Emissor = std::function<void(std::string_view evento, const std::string& payload)>;

    Janela(FilaPrincipal& fila, Emissor emissor);
    // Callable from any thread; a failure to deliver is not reported.
    void emitir(std::string_view evento, std::string payload) const;

private:
    FilaPrincipal* fila_;
    std::shared_ptr<const Emissor> emissor_;
};

// The engine's two entry points, apart so that tests can put a failing job
// in their place.
struct Motor {
    std::function<std::expected<conversao::ResultadoAnalise, conversao::ErroConversao>(
        const std::filesystem::path&, const conversao::Ferramentas*)>
        analisar = conversao::analisar_arquivo;
    std::function<std::expected<conversao::Relatorio, conversao::ErroConversao>(
        const conversao::Pedido&, const conversao::Ferramentas*, conversao::RelatorProgresso&,
        const conversao::Cancelar&)>
        converter = conversao::converter_pedido;
};

// What the two tasks need of the running back-end.
struct ContextoTarefas {
    EstadoGerenciado estado;
    FilaPrincipal& fila;
    Execucao& execucao;
    Janela janela;
    Motor motor;
};

// The body of the reporter a conversion job hands to the engine: emits
// `progresso` when the (file index, whole percent) pair differs from the
// last one emitted through `filtro`.
void emitir_progresso(FiltroProgresso& filtro, const Janela& janela, conversao::Progresso progresso);

// The tasks, run on a worker: they read their argument, start the job and
// return; the job answers the call.
void comando_analisar(const ContextoTarefas& contexto, const ArgumentosChamada& argumentos, Responder responder);
void comando_converter(const ContextoTarefas& contexto, const ArgumentosChamada& argumentos, Responder responder);

}  // namespace brivel
