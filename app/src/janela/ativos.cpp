/*
 * Serves the embedded files. A lookup hashes the path with the table's seed to pick a bucket, then
 * uses that bucket's displacement to reach one slot, and compares the path stored there. Request
 * paths are normalized and retried with suffixes before falling back to the index page. Found data
 * is inflated back to its recorded size, and HTML pages get a policy that lists the script hashes.
 */
#include "janela/ativos.hpp"

#include <ranges>

#include <brotli/decode.h>

#include "janela/configuracao.hpp"

namespace brivel::janela {

const AtivoEmbutido* procurar_ativo(const ConjuntoAtivos& conjunto, std::string_view caminho) {
    if (conjunto.deslocamentos.empty() || conjunto.posicoes.empty()) return nullptr;
    const std::uint64_t h = hash_caminho(caminho, conjunto.semente);
    const std::uint16_t deslocamento = conjunto.deslocamentos[balde_do_hash(h, conjunto.deslocamentos.size())];
    const std::size_t indice = conjunto.posicoes[vaga_do_hash(h, deslocamento, conjunto.posicoes.size())];
    // Every path lands on some slot, stored or not, so the path compare is what rejects strangers;
    // an empty slot holds ativos.size() and fails the bound check.
    if (indice >= conjunto.ativos.size() || conjunto.ativos[indice].caminho != caminho) return nullptr;
    return &conjunto.ativos[indice];
}

const AtivoEmbutido* resolver_ativo(const ConjuntoAtivos& conjunto, std::string_view caminho) {
    std::string forma;
    // Empty pieces are skipped, so "//a//b/" becomes "/a/b", and "/" becomes "", which the
    // "/index.html" suffix then turns into the index page.
    for (const auto parte : std::views::split(caminho, '/')) {
        if (parte.empty()) continue;
        forma += '/';
        forma.append(parte.begin(), parte.end());
    }
    for (const std::string_view sufixo : {std::string_view{}, std::string_view{".html"}, std::string_view{"/index.html"}}) {
        if (const AtivoEmbutido* ativo = procurar_ativo(conjunto, forma + std::string(sufixo))) return ativo;
    }
    return procurar_ativo(conjunto, "/index.html");
}

std::optional<std::string> descomprimir(const AtivoEmbutido& ativo) {
    // The buffer is exactly the recorded size, so data that would inflate larger fails instead of
    // growing.
    std::string bytes(ativo.tamanho, '\0');
    std::size_t tamanho = bytes.size();
    const auto resultado = BrotliDecoderDecompress(ativo.comprimido.size(),
                                                   reinterpret_cast<const std::uint8_t*>(ativo.comprimido.data()),
                                                   &tamanho, reinterpret_cast<std::uint8_t*>(bytes.data()));
    if (resultado != BROTLI_DECODER_RESULT_SUCCESS || tamanho != ativo.tamanho) return std::nullopt;
    return bytes;
}

bool e_pagina_html(const AtivoEmbutido& ativo) { return ativo.caminho.ends_with(".html"); }

std::string politica_da_pagina(const ConjuntoAtivos& conjunto) {
    std::string politica(POLITICA_CONTEUDO);
    politica += "; script-src 'self'";
    for (const std::string_view hash : conjunto.hashes_de_script) {
        politica += ' ';
        politica += hash;
    }
    return politica;
}

}  // namespace brivel::janela
