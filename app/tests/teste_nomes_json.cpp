/*
 * Checks that every conversion target's JSON name maps back to that same target, and that
 * near-miss spellings (aliases, other case, a leading blank or dot) map to none.
 */
#include <gtest/gtest.h>

#include <optional>

#include "nucleo/nomes_json.hpp"

namespace brivel {
namespace {

using conversao::FormatoAlvo;
using conversao::TODOS_ALVOS;

TEST(NomesJson, AlvosSemApelidos) {
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        EXPECT_EQ(alvo_de_json(nome_json(alvo)), alvo);
    }
    for (const char* nome : {"jpeg", "tif", "aac", "JPG", " png", ".png"}) {
        EXPECT_EQ(alvo_de_json(nome), std::nullopt) << nome;
    }
}

}  // namespace
}  // namespace brivel
