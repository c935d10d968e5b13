/*
 * Decodes and re-encodes UTF-8 one code point at a time, and builds the other helpers on that
 * decoder: repair of invalid bytes, trimming of Unicode white space, ASCII lower-casing and
 * decimal numbers. decodificar_utf8 reports through tamanho how many bytes it used or rejected.
 * The repair and trim loops move forward by exactly that count, so each makes a single forward
 * pass.
 */
#include "texto.hpp"

#include <charconv>
#include <cstdint>

namespace conversao::texto {

namespace {

constexpr char32_t SUBSTITUTO = 0xFFFD;

std::uint8_t byte_em(std::string_view t, std::size_t i) { return static_cast<std::uint8_t>(t[i]); }

bool continuacao(std::uint8_t b) { return (b & 0xC0U) == 0x80U; }

}  // namespace

// Follows the Unicode "maximal subpart" rule: a sequence that goes wrong
// after a valid lead byte is replaced by one U+FFFD, and decoding resumes at
// the byte that broke it.
bool decodificar_utf8(std::string_view t, std::size_t pos, char32_t& c, std::size_t& tamanho) {
    // The caller must keep pos below t.size(), because the lead byte is read without a bounds
    // check.
    const std::uint8_t b0 = byte_em(t, pos);
    tamanho = 1;
    if (b0 < 0x80U) {
        c = b0;
        return true;
    }
    std::size_t n = 0;
    char32_t valor = 0;
    // For four lead bytes the allowed range of the second byte is narrowed so that overlong forms,
    // surrogates and values above U+10FFFF fail: E0 needs A0..BF, ED needs 80..9F, F0 needs 90..BF
    // and F4 needs 80..8F.
    std::uint8_t min2 = 0x80;
    std::uint8_t max2 = 0xBF;
    if (b0 >= 0xC2U && b0 <= 0xDFU) {
        n = 2;
        valor = b0 & 0x1FU;
    } else if (b0 >= 0xE0U && b0 <= 0xEFU) {
        n = 3;
        valor = b0 & 0x0FU;
        if (b0 == 0xE0U) min2 = 0xA0;
        if (b0 == 0xEDU) max2 = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0U && b0 <= 0xF4U) {
        n = 4;
        valor = b0 & 0x07U;
        if (b0 == 0xF0U) min2 = 0x90;
        if (b0 == 0xF4U) max2 = 0x8F;
    } else {
        // C0, C1, F5..FF and stray continuation bytes fail here with tamanho 1.
        return false;
    }
    for (std::size_t k = 1; k < n; ++k) {
        // A sequence cut off by the end of the text fails, and tamanho then covers only the bytes
        // that were valid so far.
        if (pos + k >= t.size()) return false;
        const std::uint8_t b = byte_em(t, pos + k);
        const bool dentro = k == 1 ? (b >= min2 && b <= max2) : continuacao(b);
        if (!dentro) return false;
        valor = (valor << 6U) | (b & 0x3FU);
        // Counting only the bytes that passed gives the maximal subpart. For E2 82 41 the check
        // fails at 41 with tamanho 2, so E2 82 becomes one U+FFFD and 41 is decoded next.
        tamanho = k + 1;
    }
    c = valor;
    tamanho = n;
    return true;
}

// Expects a value no greater than 0x10FFFF. U+FFFD, for instance, takes the three-byte branch and
// gives EF BF BD.
void anexar_utf8(std::string& d, char32_t c) {
    if (c < 0x80) {
        d += static_cast<char>(c);
    } else if (c < 0x800) {
        d += static_cast<char>(0xC0 | (c >> 6));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        d += static_cast<char>(0xE0 | (c >> 12));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        d += static_cast<char>(0xF0 | (c >> 18));
        d += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        d += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        d += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_com_substituicao(std::string_view bytes) {
    std::string saida;
    // This is only a lower bound, because each rejected range becomes three bytes: a single stray
    // 0xFF grows to EF BF BD.
    saida.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        char32_t c = 0;
        std::size_t tamanho = 0;
        if (decodificar_utf8(bytes, pos, c, tamanho)) {
            // Valid sequences are copied byte for byte rather than re-encoded.
            saida.append(bytes.substr(pos, tamanho));
        } else {
            anexar_utf8(saida, SUBSTITUTO);
        }
        // tamanho is at least 1 even on failure, so the loop always moves forward.
        pos += tamanho;
    }
    return saida;
}

bool e_espaco(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view aparar(std::string_view t) {
    std::size_t inicio = 0;
    while (inicio < t.size()) {
        char32_t c = 0;
        std::size_t n = 0;
        // Skipping stops at the first invalid sequence as well as at the first non-space
        // character.
        if (!decodificar_utf8(t, inicio, c, n) || !e_espaco(c)) break;
        inicio += n;
    }
    // Scan forward once, remembering where the last non-space character ends,
    // since UTF-8 cannot be decoded backwards without re-synchronising.
    std::size_t fim = inicio;
    std::size_t pos = inicio;
    while (pos < t.size()) {
        char32_t c = 0;
        std::size_t n = 0;
        const bool valido = decodificar_utf8(t, pos, c, n);
        pos += n;
        // Invalid sequences count as content, so a trailing lone 0x80 is kept. If only spaces
        // follow inicio, fim stays at inicio and the result is empty.
        if (!valido || !e_espaco(c)) fim = pos;
    }
    return t.substr(inicio, fim - inicio);
}

std::string minusculas_ascii(std::string_view t) {
    std::string s(t);
    for (char& ch : s) {
        // Bytes above 0x7F are left alone, so multi-byte UTF-8 passes through unchanged.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return s;
}

std::string numero(std::uint64_t n) {
    std::string texto;
    anexar_numero(texto, n);
    return texto;
}

void anexar_numero(std::string& destino, std::uint64_t n) {
    char digitos[20];  // UINT64_MAX has 20
    // to_chars cannot run out of room in this buffer, and its ptr marks the end of the digits, so
    // the append copies exactly those.
    destino.append(digitos, std::to_chars(digitos, digitos + sizeof digitos, n).ptr);
}

}  // namespace conversao::texto
