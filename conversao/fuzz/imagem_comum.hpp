// Checks shared by the image-opening fuzz targets: a decoded image must be
// exactly as large as its size and layout say, within the memory limit, and
// for our own formats the header reader must report the decoder's size.
#pragma once

#include <cstdint>
#include <span>

#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao::fuzz {

inline void conferir_imagem(const Imagem& imagem) {
    const auto bytes = tamanho_pixels(imagem.largura, imagem.altura, imagem.layout);
    if (imagem.largura == 0 || imagem.altura == 0 || !bytes || *bytes != imagem.dados.size()) __builtin_trap();
}

// Decodes with our own decoder and holds the header reader to the same size.
inline void conferir_formato_proprio(TipoImagem tipo, std::span<const unsigned char> bytes) {
    for (const Rigor rigor : {Rigor::tolerante, Rigor::estrito}) {
        const auto r = decodificar(tipo, bytes, rigor);
        if (!r) continue;
        conferir_imagem(r->imagem);
        FonteMemoria fonte(bytes);
        const auto lados = ler_dimensoes(tipo, fonte);
        if (!lados || lados->largura != r->imagem.largura || lados->altura != r->imagem.altura) __builtin_trap();
    }
}

}  // namespace conversao::fuzz
