// The open dialog the page asks for with "plugin:dialog|open": its options
// as the page sends them, and the reply it gets back. The dialog itself is
// the toolkit's; this part knows no toolkit.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/json_leitura.hpp"

namespace brivel::janela {

inline constexpr std::string_view COMANDO_ABRIR = "plugin:dialog|open";

struct FiltroDialogo {
    std::string nome;
    std::vector<std::string> extensoes;  // without the dot, as the page wrote them
};

struct OpcoesDialogo {
    bool multiplo = false;  // several files; with `pasta`, still one folder
    bool pasta = false;     // a folder instead of files
    std::optional<std::string> titulo;
    std::vector<FiltroDialogo> filtros;
};

// The call's arguments {options: {multiple, directory, title, filters}};
// every option may be left out or null. Rejects with the text the page gets.
Lido<OpcoesDialogo> ler_opcoes_dialogo(const nlohmann::json& argumentos);

// The file-name pattern of an extension in any letter case: "jpg" gives
// "*.[jJ][pP][gG]". Characters with a meaning in patterns match themselves.
std::string padrao_da_extensao(std::string_view extensao);

// The reply: null when nothing was chosen, the one path as text, or, for a
// dialog of several files, the list of paths. Paths go as the file system
// names them; a name that is not UTF-8 shows U+FFFD where it breaks.
std::string resposta_do_dialogo(const OpcoesDialogo& opcoes, const std::vector<std::filesystem::path>& escolhidos);

// Under automation the window's tests answer the open dialogs themselves:
// the variable names a file whose JSON (null, a path, or a list of paths)
// is what the user "chose", read anew for each dialog.
inline constexpr std::string_view VARIAVEL_DIALOGOS_DE_TESTE = "BRIVEL_DIALOGOS_DE_TESTE";

// The paths of such an answer; none when the text is not one of the three
// shapes.
std::optional<std::vector<std::filesystem::path>> escolha_de_teste(std::string_view json);

}  // namespace brivel::janela
