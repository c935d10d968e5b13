/*
 * Runs the `analisar` and `converter` commands. Each reads its arguments on the calling worker
 * and, if they fail to read, rejects at once through the main-thread queue. Otherwise it hands one
 * job to the blocking executor. The job calls the engine through `Motor`, passing the tools when
 * the shared converter state holds them, and posts its answer through the queue. Conversion jobs
 * also clear the shared cancel flag before they start, and they send `progresso` events only when
 * the file or the whole percent changes.
 */
#include "nucleo/tarefas.hpp"

#include <atomic>
#include <utility>
#include <vector>

#include "nucleo/json_escrita.hpp"

namespace brivel {

using conversao::Cancelar;
using conversao::ErroConversao;
using conversao::Ferramentas;
using conversao::Pedido;
using conversao::Progresso;
using conversao::RelatorProgresso;

namespace {

// Null when the state the converter handle points to holds no value, so the engine runs without
// tools.
const Ferramentas* ferramentas_de(const Conversor& conversor) {
    return conversor->has_value() ? &**conversor : nullptr;
}

// Gives one item per path, in the order sent. A failed analysis becomes that item's error and does
// not stop the rest, so three paths with one unreadable give three items.
std::vector<ItemAnalise> analisar_caminhos(std::vector<std::string> caminhos, const Conversor& conversor,
                                           const Motor& motor) {
    std::vector<ItemAnalise> itens;
    itens.reserve(caminhos.size());
    for (std::string& caminho : caminhos) {
        ItemAnalise item{std::move(caminho), std::nullopt, std::nullopt};
        auto resultado = motor.analisar(std::filesystem::path(item.caminho), ferramentas_de(conversor));
        if (resultado) {
            item.arquivo = std::move(*resultado);
        } else {
            item.erro = std::move(resultado.error());
        }
        itens.push_back(std::move(item));
    }
    return itens;
}

}  // namespace

// Responder and text are copied into the posted call, so the answer outlives the calling thread's
// frame.
void responder_pela_fila(FilaPrincipal& fila, const Responder& responder, Desfecho desfecho, std::string json) {
    fila.postar([responder, desfecho, json = std::move(json)]() mutable { responder(desfecho, std::move(json)); });
}

Janela::Janela(FilaPrincipal& fila, Emissor emissor)
    : fila_(&fila), emissor_(std::make_shared<const Emissor>(std::move(emissor))) {}

void Janela::emitir(std::string_view evento, std::string payload) const {
    // The emitter is shared, not copied, and the event name becomes an owned string, because the
    // caller's view may end before the queue runs the call.
    fila_->postar([emissor = emissor_, evento = std::string(evento), payload = std::move(payload)] {
        (*emissor)(evento, payload);
    });
}

void emitir_progresso(FiltroProgresso& filtro, const Janela& janela, Progresso progresso) {
    if (!filtro.deve_emitir(progresso)) return;
    janela.emitir("progresso", escrever_progresso(progresso));
}

void comando_analisar(const ContextoTarefas& contexto, const ArgumentosChamada& argumentos, Responder responder) {
    Lido<std::vector<std::string>> caminhos = ler_caminhos(argumentos);
    if (!caminhos) {
        responder_pela_fila(contexto.fila, responder, Desfecho::rejeitada, texto_json(caminhos.error()));
        return;
    }
    FilaPrincipal& fila = contexto.fila;
    // Takes the paths, state handle and engine by value because the job runs on another thread
    // after this task has returned.
    auto job = [&fila, responder, caminhos = std::move(*caminhos), conversor = contexto.estado.conversor,
                motor = contexto.motor]() mutable {
        const std::vector<ItemAnalise> itens = analisar_caminhos(std::move(caminhos), conversor, motor);
        responder_pela_fila(fila, responder, Desfecho::resolvida, escrever_analise(itens));
    };
    // Answers the call with a rejection carrying the failure text when the job cannot give its own
    // answer, so the call is still answered exactly once.
    contexto.execucao.bloqueante(std::move(job), [&fila, responder](std::string falha) {
        responder_pela_fila(fila, responder, Desfecho::rejeitada, texto_json(falha));
    });
}

void comando_converter(const ContextoTarefas& contexto, const ArgumentosChamada& argumentos, Responder responder) {
    Lido<Pedido> pedido = ler_pedido(argumentos);
    if (!pedido) {
        // Nothing else happens: the flag keeps a cancel that came before.
        responder_pela_fila(contexto.fila, responder, Desfecho::rejeitada, texto_json(pedido.error()));
        return;
    }
    std::shared_ptr<Cancelar> cancelar = contexto.estado.cancelar;
    // Cleared only after the request reads, so a cancel sent before this conversion does not stop
    // it.
    cancelar->store(false, std::memory_order_relaxed);
    FilaPrincipal& fila = contexto.fila;
    auto job = [&fila, responder, pedido = std::move(*pedido), conversor = contexto.estado.conversor, cancelar,
                janela = contexto.janela, motor = contexto.motor] {
        // Made fresh inside each job, so the first report of every conversion always goes out.
        FiltroProgresso filtro;
        RelatorProgresso relator = [&filtro, &janela](Progresso progresso) {
            emitir_progresso(filtro, janela, std::move(progresso));
        };
        const auto resultado = motor.converter(pedido, ferramentas_de(conversor), relator, *cancelar);
        if (resultado) {
            responder_pela_fila(fila, responder, Desfecho::resolvida, escrever_relatorio(*resultado));
        } else {
            responder_pela_fila(fila, responder, Desfecho::rejeitada, erro_em_objeto(resultado.error()));
        }
    };
    contexto.execucao.bloqueante(std::move(job), [&fila, responder](std::string falha) {
        // Gives the executor's failure the shape of a read error with an empty path, so the page
        // receives the same object form as the engine's own errors.
        const ErroConversao erro = conversao::erros::Leitura{"", std::move(falha)};
        responder_pela_fila(fila, responder, Desfecho::rejeitada, erro_em_objeto(erro));
    });
}

}  // namespace brivel
