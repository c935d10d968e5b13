/*
 * Reads command arguments from parsed JSON into conversion requests and options. Each reader
 * returns either a value or an error text built from fixed words, so the screens can match on
 * them. Records can come as an object keyed by field name or as an array in field order. Both
 * forms run through one table of Campo entries, where each entry pairs a name with a function that
 * reads one field into the record. `ler_argumento` finds a named key in the call's JSON and wraps
 * any failure with the command and argument names. `ler_pedido` starts the chain, which goes
 * through `ler_valor_pedido`, the Pedido table and then `ler_opcoes` and the enumeration readers.
 */
#include "nucleo/json_leitura.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "nucleo/json_escrita.hpp"
#include "nucleo/nomes_json.hpp"

namespace brivel {

using conversao::FormatoAlvo;
using conversao::Metadados;
using conversao::Opcoes;
using conversao::Pedido;
using conversao::QualidadeAudio;
using conversao::Separador;
using conversao::TamanhoVideo;
using conversao::TODOS_ALVOS;

namespace {

using nlohmann::json;

// ---- The reading-error texts: the screens match on these words, so every
// ---- one of them is made here and nowhere else.

template <std::integral N>
std::string decimal(N n) {
    // 24 bytes are enough for any 64-bit integer.
    char buf[24];
    const auto fim = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return std::string(buf, fim);
}

// A float as the value descriptions have always shown it; a parsed value is
// finite, the other spellings only keep the description total.
std::string numero_descrito(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return forma_curta(x);
}

}  // namespace

// Quotes a text for error descriptions. Other bytes pass through unchanged, including bytes that
// are not valid UTF-8.
std::string entre_aspas(std::string_view texto) {
    constexpr std::string_view hex = "0123456789abcdef";
    const auto unicode = [&](unsigned c) {
        std::string s = "\\u{";
        if (c >= 0x10) s += hex[c >> 4];
        s += hex[c & 0xF];
        return s + "}";
    };
    std::string saida = "\"";
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // At the end of the text, seguinte is 0, so a final 0xC2 byte is copied as it is.
        const auto seguinte = i + 1 < texto.size() ? static_cast<unsigned char>(texto[i + 1]) : 0U;
        switch (c) {
            case '\0': saida += "\\0"; continue;
            case '\t': saida += "\\t"; continue;
            case '\r': saida += "\\r"; continue;
            case '\n': saida += "\\n"; continue;
            case '"': saida += "\\\""; continue;
            case '\\': saida += "\\\\"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            saida += unicode(c);
        } else if (c == 0xC2 && seguinte >= 0x80 && seguinte <= 0x9F) {
            saida += unicode(seguinte);  // the C1 controls U+0080..U+009F
            ++i;
        } else {
            saida += static_cast<char>(c);
        }
    }
    return saida + "\"";
}

namespace {

// The parser keeps a signed integer only for text with a minus sign, so a
// signed zero was written "-0": a float, as the screens have always seen it.
bool e_menos_zero(const json& valor) {
    return valor.is_number_integer() && !valor.is_number_unsigned() && valor.get<std::int64_t>() == 0;
}

// {found}: the JSON value met where another was expected.
std::string achado(const json& valor) {
    if (valor.is_null()) return "null";
    // This is tested before the integer branches so that "-0" is described as a float.
    if (e_menos_zero(valor)) return "floating point `-0.0`";
    if (valor.is_boolean()) return valor.get<bool>() ? "boolean `true`" : "boolean `false`";
    if (valor.is_number_unsigned()) return "integer `" + decimal(valor.get<std::uint64_t>()) + "`";
    if (valor.is_number_integer()) return "integer `" + decimal(valor.get<std::int64_t>()) + "`";
    if (valor.is_number_float()) return "floating point `" + numero_descrito(valor.get<double>()) + "`";
    if (valor.is_string()) return "string " + entre_aspas(valor.get_ref<const std::string&>());
    if (valor.is_array()) return "sequence";
    return "map";
}

std::unexpected<std::string> erro_tipo(const json& valor, std::string_view esperado) {
    // For example, true read as u8 gives "invalid type: boolean `true`, expected u8".
    return std::unexpected("invalid type: " + achado(valor) + ", expected " + std::string(esperado));
}

std::unexpected<std::string> erro_valor(std::string_view encontrado, std::string_view esperado) {
    return std::unexpected("invalid value: " + std::string(encontrado) + ", expected " + std::string(esperado));
}

std::unexpected<std::string> erro_tamanho(std::size_t n, std::string_view esperado) {
    return std::unexpected("invalid length " + decimal(n) + ", expected " + std::string(esperado));
}

std::unexpected<std::string> erro_campo_ausente(std::string_view campo) {
    return std::unexpected("missing field `" + std::string(campo) + "`");
}

std::unexpected<std::string> erro_variante(std::string_view nome, std::span<const std::string_view> nomes) {
    // Appended piece by piece: g++ 12 warns falsely on chains of operator+.
    std::string texto = "unknown variant `";
    texto += nome;
    texto += "`, expected ";
    // Exactly two names are joined with "or", giving "expected `a` or `b`". Any other count gives
    // "expected one of `a`, `b`, `c`".
    if (nomes.size() != 2) texto += "one of ";
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        if (i > 0) texto += nomes.size() == 2 ? " or " : ", ";
        texto += '`';
        texto += nomes[i];
        texto += '`';
    }
    return std::unexpected(std::move(texto));
}

std::string texto_chave_ausente(std::string_view comando, std::string_view argumento) {
    return "command " + std::string(comando) + " missing required key " + std::string(argumento);
}

std::string texto_bytes(std::string_view comando, std::string_view argumento) {
    return "command " + std::string(comando) + " expected a value for key " + std::string(argumento) +
           " but the IPC call used a bytes payload";
}

// Wraps the other messages. For example: "invalid args `pedido` for command `converter`: command
// converter missing required key pedido".
std::string texto_argumento(std::string_view comando, std::string_view argumento, std::string_view erro) {
    return "invalid args `" + std::string(argumento) + "` for command `" + std::string(comando) +
           "`: " + std::string(erro);
}

// ---- Single values.

// Only JSON integers count: 90.0 and 9e1 are floats even though their value
// is whole, and are refused as such.
template <std::unsigned_integral T>
Lido<T> ler_inteiro(const json& valor, std::string_view tipo) {
    // A whole float such as 90.0 and the text -0 are both refused as the wrong type.
    if (!valor.is_number_integer() || e_menos_zero(valor)) return erro_tipo(valor, tipo);
    // Values the parser stores as unsigned are compared with T's maximum. A signed value is in
    // range only when it is not negative and fits in T.
    const bool cabe = valor.is_number_unsigned()
                          ? valor.get<std::uint64_t>() <= std::numeric_limits<T>::max()
                          : std::in_range<T>(valor.get<std::int64_t>());
    // For example, 300 read as u8 gives "invalid value: integer `300`, expected u8", and -1 gives
    // the same message with `-1`.
    if (!cabe) return erro_valor(achado(valor), tipo);
    // Reached only for a value between 0 and T's maximum, so reading it as uint64_t is exact.
    return static_cast<T>(valor.get<std::uint64_t>());
}

Lido<std::optional<std::uint32_t>> ler_lado_maximo(const json& valor) {
    // null leaves lado_maximo without a value.
    if (valor.is_null()) return std::nullopt;
    return ler_inteiro<std::uint32_t>(valor, "u32");
}

Lido<bool> ler_booleano(const json& valor) {
    if (!valor.is_boolean()) return erro_tipo(valor, "a boolean");
    return valor.get<bool>();
}

Lido<std::string> ler_texto(const json& valor) {
    if (!valor.is_string()) return erro_tipo(valor, "a string");
    return valor.get<std::string>();
}

// Strings are taken byte for byte: a path gets the UTF-8 bytes as sent.
template <typename T>
Lido<std::vector<T>> ler_lista_textos(const json& valor, std::string_view esperado) {
    if (!valor.is_array()) return erro_tipo(valor, "a sequence");
    std::vector<T> lista;
    lista.reserve(valor.size());
    for (const json& elemento : valor) {
        // The first non-string element ends the read with the expected text the caller chose, such
        // as "path string".
        if (!elemento.is_string()) return erro_tipo(elemento, esperado);
        lista.emplace_back(elemento.get_ref<const std::string&>());
    }
    return lista;
}

Lido<std::optional<std::filesystem::path>> ler_pasta(const json& valor) {
    // null gives no folder, as opposed to an error.
    if (valor.is_null()) return std::nullopt;
    if (!valor.is_string()) return erro_tipo(valor, "path string");
    return std::filesystem::path(valor.get_ref<const std::string&>());
}

// A name as a string, or as an object whose single key is the name and whose
// value is null. The name is judged before the value.
template <typename E>
Lido<E> ler_enumeracao(const json& valor, std::span<const std::string_view> nomes) {
    std::string_view nome;
    const json* conteudo = nullptr;
    if (valor.is_string()) {
        nome = valor.get_ref<const std::string&>();
    } else if (valor.is_object()) {
        // An object with zero keys, or with two or more, is refused as a whole.
        if (valor.size() != 1) return erro_valor("map", "map with a single key");
        nome = valor.begin().key();
        conteudo = &valor.begin().value();
    } else {
        return erro_tipo(valor, "string or map");
    }
    const auto encontrado = std::ranges::find(nomes, nome);
    // An unknown name is reported before any check on the object's value.
    if (encontrado == nomes.end()) return erro_variante(nome, nomes);
    // {"ate720": null} is accepted. {"ate720": 1} gives "invalid type: integer `1`, expected
    // unit".
    if (conteudo != nullptr && !conteudo->is_null()) return erro_tipo(*conteudo, "unit");
    // The name's position in the list becomes the enum value, so each list must follow the enum's
    // declaration order.
    return static_cast<E>(encontrado - nomes.begin());
}

// The names in code order.
constexpr std::array<std::string_view, 3> NOMES_METADADOS{"manter", "sem_localizacao", "nenhum"};
constexpr std::array<std::string_view, 3> NOMES_QUALIDADE_AUDIO{"menor", "normal", "alta"};
constexpr std::array<std::string_view, 3> NOMES_TAMANHO_VIDEO{"original", "ate1080", "ate720"};
constexpr std::array<std::string_view, 2> NOMES_SEPARADOR{"ponto_e_virgula", "virgula"};

const std::array<std::string_view, TODOS_ALVOS.size()>& nomes_alvos() {
    static const auto nomes = [] {
        std::array<std::string_view, TODOS_ALVOS.size()> lista{};
        std::ranges::transform(TODOS_ALVOS, lista.begin(), [](FormatoAlvo a) { return nome_json(a); });
        return lista;
    }();
    return nomes;
}

// ---- Records: an object (members visited in the ascending byte order of
// ---- their keys, which the parsed object keeps) or an array in field order.

template <typename R>
struct Campo {
    std::string_view nome;
    // A reader writes straight into the record it is given, and returns only success or an error
    // text.
    Lido<void> (*ler)(const json&, R&);
};

template <typename T, typename U>
Lido<void> guardar(Lido<T> lido, U& destino) {
    // An error is passed on. A value is moved into the record's field.
    if (!lido) return std::unexpected(std::move(lido.error()));
    destino = std::move(*lido);
    return {};
}

// Which fields were met; unknown keys are skipped unread, the first error
// ends the reading.
template <typename R, std::size_t N>
Lido<std::bitset<N>> ler_membros(const json& objeto, const std::array<Campo<R>, N>& campos, R& registro) {
    std::bitset<N> vistos;
    for (auto membro = objeto.begin(); membro != objeto.end(); ++membro) {
        for (std::size_t i = 0; i < N; ++i) {
            // Keys that match no field are skipped. A matched field's bit is set only after it
            // reads without error.
            if (campos[i].nome != membro.key()) continue;
            if (auto lido = campos[i].ler(membro.value(), registro); !lido) {
                return std::unexpected(std::move(lido.error()));
            }
            vistos.set(i);
        }
    }
    return vistos;
}

// The elements present are read in order, even when there are too many.
template <typename R, std::size_t N>
Lido<void> ler_elementos(const json& lista, const std::array<Campo<R>, N>& campos, R& registro) {
    // The elements that fit are read first, so an error in one of them is reported before the
    // length error.
    for (std::size_t i = 0; i < std::min(N, lista.size()); ++i) {
        if (auto lido = campos[i].ler(lista[i], registro); !lido) return lido;
    }
    // For example, a five-element Pedido array reads four fields and then gives "invalid length 5,
    // expected fewer elements in array".
    if (lista.size() > N) return erro_tamanho(lista.size(), "fewer elements in array");
    return {};
}

// Every option is optional: fields that are not given keep Opcoes's defaults. The order here is
// also the element order of the array form.
constexpr std::array<Campo<Opcoes>, 7> CAMPOS_OPCOES{{
    {"qualidade", [](const json& v, Opcoes& o) { return guardar(ler_inteiro<std::uint8_t>(v, "u8"), o.qualidade); }},
    {"lado_maximo", [](const json& v, Opcoes& o) { return guardar(ler_lado_maximo(v), o.lado_maximo); }},
    {"metadados", [](const json& v, Opcoes& o) { return guardar(ler_metadados(v), o.metadados); }},
    {"qualidade_audio",
     [](const json& v, Opcoes& o) { return guardar(ler_qualidade_audio(v), o.qualidade_audio); }},
    {"tamanho_video", [](const json& v, Opcoes& o) { return guardar(ler_tamanho_video(v), o.tamanho_video); }},
    {"separador", [](const json& v, Opcoes& o) { return guardar(ler_separador(v), o.separador); }},
    {"tudo_texto", [](const json& v, Opcoes& o) { return guardar(ler_booleano(v), o.tudo_texto); }},
}};

// The required fields come first, and CAMPOS_PEDIDO_EXIGIDOS counts them.
constexpr std::array<Campo<Pedido>, 4> CAMPOS_PEDIDO{{
    {"arquivos",
     [](const json& v, Pedido& p) {
         return guardar(ler_lista_textos<std::filesystem::path>(v, "path string"), p.arquivos);
     }},
    {"alvo", [](const json& v, Pedido& p) { return guardar(ler_formato_alvo(v), p.alvo); }},
    {"opcoes", [](const json& v, Pedido& p) { return guardar(ler_opcoes(v), p.opcoes); }},
    {"pasta", [](const json& v, Pedido& p) { return guardar(ler_pasta(v), p.pasta); }},
}};
constexpr std::size_t CAMPOS_PEDIDO_EXIGIDOS = 2;  // arquivos and alvo

Lido<Pedido> pedido_de_objeto(const json& objeto) {
    Pedido pedido;
    const auto vistos = ler_membros(objeto, CAMPOS_PEDIDO, pedido);
    if (!vistos) return std::unexpected(vistos.error());
    // Only the first two entries are checked. A missing opcoes or pasta keeps its default.
    for (std::size_t i = 0; i < CAMPOS_PEDIDO_EXIGIDOS; ++i) {
        if (!vistos->test(i)) return erro_campo_ausente(CAMPOS_PEDIDO[i].nome);
    }
    return pedido;
}

Lido<Pedido> pedido_de_lista(const json& lista) {
    Pedido pedido;
    if (auto lido = ler_elementos(lista, CAMPOS_PEDIDO, pedido); !lido) return std::unexpected(lido.error());
    // Checked after reading. [] gives "invalid length 0, expected struct Pedido with 4 elements",
    // and a one-element array reads arquivos before failing with length 1.
    if (lista.size() < CAMPOS_PEDIDO_EXIGIDOS) return erro_tamanho(lista.size(), "struct Pedido with 4 elements");
    return pedido;
}

// ---- Command arguments.

template <typename T>
Lido<T> ler_argumento(const ArgumentosChamada& argumentos, std::string_view comando, std::string_view argumento,
                      Lido<T> (*ler)(const json&)) {
    const json* objeto = std::get_if<json>(&argumentos);
    // A call that sent raw bytes instead of JSON fails with the bytes-payload text.
    if (objeto == nullptr) {
        return std::unexpected(texto_argumento(comando, argumento, texto_bytes(comando, argumento)));
    }
    // Arguments that are not an object are treated as if the key were absent.
    const auto valor = objeto->is_object() ? objeto->find(argumento) : objeto->end();
    if (valor == objeto->end()) {
        return std::unexpected(texto_argumento(comando, argumento, texto_chave_ausente(comando, argumento)));
    }
    auto lido = ler(*valor);
    if (!lido) return std::unexpected(texto_argumento(comando, argumento, lido.error()));
    return lido;
}

}  // namespace

Lido<Pedido> ler_valor_pedido(const json& valor) {
    // The object form is tried first, then the array form; anything else is the wrong type.
    if (valor.is_object()) return pedido_de_objeto(valor);
    if (valor.is_array()) return pedido_de_lista(valor);
    return erro_tipo(valor, "struct Pedido");
}

Lido<Opcoes> ler_opcoes(const json& valor) {
    Opcoes opcoes;
    // No field is required here, so an empty object or array gives the default options.
    if (valor.is_object()) {
        if (auto lido = ler_membros(valor, CAMPOS_OPCOES, opcoes); !lido) return std::unexpected(lido.error());
        return opcoes;
    }
    if (valor.is_array()) {
        if (auto lido = ler_elementos(valor, CAMPOS_OPCOES, opcoes); !lido) return std::unexpected(lido.error());
        return opcoes;
    }
    return erro_tipo(valor, "struct Opcoes");
}

// Each enumeration reader pairs its enum with its list of names, in code order.
Lido<FormatoAlvo> ler_formato_alvo(const json& valor) { return ler_enumeracao<FormatoAlvo>(valor, nomes_alvos()); }
Lido<Metadados> ler_metadados(const json& valor) { return ler_enumeracao<Metadados>(valor, NOMES_METADADOS); }
Lido<QualidadeAudio> ler_qualidade_audio(const json& valor) {
    return ler_enumeracao<QualidadeAudio>(valor, NOMES_QUALIDADE_AUDIO);
}
Lido<TamanhoVideo> ler_tamanho_video(const json& valor) {
    return ler_enumeracao<TamanhoVideo>(valor, NOMES_TAMANHO_VIDEO);
}
Lido<Separador> ler_separador(const json& valor) { return ler_enumeracao<Separador>(valor, NOMES_SEPARADOR); }

Lido<Pedido> ler_pedido(const ArgumentosChamada& argumentos) {
    // The texts name the converter command and its pedido argument.
    return ler_argumento(argumentos, "converter", "pedido", &ler_valor_pedido);
}

Lido<std::vector<std::string>> ler_caminhos(const ArgumentosChamada& argumentos) {
    return ler_argumento<std::vector<std::string>>(
        argumentos, "analisar", "caminhos", [](const json& v) { return ler_lista_textos<std::string>(v, "a string"); });
}

Lido<std::string> ler_argumento_texto(const ArgumentosChamada& argumentos, std::string_view comando,
                                      std::string_view argumento) {
    // A reader for any command argument that holds a single string.
    return ler_argumento(argumentos, comando, argumento, &ler_texto);
}

}  // namespace brivel
