/*
 * Reads OpenDocument spreadsheets by streaming content.xml through LeitorConteudo, an event reader
 * that runs in one of three modes: table names only, every table into Aba sheets, or one table's
 * used bounds. abrir_ods checks protection, the mimetype and the content part, then makes a
 * names-only pass; the LivroOds it returns later reads all tables in one pass and hands them out
 * one by one, or makes a separate pass for each bounds request. Within a pass, a row's non-empty
 * cells are buffered with their column repeat counts until the row closes. Only then are they
 * written once per row repeat, clipped to the grid and capped by limits on repeated cells, spaces
 * and text length.
 */
#include "planilha/ods.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "planilha/pacote.hpp"
#include "planilha/protecao.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

constexpr std::string_view CONTEUDO = "content.xml";

// Drawings, comments and tables nested in a cell carry paragraphs of their
// own that are not the cell's text.
constexpr std::array<std::string_view, 14> FORA_DO_TEXTO = {
    "annotation", "frame", "custom-shape", "g", "rect", "ellipse", "line",
    "connector", "control", "polygon", "polyline", "path", "caption", "table"};

ErroLeitor erro(std::string problema) { return {"ODS: " + std::move(problema)}; }

// An absent attribute means once and a count of 0 reads as 1; anything that is not a whole
// unsigned number, such as "3x" or "-1", or that overflows, gives nothing, which each caller
// reports as an error.
std::optional<std::uint64_t> repeticoes(const Atributos& a, std::string_view nome) {
    const auto valor = a.valor(nome);
    if (!valor) return 1;
    std::uint64_t n = 0;
    const auto [fim, e] = std::from_chars(valor->data(), valor->data() + valor->size(), n);
    if (e != std::errc{} || fim != valor->data() + valor->size()) return std::nullopt;
    return std::max<std::uint64_t>(n, 1);
}

// Saturating addition, so a position never wraps back into the grid: UINT64_MAX - 1 plus 5 gives
// UINT64_MAX.
std::uint64_t somar(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// One non-empty cell of the row being read, until the row's repeat count
// is known to apply to it.
struct CelulaGuardada {
    enum class Tipo : std::uint8_t { numero, texto, logico, erro };
    std::uint32_t coluna = 0;
    std::uint64_t repeticoes = 1;  // already clipped at the grid's edge
    Tipo tipo = Tipo::numero;
    double numero = 0;
    // Filled only when every table is read; in the other modes texts are not stored and this stays
    // 0.
    std::uint64_t texto = 0;  // offset in the workbook's texts
    bool logico = false;
    ErroCelula erro = ErroCelula::value;
};

// What to read: the table names only, every table, or one table's bounds.
enum class Modo : std::uint8_t { nomes, tabelas, limites };

// Tracks its place by counters and flags: pular_ counts the open elements of a skipped subtree,
// and the dentro_ flags say whether a table, a row and a cell are open, each within the previous.
class LeitorConteudo final : public LeitorXml {
public:
    LeitorConteudo(Modo modo, std::size_t tabela_dos_limites = 0)
        : modo_(modo), tabela_dos_limites_(tabela_dos_limites) {}

    std::vector<std::string> nomes;  // Modo::nomes
    std::vector<Aba> abas;           // Modo::tabelas
    std::optional<Limites> limites;

    // The checks run in this order so that a skipped subtree swallows everything, and anything
    // inside a cell, a nested table included, is handled as cell content before the table branches
    // are reached.
    void inicio(std::string_view nome, const Atributos& a) override {
        if (pular_ > 0) {
            ++pular_;
        } else if (dentro_celula_) {
            inicio_na_celula(nome, a);
        } else if (nome == "spreadsheet") {
            na_planilha_ = true;
        } else if (nome == "table" && na_planilha_) {
            abrir_tabela(a);
        } else if (!dentro_tabela_) {
            return;
        } else if (nome == "table-row") {
            abrir_linha(a);
        } else if ((nome == "table-cell" || nome == "covered-table-cell") && dentro_linha_) {
            abrir_celula(a);
        }
    }

    // Mirrors inicio: while pular_ is above zero each end closes one skipped level, so the end of
    // the element that started the skip brings it back to zero.
    void fim(std::string_view nome) override {
        if (pular_ > 0) {
            --pular_;
        } else if (dentro_celula_ && (nome == "table-cell" || nome == "covered-table-cell")) {
            fechar_celula();
        } else if (dentro_celula_) {
            if (nome == "p" || nome == "h") --em_paragrafo_;
        } else if (nome == "table-row" && dentro_linha_) {
            fechar_linha();
        } else if (nome == "table" && dentro_tabela_) {
            fechar_tabela();
        } else if (nome == "spreadsheet") {
            na_planilha_ = false;
        }
    }

    // Character data counts only inside a paragraph of a cell; text between other elements is
    // dropped.
    void texto(std::string_view pedaco) override {
        if (em_paragrafo_ > 0) anexar(pedaco);
    }

private:
    void abrir_tabela(const Atributos& a) {
        // Every table reaching this point gets an index, read or skipped, so tabela_dos_limites_
        // counts the same tables the names pass listed.
        const std::size_t indice = tabelas_vistas_++;
        std::string nome(a.valor("name").value_or(""));
        // Only the names are kept when only the names are asked for.
        if (modo_ == Modo::nomes) nomes.push_back(std::move(nome));
        const bool lida = modo_ == Modo::tabelas || (modo_ == Modo::limites && indice == tabela_dos_limites_);
        if (!lida) {
            // Unread tables, every one in names mode, are skipped whole by depth counting.
            pular_ = 1;
            return;
        }
        if (modo_ == Modo::tabelas) {
            // One Textos serves all sheets of the pass and is shared with each Aba as its comuns_.
            if (!textos_) textos_ = std::make_shared<Textos>();
            abas.emplace_back(std::move(nome), textos_);
        }
        dentro_tabela_ = true;
        linha_ = 0;
    }

    void fechar_tabela() {
        dentro_tabela_ = false;
        // Sorts the sheet if its cells arrived out of order, before it can be read.
        if (modo_ == Modo::tabelas) abas.back().concluir();
    }

    void abrir_linha(const Atributos& a) {
        const auto n = repeticoes(a, "number-rows-repeated");
        // On a bad count the row is not opened, so its cells are not opened either.
        if (!n) return parar("invalid row repeat count");
        repeticoes_linha_ = *n;
        dentro_linha_ = true;
        coluna_ = 0;
        guardadas_.clear();
    }

    // An empty row only moves the position, however often it repeats.
    void fechar_linha() {
        dentro_linha_ = false;
        if (!guardadas_.empty()) {
            // Checked only when the row holds values, so empty rows repeated far past the grid
            // pass.
            if (linha_ >= MAX_LINHAS_GRADE) return parar("cell beyond the sheet grid");
            // A row at MAX_LINHAS_GRADE - 2 repeated 10 times is written twice.
            const std::uint64_t vezes = std::min(repeticoes_linha_, MAX_LINHAS_GRADE - linha_);
            if (modo_ == Modo::limites) {
                marcar(vezes);
            } else {
                emitir(vezes);
            }
        }
        // The position still advances by the full repeat count, saturating in somar.
        linha_ = somar(linha_, repeticoes_linha_);
    }

    void marcar(std::uint64_t vezes) {
        // Cells of one row arrive with rising columns, so the first and last buffered cells give
        // its leftmost and rightmost columns; a cell at column 3 repeated 4 times ends at 6.
        const std::uint64_t ultima = linha_ + vezes - 1;
        const std::uint32_t primeira_coluna = guardadas_.front().coluna;
        const auto ultima_coluna = static_cast<std::uint32_t>(guardadas_.back().coluna + guardadas_.back().repeticoes - 1);
        // Rows also rise, so the first row with values sets the top once and each later one moves
        // the bottom down.
        if (!limites) limites = Limites{linha_, primeira_coluna, ultima, ultima_coluna};
        limites->coluna_inicial = std::min(limites->coluna_inicial, primeira_coluna);
        limites->linha_final = ultima;
        limites->coluna_final = std::max(limites->coluna_final, ultima_coluna);
    }

    void emitir(std::uint64_t vezes) {
        Aba& aba = abas.back();
        for (const CelulaGuardada& c : guardadas_) {
            // Counts the cells beyond one per buffered cell over the whole pass: a cell repeated
            // over 3 columns in a row repeated twice adds 5. The limit is checked before any of
            // them is written.
            repetidas_ += vezes * c.repeticoes - 1;
            if (repetidas_ > LIMITE_CELULAS_REPETIDAS) return parar("too many repeated cells");
            for (std::uint64_t l = linha_; l < linha_ + vezes; ++l) {
                for (std::uint64_t k = 0; k < c.repeticoes; ++k) {
                    const auto coluna = static_cast<std::uint32_t>(c.coluna + k);
                    switch (c.tipo) {
                        case CelulaGuardada::Tipo::numero: por_valor(aba, l, coluna, c.numero); break;
                        // Uses the overload that looks the offset up in comuns_, which is textos_
                        // here.
                        case CelulaGuardada::Tipo::texto: aba.por_texto_comum(l, coluna, c.texto); break;
                        case CelulaGuardada::Tipo::logico: por_valor(aba, l, coluna, c.logico); break;
                        case CelulaGuardada::Tipo::erro: por_valor(aba, l, coluna, c.erro); break;
                    }
                }
            }
        }
    }

    void abrir_celula(const Atributos& a) {
        const auto n = repeticoes(a, "number-columns-repeated");
        if (!n) return parar("invalid column repeat count");
        repeticoes_coluna_ = *n;
        dentro_celula_ = true;
        paragrafos_ = 0;
        em_paragrafo_ = 0;
        texto_.clear();
        tipo_ = a.valor("value-type").value_or("");
        valor_ = a.valor("value").value_or("");
        data_ = a.valor("date-value").value_or("");
        hora_ = a.valor("time-value").value_or("");
        logico_ = a.valor("boolean-value").value_or("");
        tem_formula_ = a.valor("formula").has_value();
        // Optional so that an absent string-value can be told from an empty one, as the
        // formula-error case in valor_da_celula needs.
        texto_guardado_ = a.valor("string-value");
    }

    void inicio_na_celula(std::string_view nome, const Atributos& a) {
        if (std::find(FORA_DO_TEXTO.begin(), FORA_DO_TEXTO.end(), nome) != FORA_DO_TEXTO.end()) {
            pular_ = 1;
        } else if (nome == "p" || nome == "h") {
            // Paragraphs after the first are joined by a line break: paragraphs "a" and "b" give
            // "a\nb".
            if (paragrafos_++ > 0) anexar("\n");
            ++em_paragrafo_;
        } else if (em_paragrafo_ == 0) {
            return;
        } else if (nome == "s") {
            const auto n = repeticoes(a, "c");
            if (!n) return parar("invalid space count");
            // Checked before the spaces are built, so a huge count never allocates; the running
            // total over the pass has its own limit.
            if (*n > LIMITE_TEXTO_CELULA) return parar("cell text too long");
            espacos_repetidos_ += *n;
            if (espacos_repetidos_ > LIMITE_ESPACOS_REPETIDOS) return parar("too many repeated spaces");
            anexar(std::string(static_cast<std::size_t>(*n), ' '));
        } else if (nome == "tab") {
            anexar("\t");
        } else if (nome == "line-break") {
            anexar("\n");
        }
    }

    void anexar(std::string_view pedaco) {
        // Checked before appending, so a cell's text never exceeds LIMITE_TEXTO_CELULA.
        if (texto_.size() + pedaco.size() > LIMITE_TEXTO_CELULA) return parar("cell text too long");
        texto_.append(pedaco);
    }

    void fechar_celula() {
        dentro_celula_ = false;
        const std::uint64_t coluna = coluna_;
        // The column advances by the full repeat count whether or not the cell holds a value, so
        // empty and covered cells still move the position.
        coluna_ = somar(coluna_, repeticoes_coluna_);
        std::optional<CelulaGuardada> celula = valor_da_celula();
        // An empty cell adds nothing, and once erro() reports a problem nothing more is buffered.
        if (!celula || erro()) return;
        // Checked only for cells with values, so empty cells repeated past the grid pass; the
        // repeat is clipped so the run ends at the last column.
        if (coluna >= MAX_COLUNAS_GRADE) return parar("cell beyond the sheet grid");
        celula->coluna = static_cast<std::uint32_t>(coluna);
        celula->repeticoes = std::min<std::uint64_t>(repeticoes_coluna_, MAX_COLUNAS_GRADE - coluna);
        guardadas_.push_back(*celula);
    }

    std::optional<CelulaGuardada> texto_da_celula(std::string_view texto) {
        if (texto.empty()) return std::nullopt;
        CelulaGuardada c;
        c.tipo = CelulaGuardada::Tipo::texto;
        // Names and bounds need only know that the cell is not empty, so only the tables mode
        // stores the text.
        if (modo_ == Modo::tabelas) c.texto = textos_->guardar(texto);
        return c;
    }

    std::optional<CelulaGuardada> valor_da_celula() {
        CelulaGuardada c;
        // The trimmed value attribute must parse whole: "1.5" works, while "1.5x" or an empty
        // value stops the read.
        if (tipo_ == "float" || tipo_ == "percentage" || tipo_ == "currency") {
            const std::string_view v = texto::aparar(valor_);
            const auto [fim, e] = std::from_chars(v.data(), v.data() + v.size(), c.numero);
            if (v.empty() || e != std::errc{} || fim != v.data() + v.size()) {
                parar("invalid number: " + valor_);
                return std::nullopt;
            }
            return c;
        }
        if (tipo_ == "boolean") {
            c.tipo = CelulaGuardada::Tipo::logico;
            // Any other text, "false" or "yes" alike, reads as false.
            c.logico = logico_ == "true" || logico_ == "1";
            return c;
        }
        // Dates and times are kept as the text of their value attribute, not converted to serials.
        if (tipo_ == "date") return texto_da_celula(data_);
        if (tipo_ == "time") return texto_da_celula(hora_);
        // A formula that failed keeps an empty result beside the error's
        // display text (#DIV/0!, Err:502); the known ones become error values.
        if (texto_guardado_ && texto_guardado_->empty() && tem_formula_ && !texto_.empty()) {
            const auto conhecido = erro_de_texto(texto_);
            // #GETTING_DATA is Excel's own; in an ODS it is just a text.
            if (!conhecido || *conhecido == ErroCelula::getting_data) return texto_da_celula(texto_);
            c.tipo = CelulaGuardada::Tipo::erro;
            c.erro = *conhecido;
            return c;
        }
        // Otherwise the string-value attribute, when present, wins over the paragraphs' text.
        return texto_da_celula(texto_guardado_ ? *texto_guardado_ : texto_);
    }

    Modo modo_;
    std::size_t tabela_dos_limites_;
    std::shared_ptr<Textos> textos_;
    std::vector<CelulaGuardada> guardadas_;
    std::uint64_t repetidas_ = 0;
    std::size_t tabelas_vistas_ = 0;
    std::uint64_t espacos_repetidos_ = 0;
    int pular_ = 0;
    bool na_planilha_ = false;
    bool dentro_tabela_ = false;
    bool dentro_linha_ = false;
    bool dentro_celula_ = false;
    std::uint64_t linha_ = 0;
    std::uint64_t coluna_ = 0;
    std::uint64_t repeticoes_linha_ = 1;
    std::uint64_t repeticoes_coluna_ = 1;
    int paragrafos_ = 0;
    int em_paragrafo_ = 0;
    std::string texto_;
    std::string tipo_;
    std::string valor_;
    std::string data_;
    std::string hora_;
    std::string logico_;
    bool tem_formula_ = false;
    std::optional<std::string> texto_guardado_;
};

class LivroOds final : public LivroAberto {
public:
    LivroOds(Pacote pacote, std::vector<std::string> nomes) : pacote_(std::move(pacote)), nomes_(std::move(nomes)) {}

    const std::vector<std::string>& nomes_abas() const override { return nomes_; }

    // One pass reads every table; each is handed out once, as the workbook
    // branch asks for them in order. Nothing is kept for the tables before
    // that pass: opening a workbook only to list its names costs the names.
    Lido<Aba> ler_aba(std::size_t indice) override {
        // Reads again when nothing is held or this table was already handed out, since handing out
        // moves the sheet away: asking for 0, 1, 2 costs one pass, asking for 0 again a second.
        // indice must be below the number of names.
        if (lidas_.empty() || entregues_[indice]) {
            LeitorConteudo leitor(Modo::tabelas);
            if (auto lido = ler_xml(pacote_, CONTEUDO, leitor); !lido) return std::unexpected(lido.error());
            // The count must match the names pass, so indices stay aligned with nomes_.
            if (leitor.abas.size() != nomes_.size()) return std::unexpected(erro("content changed while read"));
            lidas_ = std::move(leitor.abas);
            entregues_.assign(nomes_.size(), false);
        }
        entregues_[indice] = true;
        return std::move(lidas_[indice]);
    }

    Lido<std::optional<Limites>> limites_aba(std::size_t indice) override {
        // Each bounds request is a pass of its own that stores no cells; limites stays empty for a
        // table without values.
        LeitorConteudo leitor(Modo::limites, indice);
        if (auto lido = ler_xml(pacote_, CONTEUDO, leitor); !lido) return std::unexpected(lido.error());
        return leitor.limites;
    }

private:
    Pacote pacote_;
    std::vector<std::string> nomes_;
    std::vector<Aba> lidas_;
    std::vector<bool> entregues_;  // the tables of lidas_ already handed out
};

Lido<bool> e_planilha_odf(const Pacote& pacote) {
    const auto parte = pacote.localizar("mimetype");
    // A package without a mimetype part is accepted as a spreadsheet.
    if (!parte) return true;
    std::string tipo;
    // Keeps at most the first 256 bytes and stops the walk once it has them: a first block of 300
    // bytes adds 256 and returns false.
    auto lido = pacote.percorrer(*parte, [&](std::string_view bloco) {
        tipo.append(bloco.substr(0, 256 - std::min<std::size_t>(tipo.size(), 256)));
        return tipo.size() < 256;
    });
    if (!lido) return std::unexpected(lido.error());
    return tipo.find("opendocument.spreadsheet") != std::string::npos;
}

}  // namespace

Lido<std::unique_ptr<LivroAberto>> abrir_ods(const std::filesystem::path& caminho) {
    // Protection is checked on the file before it is opened as a package.
    if (auto protegido = protecao_do_livro(caminho)) return std::unexpected(*protegido);
    auto pacote = Pacote::abrir(caminho);
    if (!pacote) return std::unexpected(pacote.error());
    const auto planilha = e_planilha_odf(*pacote);
    if (!planilha) return std::unexpected(planilha.error());
    if (!*planilha) return std::unexpected(erro("not an OpenDocument spreadsheet"));
    if (!pacote->localizar(CONTEUDO)) return std::unexpected(erro("missing content.xml"));
    // Only the names are read on opening; the tables wait until they are asked for.
    LeitorConteudo leitor(Modo::nomes);
    if (auto lido = ler_xml(*pacote, CONTEUDO, leitor); !lido) return std::unexpected(lido.error());
    return std::make_unique<LivroOds>(std::move(*pacote), std::move(leitor.nomes));
}

}  // namespace conversao::planilha
