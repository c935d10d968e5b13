// The fast XML reading against expat on arbitrary bytes taken as one XML
// part, handed over in blocks whose size the first byte chooses. Whatever the
// fast reading reads whole, expat must read too, with the same elements,
// attributes and text; whatever it does not, it must leave to expat. The
// reading in pieces on several threads, in pieces whose size the second byte
// chooses, must come to the same end with the same events.
#include <cstddef>
#include <cstdint>
#include <expat.h>
#include <string>
#include <string_view>

#include "planilha/varredura.hpp"
#include "planilha/varredura_paralela.hpp"

namespace {

using namespace conversao::planilha;

// Every event as text, the pieces of one text joined: the two readings split
// texts differently.
class Registro final : public LeitorXml {
public:
    std::string eventos;

    void inicio(std::string_view nome, const Atributos& atributos) override {
        fechar_texto();
        eventos += "<";
        eventos += nome;
        for (const auto& [chave, valor] : atributos.todos()) {
            eventos += ' ';
            eventos += chave;
            eventos += "=[";
            eventos += valor;
            eventos += ']';
        }
        eventos += '>';
    }
    void fim(std::string_view nome) override {
        fechar_texto();
        eventos += "</";
        eventos += nome;
        eventos += '>';
    }
    void texto(std::string_view pedaco) override {
        if (!em_texto_) eventos += '[';
        em_texto_ = true;
        eventos += pedaco;
    }

private:
    void fechar_texto() {
        if (em_texto_) eventos += ']';
        em_texto_ = false;
    }
    bool em_texto_ = false;
};

// expat as the package reader drives it.
bool ler_com_expat(std::string_view documento, Registro& registro) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &registro);
    XML_SetElementHandler(
        parser,
        [](void* dados, const XML_Char* nome, const XML_Char** atributos) {
            static_cast<Registro*>(dados)->inicio(sem_prefixo(nome), Atributos(atributos));
        },
        [](void* dados, const XML_Char* nome) { static_cast<Registro*>(dados)->fim(sem_prefixo(nome)); });
    XML_SetCharacterDataHandler(parser, [](void* dados, const XML_Char* texto, int tamanho) {
        static_cast<Registro*>(dados)->texto(std::string_view(texto, static_cast<std::size_t>(tamanho)));
    });
    const bool lido = XML_Parse(parser, documento.data(), static_cast<int>(documento.size()), XML_TRUE) ==
                      XML_STATUS_OK;
    XML_ParserFree(parser);
    return lido;
}

// The fast reading in blocks of `bloco` bytes.
VarreduraXml::Estado varrer(std::string_view documento, std::size_t bloco, Registro& registro) {
    VarreduraXml varredura(registro);
    for (std::size_t i = 0; i < documento.size() && varredura.alimentar(documento.substr(i, bloco)); i += bloco) {
    }
    return varredura.terminar();
}

// The reading in pieces of `pedaco` bytes, in blocks of `bloco`.
VarreduraXml::Estado varrer_em_pedacos(std::string_view documento, std::size_t pedaco, std::size_t bloco,
                                       Registro& registro) {
    const auto varredura = VarreduraParalela::criar(registro, 2, pedaco);
    if (!varredura) __builtin_trap();
    for (std::size_t i = 0; i < documento.size() && varredura->alimentar(documento.substr(i, bloco)); i += bloco) {
    }
    return varredura->terminar();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho < 2) return 0;
    const std::size_t bloco = std::size_t{dados[0]} + 1;
    const std::size_t pedaco = std::size_t{dados[1]} % 64 + 1;
    const std::string_view documento(reinterpret_cast<const char*>(dados) + 2, tamanho - 2);
    Registro rapido;
    const VarreduraXml::Estado estado = varrer(documento, bloco, rapido);
    if (estado == VarreduraXml::Estado::parada || estado == VarreduraXml::Estado::seguindo) __builtin_trap();
    // Blocks larger than the tokens cut by them: a cut token is made whole
    // from part of the next block only.
    Registro em_blocos_grandes;
    if (varrer(documento, 1000, em_blocos_grandes) != estado) __builtin_trap();
    Registro em_pedacos;
    if (varrer_em_pedacos(documento, pedaco, bloco, em_pedacos) != estado) __builtin_trap();
    if (estado != VarreduraXml::Estado::lida) return 0;
    if (em_blocos_grandes.eventos != rapido.eventos) __builtin_trap();
    if (em_pedacos.eventos != rapido.eventos) __builtin_trap();
    Registro expat;
    if (!ler_com_expat(documento, expat)) __builtin_trap();
    if (rapido.eventos != expat.eventos) __builtin_trap();
    return 0;
}
