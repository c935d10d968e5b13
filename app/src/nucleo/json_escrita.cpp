/*
 * Turns the back-end's records into compact JSON text, all appended to one growing string buffer.
 * Each record writer opens with '{', writes its members through `membro`, and closes with '}';
 * `abrir_membro` puts a comma before every member except the first. The overloaded `valor`
 * functions pick the JSON form for each type: optional values become null when absent, spans and
 * vectors become arrays, and non-finite numbers become null. Numbers use `forma_curta_em`, and
 * strings are escaped and repaired by `anexar_texto`, which is also exposed as `texto_json`.
 */
#include "nucleo/json_escrita.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "conversao/texto.hpp"
#include "nucleo/nomes_json.hpp"

namespace brivel {

using conversao::CampoErro;
using conversao::ErroConversao;
using conversao::FormatoAlvo;
using conversao::Progresso;
using conversao::Relatorio;
using conversao::ResultadoAnalise;
using conversao::ResultadoArquivo;
using conversao::Saida;
using conversao::texto::decodificar_utf8;
using conversao::TipoArquivo;

namespace {

// Bounds of the plain decimal form (exponent of the leading digit, plus one):
// the shortest-digits forms that the screens were built against.
struct FaixaDecimal {
    // The number of integer digits at which the plain form gives way to exponent form: 16 allows
    // 1000000000000000.0, and the next power of ten is written 1e16.
    int maximo;  // at most this many integer digits
    // With -5, kk can go down to -4, so at most four zeros follow the point (0.00001); 0.000001
    // has kk = -5 and is written 1e-6.
    int minimo;  // more than this many leading zeros after the point go to exponent form
};
constexpr FaixaDecimal FAIXA_DOUBLE{16, -5};
// Floats switch sooner on the large side (13 integer digits) and later on the small side (five
// zeros after the point).
constexpr FaixaDecimal FAIXA_FLOAT{13, -6};

std::string inteiro_texto(std::int64_t n) {
    // 24 bytes are enough for the longest 64-bit integer text, which is 20 characters with the
    // sign.
    char buf[24];
    const auto fim = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return std::string(buf, fim);
}

template <typename F>
std::string forma_curta_em(F valor, FaixaDecimal faixa) {
    // Handled apart because the digit logic below needs a leading nonzero digit, and the sign of
    // negative zero must be kept.
    if (valor == 0) return std::signbit(valor) ? "-0.0" : "0.0";
    char buf[64];
    // The scientific form gives the shortest digits that read back to the same value, for example
    // "1.2345e+03" for 1234.5.
    const auto fim = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific).ptr;
    std::string_view cientifico(buf, static_cast<std::size_t>(fim - buf));
    std::string sinal;
    if (cientifico.front() == '-') {
        sinal = "-";
        cientifico.remove_prefix(1);
    }
    const std::size_t pos_e = cientifico.find('e');
    std::string digitos;
    // The mantissa's digits without the point: "1.2345" becomes "12345".
    for (const char c : cientifico.substr(0, pos_e)) {
        if (c != '.') digitos += c;
    }
    std::string_view expoente_texto = cientifico.substr(pos_e + 1);
    if (expoente_texto.front() == '+') expoente_texto.remove_prefix(1);
    int expoente = 0;
    // from_chars accepts a minus sign and leading zeros, so "-07" reads as -7.
    std::from_chars(expoente_texto.data(), expoente_texto.data() + expoente_texto.size(), expoente);

    const int tamanho = static_cast<int>(digitos.size());
    const int kk = expoente + 1;  // 10^(kk-1) <= |valor| < 10^kk
    // Positive k is the number of zeros a whole value needs after its digits. For 1500.0, the
    // digits are "15" and kk = 4, so k = 2.
    const int k = kk - tamanho;
    // A whole value: 3.0 ("3e+00", kk = 1, k = 0) becomes "3.0", and 1500.0 becomes "1500.0".
    if (k >= 0 && kk <= faixa.maximo) return sinal + digitos + std::string(static_cast<std::size_t>(k), '0') + ".0";
    // The point falls inside the digits: for 1234.5, kk = 4, which gives "1234" + "." + "5".
    if (kk > 0 && kk <= faixa.maximo) {
        const auto corte = static_cast<std::size_t>(kk);
        return sinal + digitos.substr(0, corte) + "." + digitos.substr(corte);
    }
    // A small magnitude: 0.00015 is "1.5e-04", so kk = -3, and the text becomes "0." plus three
    // zeros plus "15".
    if (kk > faixa.minimo && kk <= 0) return sinal + "0." + std::string(static_cast<std::size_t>(-kk), '0') + digitos;
    // Exponent form with the exponent kk - 1. 1.5e-7 has kk = -6 and is below the double range, so
    // it is written "1.5e-7".
    std::string mantissa = digitos.substr(0, 1);
    if (tamanho > 1) mantissa += "." + digitos.substr(1);
    return sinal + mantissa + "e" + inteiro_texto(kk - 1);
}

void anexar_escapado(std::string& saida, char c) {
    switch (c) {
        case '"': saida += "\\\""; return;
        case '\\': saida += "\\\\"; return;
        case '\b': saida += "\\b"; return;
        case '\f': saida += "\\f"; return;
        case '\n': saida += "\\n"; return;
        case '\r': saida += "\\r"; return;
        case '\t': saida += "\\t"; return;
        default: break;
    }
    if (static_cast<unsigned char>(c) < 0x20) {
        constexpr std::string_view hex = "0123456789abcdef";
        saida += "\\u00";
        saida += hex[static_cast<unsigned char>(c) >> 4];
        saida += hex[static_cast<unsigned char>(c) & 0xF];
        return;
    }
    saida += c;
}

// Every record writer appends to one buffer; a member is preceded by a comma
// unless it opens its object.
void abrir_membro(std::string& saida, std::string_view nome);

// Every overload is declared first, so the templates and the record writers can call one another
// whatever their definition order. For example, ResultadoArquivo writes its outputs through the
// list template.
void valor(std::string& saida, std::string_view texto);
void valor(std::string& saida, bool b);
void valor(std::string& saida, std::uint64_t n);
void valor(std::string& saida, std::uint32_t n);
void valor(std::string& saida, double x);
void valor(std::string& saida, float x);
void valor(std::string& saida, FormatoAlvo alvo);
void valor(std::string& saida, TipoArquivo tipo);
void valor(std::string& saida, const ErroConversao& erro);
void valor(std::string& saida, const Saida& s);
void valor(std::string& saida, const ResultadoArquivo& r);
void valor(std::string& saida, const ResultadoAnalise& r);
void valor(std::string& saida, const ItemAnalise& item);

template <typename T>
void valor(std::string& saida, const std::optional<T>& opcional) {
    if (opcional) {
        valor(saida, *opcional);
    } else {
        saida += "null";
    }
}

template <typename T>
void valor(std::string& saida, std::span<const T> lista) {
    saida += '[';
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (i > 0) saida += ',';
        valor(saida, lista[i]);
    }
    saida += ']';
}

template <typename T>
void valor(std::string& saida, const std::vector<T>& lista) {
    valor(saida, std::span<const T>(lista));
}

template <typename T>
void membro(std::string& saida, std::string_view nome, const T& v) {
    abrir_membro(saida, nome);
    valor(saida, v);
}

// An invalid sequence spans its maximal subpart, so each gets exactly one
// U+FFFD.
void anexar_texto(std::string& saida, std::string_view texto) {
    saida += '"';
    std::size_t pos = 0;
    while (pos < texto.size()) {
        char32_t caractere = 0;
        std::size_t tamanho = 0;
        // On failure the decoder's tamanho still moves pos past the bad bytes, and one replacement
        // character is written in their place.
        if (!decodificar_utf8(texto, pos, caractere, tamanho)) {
            saida += "\xEF\xBF\xBD";
        } else if (tamanho == 1) {
            anexar_escapado(saida, texto[pos]);
        } else {
            saida.append(texto.substr(pos, tamanho));
        }
        pos += tamanho;
    }
    saida += '"';
}

void abrir_membro(std::string& saida, std::string_view nome) {
    // back() needs a non-empty buffer, so each member must be written after its object's '{'. A
    // '{' as the last character means this member comes first.
    if (saida.back() != '{') saida += ',';
    anexar_texto(saida, nome);
    saida += ':';
}

void valor(std::string& saida, std::string_view texto) { anexar_texto(saida, texto); }
void valor(std::string& saida, bool b) { saida += b ? "true" : "false"; }

void valor(std::string& saida, std::uint64_t n) {
    char buf[24];
    const auto fim = std::to_chars(buf, buf + sizeof buf, n).ptr;
    saida.append(buf, fim);
}

void valor(std::string& saida, std::uint32_t n) { valor(saida, std::uint64_t{n}); }

// NaN and infinities have no JSON form and are written as null.
void valor(std::string& saida, double x) { saida += std::isfinite(x) ? forma_curta(x) : "null"; }
void valor(std::string& saida, float x) { saida += std::isfinite(x) ? forma_curta(x) : "null"; }
void valor(std::string& saida, FormatoAlvo alvo) { valor(saida, nome_json(alvo)); }
void valor(std::string& saida, TipoArquivo tipo) { valor(saida, nome_json(tipo)); }

// Inside a reply the tag comes first, then the fields of the kind.
void valor(std::string& saida, const ErroConversao& erro) {
    saida += '{';
    membro(saida, "erro", erro.tag());
    // Each extra field's value is written through whichever valor overload matches its type.
    for (const CampoErro& campo : erro.campos()) membro(saida, campo.nome, campo.valor);
    saida += '}';
}

void valor(std::string& saida, const Saida& s) {
    saida += '{';
    membro(saida, "caminho", s.caminho);
    membro(saida, "bytes", s.bytes);
    membro(saida, "detalhe", s.detalhe);
    saida += '}';
}

void valor(std::string& saida, const ResultadoArquivo& r) {
    saida += '{';
    membro(saida, "origem", r.origem);
    membro(saida, "bytes_antes", r.bytes_antes);
    membro(saida, "saidas", r.saidas);
    membro(saida, "erro", r.erro);
    saida += '}';
}

void valor(std::string& saida, const ResultadoAnalise& r) {
    saida += '{';
    membro(saida, "caminho", r.caminho);
    membro(saida, "bytes", r.bytes);
    membro(saida, "tipo", r.tipo);
    membro(saida, "formato", r.formato);
    membro(saida, "largura", r.largura);
    membro(saida, "altura", r.altura);
    membro(saida, "duracao", r.duracao);
    membro(saida, "tem_audio", r.tem_audio);
    membro(saida, "codec", r.codec);
    membro(saida, "abas", r.abas);
    membro(saida, "alvos", r.alvos);
    saida += '}';
}

void valor(std::string& saida, const ItemAnalise& item) {
    saida += '{';
    membro(saida, "caminho", item.caminho);
    membro(saida, "arquivo", item.arquivo);
    membro(saida, "erro", item.erro);
    saida += '}';
}

}  // namespace

std::string forma_curta(double valor) { return forma_curta_em(valor, FAIXA_DOUBLE); }
std::string forma_curta(float valor) { return forma_curta_em(valor, FAIXA_FLOAT); }

std::string texto_json(std::string_view texto) {
    std::string saida;
    anexar_texto(saida, texto);
    return saida;
}

std::string escrever_relatorio(const Relatorio& relatorio) {
    std::string saida = "{";
    // Produces a two-member object: the items, then the cancel flag.
    membro(saida, "itens", relatorio.itens);
    membro(saida, "cancelado", relatorio.cancelado);
    saida += '}';
    return saida;
}

std::string escrever_analise(std::span<const ItemAnalise> itens) {
    std::string saida;
    // The reply is a top-level array. Its elements are objects, so abrir_membro always finds a '{'
    // before their first member.
    valor(saida, itens);
    return saida;
}

std::string escrever_progresso(const Progresso& progresso) {
    std::string saida = "{";
    membro(saida, "indice", progresso.indice);
    membro(saida, "total", progresso.total);
    membro(saida, "arquivo", progresso.arquivo);
    membro(saida, "fracao", progresso.fracao);
    saida += '}';
    return saida;
}

std::string erro_em_objeto(const ErroConversao& erro) {
    std::vector<CampoErro> membros = erro.campos();
    // The tag joins the fields as an ordinary member named "erro", and the sort then places it
    // among them. For example, fields "caminho" and "detalhe" are written as caminho, detalhe,
    // erro.
    membros.push_back({"erro", erro.tag()});
    std::ranges::sort(membros, {}, &CampoErro::nome);
    std::string saida = "{";
    for (const CampoErro& campo : membros) membro(saida, campo.nome, campo.valor);
    saida += '}';
    return saida;
}

}  // namespace brivel
