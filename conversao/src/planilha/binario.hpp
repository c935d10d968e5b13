// Little-endian fields and UTF-16 texts of the binary workbook formats
// (compound files, BIFF, XLSB). Callers check the bounds first.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "texto.hpp"

namespace conversao::planilha::binario {

inline std::uint16_t u16(std::string_view b, std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[i]) |
                                      (static_cast<unsigned>(static_cast<unsigned char>(b[i + 1])) << 8U));
}

inline std::uint32_t u32(std::string_view b, std::size_t i) {
    return static_cast<std::uint32_t>(u16(b, i)) | (static_cast<std::uint32_t>(u16(b, i + 2)) << 16U);
}

inline std::uint64_t u64(std::string_view b, std::size_t i) {
    return static_cast<std::uint64_t>(u32(b, i)) | (static_cast<std::uint64_t>(u32(b, i + 4)) << 32U);
}

inline double f64(std::string_view b, std::size_t i) { return std::bit_cast<double>(u64(b, i)); }

// An RK number: a 30-bit integer or the high bits of a double, maybe
// hundredths.
inline double rk(std::uint32_t valor) {
    const bool centesimos = (valor & 1U) != 0;
    double numero = 0;
    if ((valor & 2U) != 0) {
        numero = static_cast<double>(static_cast<std::int32_t>(valor) >> 2);
    } else {
        numero = std::bit_cast<double>(static_cast<std::uint64_t>(valor & 0xFFFFFFFCU) << 32U);
    }
    return centesimos ? numero / 100 : numero;
}

// Appends UTF-16 code units as UTF-8, keeping a high surrogate waiting in
// `pendente` for its pair (which may arrive in the next piece); an unpaired
// surrogate becomes U+FFFD.
class Utf16ParaUtf8 {
public:
    explicit Utf16ParaUtf8(std::string& destino) : destino_(destino) {}

    void unidade(char16_t u) {
        if (pendente_ != 0) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                texto::anexar_utf8(destino_, 0x10000 + ((char32_t{pendente_} - 0xD800) << 10U) + (u - 0xDC00U));
                pendente_ = 0;
                return;
            }
            texto::anexar_utf8(destino_, 0xFFFD);
            pendente_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            pendente_ = u;
        } else {
            texto::anexar_utf8(destino_, (u >= 0xDC00 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
        }
    }
    void terminar() {
        if (pendente_ != 0) texto::anexar_utf8(destino_, 0xFFFD);
        pendente_ = 0;
    }

private:
    std::string& destino_;
    char16_t pendente_ = 0;
};

// UTF-16LE bytes (an even count) as UTF-8.
inline std::string utf16le(std::string_view bytes) {
    std::string saida;
    saida.reserve(bytes.size() / 2);
    Utf16ParaUtf8 conversor(saida);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) conversor.unidade(static_cast<char16_t>(u16(bytes, i)));
    conversor.terminar();
    return saida;
}

}  // namespace conversao::planilha::binario
