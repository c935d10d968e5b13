// ZIP packages (XLSX, ODS) read part by part, and their XML parts parsed as a
// stream: no part is ever inflated whole or turned into a tree.
//
// A hostile package stays bounded: a part may inflate neither beyond the size
// it declares nor beyond LIMITE_EXPANSAO times its compressed size (the ratio
// real office files stay far below), and an XML part with a document type
// declaration (where entity expansion lives) is refused.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planilha/leitor.hpp"

struct zip;

namespace conversao::planilha {

inline constexpr std::uint64_t LIMITE_EXPANSAO = 250;
// Small parts compress poorly or very well without meaning anything.
inline constexpr std::uint64_t FOLGA_EXPANSAO = 16U << 20U;

class Pacote {
public:
    static Lido<Pacote> abrir(const std::filesystem::path& caminho);

    // The part's name as stored, found without regard to ASCII case.
    std::optional<std::uint64_t> localizar(std::string_view nome) const;
    // The part's size as its entry declares it, inflated; 0 when unknown.
    std::uint64_t tamanho(std::uint64_t parte) const;
    // Hands the part's inflated bytes, a block at a time, to `consumir`,
    // which returns false to stop early.
    Lido<void> percorrer(std::uint64_t parte, const std::function<bool(std::string_view)>& consumir) const;

private:
    struct Fechar {
        void operator()(zip* arquivo) const;
    };
    explicit Pacote(zip* arquivo) : arquivo_(arquivo) {}
    std::unique_ptr<zip, Fechar> arquivo_;
};

// An element's or attribute's name without its namespace prefix.
inline std::string_view sem_prefixo(std::string_view nome) {
    const std::size_t dois_pontos = nome.rfind(':');
    return dois_pontos == std::string_view::npos ? nome : nome.substr(dois_pontos + 1);
}

// Attributes of an XML element, looked up by local name (prefix ignored):
// expat's list of names and values, or the fast reading's pairs.
class Atributos {
public:
    using Par = std::pair<std::string_view, std::string_view>;
    explicit Atributos(const char** pares) : pares_(pares) {}
    explicit Atributos(std::span<const Par> pares) : lista_(pares) {}
    std::optional<std::string_view> valor(std::string_view nome_local) const;
    // Several values in one pass over the attributes: [k] as valor(nomes[k]).
    template <std::size_t N>
    std::array<std::optional<std::string_view>, N> valores(const std::array<std::string_view, N>& nomes) const;
    // Every attribute in the order written, by its whole name.
    std::vector<Par> todos() const;

private:
    const char** pares_ = nullptr;
    std::span<const Par> lista_;
};

template <std::size_t N>
std::array<std::optional<std::string_view>, N> Atributos::valores(const std::array<std::string_view, N>& nomes) const {
    std::array<std::optional<std::string_view>, N> achados;
    const auto ver = [&](std::string_view nome, std::string_view valor) {
        if (const std::size_t dois_pontos = nome.rfind(':'); dois_pontos != std::string_view::npos) {
            nome.remove_prefix(dois_pontos + 1);
        }
        for (std::size_t k = 0; k < N; ++k) {
            if (!achados[k] && nome == nomes[k]) achados[k] = valor;
        }
    };
    if (pares_ == nullptr) {
        for (const auto& [nome, valor] : lista_) ver(nome, valor);
    } else {
        for (const char** p = pares_; *p != nullptr; p += 2) ver(p[0], p[1]);
    }
    return achados;
}

// What a streamed XML part is handed. Element names come without their
// namespace prefix. `parar` ends the parsing with an error of the caller's.
class LeitorXml {
public:
    virtual ~LeitorXml() = default;
    virtual void inicio(std::string_view nome, const Atributos& atributos) = 0;
    virtual void fim(std::string_view nome) = 0;
    virtual void texto(std::string_view pedaco) = 0;

    void parar(std::string mensagem) {
        if (!erro_) erro_ = std::move(mensagem);
    }
    const std::optional<std::string>& erro() const { return erro_; }

private:
    std::optional<std::string> erro_;
};

// Parses one part of the package into the reader. A part missing from the
// package is an error naming it.
Lido<void> ler_xml(const Pacote& pacote, std::string_view parte, LeitorXml& leitor);

// The same by the fast reading (varredura.hpp) where the part allows it, a
// large part on several cores (varredura_paralela.hpp).
// False when the part must be read again by ler_xml into a fresh reader: the
// reader was handed its beginning only.
Lido<bool> ler_xml_rapido(const Pacote& pacote, std::string_view parte, LeitorXml& leitor);

}  // namespace conversao::planilha
