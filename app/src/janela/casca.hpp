// The program's one window: a GTK window without the system's title bar
// (the page draws its own; the shadow and the resize edges stay) holding a
// WebKitGTK web view. The view shows the embedded screens from the
// program's own address, never leaves it, keeps its storage between runs,
// and talks to the program only through the bridge.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "janela/contexto.hpp"
#include "janela/ponte.hpp"

namespace brivel::janela {

class Casca final : public AcoesJanela {
public:
    // After gtk_init. `atender_comando` takes the program's own commands;
    // `ao_fechar` stops the program's work when the window is closed.
    Casca(const Contexto& contexto, bool automacao, std::function<void(Chamada)> atender_comando,
          std::function<void()> ao_fechar);
    ~Casca() override;
    Casca(const Casca&) = delete;
    Casca& operator=(const Casca&) = delete;

    // Shows the window and loads the page.
    void mostrar();

    // An event of the back-end for the page's subscribed handlers.
    void emitir(std::string_view evento, const std::string& payload);

    void minimizar() override;
    void alternar_maximizar() override;
    void fechar() override;
    void comecar_arraste() override;
    void abrir_dialogo(const OpcoesDialogo& opcoes, std::function<void(std::string json)> responder) override;
    void entregar(std::uint64_t callback, std::string mensagem_json) override;

private:
    static void servir(WebKitURISchemeRequest* pedido, void* casca);
    static gboolean decidir(WebKitWebView* vista, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo,
                            void* casca);
    static gboolean mensagem(WebKitUserContentManager* gerente, JSCValue* valor, WebKitScriptMessageReply* resposta,
                             void* casca);
    static void carregou(WebKitWebView* vista, WebKitLoadEvent evento, void* casca);
    static gboolean apertou(GtkWidget* vista, GdkEventButton* evento, void* casca);
    static gboolean soltou(GtkWidget* vista, GdkEventButton* evento, void* casca);
    static gboolean moveu(GtkWidget* vista, GdkEventMotion* evento, void* casca);
    // Starts the window's move once an armed press has gone past the drag
    // threshold at (x, y), root coordinates.
    void seguir_arraste(gdouble x, gdouble y, guint32 tempo);
    void responder_dialogo_de_teste(const OpcoesDialogo& opcoes, std::function<void(std::string json)> responder);
    static gboolean fechando(GtkWidget* janela, GdkEvent* evento, void* casca);
    static void automacao_comecou(WebKitWebContext* contexto, WebKitAutomationSession* sessao, void* casca);
    static WebKitWebView* vista_da_automacao(WebKitAutomationSession* sessao, void* casca);

    const Contexto* contexto_;
    std::string ficha_;  // before ponte_, which is made with it
    Ponte ponte_;
    std::function<void()> ao_fechar_;
    bool fechada_ = false;
    // Under automation only: the file the tests answer the dialogs with.
    std::optional<std::filesystem::path> dialogos_de_teste_;
    GtkWidget* janela_ = nullptr;
    WebKitWebView* vista_ = nullptr;
    // The last press on the page, where a drag the page asks for starts,
    // and the pointer since: whether the button is still held, whether the
    // page has asked for the move (armed), and the last position seen.
    struct {
        guint botao = 1;
        gdouble x = 0;
        gdouble y = 0;
        guint32 tempo = GDK_CURRENT_TIME;
        gdouble ultimo_x = 0;
        gdouble ultimo_y = 0;
        guint32 ultimo_tempo = GDK_CURRENT_TIME;
        bool segurando = false;
        bool armado = false;
    } aperto_;
};

}  // namespace brivel::janela
