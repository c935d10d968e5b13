// Reading the screens' command arguments. The page's JSON is parsed by
// nlohmann-json; these readers turn the parsed values into the engine's
// records with the exact rejection texts the screens have always received.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"

namespace brivel {

// A value read, or the text that says why it could not be.
template <typename T>
using Lido = std::expected<T, std::string>;

// A call that carried raw bytes instead of a JSON object of arguments.
struct BytesChamada {
    std::string bytes;
};
// The arguments of one page call: the parsed object keyed by argument name
// (a key named twice holds its last value), or the raw bytes.
using ArgumentosChamada = std::variant<nlohmann::json, BytesChamada>;

// A text between double quotes, its quotes, backslashes and control
// characters escaped ("\n", "\u{1b}"), so that it reads unambiguously on one
// line: the form values take in the readers' texts and in job failures.
std::string entre_aspas(std::string_view texto);

// Readers of single values; their error texts become the tail of the
// rejection "invalid args `...` for command `...`: ...".
Lido<conversao::Pedido> ler_valor_pedido(const nlohmann::json& valor);
Lido<conversao::Opcoes> ler_opcoes(const nlohmann::json& valor);
Lido<conversao::FormatoAlvo> ler_formato_alvo(const nlohmann::json& valor);
Lido<conversao::Metadados> ler_metadados(const nlohmann::json& valor);
Lido<conversao::QualidadeAudio> ler_qualidade_audio(const nlohmann::json& valor);
Lido<conversao::TamanhoVideo> ler_tamanho_video(const nlohmann::json& valor);
Lido<conversao::Separador> ler_separador(const nlohmann::json& valor);

// Command arguments, each error already wrapped in the rejection text.
// `pedido` of `converter`.
Lido<conversao::Pedido> ler_pedido(const ArgumentosChamada& argumentos);
// `caminhos` of `analisar`: the strings exactly as sent.
Lido<std::vector<std::string>> ler_caminhos(const ArgumentosChamada& argumentos);
// A string argument of a quick command (`caminho`, `codigo`).
Lido<std::string> ler_argumento_texto(const ArgumentosChamada& argumentos, std::string_view comando,
                                      std::string_view argumento);

}  // namespace brivel
