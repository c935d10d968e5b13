// The program: the back-end's start-up, then the window, whose loop runs on
// the main thread until the window closes.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "janela/ativos.hpp"
#include "janela/casca.hpp"
#include "janela/configuracao.hpp"
#include "janela/contexto.hpp"
#include "janela/fila_glib.hpp"
#include "nucleo/despacho.hpp"
#include "nucleo/inicio.hpp"

namespace {

using namespace conversao;

// How long a closed window waits for the cancelled work to clean up after
// itself; an image or a sheet being written is not interrupted midway.
constexpr std::chrono::milliseconds PRAZO_AO_FECHAR{2000};

bool pedido_de_automacao(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == janela::SWITCH_AUTOMACAO) return true;
    }
    return false;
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

    janela::Casca janela_principal(
        *contexto, pedido_de_automacao(argc, argv), [&nucleo](Chamada chamada) { nucleo.atender(std::move(chamada)); },
        [&nucleo] { nucleo.parar_trabalho(PRAZO_AO_FECHAR); });
    casca = &janela_principal;
    janela_principal.mostrar();
    gtk_main();
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return iniciar(argc, argv); }
