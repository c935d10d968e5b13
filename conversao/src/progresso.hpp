// How the driver lends its progress reports to the converter of one file.
#pragma once

#include <cstdint>
#include <string>

#include "conversao/registros.hpp"

namespace conversao {

// What a converter that knows its own fractions (media, above all) borrows
// from the driver: each fraction goes out as a report of the current file.
// It holds references only, so it lives no longer than that file's
// conversion.
struct AvisoProgresso {
    RelatorProgresso& avisar;
    std::uint64_t indice;
    std::uint64_t total;
    const std::string& arquivo;

    void operator()(float fracao) const { avisar(Progresso{indice, total, arquivo, fracao}); }
};

}  // namespace conversao
