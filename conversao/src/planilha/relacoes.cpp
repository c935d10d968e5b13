/*
 * Reads the relationships part that sits beside a package part and turns targets into package part
 * names. relacoes_da_parte builds the .rels name and hands that XML to LeitorRelacoes, which
 * passes each internal Relationship to acrescentar. Lookup by id goes through an index map, while
 * lookup by type scans the list in order.
 */
#include "planilha/relacoes.hpp"

#include <utility>

#include "planilha/pacote.hpp"

namespace conversao::planilha {

namespace {

class LeitorRelacoes final : public LeitorXml {
public:
    explicit LeitorRelacoes(Relacoes& relacoes) : relacoes_(relacoes) {}

    void inicio(std::string_view nome, const Atributos& a) override {
        // External targets are left out, and a missing attribute becomes an empty string.
        if (nome != "Relationship" || a.valor("TargetMode") == "External") return;
        relacoes_.acrescentar({std::string(a.valor("Id").value_or("")), std::string(a.valor("Type").value_or("")),
                               std::string(a.valor("Target").value_or(""))});
    }
    void fim(std::string_view) override {}
    void texto(std::string_view) override {}

private:
    Relacoes& relacoes_;
};

}  // namespace

void Relacoes::acrescentar(Relacao relacao) {
    // try_emplace keeps the first index for an id; a duplicate still enters the list and can be
    // found by do_tipo.
    por_id_.try_emplace(relacao.id, lista_.size());
    lista_.push_back(std::move(relacao));
}

const Relacao* Relacoes::do_tipo(std::string_view sufixo) const {
    for (const Relacao& r : lista_) {
        if (r.tipo.ends_with(sufixo)) return &r;
    }
    return nullptr;
}

const Relacao* Relacoes::de_id(std::string_view id) const {
    const auto achada = por_id_.find(std::string(id));
    return achada == por_id_.end() ? nullptr : &lista_[achada->second];
}

Lido<Relacoes> relacoes_da_parte(const Pacote& pacote, std::string_view parte) {
    const std::size_t barra = parte.rfind('/');
    const std::size_t inicio = barra == std::string_view::npos ? 0 : barra + 1;
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the root "" gives "_rels/.rels".
    const std::string nome =
        std::string(parte.substr(0, inicio)) + "_rels/" + std::string(parte.substr(inicio)) + ".rels";
    Relacoes relacoes;
    // A part without relationships gives an empty set, not an error.
    if (!pacote.localizar(nome)) return relacoes;
    LeitorRelacoes leitor(relacoes);
    if (auto lido = ler_xml(pacote, nome, leitor); !lido) return std::unexpected(lido.error());
    return relacoes;
}

std::string resolver_parte(std::string_view de, std::string_view alvo) {
    std::string completo(alvo);
    if (!alvo.starts_with('/')) {
        const std::size_t barra = de.rfind('/');
        completo = std::string(barra == std::string_view::npos ? std::string_view() : de.substr(0, barra + 1)) +
                   std::string(alvo);
    }
    std::vector<std::string_view> partes;
    const std::string_view caminho = completo;
    std::size_t inicio = 0;
    // Trace of "xl/../docProps/a.xml": "xl" is pushed, ".." pops it, and the result is
    // "docProps/a.xml". A ".." at the root is dropped, and so are empty segments, so the result
    // has no leading slash.
    while (inicio <= caminho.size()) {
        std::size_t fim = caminho.find('/', inicio);
        if (fim == std::string_view::npos) fim = caminho.size();
        const std::string_view parte = caminho.substr(inicio, fim - inicio);
        if (parte == "..") {
            if (!partes.empty()) partes.pop_back();
        } else if (!parte.empty() && parte != ".") {
            partes.push_back(parte);
        }
        inicio = fim + 1;
    }
    std::string resultado;
    for (const std::string_view parte : partes) {
        if (!resultado.empty()) resultado += '/';
        resultado += parte;
    }
    return resultado;
}

}  // namespace conversao::planilha
