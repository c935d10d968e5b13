// The engine's own text helpers: UTF-8 repair and encoding, Unicode white
// space, unsigned numbers in decimal. The ASCII case folding and the UTF-8 decoding they stand beside are
// public (conversao/texto.hpp), since the back-end reads texts with them too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conversao/texto.hpp"

namespace conversao::texto {

// The bytes as valid UTF-8: every invalid sequence (its maximal subpart)
// becomes U+FFFD, everything else is kept as it is.
std::string utf8_com_substituicao(std::string_view bytes);

// The Unicode White_Space property.
bool e_espaco(char32_t c);

// The text without White_Space characters at either end (the text is UTF-8;
// an invalid sequence counts as a non-space character).
std::string_view aparar(std::string_view utf8);

// Appends the UTF-8 form of c.
void anexar_utf8(std::string& destino, char32_t c);

// n in decimal ASCII digits: no sign, no separators, no leading zeros ("0"
// for zero).
std::string numero(std::uint64_t n);

// Appends numero(n).
void anexar_numero(std::string& destino, std::uint64_t n);

}  // namespace conversao::texto
