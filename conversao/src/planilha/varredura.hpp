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
//
// It reads a whole part for one reader, or (varredura_paralela.hpp) one piece
// of a part into a Gravacao, to be handed on to the reader later, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "planilha/pacote.hpp"

namespace conversao::planilha {

// The tokens of one piece of a part, as read, element names as written (with
// their prefix): kept by a thread that reads the piece, handed on to the
// reader by another.
struct Gravacao {
    // Where a name, a value or a text is: in the piece's own bytes, or (with
    // PROPRIO set) in `proprios`, when references had to be undone.
    struct Trecho {
        std::uint32_t inicio = 0;
        std::uint32_t tamanho = 0;
    };
    static constexpr std::uint32_t PROPRIO = 1U << 31U;

    enum class Tipo : std::uint8_t { inicio, inicio_vazio, fim, texto };
    struct Ficha {
        Tipo tipo;
        bool com_referencia = false;  // a text written with a character reference
        bool fica_aberto = false;     // an inicio whose element the piece does not close
        bool conferido = false;       // a fim that closes what the piece opened
        Trecho trecho;                // the element's name, or the text
        std::uint32_t fim_atributos = 0;  // an inicio's attributes end here in `pares`
    };

    std::string_view pedaco;
    std::vector<Ficha> fichas;
    std::vector<std::pair<Trecho, Trecho>> atributos;
    std::vector<Atributos::Par> pares;  // `atributos` as views, once the piece is read
    std::string proprios;

    std::string_view ver(Trecho t) const {
        if ((t.inicio & PROPRIO) != 0) return std::string_view(proprios).substr(t.inicio & ~PROPRIO, t.tamanho);
        return pedaco.substr(t.inicio, t.tamanho);
    }
    // A view into `pedaco`, or into a buffer of the reading that is reused:
    // the latter is copied.
    Trecho guardar(std::string_view v);
};

class VarreduraXml {
public:
    enum class Estado : std::uint8_t {
        seguindo,   // reading: hand it more bytes
        lida,       // the whole document was read
        parada,     // the reader stopped with its error
        com_expat,  // the part holds what only expat reads
    };

    explicit VarreduraXml(LeitorXml& leitor) : leitor_(&leitor) {}

    // Takes the next bytes of the part; false once the reading ended early
    // (the reader stopped, or the part is left to expat).
    bool alimentar(std::string_view bloco);
    // After the last block.
    Estado terminar();

    // Reads one piece of a part into `gravacao`: the part's beginning, or
    // (`fragmento`) a piece that starts at a '<' somewhere inside it, where
    // what is open is not known here. An end tag closing what the piece did
    // not open, and text outside all it opened, are kept like any other
    // token: the one who hands the tokens on checks them against what is
    // open then.
    VarreduraXml(Gravacao& gravacao, bool fragmento);
    // The whole piece at once: `ultimo` when it ends the part; otherwise it
    // holds, as its last byte, the '<' that starts the next piece. `seguindo`
    // when the piece was read whole and the next may follow.
    Estado varrer_pedaco(std::string_view pedaco, bool ultimo);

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

    LeitorXml* leitor_ = nullptr;
    Gravacao* gravacao_ = nullptr;  // in place of the reader, for a piece
    std::vector<std::uint32_t> fichas_abertas_;  // the open elements' inicio in gravacao_
    bool fragmento_ = false;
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
