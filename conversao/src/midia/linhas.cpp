#include "midia/linhas.hpp"

#include "texto.hpp"

namespace conversao {

bool UltimaLinha::conta(std::string_view linha) const {
    return !so_com_texto_ || !texto::aparar(texto::utf8_com_substituicao(linha)).empty();
}

bool UltimaLinha::receber(std::string_view bloco) {
    divisor_.receber(bloco, [this](std::string_view linha) {
        if (conta(linha)) ultima_ = std::string(linha);
        return true;
    });
    return true;
}

std::optional<std::string> UltimaLinha::linha() const {
    // A tail without LF came after every ended line, so it wins.
    const auto resto = divisor_.terminar();
    if (resto && conta(*resto)) return texto::utf8_com_substituicao(*resto);
    if (!ultima_) return std::nullopt;
    return texto::utf8_com_substituicao(*ultima_);
}

}  // namespace conversao
