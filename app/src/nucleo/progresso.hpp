// How often the page hears of a conversion's progress: the engine reports
// every fraction it knows, the page needs a `progresso` event only when the
// whole percentage or the file changes.
#pragma once

#include <cstdint>
#include <optional>

#include "conversao/registros.hpp"

namespace brivel {

// 100 × fracao as a whole percentage: truncated toward zero, saturated to the
// 32-bit range, NaN as 0.
std::int32_t percentual_inteiro(float fracao);

// Keeps the last (file index, whole percentage) pair emitted, so that a
// report goes out only when one of the two changes.
class FiltroProgresso {
public:
    // True when this report should be emitted; it then becomes the last one.
    bool deve_emitir(const conversao::Progresso& progresso);

private:
    struct Par {
        std::uint64_t indice;
        std::int32_t percentual;
    };
    std::optional<Par> ultimo_;
};

}  // namespace brivel
