/*
 * Turns a page call into exactly one answer path: the argument text becomes a JSON object or a raw
 * bytes payload, then the command name is matched. Quick commands are answered at once through
 * responder_rapido; `analisar` and `converter` are queued on the Execucao workers together with
 * the shared task context, and an unmatched name falls through to a rejection in atender.
 */
#include "nucleo/despacho.hpp"

#include <utility>

#include "nucleo/json_escrita.hpp"

namespace brivel {

ArgumentosChamada argumentos_da_pagina(std::string_view texto) {
    // With no callback and exceptions off, malformed text yields a discarded value instead of
    // throwing, which is_object turns away like any other non-object.
    nlohmann::json valor = nlohmann::json::parse(texto, nullptr, false);
    if (valor.is_object()) return valor;
    return BytesChamada{std::string(texto)};
}

std::string texto_comando_desconhecido(std::string_view comando) {
    return "unknown command `" + std::string(comando) + "`";
}

Nucleo::Nucleo(EstadoGerenciado estado, FilaPrincipal& fila, Janela::Emissor emissor, Desktop desktop, Motor motor)
    : desktop_(std::move(desktop)),
      contexto_{std::move(estado), fila, execucao_, Janela(fila, std::move(emissor)), std::move(motor)} {}

void Nucleo::responder_rapido(const Chamada& chamada, const RespostaRapida& resposta) const {
    if (resposta) {
        chamada.responder(Desfecho::resolvida, *resposta);
    } else {
        // The rejection text is plain, so it is encoded here as a JSON string; the page always
        // receives valid JSON.
        chamada.responder(Desfecho::rejeitada, texto_json(resposta.error()));
    }
}

bool Nucleo::despachar_comando(Chamada& chamada) {
    const std::string& comando = chamada.comando;
    if (comando == "analisar" || comando == "converter") {
        auto tarefa = comando == "analisar" ? comando_analisar : comando_converter;
        // Arguments and responder are moved into the task, so the Chamada keeps only moved-from
        // members once it is queued. `this` stays usable because execucao_ is destroyed first and
        // joins its workers.
        execucao_.tarefa([this, tarefa, argumentos = std::move(chamada.argumentos),
                          responder = std::move(chamada.responder)] { tarefa(contexto_, argumentos, responder); });
    } else if (comando == "sobre") {
        responder_rapido(chamada, sobre(contexto_.estado.conversor));
    } else if (comando == "listar_pasta") {
        responder_rapido(chamada, listar_pasta(chamada.argumentos));
    } else if (comando == "abrir_pasta") {
        responder_rapido(chamada, abrir_pasta(chamada.argumentos, desktop_.lancar));
    } else if (comando == "abrir_arquivo") {
        responder_rapido(chamada, abrir_arquivo(chamada.argumentos, desktop_.lancar));
    } else if (comando == "definir_idioma") {
        responder_rapido(chamada, definir_idioma(chamada.argumentos));
    } else if (comando == "cancelar") {
        responder_rapido(chamada, cancelar(*contexto_.estado.cancelar));
    } else {
        return false;
    }
    return true;
}

void Nucleo::atender(Chamada chamada) {
    if (despachar_comando(chamada)) return;
    // For a call named foo, the page receives the JSON string "unknown command `foo`".
    chamada.responder(Desfecho::rejeitada, texto_json(texto_comando_desconhecido(chamada.comando)));
}

}  // namespace brivel
