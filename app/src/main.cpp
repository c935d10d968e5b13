// The program: the back-end's start-up, then the window, whose loop runs on
// the main thread until the window closes or a signal ends the program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "conversao/conversor.hpp"
#include "janela/ativos.hpp"
#include "janela/casca.hpp"
#include "janela/configuracao.hpp"
#include "janela/contexto.hpp"
#include "janela/fila_glib.hpp"
#include "nucleo/despacho.hpp"
#include "nucleo/inicio.hpp"

namespace {

using namespace brivel;
using conversao::apagar_resultados_parciais;

bool pedido_de_automacao(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == janela::SWITCH_AUTOMACAO) return true;
    }
    return false;
}

// SIGTERM, SIGINT and SIGHUP (a shutdown, a logout, Ctrl+C) end the program
// as closing its window does: at once, the conversion under way abandoned
// and its unfinished result deleted. The work runs on the main loop, not in
// a signal handler; the exit status is the shells' 128 + the signal.
void terminar_com_os_sinais() {
    for (const int sinal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            sinal,
            +[](gpointer dados) -> gboolean {
                apagar_resultados_parciais();
                std::fflush(stdout);
                std::_Exit(128 + GPOINTER_TO_INT(dados));
            },
            GINT_TO_POINTER(sinal));
    }
}

// Step by step: the engine's language, the tools and the managed state,
// the dispatcher, the application context on its own large-stack thread,
// and last the window.
int iniciar(int argc, char** argv) {
    const EstadoGerenciado estado = iniciar_nucleo(ambiente_do_processo());

    janela::FilaGlib fila;
    janela::Casca* casca = nullptr;
    Nucleo nucleo(estado, fila, [&casca](std::string_view evento, const std::string& payload) {
        if (casca != nullptr) casca->emitir(evento, payload);
    });

    std::optional<janela::Contexto> contexto;
    std::string falha_contexto;
    const std::error_code sem_thread = rodar_em_pilha_grande([&] {
        try {
            contexto = janela::contexto_do_app(janela::ATIVOS_EMBUTIDOS);
        } catch (const std::exception& erro) {
            falha_contexto = erro.what();
        }
    });
    if (sem_thread) encerrar_inicio(texto_sem_thread(sem_thread));
    if (!contexto) encerrar_inicio(texto_falha_contexto(falha_contexto));

    g_set_prgname(std::string(janela::NOME_DESKTOP).c_str());
    g_set_application_name(std::string(janela::NOME_PRODUTO).c_str());
    if (!gtk_init_check(&argc, &argv)) {
        const char* tela = g_getenv("DISPLAY");
        encerrar_inicio(texto_falha_app(std::string("cannot open display: ") + (tela != nullptr ? tela : "")));
    }
    gdk_set_program_class(std::string(janela::NOME_DESKTOP).c_str());

    // A closed window ends the process on the loop's next turn, without
    // waiting for the conversion: its unfinished result goes first.
    janela::Casca janela_principal(
        *contexto, pedido_de_automacao(argc, argv), [&nucleo](Chamada chamada) { nucleo.atender(std::move(chamada)); },
        [] { apagar_resultados_parciais(); });
    casca = &janela_principal;
    terminar_com_os_sinais();
    janela_principal.mostrar();
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return iniciar(argc, argv); }
