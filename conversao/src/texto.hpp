// Small text helpers shared across the engine: UTF-8 repair, Unicode white
// space, ASCII case.
#pragma once

#include <string>
#include <string_view>

namespace conversao::texto {

// The bytes as valid UTF-8: every invalid sequence (its maximal subpart)
// becomes U+FFFD, everything else is kept as it is.
std::string utf8_com_substituicao(std::string_view bytes);

// The Unicode White_Space property.
bool e_espaco(char32_t c);

// The text without White_Space characters at either end (the text is UTF-8;
// an invalid sequence counts as a non-space character).
std::string_view aparar(std::string_view utf8);

// A copy with the ASCII letters A-Z lower-cased; every other byte unchanged.
std::string minusculas_ascii(std::string_view texto);

// Decodes one UTF-8 character at `pos`; returns false for an invalid sequence.
// On success `c` holds the character and `tamanho` its byte count.
bool decodificar_utf8(std::string_view texto, std::size_t pos, char32_t& c, std::size_t& tamanho);

// Appends the UTF-8 form of c.
void anexar_utf8(std::string& destino, char32_t c);

}  // namespace conversao::texto
