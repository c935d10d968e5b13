// What the window shell knows about the program before its window exists:
// its identity, the one window, the page's content security policy, and the
// shell commands the page may call. All of it is fixed when the program is
// built.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace brivel::janela {

inline constexpr std::string_view NOME_PRODUTO = "Brivel Zeviziz";
inline constexpr std::string_view DESCRICAO_PACOTE = "Brivel Zeviziz: o app com telas";
inline constexpr std::string_view NOME_PACOTE = "brivel-convert-app";
// The program's identity towards the desktop: the application id and the
// name its window class, icons and desktop entry go by.
inline constexpr std::string_view IDENTIFICADOR = "io.github.brivel.zeviziz.app";
inline constexpr std::string_view NOME_DESKTOP = "brivel-zeviziz";

// The page's own address: a scheme only this program answers.
inline constexpr std::string_view ESQUEMA = "brivel";
inline constexpr std::string_view ORIGEM = "brivel://app";
inline constexpr std::string_view PAGINA_INICIAL = "brivel://app/index.html";

// Whether an address is the program's own page or one of its files.
bool endereco_proprio(std::string_view uri);

// The switch with which WebKitWebDriver starts the program: only with it
// may the web view be driven by automation.
inline constexpr std::string_view SWITCH_AUTOMACAO = "--automation";

// The one window.
inline constexpr std::string_view ROTULO_JANELA = "main";
inline constexpr int LARGURA_INICIAL = 1280;
inline constexpr int ALTURA_INICIAL = 800;
inline constexpr int LARGURA_MINIMA = 1024;
inline constexpr int ALTURA_MINIMA = 560;

// Sent with every HTML page, completed with the script hashes of the
// embedded asset set.
inline constexpr std::string_view POLITICA_CONTEUDO =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:";

// The shell commands the page may call: "plugin:" + plug-in + "|" + command.
// Each is granted once, to the page served by the shell itself (never a
// remote page) in a window whose label matches the pattern.
struct Concessao {
    std::string_view chave;
    std::string_view padrao_janela;
};
extern const std::array<Concessao, 98> COMANDOS_CONCEDIDOS;

// Where a call of a shell command comes from.
struct OrigemChamada {
    std::string_view rotulo_janela;
    // The program's own page in the main frame; anything else is remote.
    bool local;
};

// "Command " + key + " not allowed by ACL".
std::string texto_nao_permitido(std::string_view chave);

// Whether the name is one of the shell's commands ("plugin:NAME|CMD"): only
// those are checked against the granted list.
bool e_comando_da_casca(std::string_view comando);

// The refusal of a shell command the list does not grant from that origin,
// or nothing when the call is allowed.
std::optional<std::string> recusa_do_comando(std::string_view chave, const OrigemChamada& origem);

}  // namespace brivel::janela
