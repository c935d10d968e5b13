// A fast reading of XML parts in the shape office suites write them: UTF-8,
// ASCII names, elements, attributes, texts and the five named and numeric
// character references, nothing else.
//
// What it reads it hands to the reader exactly as expat would: the same
// elements and attributes in the same order, the same text (split into other
// pieces), line ends and attribute white space normalised the same way. Each
// token is checked whole before the reader sees it. At anything it does not
// read (a comment, a processing instruction, a CDATA section, a document type,
// another encoding, a non-ASCII name, any damage) it stops and says so: the
// caller then reads the part again from its start, with a fresh reader, by
// expat, which alone words the errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planilha/pacote.hpp"

namespace conversao::planilha {

class VarreduraXml {
public:
    enum class Estado : std::uint8_t {
        seguindo,   // reading: hand it more bytes
        lida,       // the whole document was read
        parada,     // the reader stopped with its error
        com_expat,  // the part holds what only expat reads
    };

    explicit VarreduraXml(LeitorXml& leitor) : leitor_(leitor) {}

    // Takes the next bytes of the part; false once the reading ended early
    // (the reader stopped, or the part is left to expat).
    bool alimentar(std::string_view bloco);
    // After the last block.
    Estado terminar();

private:
    enum class Fase : std::uint8_t { inicio, prologo, conteudo, epilogo };
    // How far one token went: read, not yet whole in the bytes at hand, or
    // left to expat.
    enum class Passo : std::uint8_t { lido, incompleto, desistir };

    std::size_t consumir(std::string_view d, bool final);
    Passo declaracao(std::string_view d, std::size_t& i);
    Passo etiqueta_inicial(std::string_view d, std::size_t& i);
    Passo etiqueta_final(std::string_view d, std::size_t& i);
    // `simples`: every byte of it is common, so it is handed as written.
    bool entregar_texto(std::string_view bruto, bool simples);
    bool abrir(std::string_view nome, bool vazio);
    void desistir() { estado_ = Estado::com_expat; }

    LeitorXml& leitor_;
    Estado estado_ = Estado::seguindo;
    Fase fase_ = Fase::inicio;
    std::string pendente_;             // bytes of a token not yet whole
    std::string nomes_abertos_;        // the open elements' names, one after another
    std::vector<std::size_t> inicios_;  // where each open name starts in nomes_abertos_
    std::string texto_;                // a text or attribute value with references undone
    std::string valores_;              // the attribute values that needed undoing
    // The attributes of the tag being read, their values as written; those
    // that needed undoing are pointed into valores_ once the tag is whole.
    std::vector<std::pair<std::string_view, std::string_view>> atributos_;
    struct Desfeito {
        std::size_t atributo = 0;  // its index in atributos_
        std::size_t inicio = 0;    // where its value is in valores_
        std::size_t tamanho = 0;
    };
    std::vector<Desfeito> desfeitos_;
};

}  // namespace conversao::planilha
