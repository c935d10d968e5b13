// The JSON the back-end sends to the screens: compact, members in declaration
// order, no member left out, null for an absent value or a non-finite number.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "conversao/analise.hpp"
#include "conversao/erros.hpp"
#include "conversao/registros.hpp"

namespace brivel {

// One element of the `analisar` reply; exactly one of `arquivo` and `erro` is set.
struct ItemAnalise {
    std::string caminho;  // the path string exactly as the request sent it
    std::optional<conversao::ResultadoAnalise> arquivo;
    std::optional<conversao::ErroConversao> erro;
};

// The shortest decimal text that reads back to the same finite value, in the
// forms the screens have always received: a whole value keeps ".0" (3.0),
// magnitudes outside the plain range go to exponent form (1e16, 1.5e-7).
std::string forma_curta(double valor);
std::string forma_curta(float valor);

// A JSON string literal. Invalid UTF-8 becomes U+FFFD, so the text sent is
// always valid.
std::string texto_json(std::string_view texto);

std::string escrever_relatorio(const conversao::Relatorio& relatorio);
std::string escrever_analise(std::span<const ItemAnalise> itens);
std::string escrever_progresso(const conversao::Progresso& progresso);

// The rejection of `converter`: the error's members with their keys in
// ascending byte order, as the window shell has always delivered it.
std::string erro_em_objeto(const conversao::ErroConversao& erro);

}  // namespace brivel
