/*
 * Carries one page message from raw text to an outcome: size and depth checks, a JSON parse, a
 * token and origin check, then either a hand-off to the back-end or a shell command run through
 * AcoesJanela. Event subscriptions live in an ordered map keyed by a counter that only grows, so
 * ids are not reused within one Ponte. emitir walks that map and delivers to each matching
 * handler. Answers go through the Responder, resolved with JSON text or rejected with a JSON
 * string.
 */
#include "janela/ponte.hpp"

#include <utility>

#include "janela/configuracao.hpp"
#include "nucleo/json_escrita.hpp"

namespace brivel::janela {

namespace {

// A parsed call: the token, the command name and its arguments, which are an empty object when
// "args" is absent.
struct Mensagem {
    std::string ficha;
    std::string comando;
    nlohmann::json argumentos;
};

// Whether JSON text nests arrays and objects deeper than `limite`; strings
// are skipped, and text that is no JSON is left to the parser.
bool fundo_demais(std::string_view texto, int limite) {
    // Strings are skipped, so {"a":"[["} reaches depth 1, not 3.
    int nivel = 0;
    bool em_texto = false;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (em_texto) {
            if (c == '\\') {
                // A backslash consumes the next character, so an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                em_texto = false;
            }
        } else if (c == '"') {
            em_texto = true;
        } else if (c == '[' || c == '{') {
            // Returns at the first level past the limit, so a long run of openers is refused
            // without reading the rest.
            if (++nivel > limite) return true;
        } else if (c == ']' || c == '}') {
            --nivel;
        }
    }
    return false;
}

std::optional<Mensagem> ler_mensagem(std::string_view texto) {
    // The page's script never sends more; anything past the limits is no
    // call, refused before it costs the loop a parse.
    if (texto.size() > LIMITE_BYTES_MENSAGEM || fundo_demais(texto, LIMITE_NIVEIS_MENSAGEM)) return std::nullopt;
    // Non-throwing parse: invalid text becomes a discarded value, which is not an object and so is
    // refused.
    const nlohmann::json valor = nlohmann::json::parse(texto, nullptr, false);
    if (!valor.is_object()) return std::nullopt;
    const auto ficha = valor.find("ficha");
    const auto comando = valor.find("cmd");
    if (ficha == valor.end() || !ficha->is_string() || comando == valor.end() || !comando->is_string()) {
        return std::nullopt;
    }
    const auto argumentos = valor.find("args");
    // Present args are passed on whatever their type; the readers of each command check the types
    // they need.
    return Mensagem{ficha->get<std::string>(), comando->get<std::string>(),
                    argumentos == valor.end() ? nlohmann::json::object() : *argumentos};
}

// Resolutions carry ready JSON text as given, while rejections wrap their text as a JSON string
// literal.
void resolver(const Responder& responder, std::string json) { responder(Desfecho::resolvida, std::move(json)); }
void rejeitar(const Responder& responder, std::string_view texto) { responder(Desfecho::rejeitada, texto_json(texto)); }

// A whole number the page sent, as JSON numbers come: an integer, or a
// double with no fraction.
std::optional<std::uint64_t> numero(const nlohmann::json& objeto, std::string_view nome) {
    // The parser stores negative integers as signed, so they fail is_number_unsigned and give
    // nothing.
    if (!objeto.is_object()) return std::nullopt;
    const auto valor = objeto.find(nome);
    if (valor == objeto.end()) return std::nullopt;
    if (valor->is_number_unsigned()) return valor->get<std::uint64_t>();
    if (valor->is_number_float()) {
        const double d = valor->get<double>();
        // 2^53 bounds the doubles that hold every whole number exactly. 3.0 gives 3, while 3.5 or
        // -1.0 give nothing.
        if (d >= 0 && d < 9007199254740992.0 && d == static_cast<double>(static_cast<std::uint64_t>(d))) {
            return static_cast<std::uint64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<std::string> texto(const nlohmann::json& objeto, std::string_view nome) {
    if (!objeto.is_object()) return std::nullopt;
    const auto valor = objeto.find(nome);
    if (valor == objeto.end() || !valor->is_string()) return std::nullopt;
    return valor->get<std::string>();
}

}  // namespace

std::string texto_sem_suporte(std::string_view chave) {
    return "command " + std::string(chave) + " is not available in this window";
}

Ponte::Ponte(std::string ficha, std::function<void(Chamada)> atender_comando, AcoesJanela& janela)
    : ficha_(std::move(ficha)), atender_comando_(std::move(atender_comando)), janela_(&janela) {}

void Ponte::receber(std::string_view texto_mensagem, bool pagina_propria, Responder responder) {
    std::optional<Mensagem> mensagem = ler_mensagem(texto_mensagem);
    if (!mensagem) return rejeitar(responder, TEXTO_MENSAGEM_INVALIDA);
    // Only the main frame of the program's own page holds the bridge
    // script's token; a call from anywhere else is no call of the screens.
    if (!pagina_propria || mensagem->ficha != ficha_) {
        return rejeitar(responder, texto_nao_permitido(mensagem->comando));
    }
    // Any name without the "plugin:" prefix goes to the back-end without a list check, and the
    // responder moves along with the call.
    if (!e_comando_da_casca(mensagem->comando)) {
        return atender_comando_(
            Chamada{std::move(mensagem->comando), std::move(mensagem->argumentos), std::move(responder)});
    }
    // The bridge passes its own window label and a local origin, since the page and the token were
    // already checked above.
    if (const auto recusa = recusa_do_comando(mensagem->comando, {ROTULO_JANELA, true})) {
        return rejeitar(responder, *recusa);
    }
    comando_da_casca(mensagem->comando, mensagem->argumentos, responder);
}

void Ponte::comando_da_casca(const std::string& chave, const nlohmann::json& argumentos, const Responder& responder) {
    if (chave == "plugin:window|minimize") {
        janela_->minimizar();
    } else if (chave == "plugin:window|toggle_maximize" || chave == "plugin:window|internal_toggle_maximize") {
        janela_->alternar_maximizar();
    } else if (chave == "plugin:window|close") {
        janela_->fechar();
    } else if (chave == "plugin:window|start_dragging") {
        janela_->comecar_arraste();
    } else if (chave == "plugin:event|listen") {
        const auto evento = texto(argumentos, "event");
        const auto callback = numero(argumentos, "handler");
        if (!evento || !callback) return rejeitar(responder, "invalid args for command `plugin:event|listen`");
        // Ids start at 1 and grow by one for each listen. The id is the reply, and unlisten takes
        // it back as "eventId".
        assinaturas_.emplace(++ultima_assinatura_, Assinatura{*evento, *callback});
        return resolver(responder, std::to_string(ultima_assinatura_));
    } else if (chave == "plugin:event|unlisten") {
        const auto assinatura = numero(argumentos, "eventId");
        if (!assinatura) return rejeitar(responder, "invalid args for command `plugin:event|unlisten`");
        // Unlistening an unknown id is no error: it resolves with null, like the window commands.
        assinaturas_.erase(*assinatura);
    } else if (chave == COMANDO_ABRIR) {
        auto opcoes = ler_opcoes_dialogo(argumentos);
        if (!opcoes) return rejeitar(responder, opcoes.error());
        // The reply is deferred: the responder is copied into the callback and resolved when the
        // dialog closes, and returning here skips the null below.
        return janela_->abrir_dialogo(*opcoes, [responder](std::string json) { resolver(responder, std::move(json)); });
    } else {
        // A key the list grants but this chain does not carry out, such as "plugin:app|version",
        // is rejected here.
        return rejeitar(responder, texto_sem_suporte(chave));
    }
    resolver(responder, "null");
}

void Ponte::emitir(std::string_view evento, const std::string& payload) {
    for (const auto& [id, assinatura] : assinaturas_) {
        if (assinatura.evento != evento) continue;
        // The payload is spliced in as ready JSON text, not quoted. One event can reach several
        // handlers, in ascending id order.
        janela_->entregar(assinatura.callback, "{\"event\":" + texto_json(evento) + ",\"id\":" + std::to_string(id) +
                                                   ",\"payload\":" + payload + "}");
    }
}

// The counter is not reset, so ids handed to the old page never match a new subscription.
void Ponte::esquecer_assinaturas() { assinaturas_.clear(); }

}  // namespace brivel::janela
