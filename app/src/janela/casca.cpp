#include "janela/casca.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/random.h>

#include <libsoup/soup.h>

#include "janela/configuracao.hpp"
#include "janela/embutidos.hpp"
#include "nucleo/json_escrita.hpp"

namespace brivel::janela {

namespace {

constexpr std::string_view NOME_CANAL = "ponte";
constexpr std::string_view MARCA_FICHA = "@FICHA@";

// 128 random bits as hex; the bridge script of this run carries them.
std::string ficha_nova() {
    std::array<unsigned char, 16> bytes{};
    for (std::size_t lidos = 0; lidos < bytes.size();) {
        const ssize_t n = getrandom(bytes.data() + lidos, bytes.size() - lidos, 0);
        if (n > 0) lidos += static_cast<std::size_t>(n);
    }
    std::string ficha;
    for (const unsigned char b : bytes) {
        constexpr std::string_view HEX = "0123456789abcdef";
        ficha += HEX[b >> 4U];
        ficha += HEX[b & 15U];
    }
    return ficha;
}

std::string script_da_ponte(const std::string& ficha) {
    std::string script(SCRIPT_PONTE);
    script.replace(script.find(MARCA_FICHA), MARCA_FICHA.size(), ficha);
    return script;
}

// The web view keeps the page's storage in the user's data folder for the
// program, so the language and theme the screens store survive a restart.
WebKitWebsiteDataManager* gerente_de_dados() {
    const std::string dados = (std::filesystem::path(g_get_user_data_dir()) / NOME_DESKTOP).string();
    const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / NOME_DESKTOP).string();
    return webkit_website_data_manager_new("base-data-directory", dados.c_str(), "base-cache-directory",
                                           cache.c_str(), nullptr);
}

void adicionar_script(WebKitUserContentManager* gerente, const std::string& fonte) {
    WebKitUserScript* script =
        webkit_user_script_new(fonte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(gerente, script);
    webkit_user_script_unref(script);
}

void finalizar_com_erro(WebKitURISchemeRequest* pedido, const char* texto) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, texto);
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
}

}  // namespace

Casca::Casca(const Contexto& contexto, bool automacao, std::function<void(Chamada)> atender_comando,
             std::function<void()> ao_fechar)
    : contexto_(&contexto),
      ficha_(ficha_nova()),
      ponte_(ficha_, std::move(atender_comando), *this),
      ao_fechar_(std::move(ao_fechar)) {
    WebKitWebsiteDataManager* dados = gerente_de_dados();
    WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(dados);
    g_object_unref(dados);
    webkit_web_context_register_uri_scheme(web, ESQUEMA.data(), &Casca::servir, this, nullptr);
    WebKitSecurityManager* seguranca = webkit_web_context_get_security_manager(web);
    webkit_security_manager_register_uri_scheme_as_secure(seguranca, ESQUEMA.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seguranca, ESQUEMA.data());
    if (automacao) {
        if (const char* arquivo = g_getenv(VARIAVEL_DIALOGOS_DE_TESTE.data()); arquivo != nullptr && *arquivo != '\0') {
            dialogos_de_teste_ = std::filesystem::path(arquivo);
        }
        webkit_web_context_set_automation_allowed(web, TRUE);
        g_signal_connect(web, "automation-started", G_CALLBACK(&Casca::automacao_comecou), this);
    }

    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    adicionar_script(conteudo, script_da_ponte(ficha_));
    adicionar_script(conteudo, std::string(SCRIPT_ARRASTAR));
    g_signal_connect(conteudo, "script-message-with-reply-received::ponte", G_CALLBACK(&Casca::mensagem), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, NOME_CANAL.data(), nullptr);

    vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", conteudo,
                                          "is-controlled-by-automation", automacao ? TRUE : FALSE, nullptr));
    g_object_unref(conteudo);
    g_object_unref(web);
    WebKitSettings* ajustes = webkit_web_view_get_settings(vista_);
    webkit_settings_set_enable_developer_extras(ajustes, FALSE);
    webkit_settings_set_enable_javascript(ajustes, TRUE);
    // Under automation the tests read the page's console, policy refusals
    // included, from the program's output.
    webkit_settings_set_enable_write_console_messages_to_stdout(ajustes, automacao ? TRUE : FALSE);
    g_signal_connect(vista_, "decide-policy", G_CALLBACK(&Casca::decidir), this);
    g_signal_connect(vista_, "load-changed", G_CALLBACK(&Casca::carregou), this);
    g_signal_connect(vista_, "button-press-event", G_CALLBACK(&Casca::apertou), this);
    g_signal_connect(vista_, "button-release-event", G_CALLBACK(&Casca::soltou), this);
    g_signal_connect(vista_, "motion-notify-event", G_CALLBACK(&Casca::moveu), this);
    // The shell takes no file drops: a file dropped on the window would
    // otherwise replace the page with the file.
    gtk_drag_dest_unset(GTK_WIDGET(vista_));
    gtk_widget_set_size_request(GTK_WIDGET(vista_), LARGURA_MINIMA, ALTURA_MINIMA);

    janela_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect_swapped(vista_, "close", G_CALLBACK(gtk_window_close), janela_);
    gtk_window_set_title(GTK_WINDOW(janela_), NOME_PRODUTO.data());
    gtk_window_set_default_size(GTK_WINDOW(janela_), LARGURA_INICIAL, ALTURA_INICIAL);
    gtk_window_set_position(GTK_WINDOW(janela_), GTK_WIN_POS_CENTER);
    // An empty title bar of no height: the window keeps its client-side
    // frame (shadow, resize edges) while the page draws the caption.
    GtkWidget* barra = gtk_header_bar_new();
    gtk_widget_set_no_show_all(barra, TRUE);
    gtk_window_set_titlebar(GTK_WINDOW(janela_), barra);
    GList* icones = nullptr;
    for (const Pixbuf& icone : contexto_->icones) icones = g_list_append(icones, icone.get());
    gtk_window_set_icon_list(GTK_WINDOW(janela_), icones);
    g_list_free(icones);
    gtk_container_add(GTK_CONTAINER(janela_), GTK_WIDGET(vista_));
    g_signal_connect(janela_, "delete-event", G_CALLBACK(&Casca::fechando), this);
}

// Closing ends the program without asking: the window goes at once, the page
// is heard no more, the work in progress stops (`ao_fechar`), and the process
// ends on the loop's next turn, saving nothing.
gboolean Casca::fechando(GtkWidget* janela, GdkEvent* /*evento*/, void* dados) {
    auto& casca = *static_cast<Casca*>(dados);
    gtk_widget_hide(janela);
    casca.fechada_ = true;
    if (casca.ao_fechar_) casca.ao_fechar_();
    g_idle_add(+[](void*) -> gboolean {
        std::fflush(nullptr);
        std::_Exit(0);
    }, nullptr);
    return TRUE;
}

Casca::~Casca() {
    if (janela_ != nullptr) gtk_widget_destroy(janela_);
}

void Casca::mostrar() {
    gtk_widget_show_all(janela_);
    webkit_web_view_load_uri(vista_, PAGINA_INICIAL.data());
}

void Casca::emitir(std::string_view evento, const std::string& payload) { ponte_.emitir(evento, payload); }

void Casca::minimizar() { gtk_window_iconify(GTK_WINDOW(janela_)); }

void Casca::alternar_maximizar() {
    if (gtk_window_is_maximized(GTK_WINDOW(janela_))) {
        gtk_window_unmaximize(GTK_WINDOW(janela_));
    } else {
        gtk_window_maximize(GTK_WINDOW(janela_));
    }
}

void Casca::fechar() { gtk_window_close(GTK_WINDOW(janela_)); }

// The window manager takes the pointer as soon as a move starts, and a
// press that ends without moving would leave it waiting for the next one:
// the second press of a double press never reached the page. So, as GTK's
// own title bars do, the move starts only once the held button has carried
// the pointer past the drag threshold; a press let go before that is left
// to the page. The page's request comes a moment after the press, when the
// button may be up already or the pointer past the threshold.
void Casca::comecar_arraste() {
    if (!aperto_.segurando) return;
    aperto_.armado = true;
    seguir_arraste(aperto_.ultimo_x, aperto_.ultimo_y, aperto_.ultimo_tempo);
}

void Casca::seguir_arraste(gdouble x, gdouble y, guint32 tempo) {
    if (!aperto_.armado) return;
    if (!gtk_drag_check_threshold(GTK_WIDGET(vista_), static_cast<gint>(aperto_.x), static_cast<gint>(aperto_.y),
                                  static_cast<gint>(x), static_cast<gint>(y))) {
        return;
    }
    aperto_.armado = false;
    aperto_.segurando = false;  // the release goes to the window manager
    gtk_window_begin_move_drag(GTK_WINDOW(janela_), static_cast<gint>(aperto_.botao), static_cast<gint>(aperto_.x),
                               static_cast<gint>(aperto_.y), tempo);
}

void Casca::abrir_dialogo(const OpcoesDialogo& opcoes, std::function<void(std::string json)> responder) {
    if (dialogos_de_teste_) return responder_dialogo_de_teste(opcoes, std::move(responder));
    const GtkFileChooserAction acao = opcoes.pasta ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialogo = gtk_file_chooser_native_new(
        opcoes.titulo ? opcoes.titulo->c_str() : nullptr, GTK_WINDOW(janela_), acao, nullptr, nullptr);
    GtkFileChooser* escolha = GTK_FILE_CHOOSER(dialogo);
    gtk_file_chooser_set_local_only(escolha, TRUE);
    gtk_file_chooser_set_select_multiple(escolha, opcoes.multiplo && !opcoes.pasta ? TRUE : FALSE);
    if (!opcoes.pasta) {
        for (const FiltroDialogo& filtro : opcoes.filtros) {
            GtkFileFilter* filtro_gtk = gtk_file_filter_new();
            gtk_file_filter_set_name(filtro_gtk, filtro.nome.c_str());
            for (const std::string& extensao : filtro.extensoes) {
                gtk_file_filter_add_pattern(filtro_gtk, padrao_da_extensao(extensao).c_str());
            }
            gtk_file_chooser_add_filter(escolha, filtro_gtk);
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialogo), TRUE);

    struct Espera {
        OpcoesDialogo opcoes;
        std::function<void(std::string)> responder;
    };
    auto* espera = new Espera{opcoes, std::move(responder)};
    g_signal_connect(dialogo, "response", G_CALLBACK(+[](GtkNativeDialog* dialogo, gint resposta, void* dados) {
                         std::unique_ptr<Espera> espera(static_cast<Espera*>(dados));
                         std::vector<std::filesystem::path> escolhidos;
                         if (resposta == GTK_RESPONSE_ACCEPT) {
                             GSList* nomes = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialogo));
                             for (GSList* nome = nomes; nome != nullptr; nome = nome->next) {
                                 escolhidos.emplace_back(static_cast<const char*>(nome->data));
                             }
                             g_slist_free_full(nomes, g_free);
                         }
                         espera->responder(resposta_do_dialogo(espera->opcoes, escolhidos));
                         g_object_unref(dialogo);
                     }),
                     espera);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogo));
}

void Casca::responder_dialogo_de_teste(const OpcoesDialogo& opcoes, std::function<void(std::string json)> responder) {
    std::ifstream arquivo(*dialogos_de_teste_, std::ios::binary);
    const std::string texto{std::istreambuf_iterator<char>(arquivo), {}};
    const auto escolha = escolha_de_teste(texto);
    // Answered from the loop, as a dialog that closes would be.
    auto* resposta = new std::function<void()>([opcoes, escolha, responder = std::move(responder)] {
        responder(escolha ? resposta_do_dialogo(opcoes, *escolha) : "null");
    });
    g_idle_add(+[](void* dados) -> gboolean {
        std::unique_ptr<std::function<void()>> resposta(static_cast<std::function<void()>*>(dados));
        (*resposta)();
        return G_SOURCE_REMOVE;
    }, resposta);
}

void Casca::entregar(std::uint64_t callback, std::string mensagem_json) {
    // The message travels as a string argument and is parsed by the page:
    // no text of it ever becomes script.
    GVariantDict argumentos;
    g_variant_dict_init(&argumentos, nullptr);
    g_variant_dict_insert_value(&argumentos, "numero", g_variant_new_double(static_cast<double>(callback)));
    g_variant_dict_insert_value(&argumentos, "mensagem", g_variant_new_string(mensagem_json.c_str()));
    constexpr std::string_view CORPO = "window.__ponte.deliver(numero, JSON.parse(mensagem));";
    webkit_web_view_call_async_javascript_function(vista_, CORPO.data(), static_cast<gssize>(CORPO.size()),
                                                   g_variant_dict_end(&argumentos), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
}

void Casca::servir(WebKitURISchemeRequest* pedido, void* dados) {
    const auto& casca = *static_cast<Casca*>(dados);
    const ConjuntoAtivos& ativos = *casca.contexto_->ativos;
    const AtivoEmbutido* ativo = resolver_ativo(ativos, webkit_uri_scheme_request_get_path(pedido));
    std::optional<std::string> bytes = ativo ? descomprimir(*ativo) : std::nullopt;
    if (!bytes) return finalizar_com_erro(pedido, "not found");

    const std::size_t tamanho = bytes->size();
    auto* guardados = new std::string(std::move(*bytes));
    GBytes* corpo = g_bytes_new_with_free_func(guardados->data(), tamanho,
                                               +[](void* texto) { delete static_cast<std::string*>(texto); }, guardados);
    GInputStream* fluxo = g_memory_input_stream_new_from_bytes(corpo);
    g_bytes_unref(corpo);
    WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(tamanho));
    g_object_unref(fluxo);
    webkit_uri_scheme_response_set_status(resposta, 200, nullptr);
    const std::string tipo(ativo->tipo);
    webkit_uri_scheme_response_set_content_type(resposta, tipo.c_str());
    if (e_pagina_html(*ativo)) {
        SoupMessageHeaders* cabecalhos = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(cabecalhos, "Content-Security-Policy", politica_da_pagina(ativos).c_str());
        webkit_uri_scheme_response_set_http_headers(resposta, cabecalhos);
    }
    webkit_uri_scheme_request_finish_with_response(pedido, resposta);
    g_object_unref(resposta);
}

gboolean Casca::decidir(WebKitWebView* /*vista*/, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo,
                        void* /*casca*/) {
    switch (tipo) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* acao =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
            if (uri != nullptr && endereco_proprio(uri)) {
                webkit_policy_decision_use(decisao);
            } else {
                webkit_policy_decision_ignore(decisao);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decisao);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean Casca::mensagem(WebKitUserContentManager* /*gerente*/, JSCValue* valor, WebKitScriptMessageReply* resposta,
                         void* dados) {
    auto& casca = *static_cast<Casca*>(dados);
    // The bridge script sends each call as JSON text; a message of any other
    // kind is none of its calls, and is refused as an empty one.
    gchar* texto = jsc_value_is_string(valor) ? jsc_value_to_string(valor) : nullptr;
    const std::string mensagem = texto != nullptr ? texto : "";
    g_free(texto);
    const char* uri = webkit_web_view_get_uri(casca.vista_);
    // A closed window takes no more calls: nothing may start once the work
    // has been stopped.
    const bool pagina_propria = !casca.fechada_ && uri != nullptr && endereco_proprio(uri);

    // The reply is kept until the call is answered, in the JavaScript
    // context the message came from.
    webkit_script_message_reply_ref(resposta);
    JSCContext* contexto = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)));
    Responder responder = [resposta, contexto](Desfecho desfecho, std::string json) {
        const std::string envelope =
            (desfecho == Desfecho::resolvida ? "{\"ok\":" : "{\"err\":") + json + "}";
        JSCValue* valor_resposta = jsc_value_new_from_json(contexto, envelope.c_str());
        webkit_script_message_reply_return_value(resposta, valor_resposta);
        g_object_unref(valor_resposta);
        webkit_script_message_reply_unref(resposta);
        g_object_unref(contexto);
    };
    casca.ponte_.receber(mensagem, pagina_propria, std::move(responder));
    return TRUE;
}

void Casca::carregou(WebKitWebView* /*vista*/, WebKitLoadEvent evento, void* dados) {
    if (evento == WEBKIT_LOAD_COMMITTED) static_cast<Casca*>(dados)->ponte_.esquecer_assinaturas();
}

gboolean Casca::apertou(GtkWidget* /*vista*/, GdkEventButton* evento, void* dados) {
    auto& casca = *static_cast<Casca*>(dados);
    if (evento->type != GDK_BUTTON_PRESS) return FALSE;
    auto& aperto = casca.aperto_;
    aperto.botao = evento->button;
    aperto.x = aperto.ultimo_x = evento->x_root;
    aperto.y = aperto.ultimo_y = evento->y_root;
    aperto.tempo = aperto.ultimo_tempo = evento->time;
    aperto.segurando = true;
    aperto.armado = false;
    return FALSE;
}

gboolean Casca::soltou(GtkWidget* /*vista*/, GdkEventButton* evento, void* dados) {
    auto& aperto = static_cast<Casca*>(dados)->aperto_;
    if (evento->button == aperto.botao) aperto.segurando = aperto.armado = false;
    return FALSE;
}

gboolean Casca::moveu(GtkWidget* /*vista*/, GdkEventMotion* evento, void* dados) {
    auto& casca = *static_cast<Casca*>(dados);
    casca.aperto_.ultimo_x = evento->x_root;
    casca.aperto_.ultimo_y = evento->y_root;
    casca.aperto_.ultimo_tempo = evento->time;
    casca.seguir_arraste(evento->x_root, evento->y_root, evento->time);
    return FALSE;
}

void Casca::automacao_comecou(WebKitWebContext* /*contexto*/, WebKitAutomationSession* sessao, void* casca) {
    g_signal_connect(sessao, "create-web-view", G_CALLBACK(&Casca::vista_da_automacao), casca);
}

WebKitWebView* Casca::vista_da_automacao(WebKitAutomationSession* /*sessao*/, void* casca) {
    return static_cast<Casca*>(casca)->vista_;
}

}  // namespace brivel::janela
