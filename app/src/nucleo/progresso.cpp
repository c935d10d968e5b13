#include "nucleo/progresso.hpp"

#include <cmath>
#include <limits>

namespace brivel {

std::int32_t percentual_inteiro(float fracao) {
    // The product stays in single precision, as the fraction is: 0.29F
    // gives 29, where double arithmetic would give 28.
    const float percentual = std::trunc(fracao * 100.0F);
    if (std::isnan(percentual)) return 0;
    // Converting an out-of-range float is undefined behaviour: saturate first.
    // 2^31 is exact in float; every float below it fits.
    constexpr float limite = 2147483648.0F;
    if (percentual >= limite) return std::numeric_limits<std::int32_t>::max();
    if (percentual <= -limite) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(percentual);
}

bool FiltroProgresso::deve_emitir(const conversao::Progresso& progresso) {
    const Par novo{progresso.indice, percentual_inteiro(progresso.fracao)};
    if (ultimo_ && ultimo_->indice == novo.indice && ultimo_->percentual == novo.percentual) return false;
    ultimo_ = novo;
    return true;
}

}  // namespace brivel
