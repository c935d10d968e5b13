// What the back-end must read exactly as the engine does: the mark in the
// names of unfinished results, the ASCII case folding that extensions are
// compared with, and the UTF-8 decoding that decides where U+FFFD stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace conversao {

// Every result is written first under a hidden partial name,
// ".stem.brivel-convert-parcial.ext", and named only once checked: a name
// holding this text is an unfinished result, which a folder listing leaves
// out.
inline constexpr std::string_view SUFIXO_PARCIAL = ".brivel-convert-parcial";

namespace texto {

// A copy with the ASCII letters A-Z lower-cased; every other byte unchanged,
// so that invalid UTF-8 is compared as the bytes it is.
std::string minusculas_ascii(std::string_view texto);

// Decodes one UTF-8 character at `pos` (which must be inside the text).
// On success `c` holds the character and `tamanho` its byte count. For an
// invalid sequence it returns false, leaves `c` alone, and `tamanho` is the
// length of the sequence's maximal subpart (at least 1): the bytes one
// U+FFFD stands for, after which decoding resumes.
bool decodificar_utf8(std::string_view texto, std::size_t pos, char32_t& c, std::size_t& tamanho);

}  // namespace texto

}  // namespace conversao
