// A growable byte buffer for the callbacks of C libraries: it reports
// failure instead of throwing through C frames, and hands its bytes over
// without a copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace conversao {

class MemoriaC {
public:
    MemoriaC() = default;
    MemoriaC(const MemoriaC&) = delete;
    MemoriaC& operator=(const MemoriaC&) = delete;

    // Room for the largest output expected. Pages not yet written take no
    // memory, and a buffer that never grows is never copied; when the room
    // cannot be had the buffer simply grows as it goes.
    void reservar(std::size_t n) noexcept {
        try {
            dados_.reserve(n);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    // Writes at `pos`, growing the buffer (the gap, if any, is zeroed).
    // False when memory ran out.
    bool escrever(std::size_t pos, const void* bytes, std::size_t n) {
        if (n > SIZE_MAX - pos) return false;
        const auto* b = static_cast<const unsigned char*>(bytes);
        try {
            if (pos > dados_.size()) dados_.resize(pos);
            const std::size_t por_cima = std::min(n, dados_.size() - pos);
            if (por_cima != 0) std::memcpy(dados_.data() + pos, b, por_cima);
            dados_.insert(dados_.end(), b + por_cima, b + n);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        return true;
    }
    bool anexar(const void* bytes, std::size_t n) { return escrever(dados_.size(), bytes, n); }

    // Room for `bytes` of raw data once compressed: what zlib adds to data
    // it cannot shrink, and the container's headers, stay well under one
    // byte in 256 plus 64 KiB.
    static std::size_t limite_para(std::size_t bytes) { return bytes + bytes / 256 + 65536; }

    std::size_t tamanho() const { return dados_.size(); }
    std::vector<unsigned char> entregar() { return std::move(dados_); }

private:
    std::vector<unsigned char> dados_;
};

}  // namespace conversao
