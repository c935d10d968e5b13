// Reading and writing 16- and 32-bit numbers in either byte order, bounded by
// the buffer: a read that would pass the end gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace conversao {

// II is little-endian (Intel), MM big-endian (Motorola), as TIFF names them.
enum class OrdemBytes : std::uint8_t { ii, mm };

inline bool cabe(std::span<const unsigned char> b, std::uint64_t pos, std::uint64_t n) {
    // The check tests pos against the size first and then n against the remaining bytes, so pos +
    // n is never computed and cannot wrap. For example, with size 10, pos 8 and n 4, there are
    // only 2 bytes left, so it fails.
    return pos <= b.size() && n <= b.size() - pos;
}

inline std::optional<std::uint16_t> ler16(std::span<const unsigned char> b, std::uint64_t pos,
                                          OrdemBytes ordem) {
    if (!cabe(b, pos, 2)) return std::nullopt;
    const unsigned a = b[pos], c = b[pos + 1];
    // In II order the first byte is the low one. The bytes 0x2A 0x00 read as 42 in II order and as
    // 0x2A00 in MM order.
    return static_cast<std::uint16_t>(ordem == OrdemBytes::ii ? a | c << 8 : a << 8 | c);
}

inline std::optional<std::uint32_t> ler32(std::span<const unsigned char> b, std::uint64_t pos,
                                          OrdemBytes ordem) {
    if (!cabe(b, pos, 4)) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = b[pos + static_cast<std::uint64_t>(i)];
        v |= ordem == OrdemBytes::ii ? byte << (8 * i) : byte << (8 * (3 - i));
    }
    return v;
}

// This does no bounds check: the caller must provide 2 writable bytes, or 4 for gravar32.
inline void gravar16(unsigned char* destino, std::uint16_t v, OrdemBytes ordem) {
    const auto alto = static_cast<unsigned char>(v >> 8), baixo = static_cast<unsigned char>(v);
    destino[0] = ordem == OrdemBytes::ii ? baixo : alto;
    destino[1] = ordem == OrdemBytes::ii ? alto : baixo;
}

inline void gravar32(unsigned char* destino, std::uint32_t v, OrdemBytes ordem) {
    for (int i = 0; i < 4; ++i) {
        const int desloc = ordem == OrdemBytes::ii ? 8 * i : 8 * (3 - i);
        destino[i] = static_cast<unsigned char>(v >> desloc);
    }
}

inline void anexar16(std::vector<unsigned char>& destino, std::uint16_t v, OrdemBytes ordem) {
    destino.resize(destino.size() + 2);
    // The write address is taken after the resize, because resize may reallocate the buffer.
    gravar16(destino.data() + destino.size() - 2, v, ordem);
}

inline void anexar32(std::vector<unsigned char>& destino, std::uint32_t v, OrdemBytes ordem) {
    destino.resize(destino.size() + 4);
    gravar32(destino.data() + destino.size() - 4, v, ordem);
}

}  // namespace conversao
