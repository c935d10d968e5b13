/*
 * Turns the page's open-dialog arguments into OpcoesDialogo, checking each option's type and
 * rejecting with a text that names the command. It also builds what the toolkit side needs: a
 * case-insensitive glob per extension, and the JSON reply made from the chosen paths. Under
 * automation, escolha_de_teste reads a test's canned answer in place of a real choice. Absent and
 * null members are treated alike throughout.
 */
#include "janela/dialogo.hpp"

#include <cctype>

#include "nucleo/json_escrita.hpp"

namespace brivel::janela {

namespace {

// Every rejection reads "invalid args `options` for command `plugin:dialog|open`: " followed by
// the detail.
std::string rejeicao(std::string_view detalhe) {
    std::string texto = "invalid args `options` for command `";
    texto += COMANDO_ABRIR;
    texto += "`: ";
    texto += detalhe;
    return texto;
}

// A member that may be absent or null.
const nlohmann::json* membro(const nlohmann::json& objeto, std::string_view nome) {
    const auto achado = objeto.find(nome);
    return achado == objeto.end() || achado->is_null() ? nullptr : &*achado;
}

// A filter needs both a string name and an array of strings. One non-string extension rejects the
// whole call, not only that filter.
Lido<FiltroDialogo> ler_filtro(const nlohmann::json& valor) {
    if (!valor.is_object()) return std::unexpected(rejeicao("a filter must be an object"));
    const nlohmann::json* nome = membro(valor, "name");
    const nlohmann::json* extensoes = membro(valor, "extensions");
    if (nome == nullptr || !nome->is_string()) return std::unexpected(rejeicao("a filter's `name` must be a string"));
    if (extensoes == nullptr || !extensoes->is_array()) {
        return std::unexpected(rejeicao("a filter's `extensions` must be a list of strings"));
    }
    FiltroDialogo filtro{nome->get<std::string>(), {}};
    for (const nlohmann::json& extensao : *extensoes) {
        if (!extensao.is_string()) return std::unexpected(rejeicao("a filter's `extensions` must be a list of strings"));
        filtro.extensoes.push_back(extensao.get<std::string>());
    }
    return filtro;
}

}  // namespace

Lido<OpcoesDialogo> ler_opcoes_dialogo(const nlohmann::json& argumentos) {
    OpcoesDialogo opcoes;
    // Arguments that are not an object, or that have no options or null options, give the
    // defaults: one file, no title, no filters.
    const nlohmann::json* valor = argumentos.is_object() ? membro(argumentos, "options") : nullptr;
    if (valor == nullptr) return opcoes;
    if (!valor->is_object()) return std::unexpected(rejeicao("expected an object"));
    // The two booleans share one loop, each pointer writing straight into the result.
    for (const auto& [nome, destino] : {std::pair{"multiple", &opcoes.multiplo}, std::pair{"directory", &opcoes.pasta}}) {
        if (const nlohmann::json* sim = membro(*valor, nome)) {
            if (!sim->is_boolean()) return std::unexpected(rejeicao(std::string(nome) + " must be a boolean"));
            *destino = sim->get<bool>();
        }
    }
    if (const nlohmann::json* titulo = membro(*valor, "title")) {
        if (!titulo->is_string()) return std::unexpected(rejeicao("`title` must be a string"));
        opcoes.titulo = titulo->get<std::string>();
    }
    if (const nlohmann::json* filtros = membro(*valor, "filters")) {
        if (!filtros->is_array()) return std::unexpected(rejeicao("`filters` must be a list"));
        for (const nlohmann::json& filtro : *filtros) {
            auto lido = ler_filtro(filtro);
            // The first bad filter ends the read, and the filters read before it are dropped along
            // with opcoes.
            if (!lido) return std::unexpected(std::move(lido.error()));
            opcoes.filtros.push_back(std::move(*lido));
        }
    }
    return opcoes;
}

// The dot and other plain characters pass through unchanged: "tar.gz" gives
// "*.[tT][aA][rR].[gG][zZ]", and "a*" gives "*.[aA][*]". The u < 0x80 test keeps non-ASCII bytes
// out of the brackets, copied as they are.
std::string padrao_da_extensao(std::string_view extensao) {
    std::string padrao = "*.";
    for (const char c : extensao) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u) != 0 && u < 0x80) {
            padrao += '[';
            padrao += static_cast<char>(std::tolower(u));
            padrao += static_cast<char>(std::toupper(u));
            padrao += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            padrao += '[';
            padrao += c;
            padrao += ']';
        } else {
            padrao += c;
        }
    }
    return padrao;
}

std::string resposta_do_dialogo(const OpcoesDialogo& opcoes, const std::vector<std::filesystem::path>& escolhidos) {
    if (escolhidos.empty()) return "null";
    // A single path is sent whenever multiple is off or a folder was asked for. If several paths
    // were chosen in that case, only the first goes back.
    if (!opcoes.multiplo || opcoes.pasta) return texto_json(escolhidos.front().native());
    std::string lista = "[";
    for (const auto& caminho : escolhidos) {
        // A size above 1 means an element already follows the opening bracket.
        if (lista.size() > 1) lista += ',';
        lista += texto_json(caminho.native());
    }
    return lista + "]";
}

std::optional<std::vector<std::filesystem::path>> escolha_de_teste(std::string_view json) {
    // Parsed without exceptions: bad text becomes a discarded value, which is neither null, string
    // nor array, and so gives nullopt below.
    const nlohmann::json valor = nlohmann::json::parse(json, nullptr, false);
    std::vector<std::filesystem::path> caminhos;
    // JSON null stands for a cancelled dialog: an empty list, which resposta_do_dialogo turns into
    // "null".
    if (valor.is_null()) return caminhos;
    if (valor.is_string()) return std::vector<std::filesystem::path>{valor.get<std::string>()};
    if (!valor.is_array()) return std::nullopt;
    for (const nlohmann::json& caminho : valor) {
        // Any non-string entry makes the whole list invalid.
        if (!caminho.is_string()) return std::nullopt;
        caminhos.emplace_back(caminho.get<std::string>());
    }
    return caminhos;
}

}  // namespace brivel::janela
