// The page's bridge on the program's side: every call of `__ponte.invoke`
// arrives here as one message. The program's own commands go to the
// back-end; the shell's commands ("plugin:NAME|CMD") are checked against
// the granted list and carried out here (window buttons, event
// subscriptions, the open dialog). Events reach the page's subscribed
// handlers through `__ponte.deliver`. Nothing here knows the toolkit: the
// window's side is behind `AcoesJanela`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "janela/dialogo.hpp"
#include "nucleo/despacho.hpp"
#include "nucleo/tarefas.hpp"

namespace brivel::janela {

// What the shell's commands do to the real window.
class AcoesJanela {
public:
    virtual ~AcoesJanela() = default;
    virtual void minimizar() = 0;
    virtual void alternar_maximizar() = 0;
    virtual void fechar() = 0;
    // Moves the window with the pointer whose press the page just saw, once
    // the held button has carried it past the drag threshold.
    virtual void comecar_arraste() = 0;
    // Shows the open dialog without blocking; `responder` gets the reply
    // JSON once the user has closed it.
    virtual void abrir_dialogo(const OpcoesDialogo& opcoes, std::function<void(std::string json)> responder) = 0;
    // Runs `__ponte.deliver(callback, message)` in the page.
    virtual void entregar(std::uint64_t callback, std::string mensagem_json) = 0;
};

// The rejection of a granted shell command this shell does not carry out.
std::string texto_sem_suporte(std::string_view chave);
// The rejection of a message that is no call.
inline constexpr std::string_view TEXTO_MENSAGEM_INVALIDA = "invalid bridge message";
// The most a call's JSON text may hold, as the bridge script counts it
// (UTF-16 units), and its deepest nesting, the call object being level 1.
// The script refuses a call beyond them before sending it; here they bound
// what any message may cost the main loop, in UTF-8 bytes (at most three
// for each unit).
inline constexpr std::size_t LIMITE_CARACTERES_MENSAGEM = std::size_t{16} * 1024 * 1024;
inline constexpr std::size_t LIMITE_BYTES_MENSAGEM = 3 * LIMITE_CARACTERES_MENSAGEM;
inline constexpr int LIMITE_NIVEIS_MENSAGEM = 100;

class Ponte {
public:
    // `ficha` is the token the bridge script of this run carries: only the
    // script the shell put into the main frame knows it.
    Ponte(std::string ficha, std::function<void(Chamada)> atender_comando, AcoesJanela& janela);

    // One message from the page (its JSON text), and whether the web view
    // shows the program's own page. The answer goes to `responder`, now or
    // later, on the main thread.
    void receber(std::string_view mensagem, bool pagina_propria, Responder responder);

    // Hands an event to every handler subscribed to it. Main thread.
    void emitir(std::string_view evento, const std::string& payload);

    // A new page has been loaded: the old page's subscriptions are gone.
    void esquecer_assinaturas();

private:
    void comando_da_casca(const std::string& chave, const nlohmann::json& argumentos, const Responder& responder);

    struct Assinatura {
        std::string evento;
        std::uint64_t callback;
    };

    std::string ficha_;
    std::function<void(Chamada)> atender_comando_;
    AcoesJanela* janela_;
    std::map<std::uint64_t, Assinatura> assinaturas_;
    std::uint64_t ultima_assinatura_ = 0;
};

}  // namespace brivel::janela
