// Shrinking an image to fit a box, with a Lanczos3 filter.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "imagem/imagem.hpp"

namespace conversao {

struct Tamanho {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    bool operator==(const Tamanho&) const = default;
};

// The size that fits a lado × lado box keeping the aspect ratio: both sides
// scaled by the smaller of lado/largura and lado/altura, each rounded to the
// nearest integer (halves away from zero) and at least 1. An image that
// already fits keeps its size: the box never enlarges.
Tamanho tamanho_na_caixa(Tamanho atual, std::uint32_t lado);

// The image resampled to exactly `novo` (no side larger than the image's)
// with a Lanczos3 filter, in its own layout. Colours are weighted by their
// alpha while filtering, so transparent pixels lend no colour to their
// neighbours. Memory beyond the two images stays at a few rows per thread.
// Fails with a text when the new image would exceed LIMITE_MEMORIA_IMAGEM.
std::expected<Imagem, std::string> redimensionar(const Imagem& origem, Tamanho novo);

// The same in exactly `faixas` bands of output rows, each on a thread of its
// own (as many as there are rows at most). The result is the same bytes for
// any number of bands; redimensionar takes as many as the machine has cores
// and the image is worth.
std::expected<Imagem, std::string> redimensionar_em_faixas(const Imagem& origem, Tamanho novo, unsigned faixas);

}  // namespace conversao
