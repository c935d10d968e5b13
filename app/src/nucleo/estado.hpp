// The state start-up hands to the commands: the located tools and the cancel
// flag. Each is a shared handle, so a command running on a worker can keep
// its own copy for as long as its job lasts.
#pragma once

#include <memory>
#include <optional>

#include "conversao/ferramentas.hpp"
#include "conversao/registros.hpp"

namespace conversao {

// The tools found at start-up, or none. Never replaced afterwards; only the
// encoder list inside fills itself, once, on first use.
using Conversor = std::shared_ptr<const std::optional<Ferramentas>>;

struct EstadoGerenciado {
    Conversor conversor;
    std::shared_ptr<Cancelar> cancelar;  // false until `cancelar` sets it
};

inline EstadoGerenciado criar_estado(std::optional<Ferramentas> ferramentas) {
    return {std::make_shared<const std::optional<Ferramentas>>(std::move(ferramentas)),
            std::make_shared<Cancelar>(false)};
}

}  // namespace conversao
