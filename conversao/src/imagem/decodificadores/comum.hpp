// What the decoders share: the size check before pixels are allocated, and
// numbers written into their texts.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/imagem.hpp"
#include "texto.hpp"

namespace conversao::decodificacao {

using texto::numero;

// The bytes of the pixels of an image of this size, or the text that refuses
// it: a side of 0, or more bytes than LIMITE_MEMORIA_IMAGEM. Every decoder
// checks the size its header declares here before it, or its library,
// allocates a row or the pixels: through nova_imagem, or directly when the
// library allocates rows of its own first.
inline std::expected<std::size_t, std::string> conferir_tamanho(std::uint64_t largura, std::uint64_t altura,
                                                                Layout layout) {
    if (largura == 0 || altura == 0) return std::unexpected("image has a width or height of 0");
    const auto bytes = tamanho_pixels(largura, altura, layout);
    if (!bytes || largura > UINT32_MAX || altura > UINT32_MAX) {
        return std::unexpected("image of " + numero(largura) + " x " + numero(altura) +
                               " pixels exceeds the memory limit");
    }
    return *bytes;
}

// An image of this size with its pixels allocated (zeroed), or the text of
// conferir_tamanho that refuses it.
inline std::expected<Imagem, std::string> nova_imagem(std::uint64_t largura, std::uint64_t altura, Layout layout) {
    const auto bytes = conferir_tamanho(largura, altura, layout);
    if (!bytes) return std::unexpected(bytes.error());
    Imagem imagem;
    imagem.largura = static_cast<std::uint32_t>(largura);
    imagem.altura = static_cast<std::uint32_t>(altura);
    imagem.layout = layout;
    imagem.dados.resize(*bytes);
    return imagem;
}

// A result with pixels only: orientation 1, no profile.
inline Decodificado so_pixels(Imagem imagem) {
    Decodificado resultado;
    resultado.imagem = std::move(imagem);
    return resultado;
}

// Bytes of one row of an image.
inline std::size_t bytes_por_linha(const Imagem& imagem) {
    return std::size_t{imagem.largura} * bytes_por_pixel(imagem.layout);
}

}  // namespace conversao::decodificacao
