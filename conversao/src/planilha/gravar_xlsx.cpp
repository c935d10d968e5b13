/*
 * Builds an XLSX workbook from a list of sheets, written straight into an open file as a package
 * of XML parts. montar adds the fixed parts first, then each sheet's part, then the workbook, its
 * relationships and styles. A sheet's rows are cut into stretches of about a megabyte of XML,
 * which worker threads in GravacaoDaFolha turn into deflated pieces while the calling thread
 * appends them in order. The sheet numbers in the content types, workbook and relationships all
 * follow the same 1-based order as the sheet part names. Sheet names are cleaned, cut and made
 * unique ignoring case by nome_de_aba.
 */
#include "planilha/gravar_xlsx.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unicode/unistr.h>
#include <utility>

#include "conversao/idioma.hpp"
#include "planilha/pacote_gravado.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

// Counts UTF-8 characters by counting every byte that is not a continuation byte (10xxxxxx): "ção"
// has 5 bytes and gives 3.
std::uint64_t caracteres(std::string_view t) {
    std::uint64_t n = 0;
    for (const char c : t) n += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    return n;
}

// The first `n` characters.
std::string_view primeiros(std::string_view t, std::size_t n) {
    // Stops at the lead byte of character n+1, so a character is never split; a shorter text comes
    // back whole. primeiros("ação", 2) breaks at the second 0xC3 and gives "aç".
    std::size_t i = 0;
    for (std::size_t contados = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0U) != 0x80U && contados++ == n) break;
    }
    return t.substr(0, i);
}

// Takes every apostrophe off the start and the end, but none from inside.
std::string_view sem_apostrofos(std::string_view t) {
    while (t.starts_with('\'')) t.remove_prefix(1);
    while (t.ends_with('\'')) t.remove_suffix(1);
    return t;
}

// Blanks and apostrophes off both ends until neither is left there.
std::string_view aparar_nome(std::string_view t) {
    // Trimming and stripping alternate until a pass changes nothing: " ' a ' " becomes "' a '",
    // then " a ", then "a", and the next pass returns it.
    while (true) {
        const std::string_view aparado = texto::aparar(sem_apostrofos(texto::aparar(t)));
        if (aparado == t) return t;
        t = aparado;
    }
}

// ICU case folding, so that names differing only in case fold to the same text and count as taken.
std::string dobrado(std::string_view t) {
    std::string saida;
    icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<std::int32_t>(t.size())))
        .foldCase()
        .toUTF8String(saida);
    return saida;
}

// Both letter cases count, so escape_literal_em sees "_x00ff_" as well as "_x00FF_".
bool e_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether seven bytes from i read as underscore, 'x', four hex digits, underscore, the form a
// reader turns back into one character.
bool escape_literal_em(std::string_view t, std::size_t i) {
    return i + 7 <= t.size() && t[i] == '_' && t[i + 1] == 'x' && e_hex(t[i + 2]) && e_hex(t[i + 3]) &&
           e_hex(t[i + 4]) && e_hex(t[i + 5]) && t[i + 6] == '_';
}

// Four uppercase hex digits from bits 15 down to 0: a CR (0x0D) gives "_x000D_".
void anexar_escape(std::string& saida, std::uint32_t unidade) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    saida += "_x";
    for (int deslocamento = 12; deslocamento >= 0; deslocamento -= 4) saida += HEX[(unidade >> deslocamento) & 0xFU];
    saida += '_';
}


// Bytes of a text that cannot go into the sheet XML as they are: what XML
// cannot carry (control characters; a CR would come back as LF), the start
// of a literal "_xHHHH_" or of U+FFFE/U+FFFF, and XML's own markup.
constexpr std::array<bool, 256> ESPECIAIS = [] {
    // Every control byte except tab and LF, so CR is escaped too; '"' is left out, as cell text is
    // element content, not an attribute.
    std::array<bool, 256> especiais{};
    for (unsigned b = 0; b < 0x20; ++b) especiais[b] = b != '\t' && b != '\n';
    // 0xEF is only a candidate: anexar_texto escapes it just when the two bytes after it complete
    // U+FFFE or U+FFFF.
    for (const char b : std::string_view("_&<>\xEF")) especiais[static_cast<unsigned char>(b)] = true;
    return especiais;
}();

// A cell's text in the sheet XML. What XML cannot carry and NUL become
// _xHHHH_ escapes, and a literal "_xHHHH_" gets its underscore escaped, so
// that reading the file gives the text back.
void anexar_texto(std::string& saida, std::string_view t) {
    // corrida is where the run of bytes not yet appended starts; plain bytes are appended in one
    // piece when the next special byte or the end is met.
    std::size_t corrida = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        if (!ESPECIAIS[b]) continue;
        saida.append(t.substr(corrida, i - corrida));
        corrida = i + 1;
        const bool nao_caractere = b == 0xEF && i + 2 < t.size() && t[i + 1] == '\xBF' &&
                                   (t[i + 2] == '\xBE' || t[i + 2] == '\xBF');
        // An underscore that starts "_x0041_" becomes "_x005F_x0041_", so a reader gives the
        // literal text back instead of decoding it.
        if (b < 0x20 || (b == '_' && escape_literal_em(t, i))) {
            anexar_escape(saida, b);
        } else if (nao_caractere) {
            anexar_escape(saida, t[i + 2] == '\xBE' ? 0xFFFEU : 0xFFFFU);
            // The noncharacter's three bytes are replaced by one escape, so the run resumes after
            // all three.
            i += 2;
            corrida = i + 1;
        } else if (b == '&') {
            saida += "&amp;";
        } else if (b == '<') {
            saida += "&lt;";
        } else if (b == '>') {
            saida += "&gt;";
        } else {
            // An underscore not starting an escape, or a 0xEF not starting a noncharacter, is
            // copied unchanged.
            saida += t[i];
        }
    }
    saida.append(t.substr(corrida));
}

// A text inside a double-quoted XML attribute.
void anexar_atributo(std::string& saida, std::string_view t) {
    // Unlike anexar_texto, the quote is escaped here and control bytes are not.
    for (const char c : t) {
        switch (c) {
            case '&': saida += "&amp;"; break;
            case '<': saida += "&lt;"; break;
            case '>': saida += "&gt;"; break;
            case '"': saida += "&quot;"; break;
            default: saida += c;
        }
    }
}

// Column letters of a 0-based column: 0 -> A, 26 -> AA.
void anexar_coluna(std::string& saida, std::uint32_t coluna) {
    // Letters come out least significant first and are reversed when appended. Column 27: resto 28
    // gives 'B', then resto 1 gives 'A', so "AB".
    char letras[4];
    std::size_t n = 0;
    for (std::uint32_t resto = coluna + 1; resto > 0; resto = (resto - 1) / 26) {
        letras[n++] = static_cast<char>('A' + (resto - 1) % 26);
    }
    while (n > 0) saida += letras[--n];
}

// Both are 0-based, the row number is written 1-based: column 2, row 0 gives "C1".
void anexar_posicao(std::string& saida, std::uint32_t coluna, std::uint64_t linha) {
    anexar_coluna(saida, coluna);
    texto::anexar_numero(saida, linha + 1);
}

// A whole number below 10^16 in plain digits, as office suites write it
// (readers take "1e+05" for a fraction-capable number, "100000" for an
// integer); any other number in the shortest form that reads back as the same
// double.
void anexar_double(std::string& saida, double v) {
    char numero[32];
    char* fim = numero;
    // The check against 1e16 keeps the value within what a uint64 holds exactly; 100000.0 is
    // written "100000", 0.5 takes the shortest round-trip form.
    if (v == std::trunc(v) && std::fabs(v) < 1e16) {
        // The sign is written by hand because the magnitude is converted as unsigned.
        if (std::signbit(v)) *fim++ = '-';
        fim = std::to_chars(fim, numero + sizeof numero, static_cast<std::uint64_t>(std::fabs(v))).ptr;
    } else {
        fim = std::to_chars(numero, numero + sizeof numero, v).ptr;
    }
    saida.append(numero, fim);
}

constexpr std::string_view DECLARACAO = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view NS_PLANILHA = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view NS_RELACOES_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view NS_RELACOES = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view TIPO_RELACAO = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Cell styles of the workbook (cellXfs): general, date, date and time.
constexpr std::string_view ESTILO_DATA = "1";
// These indexes are positions in cellXfs as estilos() writes it: 1 uses numFmt 164, 2 uses numFmt
// 165.
constexpr std::string_view ESTILO_DATA_HORA = "2";

// Each sheetN override must match a part name montar gives a sheet, numbered from 1.
std::string tipos_de_conteudo(std::size_t abas) {
    std::string xml(DECLARACAO);
    xml += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (std::size_t i = 1; i <= abas; ++i) {
        xml += "<Override PartName=\"/xl/worksheets/sheet";
        texto::anexar_numero(xml, i);
        xml += ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    xml += "</Types>";
    return xml;
}

// The package's one relationship, rId1, points at xl/workbook.xml.
std::string relacoes_do_pacote() {
    std::string xml(DECLARACAO);
    xml += "<Relationships xmlns=\"";
    xml += NS_RELACOES;
    xml += "\"><Relationship Id=\"rId1\" Type=\"";
    xml += TIPO_RELACAO;
    xml += "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    return xml;
}

// Sheet i gets sheetId i+1 and r:id rId(i+1), the ids relacoes_da_pasta gives the worksheet parts
// in the same order.
std::string pasta_de_trabalho(const std::vector<std::string>& nomes) {
    std::string xml(DECLARACAO);
    xml += "<workbook xmlns=\"";
    xml += NS_PLANILHA;
    xml += "\" xmlns:r=\"";
    xml += NS_RELACOES_DOC;
    xml += "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>";
    for (std::size_t i = 0; i < nomes.size(); ++i) {
        xml += "<sheet name=\"";
        anexar_atributo(xml, nomes[i]);
        xml += "\" sheetId=\"";
        texto::anexar_numero(xml, i + 1);
        xml += "\" r:id=\"rId";
        texto::anexar_numero(xml, i + 1);
        xml += "\"/>";
    }
    xml += "</sheets></workbook>";
    return xml;
}

// With 3 sheets, rId1 to rId3 are the sheets and rId4 the styles.
std::string relacoes_da_pasta(std::size_t abas) {
    std::string xml(DECLARACAO);
    xml += "<Relationships xmlns=\"";
    xml += NS_RELACOES;
    xml += "\">";
    // rId1..rIdN are the sheets, in order; the styles come last.
    const auto relacao = [&xml](std::size_t id, std::string_view tipo, std::string_view alvo) {
        xml += "<Relationship Id=\"rId";
        texto::anexar_numero(xml, id);
        xml += "\" Type=\"";
        xml += TIPO_RELACAO;
        xml += tipo;
        xml += "\" Target=\"";
        xml += alvo;
        xml += "\"/>";
    };
    for (std::size_t i = 1; i <= abas; ++i) {
        std::string alvo = "worksheets/sheet";
        texto::anexar_numero(alvo, i);
        relacao(i, "worksheet", alvo + ".xml");
    }
    relacao(abas + 1, "styles", "styles.xml");
    xml += "</Relationships>";
    return xml;
}

// One font, two fills, one border and three cell formats; the order of cellXfs is what ESTILO_DATA
// and ESTILO_DATA_HORA index.
std::string estilos() {
    std::string xml(DECLARACAO);
    xml += "<styleSheet xmlns=\"";
    xml += NS_PLANILHA;
    xml += "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy hh:mm:ss\"/></numFmts>"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
           "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
    return xml;
}

// A stretch of a sheet's rows (by their order in the sheet) written as one
// deflated piece, so that pieces can be made on several threads.
struct Trecho {
    // Half-open range of row positions in the sheet: de is included, ate is not.
    std::size_t de = 0;
    std::size_t ate = 0;
};

// XML bytes a piece aims at: large enough to deflate well, small enough that
// the pieces in flight take little memory.
constexpr std::uint64_t BYTES_POR_TRECHO = 1U << 20U;

// What a sheet's XML opens with: its used range ("A1" when empty) before
// the rows.
std::string inicio_da_folha(const Aba& aba, bool selecionada) {
    // The smallest column among each row's first cell; it stays empty when no row holds a cell.
    std::optional<std::uint32_t> primeira_coluna;
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        const auto celulas = aba.celulas_da_linha(k);
        if (!celulas.empty()) primeira_coluna = std::min(primeira_coluna.value_or(celulas.front().coluna()), celulas.front().coluna());
    }
    std::string xml(DECLARACAO);
    xml += "<worksheet xmlns=\"";
    xml += NS_PLANILHA;
    xml += "\" xmlns:r=\"";
    xml += NS_RELACOES_DOC;
    xml += "\"><dimension ref=\"";
    if (!primeira_coluna) {
        xml += "A1";
    } else {
        // The first stored row's index starts the range; the last row and column come from the
        // sheet's used counts. Cells at B3 and D7 give "B3:D7", a single cell at C2 gives just
        // "C2".
        const std::uint64_t primeira_linha = aba.indice_linha(0);
        const std::uint64_t ultima_linha = aba.linhas_usadas() - 1;
        const auto ultima_coluna = static_cast<std::uint32_t>(aba.colunas_usadas() - 1);
        anexar_posicao(xml, *primeira_coluna, primeira_linha);
        if (primeira_linha != ultima_linha || *primeira_coluna != ultima_coluna) {
            xml += ':';
            anexar_posicao(xml, ultima_coluna, ultima_linha);
        }
    }
    xml += "\"/><sheetViews><sheetView ";
    // Only the first sheet is passed as selected, so the workbook opens on it.
    if (selecionada) xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><sheetData>";
    return xml;
}

constexpr std::string_view FIM_DA_FOLHA =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";

// Each cell is estimated at 32 bytes plus its text; a stretch closes once its estimate reaches
// BYTES_POR_TRECHO, about 32768 number cells.
std::vector<Trecho> dividir_em_trechos(const Aba& aba) {
    std::vector<Trecho> trechos;
    Trecho atual;
    std::uint64_t bytes = 0;
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        for (const Celula& celula : aba.celulas_da_linha(k)) {
            bytes += 32 + (celula.tipo() == Tipo::texto ? aba.texto(celula).size() : 0);
        }
        atual.ate = k + 1;
        if (bytes >= BYTES_POR_TRECHO) {
            trechos.push_back(atual);
            atual = {k + 1, k + 1};
            bytes = 0;
        }
    }
    // There is always at least one stretch, {0, 0} for a sheet with no rows, so the sheet's
    // opening and end are still written.
    if (trechos.empty() || atual.de != atual.ate) trechos.push_back(atual);
    return trechos;
}

// `linha` is the 1-based row number as text, shared by every cell of the row.
void anexar_celula(std::string& xml, const Aba& aba, const Celula& celula, std::string_view linha) {
    xml += "<c r=\"";
    anexar_coluna(xml, celula.coluna());
    xml += linha;
    switch (celula.tipo()) {
        case Tipo::texto: {
            const std::string_view t = aba.texto(celula);
            // Blanks at either end are the text's own.
            const bool preservar = std::string_view(" \t\n").find(t.front()) != std::string_view::npos ||
                                   std::string_view(" \t\n").find(t.back()) != std::string_view::npos;
            // xml:space="preserve" keeps a reader from dropping the blanks at either end.
            xml += preservar ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" : "\" t=\"inlineStr\"><is><t>";
            anexar_texto(xml, t);
            xml += "</t></is></c>";
            return;
        }
        case Tipo::numero: {
            const double v = celula.numero();
            // A non-finite number has no place in a number cell.
            if (!std::isfinite(v)) {
                xml += "\" t=\"inlineStr\"><is><t>";
                // Such a number is written as the text "NAN", "INF" or "-INF" instead.
                xml += std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF");
                xml += "</t></is></c>";
                return;
            }
            xml += "\"><v>";
            anexar_double(xml, v);
            xml += "</v></c>";
            return;
        }
        case Tipo::logico:
            xml += celula.logico() ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>";
            return;
        case Tipo::data_hora: {
            const double serial = celula.serial();
            xml += "\" s=\"";
            // A serial with a fraction gets the date and time style, a whole one the date style:
            // 45000.5 gets "2", 45000 gets "1".
            xml += serial - std::trunc(serial) != 0 ? ESTILO_DATA_HORA : ESTILO_DATA;
            xml += "\"><v>";
            anexar_double(xml, serial);
            xml += "</v></c>";
            return;
        }
        case Tipo::vazia:
            // An empty cell is written as a reference with no value; escrever_trecho does not call
            // this for it.
            xml += "\"/>";
            return;
    }
}

// A stretch's rows as sheet XML, or the first (0-based) row holding a text
// over the cell limit.
std::optional<std::uint64_t> escrever_trecho(const Aba& aba, Trecho trecho, std::string& xml) {
    // Holds the row number text, built once per row and reused for each cell reference.
    std::string linha;
    for (std::size_t k = trecho.de; k < trecho.ate; ++k) {
        const std::uint64_t indice = aba.indice_linha(k);
        linha.clear();
        texto::anexar_numero(linha, indice + 1);
        xml += "<row r=\"";
        xml += linha;
        xml += "\">";
        for (const Celula& celula : aba.celulas_da_linha(k)) {
            // Empty cells are left out of the XML altogether.
            if (celula.tipo() == Tipo::vazia) continue;
            if (celula.tipo() == Tipo::texto) {
                const std::string_view t = aba.texto(celula);
                // The byte count is checked first: a text cannot have more characters than bytes,
                // so only long texts are counted character by character.
                if (t.size() > MAX_CARACTERES_CELULA && caracteres(t) > MAX_CARACTERES_CELULA) return indice;
            }
            anexar_celula(xml, aba, celula, linha);
        }
        xml += "</row>";
    }
    return std::nullopt;
}

// What stopped a sheet's writing: the file refused it, or a text over the
// cell limit at that (0-based) row.
struct FalhaFolha {
    // At most one of the two is set: erro for a package failure, linha_longa for a too-long text.
    std::error_code erro;
    std::optional<std::uint64_t> linha_longa;
};

// A piece of the sheet as made by one thread, waiting for its turn.
struct Vaga {
    // A slot is taken by the writer only once pronta is set; sem_memoria carries a failed
    // allocation from a worker to the writer.
    PedacoDeflacionado pedaco;
    std::optional<std::uint64_t> linha_longa;
    bool sem_memoria = false;
    bool pronta = false;
};

// Writes one sheet's part. Its stretches are made and deflated on worker
// threads, at most a few ahead of the one being written, and written in order.
class GravacaoDaFolha {
public:
    GravacaoDaFolha(const Aba& aba, bool selecionada)
        : aba_(aba), selecionada_(selecionada), trechos_(dividir_em_trechos(aba)) {}

    // Part must be started before any piece is appended and closed after the last one. The window
    // is two slots per worker, and there are never more workers than stretches.
    std::expected<void, FalhaFolha> gravar(PacoteGravado& pacote, std::string_view parte) {
        if (const std::error_code erro = pacote.iniciar_parte(parte)) return std::unexpected(FalhaFolha{erro, {}});
        const std::size_t operarios =
            std::min<std::size_t>(trechos_.size(), std::max(1U, std::thread::hardware_concurrency()));
        janela_ = 2 * operarios;
        vagas_.resize(janela_);
        auto escrito = escrever_em_ordem(pacote, operarios);
        if (!escrito) return escrito;
        if (const std::error_code erro = pacote.concluir_parte()) return std::unexpected(FalhaFolha{erro, {}});
        return {};
    }

private:
    // Threads that fail to start are not retried; the sheet is written with those that did start.
    std::expected<void, FalhaFolha> escrever_em_ordem(PacoteGravado& pacote, std::size_t operarios) {
        std::vector<std::jthread> threads;
        // Declared after the threads, so it stops them before they are joined.
        const Encerrar encerrar{*this};
        for (std::size_t i = 0; i < operarios; ++i) {
            try {
                threads.emplace_back([this] { trabalhar(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        if (threads.empty()) {
            return std::unexpected(FalhaFolha{std::make_error_code(std::errc::resource_unavailable_try_again), {}});
        }
        // Stretch i always lands in slot i modulo the window; the writer waits for it, moves it
        // out and resets the slot so it can take stretch i plus the window.
        for (std::size_t i = 0; i < trechos_.size(); ++i) {
            Vaga vaga;
            {
                std::unique_lock trava(mutex_);
                Vaga& esperada = vagas_[i % janela_];
                mudou_.wait(trava, [&] { return esperada.pronta; });
                vaga = std::move(esperada);
                esperada = Vaga{};
            }
            // A worker's allocation failure is thrown again here, on the calling thread.
            if (vaga.sem_memoria) throw std::bad_alloc();
            if (vaga.linha_longa) return std::unexpected(FalhaFolha{{}, vaga.linha_longa});
            if (const std::error_code erro = pacote.anexar(vaga.pedaco)) return std::unexpected(FalhaFolha{erro, {}});
            {
                const std::lock_guard trava(mutex_);
                // Raising escritos_ frees one slot of the window; notify_all wakes the workers
                // waiting on it.
                ++escritos_;
            }
            mudou_.notify_all();
        }
        return {};
    }

    void trabalhar() {
        std::string xml;
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock trava(mutex_);
                // A worker takes stretch i only while i is below escritos_ plus the window, so
                // slot i modulo the window has already been emptied by the writer. With 4 workers
                // and 8 slots, stretch 9 waits until stretch 1 is written.
                mudou_.wait(trava, [&] { return parar_ || proximo_ >= trechos_.size() || proximo_ < escritos_ + janela_; });
                // No stretch left, or the writer has stopped: the worker ends.
                if (parar_ || proximo_ >= trechos_.size()) return;
                i = proximo_++;
            }
            Vaga vaga;
            try {
                fazer(i, xml, vaga);
            } catch (const std::bad_alloc&) {
                // The slot is cleared so that only the flag reaches the writer, not a partly made
                // piece.
                vaga = Vaga{};
                vaga.sem_memoria = true;
            }
            vaga.pronta = true;
            {
                const std::lock_guard trava(mutex_);
                vagas_[i % janela_] = std::move(vaga);
            }
            mudou_.notify_all();
        }
    }

    // xml is the worker's own string, cleared but kept between stretches so its capacity is
    // reused. The first stretch carries the sheet's opening and the last its end; one stretch
    // alone carries both.
    void fazer(std::size_t i, std::string& xml, Vaga& vaga) const {
        xml.clear();
        if (i == 0) xml += inicio_da_folha(aba_, selecionada_);
        vaga.linha_longa = escrever_trecho(aba_, trechos_[i], xml);
        if (vaga.linha_longa) return;
        const bool ultimo = i + 1 == trechos_.size();
        if (ultimo) xml += FIM_DA_FOLHA;
        // `ultimo` tells deflacionar_pedaco whether this is the last piece of the part; a false
        // return is treated as an allocation failure.
        if (!deflacionar_pedaco(xml, ultimo, vaga.pedaco)) throw std::bad_alloc();
    }

    // Guard whose destructor tells every worker to stop.
    struct Encerrar {
        GravacaoDaFolha& gravacao;
        ~Encerrar() {
            {
                const std::lock_guard trava(gravacao.mutex_);
                gravacao.parar_ = true;
            }
            gravacao.mudou_.notify_all();
        }
    };

    // Referenced, not copied: the sheet must outlive the writing.
    const Aba& aba_;
    bool selecionada_;
    std::vector<Trecho> trechos_;
    // Set by gravar before the threads start; vagas_ has exactly this many slots.
    std::size_t janela_ = 1;
    std::mutex mutex_;
    std::condition_variable mudou_;
    std::vector<Vaga> vagas_;
    // proximo_, escritos_, parar_ and vagas_ are read and written only under mutex_.
    std::size_t proximo_ = 0;
    std::size_t escritos_ = 0;
    bool parar_ = false;
};

// Grouped as the current message language writes numbers.
std::string numero_formatado(std::uint64_t n) { return formatar_numero(idioma_atual(), n); }

ErroConversao grande_demais(const std::filesystem::path& origem, std::string_view chave, const ArgumentosFluent& args) {
    return erros::GrandeDemais{texto_caminho(origem), traduzir(chave, args)};
}

// Rows are checked first, so a sheet too large both ways is reported by its rows.
std::expected<void, ErroConversao> conferir_tamanho(const Aba& aba, const std::filesystem::path& origem) {
    const std::uint64_t linhas = aba.linhas_usadas();
    const std::uint64_t colunas = aba.colunas_usadas();
    if (linhas <= MAX_LINHAS_XLSX && colunas <= MAX_COLUNAS_XLSX) return {};
    const bool por_linhas = linhas > MAX_LINHAS_XLSX;
    return std::unexpected(
        grande_demais(origem, por_linhas ? "grande-linhas" : "grande-colunas",
                      ArgumentosFluent()
                          .definir("aba", aba.nome())
                          .definir("qtd", numero_formatado(por_linhas ? linhas : colunas))
                          .definir("max", numero_formatado(por_linhas ? MAX_LINHAS_XLSX : MAX_COLUNAS_XLSX))));
}

// The parts are written in this order; the file descriptor is not closed here.
std::expected<void, ErroConversao> montar(const std::vector<Aba>& abas, int fd, const std::filesystem::path& destino,
                                          const std::filesystem::path& origem) {
    std::vector<std::string> nomes;
    // Each name is made against the names already chosen, so the later of two clashing sheets gets
    // the suffix.
    for (const Aba& aba : abas) nomes.push_back(nome_de_aba(aba.nome(), nomes));
    // A workbook needs a sheet, even an empty one.
    const Aba vazia("Sheet1");
    if (abas.empty()) nomes.emplace_back("Sheet1");
    const std::size_t quantas = nomes.size();

    PacoteGravado pacote(fd);
    const auto falhou = [&](std::error_code erro) { return std::unexpected(erro_gravacao(destino, erro)); };
    if (const auto erro = pacote.adicionar("[Content_Types].xml", tipos_de_conteudo(quantas))) return falhou(erro);
    if (const auto erro = pacote.adicionar("_rels/.rels", relacoes_do_pacote())) return falhou(erro);
    for (std::size_t i = 0; i < quantas; ++i) {
        const Aba& aba = abas.empty() ? vazia : abas[i];
        // A sheet that does not fit stops everything before its part is started.
        if (auto cabe = conferir_tamanho(aba, origem); !cabe) return cabe;
        GravacaoDaFolha gravacao(aba, i == 0);
        auto gravada = gravacao.gravar(pacote, "xl/worksheets/sheet" + texto::numero(i + 1) + ".xml");
        if (gravada) continue;
        // A package failure is reported as a writing error, a too-long text as the sheet being too
        // large, with its row shown 1-based.
        if (!gravada.error().linha_longa) return falhou(gravada.error().erro);
        return std::unexpected(grande_demais(origem, "grande-celula",
                                             ArgumentosFluent()
                                                 .definir("linha", numero_formatado(*gravada.error().linha_longa + 1))
                                                 .definir("max", numero_formatado(MAX_CARACTERES_CELULA))));
    }
    if (const auto erro = pacote.adicionar("xl/workbook.xml", pasta_de_trabalho(nomes))) return falhou(erro);
    if (const auto erro = pacote.adicionar("xl/_rels/workbook.xml.rels", relacoes_da_pasta(quantas))) return falhou(erro);
    if (const auto erro = pacote.adicionar("xl/styles.xml", estilos())) return falhou(erro);
    // concluir ends the package after the last part; a failure here is reported like any other
    // write.
    if (const auto erro = pacote.concluir()) return falhou(erro);
    return {};
}

}  // namespace

std::string nome_de_aba(std::string_view nome, const std::vector<std::string>& dados) {
    std::string limpo;
    for (const char c : nome) {
        if (std::string_view("*/:?[\\]").find(c) == std::string_view::npos) limpo += c;
    }
    std::string base(aparar_nome(limpo));
    // A cut can leave a blank or an apostrophe at the end, which Excel refuses.
    base = base.empty() ? traduzir("nome-aba-padrao") : std::string(aparar_nome(primeiros(base, MAX_NOME_ABA)));

    std::vector<std::string> dobrados;
    dobrados.reserve(dados.size());
    // The taken names are folded once; each candidate is folded as it is tried.
    for (const std::string& dado : dados) dobrados.push_back(dobrado(dado));
    const auto ocupado = [&](const std::string& candidato) {
        const std::string d = dobrado(candidato);
        return std::find(dobrados.begin(), dobrados.end(), d) != dobrados.end();
    };
    std::string candidato = base;
    for (std::uint64_t contador = 2; ocupado(candidato); ++contador) {
        const std::string sufixo = " (" + std::to_string(contador) + ")";
        // The suffix is ASCII, so its byte size is also its character count.
        candidato = std::string(primeiros(base, MAX_NOME_ABA - sufixo.size())) + sufixo;
    }
    return candidato;
}

std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas, so::Descritor arquivo,
                                               const std::filesystem::path& destino,
                                               const std::filesystem::path& origem) {
    // The descriptor is closed whatever montar gave back.
    auto montado = montar(abas, arquivo.fd(), destino, origem);
    const std::error_code ao_fechar = arquivo.fechar();
    // A close error is reported only when building succeeded; an earlier error is kept instead.
    if (montado && ao_fechar) montado = std::unexpected(erro_gravacao(destino, ao_fechar));
    return montado;
}

std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas, const std::filesystem::path& destino,
                                               const std::filesystem::path& origem) {
    // The file is made by so::criar_novo before anything is written.
    auto arquivo = so::criar_novo(destino);
    if (!arquivo) return std::unexpected(erro_gravacao(destino, arquivo.error()));
    auto montado = gravar_xlsx(abas, std::move(*arquivo), destino, origem);
    // When writing fails, the partly written file is deleted.
    if (!montado) so::apagar(destino);
    return montado;
}

}  // namespace conversao::planilha
