// The engine's message language and its message lookup.
//
// Every text the engine puts into an error, a verification reason or a
// result's detail comes from the built-in `conversao.ftl` catalogues, one per
// supported language, formatted in the current language (IDIOMA_ATUAL).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace conversao {

// The nine supported codes, in the order of the built-in catalogue table.
inline constexpr std::array<std::string_view, 9> CODIGOS_IDIOMA = {
    "pt-BR", "pt-PT", "en", "es", "fr", "de", "it", "ja", "ar"};

// Arguments of one message: distinct names, each a text or a number.
// Setting a name again replaces its value.
class ArgumentosFluent {
public:
    using Valor = std::variant<std::string, double>;

    ArgumentosFluent& definir(std::string_view nome, std::string valor);
    ArgumentosFluent& definir(std::string_view nome, std::string_view valor) {
        return definir(nome, std::string(valor));
    }
    ArgumentosFluent& definir(std::string_view nome, const char* valor) {
        return definir(nome, std::string(valor));
    }
    ArgumentosFluent& definir(std::string_view nome, double valor);

    // The value of a name, or null when it is not set.
    const Valor* valor(std::string_view nome) const;

private:
    std::vector<std::pair<std::string, Valor>> itens_;
};

// Any language tag to one of the nine codes: "pt_PT" -> "pt-PT",
// "en-US" -> "en", "" -> "pt-BR", "zh-CN" -> "en". The view is static.
std::string_view resolver_idioma(std::string_view tag);

// Resolves the tag, makes it the current language and returns its code.
std::string_view definir_idioma_atual(std::string_view tag);

// The current language's code (read under the lock, then released).
std::string_view idioma_atual();

// The message `chave` in the current language. A message missing there comes
// from pt-BR; one missing everywhere comes back as the key itself.
std::string traduzir(std::string_view chave, const ArgumentosFluent* args = nullptr);
std::string traduzir(std::string_view chave, const ArgumentosFluent& args);

// The same, in the given language (an unknown code formats the pt-BR text).
std::string traduzir_em(std::string_view idioma, std::string_view chave,
                        const ArgumentosFluent* args = nullptr);
std::string traduzir_em(std::string_view idioma, std::string_view chave,
                        const ArgumentosFluent& args);

// n in decimal, grouped by threes with the language's separator:
// "," for en, ja and ar, U+202F for fr, "." otherwise.
std::string formatar_numero(std::string_view idioma, std::uint64_t n);

}  // namespace conversao
