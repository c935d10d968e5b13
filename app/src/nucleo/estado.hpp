// The state start-up hands to the commands: the located tools and the cancel
// flag. Each is a shared handle, so a command running on a worker can keep
// its own copy for as long as its job lasts.
#pragma once

#include <memory>
#include <optional>

#include "conversao/ferramentas.hpp"
#include "conversao/registros.hpp"

namespace brivel {

// The tools found at start-up, or none. Never replaced afterwards; only the
// encoder list inside fills itself, once, on first use.
using Conversor = std::shared_ptr<const std::optional<conversao::Ferramentas>>;

struct EstadoGerenciado {
    Conversor conversor;
    std::shared_ptr<conversao::Cancelar> cancelar;  // false until `cancelar` sets it
};

inline EstadoGerenciado criar_estado(std::optional<conversao::Ferramentas> ferramentas) {
    return {std::make_shared<const std::optional<conversao::Ferramentas>>(std::move(ferramentas)),
            std::make_shared<conversao::Cancelar>(false)};
}

}  // namespace brivel
