// The screens' files as the executable carries them: every file of the
// built front-end compressed with brotli when the program is built, in a
// constant table with a perfect hash, so that finding a path costs one hash
// and one comparison and nothing is done at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brivel::janela {

struct AtivoEmbutido {
    std::string_view caminho;     // "/index.html", "/assets/index-….js"
    std::string_view tipo;        // the media type it is served with
    std::string_view comprimido;  // the file's bytes, brotli-compressed
    std::size_t tamanho;          // the file's own size
};

// The table the build makes. A path hashes (with `semente`) to a bucket,
// whose displacement sends it to one slot of `posicoes`; the slot names the
// one entry the path can be.
struct ConjuntoAtivos {
    std::span<const AtivoEmbutido> ativos;
    std::uint32_t semente;
    std::span<const std::uint16_t> deslocamentos;  // one per bucket
    std::span<const std::uint16_t> posicoes;       // a power of two of slots; an empty slot holds ativos.size()
    // "'sha256-…'" of every script file, admitted on every HTML page.
    std::span<const std::string_view> hashes_de_script;
};

// The table of ui/dist made for this executable.
extern const ConjuntoAtivos ATIVOS_EMBUTIDOS;

// The hash both the build's generator and the lookup use.
constexpr std::uint64_t hash_caminho(std::string_view caminho, std::uint32_t semente) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ (semente * 0x9e3779b97f4a7c15ULL);
    for (const char c : caminho) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 31U;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29U;
    return h;
}

// The bucket and the slot of a hash, given the bucket's displacement.
constexpr std::size_t balde_do_hash(std::uint64_t h, std::size_t baldes) { return (h >> 32U) % baldes; }
constexpr std::size_t vaga_do_hash(std::uint64_t h, std::uint16_t deslocamento, std::size_t vagas) {
    return (static_cast<std::uint32_t>(h) ^ deslocamento) & (vagas - 1);
}

// The entry stored under exactly this path (letter case counts), or none.
const AtivoEmbutido* procurar_ativo(const ConjuntoAtivos& conjunto, std::string_view caminho);

// The entry that answers a request's path: the path brought to the stored
// form (each name after one "/"), then with ".html" appended, then with
// "/index.html" appended, and last "/index.html" itself, so that every
// path of the program's address answers.
const AtivoEmbutido* resolver_ativo(const ConjuntoAtivos& conjunto, std::string_view caminho);

// The file's bytes, or none when the stored data does not inflate to its
// recorded size.
std::optional<std::string> descomprimir(const AtivoEmbutido& ativo);

bool e_pagina_html(const AtivoEmbutido& ativo);

// The content security policy of an HTML page: the program's policy with
// its script sources completed by the script hashes of the set. 'self'
// stays, so that the entry script and the chunks it imports still load.
std::string politica_da_pagina(const ConjuntoAtivos& conjunto);

}  // namespace brivel::janela
