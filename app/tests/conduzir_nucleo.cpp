// Drives the back-end without a window, for the end-to-end tests: the same
// start-up, dispatcher, pools and engine the program runs, with the page
// replaced by JSON lines.
//
// Each input line is one call: {"id":N,"cmd":"NAME","args":{...}}, or
// {"id":N,"cmd":"NAME","raw":"TEXT"} to hand the argument text over exactly
// as the page's bridge would receive it. Each output line is an answer or
// an event, in the order the main-thread queue delivers them:
// {"id":N,"ok":REPLY}, {"id":N,"err":REJECTION} or
// {"event":"NAME","payload":PAYLOAD}, the JSON texts exactly as the back-end
// wrote them. The program ends with 0 once its input has ended and every call
// has been answered, or with 2 after a line that is no call. SIGTERM, SIGINT
// and SIGHUP end it as they end the program: at once, the unfinished result
// files deleted, with 128 + the signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <pthread.h>

#include <nlohmann/json.hpp>

#include "conversao/conversor.hpp"
#include "nucleo/despacho.hpp"
#include "nucleo/execucao.hpp"
#include "nucleo/inicio.hpp"
#include "nucleo/json_escrita.hpp"

namespace brivel {
namespace {

// Only the main thread writes, so lines never interleave.
void escrever_linha(const std::string& linha) {
    std::fwrite(linha.data(), 1, linha.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct LinhaDeChamada {
    std::string id;  // the id's JSON text, echoed as it came
    std::string comando;
    ArgumentosChamada argumentos;
};

std::optional<LinhaDeChamada> ler_linha(const std::string& linha) {
    const nlohmann::json valor = nlohmann::json::parse(linha, nullptr, false);
    if (!valor.is_object()) return std::nullopt;
    const auto id = valor.find("id");
    const auto comando = valor.find("cmd");
    if (id == valor.end() || !id->is_number_integer() || comando == valor.end() || !comando->is_string()) {
        return std::nullopt;
    }
    LinhaDeChamada chamada{id->dump(), comando->get<std::string>(), nlohmann::json::object()};
    if (const auto bruto = valor.find("raw"); bruto != valor.end()) {
        if (!bruto->is_string()) return std::nullopt;
        chamada.argumentos = argumentos_da_pagina(bruto->get<std::string>());
    } else if (const auto argumentos = valor.find("args"); argumentos != valor.end()) {
        chamada.argumentos = *argumentos;
    }
    return chamada;
}

struct Conducao {
    FilaBloqueante fila;
    // Touched on the main thread only.
    std::size_t pendentes = 0;
    bool entrada_acabou = false;
    bool linha_invalida = false;
};

// Reads the calls and posts each to the main thread, where the window shell
// would deliver it.
void ler_entrada(Conducao& conducao, Nucleo& nucleo) {
    std::string linha;
    bool invalida = false;
    while (std::getline(std::cin, linha)) {
        if (linha.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::optional<LinhaDeChamada> chamada = ler_linha(linha);
        if (!chamada) {
            std::cerr << "conduzir_nucleo: not a call: " << linha << '\n';
            invalida = true;
            break;
        }
        conducao.fila.postar([&conducao, &nucleo, chamada = std::move(*chamada)]() mutable {
            ++conducao.pendentes;
            Responder responder = [&conducao, id = chamada.id](Desfecho desfecho, std::string json) {
                const char* chave = desfecho == Desfecho::resolvida ? "ok" : "err";
                escrever_linha("{\"id\":" + id + ",\"" + chave + "\":" + json + "}");
                --conducao.pendentes;
            };
            nucleo.atender(Chamada{std::move(chamada.comando), std::move(chamada.argumentos), std::move(responder)});
        });
    }
    conducao.fila.postar([&conducao, invalida] {
        conducao.entrada_acabou = true;
        conducao.linha_invalida = invalida;
    });
}

// The signals that end the program, blocked in every thread (the mask is
// set before any thread starts, and children get theirs cleared) and taken
// by one thread of their own, where the clean-up may run.
void terminar_com_os_sinais() {
    sigset_t sinais;
    sigemptyset(&sinais);
    for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sinais, sinal);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread([sinais] {
        int sinal = 0;
        while (sigwait(&sinais, &sinal) != 0) {
        }
        conversao::apagar_resultados_parciais();
        // Not every stream: the reader thread holds standard input's lock.
        std::fflush(stdout);
        std::_Exit(128 + sinal);
    }).detach();
}

int conduzir() {
    terminar_com_os_sinais();
    const EstadoGerenciado estado = iniciar_nucleo(ambiente_do_processo());
    Conducao conducao;
    Nucleo nucleo(estado, conducao.fila, [](std::string_view evento, const std::string& payload) {
        escrever_linha("{\"event\":" + texto_json(evento) + ",\"payload\":" + payload + "}");
    });
    std::thread leitor(ler_entrada, std::ref(conducao), std::ref(nucleo));
    while (!conducao.entrada_acabou || conducao.pendentes > 0) conducao.fila.proximo()();
    leitor.join();
    return conducao.linha_invalida ? 2 : 0;
}

}  // namespace
}  // namespace brivel

int main() { return brivel::conduzir(); }
