/*
 * Reads an XLSX workbook. Compound files are refused, and one holding an encrypted package is
 * reported as protected. The package's relationships lead to the workbook part, whose sheet names,
 * relationship ids and 1904 flag are read and each sheet tied to its own part. LivroXlsx loads the
 * shared strings and the XF format classes on the first full reading. Each worksheet is streamed
 * through LeitorPlanilha, which turns each cell into a typed value for a DestinoCelulas or,
 * without one, only notes the bounds. Parts are first tried with the fast XML reading and, when it
 * declines, read again with expat into fresh state.
 */
#include "planilha/xlsx.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planilha/pacote.hpp"
#include "planilha/relacoes.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

// The leading bytes of a compound file, compared by e_composto with the first eight bytes of the
// file.
constexpr std::string_view ASSINATURA_COMPOSTO = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

template <typename N>
std::optional<N> inteiro(std::string_view texto) {
    // Only plain digits are read, with no sign or spaces. Empty text skips the loop and fails in
    // from_chars. For example, a uint32 takes the loop for up to nine digits, while "4294967296"
    // goes to from_chars, which reports overflow.
    static_assert(std::is_unsigned_v<N>);
    // Fewer digits than N always holds are read without from_chars' overflow
    // checks: nearly every number of a sheet (rows, styles, indices) is short.
    if (!texto.empty() && texto.size() <= static_cast<std::size_t>(std::numeric_limits<N>::digits10)) {
        N n = 0;
        for (const char c : texto) {
            if (c < '0' || c > '9') return std::nullopt;
            // Within digits10 digits the value cannot exceed N, so no overflow check is needed.
            n = static_cast<N>(n * 10 + static_cast<N>(c - '0'));
        }
        return n;
    }
    N n{};
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
    return n;
}

std::optional<std::uint32_t> hex4(std::string_view t) {
    // t must hold at least four characters, and all four must be hex digits (either case) or
    // nothing is returned.
    std::uint32_t n = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + 4, n, 16);
    if (erro != std::errc{} || fim != t.data() + 4) return std::nullopt;
    return n;
}

struct AbaDeclarada {
    std::string nome;
    std::string id_relacao;
};

class LeitorPastaDeTrabalho final : public LeitorXml {
public:
    // In document order, which is the sheet order the workbook reports.
    std::vector<AbaDeclarada> abas;
    bool sistema_1904 = false;

    void inicio(std::string_view nome, const Atributos& a) override {
        if (nome == "workbookPr") {
            const std::string_view valor = a.valor("date1904").value_or("0");
            // An absent attribute reads as 0, so the 1900 system is the default.
            sistema_1904 = valor == "1" || valor == "true";
        } else if (nome == "sheet") {
            abas.push_back({std::string(a.valor("name").value_or("")), std::string(a.valor("id").value_or(""))});
        }
    }
    void fim(std::string_view) override {}
    void texto(std::string_view) override {}
};

// The shared strings: every text of one <si>, phonetic runs left out.
class LeitorTextosComuns final : public LeitorXml {
public:
    LeitorTextosComuns(Textos& textos, std::vector<std::uint64_t>& posicoes)
        : textos_(textos), posicoes_(posicoes) {}

    void inicio(std::string_view nome, const Atributos&) override {
        if (nome == "si") {
            atual_.clear();
        } else if (nome == "rPh") {
            // A counter rather than a flag, so a <t> anywhere inside a phonetic run stays out of
            // the text.
            ++foneticos_;
        } else if (nome == "t") {
            coletando_ = foneticos_ == 0;
        }
    }
    void fim(std::string_view nome) override {
        if (nome == "si") {
            // Every <si> pushes one entry, even an empty one, so the n-th position matches
            // shared-string index n. Escapes are undone on the whole text, since the pieces of one
            // text may split an escape.
            posicoes_.push_back(textos_.guardar(desfazer_escapes(atual_)));
        } else if (nome == "rPh") {
            --foneticos_;
        } else if (nome == "t") {
            coletando_ = false;
        }
    }
    void texto(std::string_view pedaco) override {
        // The text of one element may arrive in several pieces.
        if (coletando_) atual_.append(pedaco);
    }

private:
    Textos& textos_;
    std::vector<std::uint64_t>& posicoes_;
    std::string atual_;
    int foneticos_ = 0;
    bool coletando_ = false;
};

class LeitorEstilos final : public LeitorXml {
public:
    std::unordered_map<std::uint32_t, ClasseFormato> proprios;
    std::vector<std::uint32_t> formatos_xf;

    void inicio(std::string_view nome, const Atributos& a) override {
        if (nome == "numFmt") {
            const auto id = inteiro<std::uint32_t>(a.valor("numFmtId").value_or(""));
            // A numFmt without a readable id is dropped.
            if (id) proprios[*id] = classificar_formato(a.valor("formatCode").value_or(""));
        } else if (nome == "cellXfs") {
            dentro_xfs_ = true;
        } else if (nome == "xf" && dentro_xfs_) {
            // Each xf inside cellXfs is one style index, in order. A missing or unreadable
            // numFmtId counts as 0, and xf elements outside cellXfs are ignored.
            formatos_xf.push_back(inteiro<std::uint32_t>(a.valor("numFmtId").value_or("0")).value_or(0));
        }
    }
    void fim(std::string_view nome) override {
        if (nome == "cellXfs") dentro_xfs_ = false;
    }
    void texto(std::string_view) override {}

private:
    bool dentro_xfs_ = false;
};

struct Posicao {
    std::uint64_t linha;
    std::uint32_t coluna;
};

// "B12" -> row 11, column 1; nothing for a malformed reference.
std::optional<Posicao> posicao_de(std::string_view ref) {
    std::size_t i = 0;
    std::uint64_t coluna = 0;
    // At most four letters are taken; a fifth stays in digitos, where inteiro rejects it. Trace
    // "B12": coluna = 2, digits "12", giving row 11, column 1.
    while (i < ref.size() && i < 4) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        coluna = coluna * 26 + static_cast<std::uint64_t>(c - 'A' + 1);
        ++i;
    }
    if (i == 0) return std::nullopt;
    const std::string_view digitos = ref.substr(i);
    // Empty, zero-led or longer than eight digits is refused; the grid limits are checked by the
    // caller.
    if (digitos.empty() || digitos.size() > 8 || digitos.front() == '0') return std::nullopt;
    const auto linha = inteiro<std::uint64_t>(digitos);
    if (!linha) return std::nullopt;
    return Posicao{*linha - 1, static_cast<std::uint32_t>(coluna - 1)};
}

// A value without white space at either end is its own trimmed text; most
// values are, and the check is far cheaper than trimming.
std::string_view aparar(std::string_view t) {
    // Only printable ASCII other than space counts as non-space, so any other byte at an end,
    // UTF-8 bytes included, takes the full trim.
    const auto sem_espaco = [](char c) { return c > ' ' && c < '\x7F'; };
    if (!t.empty() && sem_espaco(t.front()) && sem_espaco(t.back())) return t;
    return texto::aparar(t);
}

std::optional<double> numero_de(std::string_view t) {
    t = aparar(t);
    // Up to 15 digits a whole number is exact as a double.
    if (!t.empty() && t.size() <= 15 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::uint64_t n = 0;
        for (const char c : t) n = n * 10 + static_cast<std::uint64_t>(c - '0');
        return static_cast<double>(n);
    }
    double valor = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
    // from_chars must consume the whole trimmed text, and empty text is no number.
    if (erro != std::errc{} || fim != t.data() + t.size() || t.empty()) return std::nullopt;
    return valor;
}

// A text with its _xHHHH_ escapes undone: the text itself when it has none,
// as most have, else the undone text kept in `desfeito`.
std::string_view sem_escapes(std::string_view t, std::string& desfeito) {
    // The result may point into desfeito, so it stays valid only while desfeito is unchanged.
    if (t.find("_x") == std::string_view::npos) return t;
    desfeito = desfazer_escapes(t);
    return desfeito;
}

// What a cell's t attribute says its value is; anything unknown is a number.
enum class TipoCelula : std::uint8_t { numero, texto_comum, texto, logico, data, erro };

TipoCelula tipo_celula(std::string_view t) {
    if (t == "s") return TipoCelula::texto_comum;
    // Both an inline string and a formula's string result carry text.
    if (t == "inlineStr" || t == "str") return TipoCelula::texto;
    if (t == "b") return TipoCelula::logico;
    if (t == "d") return TipoCelula::data;
    if (t == "e") return TipoCelula::erro;
    return TipoCelula::numero;
}

// Reads a part by the fast reading or by expat; false when the fast reading
// left it to expat and it must be read again into a fresh reader.
Lido<bool> ler_parte(const Pacote& pacote, std::string_view parte, LeitorXml& leitor, bool rapida) {
    // The expat path yields either true or an error, so a second attempt always ends the reading.
    if (rapida) return ler_xml_rapido(pacote, parte, leitor);
    if (auto lido = ler_xml(pacote, parte, leitor); !lido) return std::unexpected(std::move(lido.error()));
    return true;
}

// What a worksheet part needs to be read.
struct Contexto {
    // Left null when only bounds are read, since guardar is never reached then.
    const Textos* comuns = nullptr;
    const std::vector<std::uint64_t>* posicoes_comuns = nullptr;
    const std::vector<ClasseFormato>* classes = nullptr;
    bool sistema_1904 = false;
};

// One worksheet, streamed. With no destination it only notes where the
// values are.
class LeitorPlanilha final : public LeitorXml {
public:
    LeitorPlanilha(DestinoCelulas* destino, Contexto contexto) : destino_(destino), contexto_(contexto) {}

    // The smallest box holding every cell with a value; it stays empty for a sheet with none.
    std::optional<Limites> limites;

    void inicio(std::string_view nome, const Atributos& a) override {
        // Elements outside sheetData are ignored, as are value elements outside a cell.
        if (nome == "sheetData") {
            dentro_dados_ = true;
        } else if (!dentro_dados_) {
            return;
        } else if (nome == "row") {
            abrir_linha(a);
        } else if (nome == "c") {
            abrir_celula(a);
        } else if (!dentro_celula_) {
            return;
        } else if (nome == "v") {
            coletando_ = true;
            // A cell counts as holding a value only once <v> or <is> opens; a cell with neither
            // adds nothing, not even to the bounds.
            tem_valor_ = true;
        } else if (nome == "is") {
            tem_valor_ = true;
        } else if (nome == "rPh") {
            ++foneticos_;
        } else if (nome == "t") {
            coletando_ = foneticos_ == 0;
        }
    }

    void fim(std::string_view nome) override {
        if (nome == "sheetData") {
            dentro_dados_ = false;
        } else if (nome == "c" && dentro_celula_) {
            fechar_celula();
        } else if (nome == "v" || nome == "t") {
            coletando_ = false;
        } else if (nome == "rPh") {
            --foneticos_;
        }
    }

    void texto(std::string_view pedaco) override {
        // Without a destination the text is dropped, since bounds need only positions.
        if (coletando_ && destino_ != nullptr) valor_.append(pedaco);
    }

private:
    void abrir_linha(const Atributos& a) {
        // A row without r follows the previous one; r is one-based, so r="5" gives row index 4.
        linha_ = proxima_linha_;
        if (const auto r = a.valor("r")) {
            const auto n = inteiro<std::uint64_t>(*r);
            if (!n || *n == 0 || *n > MAX_LINHAS_GRADE) return parar("row number beyond the sheet grid: " + std::string(*r));
            linha_ = *n - 1;
        }
        proxima_linha_ = linha_ + 1;
        // Unreferenced cells start again from the first column in each row.
        proxima_coluna_ = 0;
    }

    void abrir_celula(const Atributos& a) {
        dentro_celula_ = true;
        tem_valor_ = false;
        coletando_ = false;
        foneticos_ = 0;
        valor_.clear();
        // A cell without r takes the column after the previous cell, so one following C3 lands at
        // row 2, column 3.
        posicao_ = {linha_, proxima_coluna_};
        static constexpr std::array<std::string_view, 3> NOMES{"r", "t", "s"};
        const auto [r, t, s] = a.valores(NOMES);
        if (r) {
            const auto p = posicao_de(*r);
            if (!p) return parar("invalid cell reference: " + std::string(*r));
            posicao_ = *p;
        }
        if (posicao_.linha >= MAX_LINHAS_GRADE || posicao_.coluna >= MAX_COLUNAS_GRADE) {
            return parar("cell beyond the sheet grid: " + std::string(r.value_or("")));
        }
        tipo_ = tipo_celula(t.value_or("n"));
        // A missing or unreadable style counts as style 0.
        estilo_ = s ? inteiro<std::uint32_t>(*s).value_or(0) : 0;
    }

    void fechar_celula() {
        dentro_celula_ = false;
        coletando_ = false;
        // Advanced even for a cell without a value, so a later unreferenced cell still lands in
        // the right column.
        proxima_coluna_ = posicao_.coluna + 1;
        if (!tem_valor_) return;
        if (destino_ == nullptr) return marcar();
        guardar();
    }

    void marcar() {
        if (!limites) {
            limites = Limites{posicao_.linha, posicao_.coluna, posicao_.linha, posicao_.coluna};
            return;
        }
        limites->linha_inicial = std::min(limites->linha_inicial, posicao_.linha);
        limites->coluna_inicial = std::min(limites->coluna_inicial, posicao_.coluna);
        limites->linha_final = std::max(limites->linha_final, posicao_.linha);
        limites->coluna_final = std::max(limites->coluna_final, posicao_.coluna);
    }

    void guardar() {
        const auto [linha, coluna] = posicao_;
        if (tipo_ == TipoCelula::texto_comum) {
            // Some generators write a shared-string cell without its index;
            // office suites open it as an empty cell.
            const std::string_view indice_escrito = aparar(valor_);
            if (indice_escrito.empty()) return;
            const auto indice = inteiro<std::size_t>(indice_escrito);
            const auto& posicoes = *contexto_.posicoes_comuns;
            // An index that does not parse or lies past the list stops the reading.
            if (!indice || *indice >= posicoes.size()) return parar("shared string index out of range: " + valor_);
            const std::uint64_t posicao = posicoes[*indice];
            // The destination gets both the position in Textos and the text found there.
            return destino_->por_texto_comum(linha, coluna, posicao, contexto_.comuns->em(posicao));
        }
        if (tipo_ == TipoCelula::texto) return por_valor(*destino_, linha, coluna, sem_escapes(valor_, desfeito_));
        // Only "1" after trimming is true; any other text, 0 included, is false.
        if (tipo_ == TipoCelula::logico) return por_valor(*destino_, linha, coluna, aparar(valor_) == "1");
        // The text is passed unchanged as a TextoIso.
        if (tipo_ == TipoCelula::data) return por_valor(*destino_, linha, coluna, TextoIso{valor_});
        if (tipo_ == TipoCelula::erro) {
            // Newer error values (#SPILL!, #CALC!, ...) stay as the text stored.
            const auto erro = erro_de_texto(valor_);
            if (erro) return por_valor(*destino_, linha, coluna, *erro);
            return por_valor(*destino_, linha, coluna, std::string_view(valor_));
        }
        // A number cell with an empty or blank <v> stores nothing.
        if (aparar(valor_).empty()) return;
        const auto numero = numero_de(valor_);
        if (!numero) return parar("invalid number: " + valor_);
        const auto& classes = *contexto_.classes;
        // A style index past the XF list, as with a workbook without styles, gives a plain number.
        const ClasseFormato classe = estilo_ < classes.size() ? classes[estilo_] : ClasseFormato::numero;
        if (classe == ClasseFormato::numero) return por_valor(*destino_, linha, coluna, *numero);
        por_valor(*destino_, linha, coluna,
                  DiasGuardados{*numero, classe == ClasseFormato::duracao, contexto_.sistema_1904});
    }

    DestinoCelulas* destino_;
    Contexto contexto_;
    std::uint64_t linha_ = 0;
    std::uint64_t proxima_linha_ = 0;
    std::uint32_t proxima_coluna_ = 0;
    Posicao posicao_{0, 0};
    TipoCelula tipo_ = TipoCelula::numero;
    std::uint32_t estilo_ = 0;
    std::string valor_;
    std::string desfeito_;  // valor_ with its escapes undone, when it had any
    int foneticos_ = 0;
    bool dentro_dados_ = false;
    bool dentro_celula_ = false;
    bool tem_valor_ = false;
    bool coletando_ = false;
};

class LivroXlsx final : public LivroAberto {
public:
    LivroXlsx(Pacote pacote, std::vector<std::string> nomes, std::vector<std::string> partes,
              std::string parte_textos, std::string parte_estilos, bool sistema_1904)
        : pacote_(std::move(pacote)),
          nomes_(std::move(nomes)),
          partes_(std::move(partes)),
          parte_textos_(std::move(parte_textos)),
          parte_estilos_(std::move(parte_estilos)),
          sistema_1904_(sistema_1904) {}

    const std::vector<std::string>& nomes_abas() const override { return nomes_; }

    Lido<Aba> ler_aba(std::size_t indice) override {
        if (auto carregado = carregar_comuns(); !carregado) return std::unexpected(carregado.error());
        Aba aba(nomes_[indice], comuns_);
        // The Aba keeps comuns_ and receives the cells through ler_aba_em, then is finished.
        if (auto lido = ler_aba_em(indice, aba); !lido) return std::unexpected(std::move(lido.error()));
        aba.concluir();
        return aba;
    }

    Lido<void> ler_aba_em(std::size_t indice, DestinoCelulas& destino) override {
        // indice must be below the number of names, since it indexes partes_ unchecked.
        if (auto carregado = carregar_comuns(); !carregado) return std::unexpected(carregado.error());
        if (partes_[indice].empty()) return {};
        // The fast reading first; when it leaves the part to expat, what it
        // handed on so far is forgotten and the part is read again.
        for (const bool rapida : {true, false}) {
            // A new reader on each pass, so the expat pass starts from clean state.
            LeitorPlanilha leitor(&destino, Contexto{comuns_.get(), &posicoes_, &classes_, sistema_1904_});
            auto lido = ler_parte(pacote_, partes_[indice], leitor, rapida);
            if (!lido) return std::unexpected(std::move(lido.error()));
            if (*lido) break;
            destino.recomecar();
        }
        return {};
    }

    Lido<std::optional<Limites>> limites_aba(std::size_t indice) override {
        // No shared parts are loaded for bounds, and a sheet without a part has none.
        if (partes_[indice].empty()) return std::nullopt;
        LeitorPlanilha rapido(nullptr, Contexto{});
        auto lido_rapido = ler_parte(pacote_, partes_[indice], rapido, true);
        if (!lido_rapido) return std::unexpected(std::move(lido_rapido.error()));
        if (*lido_rapido) return rapido.limites;
        // A second reader rather than the first, which still holds state from the declined fast
        // pass.
        LeitorPlanilha leitor(nullptr, Contexto{});
        if (auto lido = ler_xml(pacote_, partes_[indice], leitor); !lido) return std::unexpected(lido.error());
        return leitor.limites;
    }

private:
    // The shared strings and styles serve every sheet; they are read on the
    // first full reading only, never for bounds.
    Lido<void> carregar_comuns() {
        if (comuns_) return {};
        auto textos = std::make_shared<Textos>();
        // Each pass starts from empty Textos and positions, so a declined fast pass leaves nothing
        // behind; without a shared-strings part the Textos stays empty.
        for (const bool rapida : {true, false}) {
            if (parte_textos_.empty()) break;
            *textos = Textos();
            posicoes_.clear();
            LeitorTextosComuns leitor(*textos, posicoes_);
            auto lido = ler_parte(pacote_, parte_textos_, leitor, rapida);
            if (!lido) return std::unexpected(std::move(lido.error()));
            if (*lido) break;
        }
        if (!parte_estilos_.empty()) {
            LeitorEstilos leitor;
            // Styles are read only with expat.
            if (auto lido = ler_xml(pacote_, parte_estilos_, leitor); !lido) return lido;
            for (const std::uint32_t id : leitor.formatos_xf) {
                const auto proprio = leitor.proprios.find(id);
                // A custom format of the same id wins over the built-in classification; the n-th
                // class belongs to style index n.
                classes_.push_back(proprio != leitor.proprios.end() ? proprio->second
                                                                    : classificar_formato_embutido(id));
            }
        }
        comuns_ = std::move(textos);
        return {};
    }

    Pacote pacote_;
    std::vector<std::string> nomes_;
    std::vector<std::string> partes_;  // empty for a sheet without cells (a chart sheet)
    std::string parte_textos_;
    std::string parte_estilos_;
    bool sistema_1904_;
    std::shared_ptr<const Textos> comuns_;
    std::vector<std::uint64_t> posicoes_;
    std::vector<ClasseFormato> classes_;
};

// An encrypted OOXML workbook is a compound document holding an
// "EncryptedPackage" stream; any other compound document is not an XLSX.
ErroLeitor erro_de_composto(const std::filesystem::path& caminho) {
    // The length is given because the literal holds zero bytes, which would otherwise end it
    // early.
    const std::string nome_utf16("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    // If the file cannot be opened the loop never runs, and the plain compound-document error is
    // returned.
    so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    std::string janela;
    char bloco[1 << 16];
    ssize_t lidos = 0;
    while (arquivo.fd() >= 0 && (lidos = ::read(arquivo.fd(), bloco, sizeof bloco)) > 0) {
        janela.append(bloco, static_cast<std::size_t>(lidos));
        if (janela.find(nome_utf16) != std::string::npos) {
            return livro_protegido("encrypted package");
        }
        // Keeps only the tail as long as the name, so a name split across two reads is still found
        // while the window stays within one block plus the name.
        janela.erase(0, janela.size() - std::min(janela.size(), nome_utf16.size()));
    }
    return {"Not an XLSX workbook: compound document"};
}

bool e_composto(const std::filesystem::path& caminho) {
    so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    char inicio[8] = {};
    // False when the file cannot be opened or is shorter than eight bytes.
    return arquivo.fd() >= 0 && ::read(arquivo.fd(), inicio, sizeof inicio) == sizeof inicio &&
           std::string_view(inicio, sizeof inicio) == ASSINATURA_COMPOSTO;
}

}  // namespace

std::string desfazer_escapes(std::string_view t) {
    if (t.find("_x") == std::string_view::npos) return std::string(t);
    std::string saida;
    saida.reserve(t.size());
    const auto unidade_em = [&](std::size_t i) -> std::optional<std::uint32_t> {
        // An escape is exactly seven characters: _x, four hex digits, and a closing underscore.
        if (i + 7 > t.size() || t.substr(i, 2) != "_x" || t[i + 6] != '_') return std::nullopt;
        return hex4(t.substr(i + 2, 4));
    };
    std::size_t i = 0;
    while (i < t.size()) {
        const auto u = unidade_em(i);
        if (!u) {
            // Anything that is not a whole escape, including _x with bad digits, is copied byte by
            // byte.
            saida += t[i++];
            continue;
        }
        i += 7;
        // A high surrogate followed by an escaped low one becomes one code point: _xD83D__xDE00_
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (*u >= 0xD800 && *u <= 0xDBFF) {
            const auto baixa = unidade_em(i);
            if (baixa && *baixa >= 0xDC00 && *baixa <= 0xDFFF) {
                texto::anexar_utf8(saida, 0x10000 + ((*u - 0xD800) << 10U) + (*baixa - 0xDC00));
                i += 7;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD.
        texto::anexar_utf8(saida, (*u >= 0xD800 && *u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{*u});
    }
    return saida;
}

ClasseFormato classificar_formato(std::string_view codigo) {
    bool data = false;
    // A date letter anywhere outside quotes, escapes and brackets marks a date: "dd/mm/yyyy" gives
    // data_hora, while "0.00" and "0\"d\"" give numero.
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        const char c = codigo[i];
        if (c == '"') {
            const std::size_t fim = codigo.find('"', i + 1);
            // An unclosed quote hides the rest of the code.
            i = fim == std::string_view::npos ? codigo.size() : fim;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // an escaped, spacing or fill character is shown, not interpreted
        } else if (c == '[') {
            // An unclosed bracket runs to the end of the code.
            const std::size_t fim = std::min(codigo.find(']', i), codigo.size());
            const std::string conteudo = texto::minusculas_ascii(codigo.substr(i + 1, fim - i - 1));
            // [h], [mm], [ss]: elapsed time, a duration rather than a moment.
            const bool decorrido = !conteudo.empty() && (conteudo[0] == 'h' || conteudo[0] == 'm' || conteudo[0] == 's') &&
                                   std::all_of(conteudo.begin(), conteudo.end(), [&](char x) { return x == conteudo[0]; });
            // Returned at once, so "[h]:mm:ss" is a duration even though it also holds date
            // letters.
            if (decorrido) return ClasseFormato::duracao;
            // Other brackets, such as colors or conditions, are skipped whole, so "[Red]0" stays a
            // number.
            i = fim;
        } else {
            // OR-ing in 0x20 folds an upper-case letter to lower case, so 'D' counts like 'd'.
            const char m = static_cast<char>(c | 0x20);
            data = data || m == 'd' || m == 'm' || m == 'y' || m == 'h' || m == 's';
        }
    }
    return data ? ClasseFormato::data_hora : ClasseFormato::numero;
}

ClasseFormato classificar_formato_embutido(std::uint32_t id) {
    // Id 46 is a duration, the listed ids are dates or times, and any other id is a plain number.
    if (id == 46) return ClasseFormato::duracao;
    const bool data = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 ||
                      (id >= 50 && id <= 58) || (id >= 71 && id <= 81);
    return data ? ClasseFormato::data_hora : ClasseFormato::numero;
}

Lido<std::unique_ptr<LivroAberto>> abrir_xlsx(const std::filesystem::path& caminho) {
    // Checked before the package is opened, so an encrypted workbook is reported as protected
    // rather than as a broken package.
    if (e_composto(caminho)) return std::unexpected(erro_de_composto(caminho));
    auto pacote = Pacote::abrir(caminho);
    if (!pacote) return std::unexpected(pacote.error());

    auto raiz = relacoes_da_parte(*pacote, "");
    if (!raiz) return std::unexpected(raiz.error());
    const Relacao* documento = raiz->do_tipo("/officeDocument");
    // Without an officeDocument relationship, the usual workbook part name is tried.
    const std::string parte_livro = documento != nullptr ? resolver_parte("", documento->alvo) : "xl/workbook.xml";

    LeitorPastaDeTrabalho livro;
    if (auto lido = ler_xml(*pacote, parte_livro, livro); !lido) return std::unexpected(lido.error());
    auto relacoes = relacoes_da_parte(*pacote, parte_livro);
    if (!relacoes) return std::unexpected(relacoes.error());

    std::vector<std::string> nomes;
    std::vector<std::string> partes;
    std::unordered_set<std::string> com_celulas;
    for (AbaDeclarada& declarada : livro.abas) {
        const Relacao* r = relacoes->de_id(declarada.id_relacao);
        if (r == nullptr) return std::unexpected(ErroLeitor{"sheet without a part: " + declarada.nome});
        const bool tem_celulas = r->tipo.ends_with("/worksheet") || r->tipo.ends_with("/macrosheet");
        // Sheets of other relationship types keep their name but get an empty part, and read as
        // empty.
        partes.push_back(tem_celulas ? resolver_parte(parte_livro, r->alvo) : std::string());
        // Each sheet is read on its own: sheets sharing one part would make a
        // small package cost its largest part times the number of sheets.
        if (tem_celulas && !com_celulas.insert(partes.back()).second) {
            return std::unexpected(ErroLeitor{"two sheets share one part: " + partes.back()});
        }
        nomes.push_back(std::move(declarada.nome));
    }
    // Both parts are optional; an empty name passed on means the workbook has none.
    const Relacao* textos = relacoes->do_tipo("/sharedStrings");
    const Relacao* estilos = relacoes->do_tipo("/styles");
    return std::make_unique<LivroXlsx>(std::move(*pacote), std::move(nomes), std::move(partes),
                                       textos != nullptr ? resolver_parte(parte_livro, textos->alvo) : std::string(),
                                       estilos != nullptr ? resolver_parte(parte_livro, estilos->alvo) : std::string(),
                                       livro.sistema_1904);
}

}  // namespace conversao::planilha
