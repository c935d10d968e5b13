// A growable byte buffer for the callbacks of C libraries: it grows with
// realloc and reports failure instead of throwing through C frames.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

namespace conversao {

class MemoriaC {
public:
    MemoriaC() = default;
    MemoriaC(const MemoriaC&) = delete;
    MemoriaC& operator=(const MemoriaC&) = delete;
    ~MemoriaC() { std::free(dados_); }

    // Writes at `pos`, growing the buffer (the gap, if any, is zeroed).
    // False when memory ran out.
    bool escrever(std::size_t pos, const void* bytes, std::size_t n) {
        if (n > SIZE_MAX - pos) return false;
        const std::size_t fim = pos + n;
        if (fim > capacidade_ && !crescer(fim)) return false;
        if (pos > tamanho_) std::memset(dados_ + tamanho_, 0, pos - tamanho_);
        std::memcpy(dados_ + pos, bytes, n);
        if (fim > tamanho_) tamanho_ = fim;
        return true;
    }
    bool anexar(const void* bytes, std::size_t n) { return escrever(tamanho_, bytes, n); }

    const unsigned char* dados() const { return dados_; }
    std::size_t tamanho() const { return tamanho_; }
    std::vector<unsigned char> copia() const { return {dados_, dados_ + tamanho_}; }

private:
    bool crescer(std::size_t minimo) {
        std::size_t nova = capacidade_ < 65536 ? 65536 : capacidade_;
        while (nova < minimo) nova = nova > SIZE_MAX / 2 ? minimo : nova * 2;
        void* maior = std::realloc(dados_, nova);
        if (maior == nullptr) return false;
        dados_ = static_cast<unsigned char*>(maior);
        capacidade_ = nova;
        return true;
    }

    unsigned char* dados_ = nullptr;
    std::size_t tamanho_ = 0;
    std::size_t capacidade_ = 0;
};

}  // namespace conversao
