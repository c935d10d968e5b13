/*
 * Holds the shell's fixed grant list and the checks the bridge makes before a shell command runs.
 * It tells whether an address belongs to the program's own origin, and whether a name is a shell
 * command at all. It also tells whether the granted list allows a given key from a given origin.
 * recusa_do_comando looks the key up in COMANDOS_CONCEDIDOS, requires a local origin, and matches
 * the window label against the entry's pattern with fnmatch; every failure yields the same refusal
 * text. Nothing here keeps state: the table is a constant built into the program.
 */
#include "janela/configuracao.hpp"

#include <algorithm>
#include <fnmatch.h>

namespace brivel::janela {

namespace {

// Every shell command key starts with this. e_comando_da_casca tests only the prefix, so a name
// such as "plugin:foo" with no bar still counts as a shell command, finds no entry in the list and
// is refused.
constexpr std::string_view PREFIXO_CASCA = "plugin:";

}  // namespace

// The default sets of the shell's plug-ins (app, event, image, menu, path,
// resources, tray, webview, window), and of the dialog and window plug-ins
// only what the screens need: the open and save dialogs (never a message
// box), and the window buttons and the drag region.
const std::array<Concessao, 98> COMANDOS_CONCEDIDOS = {{
    {"plugin:app|bundle_type", "main"},
    {"plugin:app|identifier", "main"},
    {"plugin:app|name", "main"},
    {"plugin:app|register_listener", "main"},
    {"plugin:app|remove_listener", "main"},
    {"plugin:app|supports_multiple_windows", "main"},
    {"plugin:app|version", "main"},
    {"plugin:app|shell_version", "main"},
    {"plugin:dialog|open", "main"},
    {"plugin:dialog|save", "main"},
    {"plugin:event|emit", "main"},
    {"plugin:event|emit_to", "main"},
    {"plugin:event|listen", "main"},
    {"plugin:event|unlisten", "main"},
    {"plugin:image|from_bytes", "main"},
    {"plugin:image|from_path", "main"},
    {"plugin:image|new", "main"},
    {"plugin:image|rgba", "main"},
    {"plugin:image|size", "main"},
    {"plugin:menu|append", "main"},
    {"plugin:menu|create_default", "main"},
    {"plugin:menu|get", "main"},
    {"plugin:menu|insert", "main"},
    {"plugin:menu|is_checked", "main"},
    {"plugin:menu|is_enabled", "main"},
    {"plugin:menu|items", "main"},
    {"plugin:menu|new", "main"},
    {"plugin:menu|popup", "main"},
    {"plugin:menu|prepend", "main"},
    {"plugin:menu|remove", "main"},
    {"plugin:menu|remove_at", "main"},
    {"plugin:menu|set_accelerator", "main"},
    {"plugin:menu|set_as_app_menu", "main"},
    {"plugin:menu|set_as_help_menu_for_nsapp", "main"},
    {"plugin:menu|set_as_window_menu", "main"},
    {"plugin:menu|set_as_windows_menu_for_nsapp", "main"},
    {"plugin:menu|set_checked", "main"},
    {"plugin:menu|set_enabled", "main"},
    {"plugin:menu|set_icon", "main"},
    {"plugin:menu|set_text", "main"},
    {"plugin:menu|text", "main"},
    {"plugin:path|basename", "main"},
    {"plugin:path|dirname", "main"},
    {"plugin:path|extname", "main"},
    {"plugin:path|is_absolute", "main"},
    {"plugin:path|join", "main"},
    {"plugin:path|normalize", "main"},
    {"plugin:path|resolve", "main"},
    {"plugin:path|resolve_directory", "main"},
    {"plugin:resources|close", "main"},
    {"plugin:tray|get_by_id", "main"},
    {"plugin:tray|new", "main"},
    {"plugin:tray|remove_by_id", "main"},
    {"plugin:tray|set_icon", "main"},
    {"plugin:tray|set_icon_as_template", "main"},
    {"plugin:tray|set_icon_with_as_template", "main"},
    {"plugin:tray|set_menu", "main"},
    {"plugin:tray|set_show_menu_on_left_click", "main"},
    {"plugin:tray|set_temp_dir_path", "main"},
    {"plugin:tray|set_title", "main"},
    {"plugin:tray|set_tooltip", "main"},
    {"plugin:tray|set_visible", "main"},
    {"plugin:webview|get_all_webviews", "main"},
    {"plugin:webview|internal_toggle_devtools", "main"},
    {"plugin:webview|webview_position", "main"},
    {"plugin:webview|webview_size", "main"},
    {"plugin:window|activity_name", "main"},
    {"plugin:window|available_monitors", "main"},
    {"plugin:window|current_monitor", "main"},
    {"plugin:window|cursor_position", "main"},
    {"plugin:window|get_all_windows", "main"},
    {"plugin:window|inner_position", "main"},
    {"plugin:window|inner_size", "main"},
    {"plugin:window|internal_toggle_maximize", "main"},
    {"plugin:window|is_always_on_top", "main"},
    {"plugin:window|is_closable", "main"},
    {"plugin:window|is_decorated", "main"},
    {"plugin:window|is_enabled", "main"},
    {"plugin:window|is_focused", "main"},
    {"plugin:window|is_fullscreen", "main"},
    {"plugin:window|is_maximizable", "main"},
    {"plugin:window|is_maximized", "main"},
    {"plugin:window|is_minimizable", "main"},
    {"plugin:window|is_minimized", "main"},
    {"plugin:window|is_resizable", "main"},
    {"plugin:window|is_visible", "main"},
    {"plugin:window|monitor_from_point", "main"},
    {"plugin:window|outer_position", "main"},
    {"plugin:window|outer_size", "main"},
    {"plugin:window|primary_monitor", "main"},
    {"plugin:window|scale_factor", "main"},
    {"plugin:window|scene_identifier", "main"},
    {"plugin:window|theme", "main"},
    {"plugin:window|title", "main"},
    {"plugin:window|close", "main"},
    {"plugin:window|minimize", "main"},
    {"plugin:window|start_dragging", "main"},
    {"plugin:window|toggle_maximize", "main"},
}};

bool endereco_proprio(std::string_view uri) {
    // The authority must end where the origin does: "brivel://app.x/" or
    // "brivel://app@x/" are somewhere else.
    return uri == ORIGEM || (uri.starts_with(ORIGEM) && uri.substr(ORIGEM.size()).starts_with('/'));
}

// The same text serves for a key the list does not grant, and, in the bridge, for any call from
// outside the program's own page or with the wrong token, whatever its kind.
std::string texto_nao_permitido(std::string_view chave) {
    return "Command " + std::string(chave) + " not allowed by ACL";
}

bool e_comando_da_casca(std::string_view comando) { return comando.starts_with(PREFIXO_CASCA); }

// Searches all entries by exact, whole-string key, so a difference in letter case or an extra
// space misses.
std::optional<std::string> recusa_do_comando(std::string_view chave, const OrigemChamada& origem) {
    const auto concedido = std::ranges::find(COMANDOS_CONCEDIDOS, chave, &Concessao::chave);
    // Both conditions must hold: a remote origin is refused even for a granted key.
    if (concedido != COMANDOS_CONCEDIDOS.end() && origem.local) {
        const std::string padrao(concedido->padrao_janela);
        const std::string rotulo(origem.rotulo_janela);
        // The pattern is a shell glob matched against the label with no flags. Every entry's
        // pattern is "main", and the bridge passes ROTULO_JANELA as the label, so a granted local
        // call returns nothing here.
        if (fnmatch(padrao.c_str(), rotulo.c_str(), 0) == 0) return std::nullopt;
    }
    // An unknown key, a remote origin and a non-matching label all end in this one text, so the
    // page cannot tell them apart.
    return texto_nao_permitido(chave);
}

}  // namespace brivel::janela
