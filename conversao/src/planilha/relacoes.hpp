// The relationships of an OOXML package: how the workbook part, its sheets,
// shared strings and styles are found from the package root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

class Pacote;

struct Relacao {
    std::string id;
    std::string tipo;
    std::string alvo;  // as written: relative to the folder of the part that refers to it
};

struct Relacoes {
    std::vector<Relacao> lista;
    // The first relationship whose type ends with `sufixo` ("/worksheet").
    const Relacao* do_tipo(std::string_view sufixo) const;
    const Relacao* de_id(std::string_view id) const;
};

// The relationships of one part ("" for the package root); none when the
// package has no relationships part for it.
Lido<Relacoes> relacoes_da_parte(const Pacote& pacote, std::string_view parte);

// The part a target names, seen from the folder of the part "de":
// ("xl/workbook.bin", "worksheets/sheet1.bin") -> "xl/worksheets/sheet1.bin";
// "/xl/styles.bin" is taken from the root and ".." climbs one folder.
std::string resolver_parte(std::string_view de, std::string_view alvo);

}  // namespace conversao::planilha
