// The relationships of an OOXML package: how the workbook part, its sheets,
// shared strings and styles are found from the package root.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

class Pacote;

struct Relacao {
    std::string id;
    std::string tipo;
    std::string alvo;  // as written: relative to the folder of the part that refers to it
};

class Relacoes {
public:
    void acrescentar(Relacao relacao);
    // The first relationship whose type ends with `sufixo` ("/worksheet").
    const Relacao* do_tipo(std::string_view sufixo) const;
    // The first relationship with this id.
    const Relacao* de_id(std::string_view id) const;

private:
    std::vector<Relacao> lista_;
    // Every sheet is looked up by its id: a scan of the list for each would
    // cost a hostile package sheets times relationships.
    std::unordered_map<std::string, std::size_t> por_id_;
};

// The relationships of one part ("" for the package root); none when the
// package has no relationships part for it.
Lido<Relacoes> relacoes_da_parte(const Pacote& pacote, std::string_view parte);

// The part a target names, seen from the folder of the part "de":
// ("xl/workbook.bin", "worksheets/sheet1.bin") -> "xl/worksheets/sheet1.bin";
// "/xl/styles.bin" is taken from the root and ".." climbs one folder.
std::string resolver_parte(std::string_view de, std::string_view alvo);

}  // namespace conversao::planilha
