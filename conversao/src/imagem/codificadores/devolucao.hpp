// The pixels of an image that an encoder owns and reads once, top to bottom.
// The memory of the rows it has read goes back to the system a step at a
// time, so that the pixels shrink while the encoder's own copy of them, or
// its output, grows: the two are never whole at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imagem/imagem.hpp"
#include "so/memoria.hpp"

namespace conversao {

class DevolucaoDeLinhas {
public:
    // The image must keep its storage, unresized, while this lives.
    explicit DevolucaoDeLinhas(Imagem& imagem) : imagem_(imagem) {}

    // Rows [0, linha) will not be read again. Their memory goes once a step
    // of it has gathered, and at the last row.
    void lidas_ate(std::uint32_t linha) {
        const std::size_t lidos = std::size_t{linha} * imagem_.largura * bytes_por_pixel(imagem_.layout);
        if (lidos - devolvidos_ < PASSO && linha < imagem_.altura) return;
        const std::span<unsigned char> resto =
            so::devolver_paginas(std::span(imagem_.dados).subspan(devolvidos_, lidos - devolvidos_));
        devolvidos_ = static_cast<std::size_t>(resto.data() - imagem_.dados.data());
    }

private:
    static constexpr std::size_t PASSO = std::size_t{1} << 20U;

    Imagem& imagem_;
    std::size_t devolvidos_ = 0;  // the bytes before this are given back
};

}  // namespace conversao
