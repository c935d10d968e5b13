// Fluent (FTL) for the engine catalogues: a strict parser and a formatter for
// the part of the syntax the catalogues use.
//
// Accepted: comment lines (#, ##, ###), one-line messages `id = pattern` whose
// placeables are variables (`{ $name }`), and messages that choose by a
// variable (`{ $n ->` with one variant per line, `[key] text`, exactly one
// default `*[key] text`, and a closing `}`). Every other construct is reported
// as a syntax error with its line, never read as something else: the screens
// load the same files with a complete Fluent implementation, so anything
// accepted here must mean the same there.
#pragma once

#include <conversao/idioma.hpp>

#include <unicode/plurrule.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace conversao::fluent {

// `{ $nome }`
struct Variavel {
    std::string nome;
};

// What a variant may hold: text and variables, on one line.
using ElementoSimples = std::variant<std::string, Variavel>;
using PadraoSimples = std::vector<ElementoSimples>;

struct Variante {
    std::string chave;             // as written: "1", "one", "other"
    std::optional<double> numero;  // set when the key is a number literal
    PadraoSimples valor;
};

// `{ $seletor -> ... }`
struct Selecao {
    std::string seletor;
    std::vector<Variante> variantes;  // in the order written
    std::size_t padrao = 0;           // index of the default variant
};

using Elemento = std::variant<std::string, Variavel, Selecao>;
using Padrao = std::vector<Elemento>;

struct Mensagem {
    std::string id;
    Padrao valor;
    std::size_t linha = 0;
};

struct Recurso {
    std::vector<Mensagem> mensagens;  // in the order of the file
};

struct ErroSintaxe {
    std::size_t linha = 0;  // 1-based
    std::string descricao;
};

// The messages read and every syntax error found. After an error the parser
// skips to the next line that can start an entry, so one pass reports them all;
// the entries in error are left out of the resource.
struct Analise {
    Recurso recurso;
    std::vector<ErroSintaxe> erros;
};

// Accepts LF and CR LF line ends.
Analise analisar(std::string_view ftl);

// "linha 12: <descricao>"
std::string descrever(const ErroSintaxe& erro);

struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view texto) const noexcept {
        return std::hash<std::string_view>{}(texto);
    }
};

// The messages of one locale with its CLDR cardinal plural rules. Read-only
// once filled: formatting may run on any number of threads at once.
class Pacote {
public:
    // Null when the code is not a language identifier ICU accepts.
    static std::optional<Pacote> criar(std::string_view codigo);

    // Adds the resource's messages. Returns one error text per id that was
    // already defined (with the line of the repeated definition); the first
    // definition stays.
    std::vector<std::string> adicionar(Recurso recurso);

    // The message's pattern, or null when the bundle has no such id.
    const Padrao* mensagem(std::string_view id) const;

    // Formats on through every problem: a variable without an argument becomes
    // `{$nome}` in the text (and the default variant when it is a selector),
    // and a description of it is appended to `erros`.
    std::string formatar(const Padrao& padrao, const ArgumentosFluent* args,
                         std::vector<std::string>& erros) const;

private:
    explicit Pacote(std::unique_ptr<icu::PluralRules> plurais);

    std::unique_ptr<icu::PluralRules> plurais_;
    std::unordered_map<std::string, Padrao, HashTexto, std::equal_to<>> mensagens_;
};

}  // namespace conversao::fluent
