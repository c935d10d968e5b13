/*
 * Reads FTL text into messages and formats their patterns. Analisador walks the text once, keeping
 * a position and a 1-based line counter. Each entry becomes a Mensagem or an ErroSintaxe, and
 * after each error the parser skips ahead to the next plausible entry start; analisar wraps this.
 * Pacote keeps one locale's messages keyed by id, together with ICU plural rules. Its formatar
 * hands a pattern to a Formatador, which writes text, substitutes arguments from ArgumentosFluent
 * and picks selection variants by exact number, by plural category or by name, appending any
 * problems to the caller's list instead of stopping.
 */
#include "idioma/fluent.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <expected>
#include <type_traits>
#include <utility>

namespace conversao::fluent {

namespace {

bool letra_ascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool digito(char c) {
    return c >= '0' && c <= '9';
}

// Characters allowed after the first one of an identifier; callers check the first character
// themselves (a letter for ids, variable names and name keys).
bool parte_de_identificador(char c) {
    return letra_ascii(c) || digito(c) || c == '-' || c == '_';
}

// Every parse step returns either its value or the first ErroSintaxe it meets; Falha is the error
// side, built by erro() with the current line.
template <class T>
using Resultado = std::expected<T, ErroSintaxe>;
using Falha = std::unexpected<ErroSintaxe>;

// Recursive-descent parser over a view of the text, which must outlive the parser; identifiers and
// text are copied out into std::string, so the Analise it returns does not depend on the view.
class Analisador {
public:
    explicit Analisador(std::string_view ftl) : ftl_(ftl) {}

    // Each iteration starts at the beginning of a line. After a failed entry, recuperar moves on
    // to the next line that starts with a letter, '#' or '-', so a bad entry yields one error and
    // the pass goes on.
    Analise analisar() {
        Analise analise;
        while (!no_fim()) {
            if (linha_em_branco()) {
                pular_linha();
                continue;
            }
            auto lida = entrada(analise.recurso);
            if (!lida) {
                analise.erros.push_back(std::move(lida.error()));
                recuperar();
            }
        }
        return analise;
    }

private:
    std::string_view ftl_;
    std::size_t pos_ = 0;
    // Incremented only by consumir_fim_de_linha, so every line end must be consumed through it for
    // error lines to stay right.
    std::size_t linha_ = 1;

    bool no_fim() const { return pos_ >= ftl_.size(); }
    // Yields '\0' past the end, so the character tests in the scanning loops stop there without
    // separate bounds checks.
    char atual() const { return no_fim() ? '\0' : ftl_[pos_]; }
    bool em(std::string_view s) const { return ftl_.substr(pos_).starts_with(s); }
    // A lone '\r' is not a line end and is read as ordinary text.
    bool em_fim_de_linha() const { return no_fim() || em("\n") || em("\r\n"); }

    // Uses the current line, so an error is reported where it was detected; inside a selection
    // that can be a later line than the message's own.
    Falha erro(std::string descricao) const {
        return Falha(ErroSintaxe{linha_, std::move(descricao)});
    }

    void consumir_fim_de_linha() {
        if (em("\r\n")) {
            pos_ += 2;
            ++linha_;
        } else if (em("\n")) {
            ++pos_;
            ++linha_;
        }
    }

    // Only the space character counts here, as in linha_em_branco.
    void pular_espacos() {
        while (atual() == ' ') ++pos_;
    }

    // Spaces and line ends, as allowed inside braces and between variants.
    void pular_brancos() {
        while (!no_fim()) {
            if (atual() == ' ') {
                ++pos_;
            } else if (em("\n") || em("\r\n")) {
                consumir_fim_de_linha();
            } else {
                return;
            }
        }
    }

    // Looks ahead without moving pos_; an empty line, a line of spaces or the end of the text
    // counts as blank.
    bool linha_em_branco() const {
        std::size_t i = pos_;
        while (i < ftl_.size() && ftl_[i] == ' ') ++i;
        std::string_view resto = ftl_.substr(i);
        return resto.empty() || resto.starts_with('\n') || resto.starts_with("\r\n");
    }

    void pular_linha() {
        while (!em_fim_de_linha()) ++pos_;
        consumir_fim_de_linha();
    }

    // Like the junk of a standard parser: everything up to the next line that
    // starts with a letter, '#' or '-'.
    void recuperar() {
        // The first pular_linha leaves the failed line even when it starts with a letter. The loop
        // then skips the rest of a broken entry, for example the variant and closing lines of a
        // selection, which start with spaces, '[', '*' or '}'.
        pular_linha();
        while (!no_fim() && !letra_ascii(atual()) && atual() != '#' && atual() != '-') {
            pular_linha();
        }
    }

    // Returns an empty string when the current character cannot be part of an identifier; there is
    // no length limit.
    std::string identificador() {
        std::size_t inicio = pos_;
        while (parte_de_identificador(atual())) ++pos_;
        return std::string(ftl_.substr(inicio, pos_ - inicio));
    }

    // Dispatches on the first character of a non-blank line. Only '#' and letters start entries;
    // '-' and a leading space get their own error texts so the reason is clear.
    Resultado<void> entrada(Recurso& recurso) {
        if (atual() == '#') return comentario();
        if (letra_ascii(atual())) {
            auto lida = mensagem();
            if (!lida) return Falha(std::move(lida.error()));
            recurso.mensagens.push_back(std::move(*lida));
            return {};
        }
        if (atual() == '-') return erro("termos (-nome) não são aceitos");
        if (atual() == ' ') return erro("linha recuada sem mensagem antes dela");
        return erro("a linha não começa um comentário nem uma mensagem");
    }

    Resultado<void> comentario() {
        // One to three '#' are the comment levels. "#x" is an error, while a "#" alone on its line
        // is accepted because a line end may follow it directly.
        std::size_t sinais = 0;
        while (atual() == '#') {
            ++sinais;
            ++pos_;
        }
        if (sinais > 3) return erro("comentário com mais de três \"#\"");
        if (!em_fim_de_linha() && atual() != ' ') {
            return erro("falta um espaço depois de \"#\" no comentário");
        }
        pular_linha();
        return {};
    }

    Resultado<Mensagem> mensagem() {
        Mensagem lida;
        // Taken before parsing, so the duplicate error in Pacote::adicionar points at the line
        // where the repeated message starts.
        lida.linha = linha_;
        lida.id = identificador();
        pular_espacos();
        if (atual() != '=') return erro("falta \"=\" depois de \"" + lida.id + "\"");
        ++pos_;
        pular_espacos();
        if (em_fim_de_linha()) {
            return erro("\"" + lida.id + "\" não tem texto na mesma linha: textos de várias "
                        "linhas e atributos não são aceitos");
        }
        // If the pattern opens a selection it spans several lines; padrao returns at the line end
        // that follows the closing "}".
        auto valor = padrao<Elemento>();
        if (!valor) return Falha(std::move(valor.error()));
        lida.valor = std::move(*valor);
        consumir_fim_de_linha();
        // An indented line after a message continues it in standard Fluent
        // (more text or an attribute), so the message cannot be taken alone.
        while (!no_fim() && linha_em_branco()) pular_linha();
        if (atual() == ' ') {
            return erro("linha recuada depois de \"" + lida.id + "\": textos de várias linhas "
                        "e atributos não são aceitos");
        }
        return lida;
    }

    // The rest of the line (and of any selection opened on it), without the
    // spaces that end it.
    template <class E>
    Resultado<std::vector<E>> padrao() {
        // Collects characters into texto until a '{', which flushes the text as one element and
        // parses the placeable. Only the last text loses its trailing spaces: `a = x { $n }` gives
        // "x " and the variable.
        std::vector<E> elementos;
        std::string texto;
        while (!em_fim_de_linha()) {
            char c = atual();
            if (c == '}') return erro("\"}\" sem \"{\"");
            ++pos_;
            if (c != '{') {
                texto += c;
                continue;
            }
            // std::exchange moves the collected text into the element and leaves texto empty for
            // the next run.
            if (!texto.empty()) elementos.emplace_back(std::exchange(texto, {}));
            auto lido = marcador<E>();
            if (!lido) return Falha(std::move(lido.error()));
            elementos.push_back(std::move(*lido));
        }
        while (texto.ends_with(' ')) texto.pop_back();
        if (!texto.empty()) elementos.emplace_back(std::move(texto));
        return elementos;
    }

    // After "{": a variable, or a selection where E allows one.
    template <class E>
    Resultado<E> marcador() {
        // pular_brancos also crosses line ends, so the variable may sit on a later line than its
        // "{".
        pular_brancos();
        if (atual() != '$') {
            return erro("dentro de { } só se aceita uma variável ($nome) ou uma seleção por ela");
        }
        ++pos_;
        if (!letra_ascii(atual())) return erro("nome de variável inválido depois de \"$\"");
        std::string nome = identificador();
        pular_brancos();
        if (atual() == '}') {
            ++pos_;
            return E{Variavel{std::move(nome)}};
        }
        if (!em("->")) return erro("falta \"}\" depois de \"$" + nome + "\"");
        // Only a full pattern (Elemento) may hold a Selecao. Variants parse their text as
        // ElementoSimples, so "->" inside a variant is refused here, which keeps selections from
        // nesting.
        if constexpr (std::is_same_v<E, Elemento>) {
            pos_ += 2;
            auto lida = selecao(std::move(nome));
            if (!lida) return Falha(std::move(lida.error()));
            return E{std::move(*lida)};
        } else {
            return erro("seleção dentro de uma variante não é aceita");
        }
    }

    Resultado<Selecao> selecao(std::string seletor) {
        // The default index starts at 0 and is set by the '*' variant; the counter checks after
        // the loop that exactly one was written.
        Selecao lida{std::move(seletor), {}, 0};
        std::size_t padroes = 0;
        pular_espacos();
        // "->" must end its line, since the variants follow one per line.
        if (!em_fim_de_linha()) return erro("as variantes começam na linha depois de \"->\"");
        for (;;) {
            // Each turn skips spaces and line ends and then reads one variant, until the "}" that
            // closes the selection; reaching the end of the text first is an error.
            pular_brancos();
            if (no_fim()) return erro("falta o \"}\" que fecha a seleção");
            if (atual() == '}') break;
            bool e_padrao = atual() == '*';
            if (e_padrao) ++pos_;
            if (atual() != '[') {
                return erro(e_padrao ? "falta \"[\" depois de \"*\""
                                     : "esperava uma variante ([chave] texto) ou \"}\": textos "
                                       "de várias linhas não são aceitos");
            }
            auto variante_lida = variante();
            if (!variante_lida) return Falha(std::move(variante_lida.error()));
            if (e_padrao) {
                // Taken before push_back, so it is the position the new variant gets, e.g. 2 for
                // the third variant.
                lida.padrao = lida.variantes.size();
                ++padroes;
            }
            lida.variantes.push_back(std::move(*variante_lida));
        }
        if (padroes == 0) return erro("seleção sem variante padrão (*[chave])");
        if (padroes > 1) return erro("seleção com mais de uma variante padrão");
        // Skips the closing "}"; the rest of that line continues in the enclosing padrao.
        ++pos_;
        return lida;
    }

    Resultado<Variante> variante() {
        // Skips the '[' that selecao has checked. A numeric key keeps its written text in chave
        // and its value in numero, e.g. "[-1.5]" gives "-1.5" and -1.5. numero_literal has already
        // checked the form, so a from_chars failure means the value is out of a double's range.
        ++pos_;
        pular_brancos();
        Variante lida;
        if (letra_ascii(atual())) {
            lida.chave = identificador();
        } else if (atual() == '-' || digito(atual())) {
            auto numero = numero_literal();
            if (!numero) return Falha(std::move(numero.error()));
            lida.chave = *numero;
            double valor = 0;
            auto lido = std::from_chars(lida.chave.data(),
                                        lida.chave.data() + lida.chave.size(), valor);
            if (lido.ec != std::errc{}) return erro("número grande demais: " + lida.chave);
            lida.numero = valor;
        } else {
            return erro("chave de variante inválida: use um número ou um nome");
        }
        pular_brancos();
        if (atual() != ']') return erro("falta \"]\" depois da chave \"" + lida.chave + "\"");
        ++pos_;
        pular_espacos();
        // Variant text must start on the same line as its key.
        if (em_fim_de_linha()) {
            return erro("a variante [" + lida.chave + "] não tem texto na mesma linha");
        }
        auto valor = padrao<ElementoSimples>();
        if (!valor) return Falha(std::move(valor.error()));
        lida.valor = std::move(*valor);
        return lida;
    }

    // -?[0-9]+(\.[0-9]+)?
    Resultado<std::string> numero_literal() {
        // There is no '+', no exponent and no "1." or ".5": a '.' needs digits on both sides.
        std::size_t inicio = pos_;
        if (atual() == '-') ++pos_;
        if (!digito(atual())) return erro("número inválido na chave de variante");
        while (digito(atual())) ++pos_;
        if (atual() == '.') {
            ++pos_;
            if (!digito(atual())) return erro("número inválido na chave de variante");
            while (digito(atual())) ++pos_;
        }
        return std::string(ftl_.substr(inicio, pos_ - inicio));
    }
};

// Integers as plain digits, whatever their size; other values in the
// shortest form that reads back the same.
void escrever_numero(std::string& saida, double valor) {
    // Room for the longest fixed form of a double: a sign and 309 digits.
    std::array<char, 330> buffer{};
    char* inicio = buffer.data();
    char* fim = inicio + buffer.size();
    // Whole finite values use the fixed format, so 1e20 prints as all its digits instead of
    // "1e+20"; other values, e.g. 1.5, use the shortest form that reads back the same.
    bool inteiro = std::isfinite(valor) && std::trunc(valor) == valor;
    auto escrito = inteiro ? std::to_chars(inicio, fim, valor, std::chars_format::fixed)
                           : std::to_chars(inicio, fim, valor);
    saida.append(inicio, escrito.ptr);
}

// Lives for one formatar call, holding references to the plural rules and the caller's error list;
// args_ may be null, and then every variable counts as missing.
class Formatador {
public:
    Formatador(const icu::PluralRules& plurais, const ArgumentosFluent* args,
               std::vector<std::string>& erros)
        : plurais_(plurais), args_(args), erros_(erros) {}

    template <class P>
    std::string formatar(const P& padrao) {
        std::string saida;
        escrever(saida, padrao);
        return saida;
    }

private:
    const icu::PluralRules& plurais_;
    const ArgumentosFluent* args_;
    std::vector<std::string>& erros_;

    template <class P>
    void escrever(std::string& saida, const P& padrao) {
        for (const auto& elemento : padrao) {
            // std::visit picks the escrever_elemento overload for text, variable or selection.
            std::visit([&](const auto& e) { escrever_elemento(saida, e); }, elemento);
        }
    }

    void escrever_elemento(std::string& saida, const std::string& texto) {
        saida += texto;
    }

    void escrever_elemento(std::string& saida, const Variavel& variavel) {
        const ArgumentosFluent::Valor* valor = argumento(variavel.nome);
        if (valor == nullptr) {
            // A missing argument is written back as `{$nome}` so the gap stays visible; argumento
            // has already recorded it.
            saida += "{$" + variavel.nome + "}";
        } else if (const auto* texto = std::get_if<std::string>(valor)) {
            saida += *texto;
        } else {
            escrever_numero(saida, std::get<double>(*valor));
        }
    }

    void escrever_elemento(std::string& saida, const Selecao& selecao) {
        // The chosen variant's text goes through the same escrever; for variants that text holds
        // only text and variables.
        escrever(saida, escolher(selecao).valor);
    }

    const ArgumentosFluent::Valor* argumento(const std::string& nome) {
        const ArgumentosFluent::Valor* valor = args_ ? args_->valor(nome) : nullptr;
        // Each lookup of a missing name adds an entry, so a variable used twice is reported twice.
        if (valor == nullptr) erros_.push_back("variável sem argumento: $" + nome);
        return valor;
    }

    const Variante& escolher(const Selecao& selecao) {
        const Variante* escolhida = nullptr;
        if (const ArgumentosFluent::Valor* valor = argumento(selecao.seletor)) {
            escolhida = std::visit([&](const auto& v) { return casada(selecao, v); }, *valor);
        }
        // A selector without an argument, or a value that no variant matches, falls back to the
        // default variant.
        return escolhida ? *escolhida : selecao.variantes[selecao.padrao];
    }

    // A text matches only a key written as a name, as in standard Fluent.
    static const Variante* casada(const Selecao& selecao, const std::string& texto) {
        for (const Variante& v : selecao.variantes) {
            if (!v.numero && v.chave == texto) return &v;
        }
        return nullptr;
    }

    // Walks the variants in written order and takes the first match: a numeric key by exact
    // equality, a name key by the CLDR plural category of the number. For English 1 with [0],
    // [one] and *[other], the category is "one": [0] does not match and [one] does.
    const Variante* casada(const Selecao& selecao, double numero) {
        std::string categoria;
        plurais_.select(numero).toUTF8String(categoria);
        for (const Variante& v : selecao.variantes) {
            if (v.numero ? *v.numero == numero : v.chave == categoria) return &v;
        }
        return nullptr;
    }
};

}  // namespace

// Each call uses a fresh parser, so line counting starts at 1.
Analise analisar(std::string_view ftl) {
    return Analisador(ftl).analisar();
}

std::string descrever(const ErroSintaxe& erro) {
    // Twenty decimal digits hold any 64-bit value, so 24 characters are enough.
    std::array<char, 24> digitos{};
    auto fim = std::to_chars(digitos.data(), digitos.data() + digitos.size(), erro.linha).ptr;
    return "linha " + std::string(digitos.data(), fim) + ": " + erro.descricao;
}

Pacote::Pacote(std::unique_ptr<icu::PluralRules> plurais) : plurais_(std::move(plurais)) {}

std::optional<Pacote> Pacote::criar(std::string_view codigo) {
    UErrorCode estado = U_ZERO_ERROR;
    icu::Locale local = icu::Locale::forLanguageTag(
        icu::StringPiece(codigo.data(), static_cast<int32_t>(codigo.size())), estado);
    // Both the status code and a bogus locale are checked; either means the tag was refused.
    if (U_FAILURE(estado) || local.isBogus()) return std::nullopt;
    // The rules returned by ICU are owned from here on and must be non-null before the Pacote
    // takes them.
    std::unique_ptr<icu::PluralRules> plurais(icu::PluralRules::forLocale(local, estado));
    if (U_FAILURE(estado) || !plurais) return std::nullopt;
    return Pacote(std::move(plurais));
}

std::vector<std::string> Pacote::adicionar(Recurso recurso) {
    std::vector<std::string> erros;
    for (Mensagem& m : recurso.mensagens) {
        // The id is copied as key, and m.valor is moved only when the id is new. On a duplicate
        // the existing pattern stays, and the error names the line of the later definition.
        auto [existente, nova] = mensagens_.try_emplace(m.id, std::move(m.valor));
        if (!nova) {
            erros.push_back(descrever(ErroSintaxe{
                m.linha, "\"" + existente->first + "\" já foi definida"}));
        }
    }
    return erros;
}

const Padrao* Pacote::mensagem(std::string_view id) const {
    auto achada = mensagens_.find(id);
    // Points into the map; unordered_map keeps element addresses across insertions, so the pointer
    // lasts as long as the map holds the entry.
    return achada == mensagens_.end() ? nullptr : &achada->second;
}

std::string Pacote::formatar(const Padrao& padrao, const ArgumentosFluent* args,
                             std::vector<std::string>& erros) const {
    // A fresh Formatador per call; the only thing written to is the caller's error list.
    return Formatador(*plurais_, args, erros).formatar(padrao);
}

}  // namespace conversao::fluent
