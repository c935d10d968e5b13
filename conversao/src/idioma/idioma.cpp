/*
 * Turns language tags into catalogue codes, keeps the process-wide current language, and
 * translates keys through Fluent bundles built from the embedded catalogues. tabela_idiomas builds
 * the bundle table on first use and aborts the process if a catalogue fails to parse or repeats an
 * id. traduzir reads the current code under a shared lock and passes it to traduzir_em, which
 * tries that bundle, then pt-BR's, then returns the key itself, dropping formatting problems.
 * formatar_numero groups digits by thousands with a separator chosen by language code.
 */
#include <conversao/idioma.hpp>

#include "idioma/fluent.hpp"
#include "idioma/tabela.hpp"
#include "texto.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace conversao {

namespace {

// Positions 0, 1 and 2 of CODIGOS_IDIOMA, used by resolver_idioma as the default, the European
// Portuguese choice and the fallback for unknown languages.
constexpr std::string_view PT_BR = CODIGOS_IDIOMA[0];
constexpr std::string_view PT_PT = CODIGOS_IDIOMA[1];
constexpr std::string_view EN = CODIGOS_IDIOMA[2];

// The regions whose Portuguese is written the European way.
constexpr std::array<std::string_view, 7> REGIOES_PT_PT = {"pt", "ao", "mz", "cv",
                                                           "gw", "st", "tl"};

// The code is always a view of a static code text, so a copy taken under the
// lock stays valid after it is released.
struct IdiomaAtual {
    std::shared_mutex trava;
    // Stays PT_BR until definir_idioma_atual is first called.
    std::string_view codigo = PT_BR;
};

IdiomaAtual& idioma_global() {
    // Built once, on the first call, even when several threads call at the same time.
    static IdiomaAtual idioma;
    return idioma;
}

// Writes the message and a newline to stderr, then aborts without unwinding.
[[noreturn]] void parar(const std::string& mensagem) {
    std::fputs(mensagem.c_str(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// Joins the descriptions with "; " into one text, e.g. "linha 3: …; linha 9: …".
std::string lista_de_erros(const std::vector<fluent::ErroSintaxe>& erros) {
    std::string lista;
    for (const auto& erro : erros) {
        if (!lista.empty()) lista += "; ";
        lista += fluent::descrever(erro);
    }
    return lista;
}

detalhe::TabelaIdiomas carregar_idiomas() {
    detalhe::TabelaIdiomas tabela;
    tabela.reserve(CODIGOS_IDIOMA.size());
    // Index i pairs CODIGOS_IDIOMA[i] with CATALOGOS_EMBUTIDOS[i], so both must list the languages
    // in the same order.
    for (std::size_t i = 0; i < CODIGOS_IDIOMA.size(); ++i) {
        std::string_view codigo = CODIGOS_IDIOMA[i];
        auto pacote = fluent::Pacote::criar(codigo);
        if (!pacote) parar("código de idioma válido");
        auto analise = fluent::analisar(detalhe::CATALOGOS_EMBUTIDOS[i]);
        if (!analise.erros.empty()) {
            parar("erro em locales/" + std::string(codigo) + ": " + lista_de_erros(analise.erros));
        }
        // The returned list is non-empty only when an id repeats.
        if (!pacote->adicionar(std::move(analise.recurso)).empty()) {
            parar("frases repetidas no .ftl");
        }
        tabela.emplace(codigo, std::move(*pacote));
    }
    return tabela;
}

// The text of `chave` in the bundle, or nothing when it has no such message.
std::optional<std::string> formatar_em(const detalhe::TabelaIdiomas& tabela,
                                       std::string_view idioma, std::string_view chave,
                                       const ArgumentosFluent* args) {
    // A miss returns nothing so the caller can try another bundle; errors collected while
    // formatting are thrown away.
    auto pacote = tabela.find(idioma);
    if (pacote == tabela.end()) return std::nullopt;
    const fluent::Padrao* padrao = pacote->second.mensagem(chave);
    if (padrao == nullptr) return std::nullopt;
    std::vector<std::string> descartados;
    return pacote->second.formatar(*padrao, args, descartados);
}

void guardar(std::vector<std::pair<std::string, ArgumentosFluent::Valor>>& itens,
             std::string_view nome, ArgumentosFluent::Valor valor) {
    // Linear search by name. A name already present keeps its position and takes the new value, so
    // names stay unique and in the order first defined.
    auto existente = std::ranges::find(itens, nome, [](const auto& item) {
        return std::string_view(item.first);
    });
    if (existente != itens.end()) {
        existente->second = std::move(valor);
    } else {
        itens.emplace_back(std::string(nome), std::move(valor));
    }
}

std::string_view separador_de_milhar(std::string_view idioma) {
    // French gets U+202F, the narrow no-break space; any other code gets '.'.
    if (idioma == "en" || idioma == "ja" || idioma == "ar") return ",";
    if (idioma == "fr") return "\u202F";
    return ".";
}

}  // namespace

namespace detalhe {

const TabelaIdiomas& tabela_idiomas() {
    // Loaded on the first call, so a broken catalogue aborts at that first translation.
    static const TabelaIdiomas tabela = carregar_idiomas();
    return tabela;
}

std::string traduzir_na_tabela(const TabelaIdiomas& tabela, std::string_view idioma,
                               std::string_view chave, const ArgumentosFluent* args) {
    // Tries the requested language, then pt-BR, then returns the key itself, so a missing text
    // shows its key; an unknown code just misses the first lookup.
    if (auto texto = formatar_em(tabela, idioma, chave, args)) return std::move(*texto);
    if (auto texto = formatar_em(tabela, PT_BR, chave, args)) return std::move(*texto);
    return std::string(chave);
}

}  // namespace detalhe

ArgumentosFluent& ArgumentosFluent::definir(std::string_view nome, std::string valor) {
    guardar(itens_, nome, std::move(valor));
    return *this;
}

ArgumentosFluent& ArgumentosFluent::definir(std::string_view nome, double valor) {
    guardar(itens_, nome, valor);
    return *this;
}

const ArgumentosFluent::Valor* ArgumentosFluent::valor(std::string_view nome) const {
    for (const auto& [existente, valor] : itens_) {
        if (existente == nome) return &valor;
    }
    return nullptr;
}

std::string_view resolver_idioma(std::string_view tag) {
    // Trimming, lowercasing and '_'→'-' make " PT_ao " read as language "pt", region "ao", which
    // resolves to PT_PT; the region is the second subtag only.
    std::string normal = texto::minusculas_ascii(texto::aparar(tag));
    std::ranges::replace(normal, '_', '-');
    // This view of `normal` dies on return, so every return below is a static code, never a view
    // of it.
    std::string_view partes = normal;
    std::size_t hifen = partes.find('-');
    std::string_view lingua = partes.substr(0, hifen);
    std::string_view regiao = hifen == std::string_view::npos ? "" : partes.substr(hifen + 1);
    regiao = regiao.substr(0, regiao.find('-'));

    // An empty or blank tag gives pt-BR; a language not in CODIGOS_IDIOMA gives EN.
    if (lingua.empty()) return PT_BR;
    if (lingua == "pt") {
        bool europeu = std::ranges::find(REGIOES_PT_PT, regiao) != REGIOES_PT_PT.end();
        return europeu ? PT_PT : PT_BR;
    }
    auto codigo = std::ranges::find(CODIGOS_IDIOMA, lingua);
    // Returns the array's own element rather than lingua, so the view outlives `normal`.
    return codigo != CODIGOS_IDIOMA.end() ? *codigo : EN;
}

std::string_view definir_idioma_atual(std::string_view tag) {
    std::string_view codigo = resolver_idioma(tag);
    IdiomaAtual& atual = idioma_global();
    // An exclusive lock for the write; idioma_atual takes a shared one.
    std::unique_lock trava(atual.trava);
    atual.codigo = codigo;
    return codigo;
}

std::string_view idioma_atual() {
    IdiomaAtual& atual = idioma_global();
    std::shared_lock trava(atual.trava);
    return atual.codigo;
}

std::string traduzir(std::string_view chave, const ArgumentosFluent* args) {
    // The current language is read once per call, so a concurrent change affects only later
    // translations.
    return traduzir_em(idioma_atual(), chave, args);
}

std::string traduzir(std::string_view chave, const ArgumentosFluent& args) {
    return traduzir(chave, &args);
}

std::string traduzir_em(std::string_view idioma, std::string_view chave,
                        const ArgumentosFluent* args) {
    return detalhe::traduzir_na_tabela(detalhe::tabela_idiomas(), idioma, chave, args);
}

std::string traduzir_em(std::string_view idioma, std::string_view chave,
                        const ArgumentosFluent& args) {
    return traduzir_em(idioma, chave, &args);
}

std::string formatar_numero(std::string_view idioma, std::uint64_t n) {
    const std::string digitos = texto::numero(n);
    std::string_view separador = separador_de_milhar(idioma);
    std::string saida;
    for (std::size_t i = 0; i < digitos.size(); ++i) {
        // A separator goes before digit i when the digits left from i are a multiple of three: for
        // 1234567 (7 digits), before positions 1 and 4, giving 1.234.567.
        if (i > 0 && (digitos.size() - i) % 3 == 0) saida += separador;
        saida += digitos[i];
    }
    return saida;
}

}  // namespace conversao
