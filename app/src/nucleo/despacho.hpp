// The back-end's one entry for the page's calls: it recognises the eight
// commands, answers the six quick ones at once on the main thread and hands
// `analisar` and `converter` to tasks.
// The protocol between the page and the back-end: docs/protocolo.md.
#pragma once

#include <string>
#include <string_view>

#include "nucleo/comandos_rapidos.hpp"
#include "nucleo/estado.hpp"
#include "nucleo/execucao.hpp"
#include "nucleo/json_leitura.hpp"
#include "nucleo/tarefas.hpp"

namespace brivel {

// One page call as the window shell hands it over.
struct Chamada {
    std::string comando;
    ArgumentosChamada argumentos;
    Responder responder;
};

// The page's argument text as the bridge received it: a JSON object is the
// arguments; anything else (malformed JSON included) reaches the commands as
// a bytes payload, which their argument readers reject with their own text.
ArgumentosChamada argumentos_da_pagina(std::string_view texto);

// The rejection of a command name none of the eight has.
std::string texto_comando_desconhecido(std::string_view comando);

// What the desktop commands start: xdg-open, and the file manager's call.
struct Desktop {
    Lancador lancar = lancar_com_alternativa;
};

class Nucleo {
public:
    // `fila` is the main thread's queue and must outlive this object;
    // `emissor` delivers an event to the page on the main thread.
    Nucleo(EstadoGerenciado estado, FilaPrincipal& fila, Janela::Emissor emissor, Desktop desktop = {},
           Motor motor = {});
    // Waits for the commands' tasks and jobs still running.
    ~Nucleo() = default;
    Nucleo(const Nucleo&) = delete;
    Nucleo& operator=(const Nucleo&) = delete;

    // On the main thread. True when the call was answered or handed to a
    // task; false, and the call left unanswered, when the name is unknown.
    bool despachar_comando(Chamada& chamada);

    // What the window shell does with every call: dispatches it, and answers
    // an unknown name with a rejection, so that no page call waits forever.
    void atender(Chamada chamada);

private:
    void responder_rapido(const Chamada& chamada, const RespostaRapida& resposta) const;

    Desktop desktop_;
    ContextoTarefas contexto_;
    // Declared last so that it is destroyed first: its destructor waits for
    // the tasks, which use the members above.
    Execucao execucao_;
};

}  // namespace brivel
