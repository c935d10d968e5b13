/*
 * Reads an XLSB workbook by streaming the records of each binary part through Registros, which
 * keeps only the record types a filter asks for and hands them one by one to a handler. abrir_xlsb
 * first checks protection and opens the package. It then finds the workbook part through the root
 * relationships, reads the sheet declarations and the 1904 flag, and maps each sheet to its part
 * through the workbook's relationships. LivroXlsb loads the shared strings and the XF format
 * classes on the first full sheet reading. Each worksheet's cell records then go to a LeitorFolha,
 * which stores typed values in an Aba or, without one, only notes the bounds.
 */
#include "planilha/xlsb.hpp"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "planilha/binario.hpp"
#include "planilha/pacote.hpp"
#include "planilha/protecao.hpp"
#include "planilha/relacoes.hpp"
#include "planilha/xlsx.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {

namespace {

namespace registro {
// Type numbers as decoded by cabecalho; the interest filters below pick records by these numbers
// and the cell reader dispatches on them.
constexpr std::uint32_t row_hdr = 0x00;
constexpr std::uint32_t cell_rk = 0x02;
constexpr std::uint32_t cell_error = 0x03;
constexpr std::uint32_t cell_bool = 0x04;
constexpr std::uint32_t cell_real = 0x05;
constexpr std::uint32_t cell_st = 0x06;
constexpr std::uint32_t cell_isst = 0x07;
constexpr std::uint32_t fmla_string = 0x08;
constexpr std::uint32_t fmla_num = 0x09;
constexpr std::uint32_t fmla_bool = 0x0A;
constexpr std::uint32_t fmla_error = 0x0B;
constexpr std::uint32_t sst_item = 0x13;
constexpr std::uint32_t fmt = 0x2C;
constexpr std::uint32_t xf = 0x2F;
constexpr std::uint32_t cell_rstring = 0x3E;
constexpr std::uint32_t end_sheet_data = 0x92;
constexpr std::uint32_t wb_prop = 0x99;
constexpr std::uint32_t bundle_sh = 0x9C;
constexpr std::uint32_t begin_cell_xfs = 0x269;
constexpr std::uint32_t end_cell_xfs = 0x26A;
}  // namespace registro

using Tratar = std::function<Lido<bool>(std::uint32_t, std::string_view)>;

// Every error from this reader carries the XLSB prefix, so callers can tell which format failed.
ErroLeitor erro(std::string problema) { return {"XLSB: " + std::move(problema)}; }

// A record header: a type of one or two bytes and a size of up to four,
// seven bits in each byte, the high bit saying another byte follows.
struct Cabecalho {
    std::uint32_t tipo = 0;
    std::uint32_t tamanho = 0;
    std::size_t bytes = 0;
};

// Nothing when the bytes end before the header does.
Lido<std::optional<Cabecalho>> cabecalho(std::string_view b) {
    Cabecalho c;
    std::size_t i = 0;
    // A break skips the loop's own ++i and leaves i on the byte that ended the loop, so i is moved
    // past it by hand after each loop. Example: bytes 81 01 05 (hex) give type 1 | 1<<7 = 129,
    // size 5 and a three-byte header.
    for (int k = 0; k < 2; ++k, ++i) {
        if (i >= b.size()) return std::nullopt;
        const auto byte = static_cast<unsigned char>(b[i]);
        c.tipo |= static_cast<std::uint32_t>(byte & 0x7FU) << (7 * k);
        if ((byte & 0x80U) == 0) break;
        // A second type byte that still has its high bit set would ask for a third, which the
        // format does not allow.
        if (k == 1) return std::unexpected(erro("invalid record type"));
    }
    ++i;
    for (int k = 0; k < 4; ++k, ++i) {
        if (i >= b.size()) return std::nullopt;
        const auto byte = static_cast<unsigned char>(b[i]);
        c.tamanho |= static_cast<std::uint32_t>(byte & 0x7FU) << (7 * k);
        if ((byte & 0x80U) == 0) break;
        if (k == 3) return std::unexpected(erro("invalid record size"));
    }
    // i is again on the last size byte, so the header length is one more than it.
    c.bytes = i + 1;
    return c;
}

// The records of a part as they inflate; only the wanted ones are kept in
// memory, and only one at a time.
class Registros {
public:
    // tratar is held by reference, so it must outlive this object, as it does inside percorrer.
    Registros(std::function<bool(std::uint32_t)> interessa, const Tratar& tratar)
        : interessa_(std::move(interessa)), tratar_(tratar) {}

    // False once the reading should stop (an error, or the handler is done).
    bool consumir(std::string_view bloco) {
        // Each pass spends bytes in one of three states: skipping an unwanted body, filling a
        // wanted record, or growing a header byte by byte. A block may begin or end anywhere
        // inside a record or header.
        while (!bloco.empty() && continuar()) {
            if (pular_ > 0) {
                // A skip longer than the block carries over, and the rest is dropped from the
                // following blocks.
                const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(pular_, bloco.size()));
                pular_ -= k;
                bloco.remove_prefix(k);
                continue;
            }
            if (atual_) {
                // Takes no more than the record still lacks, so the remaining bytes start the next
                // header.
                const std::size_t k = std::min<std::size_t>(bloco.size(), atual_->tamanho - guardado_.size());
                guardado_.append(bloco.substr(0, k));
                bloco.remove_prefix(k);
            } else {
                // A header is at most six bytes: taken one at a time, it
                // never swallows the start of its record.
                guardado_ += bloco.front();
                bloco.remove_prefix(1);
                // comecar returns false for an incomplete header, for an unwanted record (now
                // counted in pular_) or for an error, which then ends the loop through continuar.
                if (!comecar()) continue;
            }
            // The check comes after both branches, so a wanted record of size zero is delivered as
            // soon as its header is complete, even when the block ends right there.
            if (atual_ && guardado_.size() == atual_->tamanho) entregar();
        }
        return continuar();
    }

    Lido<void> terminar() const {
        // An error from parsing or from the handler wins. Once the handler has stopped, leftover
        // bytes do not matter. Otherwise, a pending skip, a record short of its size or a partial
        // header in guardado_ means the part ended mid-record.
        if (erro_) return std::unexpected(*erro_);
        if (!parado_ && (pular_ > 0 || atual_ || !guardado_.empty())) return std::unexpected(erro("truncated record"));
        return {};
    }

private:
    bool continuar() const { return !erro_ && !parado_; }

    // True once a whole header of a wanted record has been read.
    bool comecar() {
        // Here guardado_ holds only header bytes, so once a header parses it is cleared to receive
        // the body.
        auto lido = cabecalho(guardado_);
        if (!lido) {
            erro_ = lido.error();
            return false;
        }
        if (!*lido) return false;
        guardado_.clear();
        // Unwanted records are never stored, so the size limit below applies to wanted ones only,
        // and a skipped body may be of any size.
        if (!interessa_((*lido)->tipo)) {
            pular_ = (*lido)->tamanho;
            return false;
        }
        if ((*lido)->tamanho > LIMITE_REGISTRO_XLSB) {
            erro_ = erro("record too large");
            return false;
        }
        atual_ = **lido;
        return true;
    }

    void entregar() {
        // A handler error ends the reading as a failure, while a handler result of false ends it
        // cleanly, as end_sheet_data does for worksheets.
        auto tratado = tratar_(atual_->tipo, guardado_);
        if (!tratado) {
            erro_ = tratado.error();
        } else if (!*tratado) {
            parado_ = true;
        }
        guardado_.clear();
        atual_.reset();
    }

    std::function<bool(std::uint32_t)> interessa_;
    const Tratar& tratar_;
    // The partial header while atual_ is empty, then the body of the wanted record.
    std::string guardado_;
    std::optional<Cabecalho> atual_;
    // Bytes of an unwanted body still to skip.
    std::uint64_t pular_ = 0;
    std::optional<ErroLeitor> erro_;
    bool parado_ = false;
};

// Looks the part up by name and feeds each inflated block to a Registros, returning consumir's
// result to the package's walk. A failure of the walk itself is reported before any record-level
// error.
Lido<void> percorrer(const Pacote& pacote, std::string_view parte, std::function<bool(std::uint32_t)> interessa,
                     const Tratar& tratar) {
    const auto indice = pacote.localizar(parte);
    if (!indice) return std::unexpected(erro("missing part " + std::string(parte)));
    Registros registros(std::move(interessa), tratar);
    auto lido = pacote.percorrer(*indice, [&](std::string_view bloco) { return registros.consumir(bloco); });
    if (!lido) return lido;
    return registros.terminar();
}

// XLWideString: a count of UTF-16 code units, then the units.
std::optional<std::string> texto_largo(std::string_view d, std::size_t& posicao) {
    // The first test keeps d.size() - 4 from wrapping for records shorter than four bytes.
    if (d.size() < 4 || posicao > d.size() - 4) return std::nullopt;
    const std::uint32_t n = binario::u32(d, posicao);
    posicao += 4;
    // Comparing n with half the remaining bytes refuses a count longer than the record without
    // multiplying n. For example, n = 3 needs six bytes after the count. posicao ends just past
    // the text so a following field can be read.
    if (n > (d.size() - posicao) / 2) return std::nullopt;
    std::string texto = binario::utf16le(d.substr(posicao, std::size_t{n} * 2));
    posicao += std::size_t{n} * 2;
    return texto;
}

// Points at the workbook's loaded shared-string positions and XF classes. It is left null when
// only bounds are wanted, since guardar is never reached then.
struct Contexto {
    const std::vector<std::uint64_t>* posicoes_comuns = nullptr;
    const std::vector<ClasseFormato>* classes = nullptr;
    bool sistema_1904 = false;
};

// One worksheet's cell records; without a sheet it only notes the bounds.
class LeitorFolha {
public:
    LeitorFolha(Aba* aba, Contexto contexto) : aba_(aba), contexto_(contexto) {}

    // The smallest box holding every cell record seen; it stays empty for a sheet with none.
    std::optional<Limites> limites;

    Lido<bool> tratar(std::uint32_t tipo, std::string_view d) {
        // Returning false makes Registros stop, so nothing after the sheet data is parsed.
        if (tipo == registro::end_sheet_data) return false;
        if (tipo == registro::row_hdr) {
            if (d.size() < 4) return std::unexpected(erro("truncated row record"));
            // The row applies to every cell record until the next row header.
            linha_ = binario::u32(d, 0);
            if (linha_ >= MAX_LINHAS_GRADE) return std::unexpected(erro("row beyond the sheet grid"));
            return true;
        }
        if (d.size() < 8) return std::unexpected(erro("truncated cell record"));
        // Every cell record opens with its column and then, in the low 24 bits of the next four
        // bytes, its style index; the value starts at byte 8.
        const std::uint32_t coluna = binario::u32(d, 0);
        if (coluna >= MAX_COLUNAS_GRADE) return std::unexpected(erro("cell beyond the sheet grid"));
        // Bounds are noted before the type is looked at, so they cover every record e_celula lets
        // through, even types guardar stores nothing for.
        marcar(coluna);
        if (aba_ == nullptr) return true;
        if (auto guardado = guardar(tipo, coluna, binario::u32(d, 4) & 0xFFFFFFU, d); !guardado) {
            return std::unexpected(guardado.error());
        }
        return true;
    }

private:
    Lido<void> guardar(std::uint32_t tipo, std::uint32_t coluna, std::uint32_t estilo, std::string_view d) {
        // The record must hold n value bytes after its eight-byte head.
        const auto precisa = [&](std::size_t n) -> Lido<void> {
            if (d.size() < 8 + n) return std::unexpected(erro("truncated cell record"));
            return {};
        };
        switch (tipo) {
            case registro::cell_rk:
                if (auto ok = precisa(4); !ok) return ok;
                return numero(coluna, estilo, binario::rk(binario::u32(d, 8)));
            case registro::cell_real:
            case registro::fmla_num:
                if (auto ok = precisa(8); !ok) return ok;
                return numero(coluna, estilo, binario::f64(d, 8));
            case registro::cell_bool:
            case registro::fmla_bool:
                if (auto ok = precisa(1); !ok) return ok;
                por_valor(*aba_, linha_, coluna, d[8] != 0);
                return {};
            case registro::cell_error:
            case registro::fmla_error: {
                if (auto ok = precisa(1); !ok) return ok;
                const auto codigo = static_cast<std::uint8_t>(d[8]);
                if (const auto conhecido = erro_de_codigo(codigo)) {
                    por_valor(*aba_, linha_, coluna, *conhecido);
                } else {
                    // An unknown code keeps its number as text; for example, code 99 becomes
                    // #Err99.
                    por_valor(*aba_, linha_, coluna, std::string_view("#Err" + std::to_string(codigo)));
                }
                return {};
            }
            case registro::cell_isst: {
                if (auto ok = precisa(4); !ok) return ok;
                const std::uint32_t indice = binario::u32(d, 8);
                // posicoes_comuns maps the n-th shared string to its place in the Textos the Aba
                // shares.
                if (indice >= contexto_.posicoes_comuns->size()) {
                    return std::unexpected(erro("shared string index out of range"));
                }
                aba_->por_texto_comum(linha_, coluna, (*contexto_.posicoes_comuns)[indice]);
                return {};
            }
            case registro::cell_st:
            case registro::fmla_string:
            case registro::cell_rstring: {
                // In cell_rstring the text starts one byte later than in the other text records.
                std::size_t posicao = tipo == registro::cell_rstring ? 9 : 8;
                const auto texto = texto_largo(d, posicao);
                if (!texto) return std::unexpected(erro("text beyond its record"));
                aba_->por_texto(linha_, coluna, *texto);
                return {};
            }
            default: return {};
        }
    }

    Lido<void> numero(std::uint32_t coluna, std::uint32_t estilo, double valor) {
        const auto& classes = *contexto_.classes;
        // A style index past the XF list reads as a plain number. For example, if classes[3] is
        // data_hora, the value 45000 at style 3 is stored as days rather than as a number.
        const ClasseFormato classe = estilo < classes.size() ? classes[estilo] : ClasseFormato::numero;
        if (classe == ClasseFormato::numero) {
            por_valor(*aba_, linha_, coluna, valor);
        } else {
            por_valor(*aba_, linha_, coluna, DiasGuardados{valor, classe == ClasseFormato::duracao, contexto_.sistema_1904});
        }
        return {};
    }

    void marcar(std::uint32_t coluna) {
        // The first cell sets all four edges; later ones only widen them.
        if (!limites) {
            limites = Limites{linha_, coluna, linha_, coluna};
            return;
        }
        limites->linha_inicial = std::min<std::uint64_t>(limites->linha_inicial, linha_);
        limites->coluna_inicial = std::min(limites->coluna_inicial, coluna);
        limites->linha_final = std::max<std::uint64_t>(limites->linha_final, linha_);
        limites->coluna_final = std::max(limites->coluna_final, coluna);
    }

    Aba* aba_;
    Contexto contexto_;
    std::uint64_t linha_ = 0;
};

bool e_celula(std::uint32_t tipo) {
    // row_hdr is 0 and so falls inside the range, letting row headers through. end_sheet_data is
    // wanted so the handler can stop there.
    return tipo <= registro::fmla_error || tipo == registro::cell_rstring || tipo == registro::end_sheet_data;
}

class LivroXlsb final : public LivroAberto {
public:
    LivroXlsb(Pacote pacote, std::vector<std::string> nomes, std::vector<std::string> partes, std::string parte_textos,
              std::string parte_estilos, bool sistema_1904)
        : pacote_(std::move(pacote)),
          nomes_(std::move(nomes)),
          partes_(std::move(partes)),
          parte_textos_(std::move(parte_textos)),
          parte_estilos_(std::move(parte_estilos)),
          sistema_1904_(sistema_1904) {}

    const std::vector<std::string>& nomes_abas() const override { return nomes_; }

    Lido<Aba> ler_aba(std::size_t indice) override {
        // indice must be below the number of names, since it indexes nomes_ and partes_ unchecked.
        // The shared parts are loaded first because the Aba keeps comuns_.
        if (auto carregado = carregar_comuns(); !carregado) return std::unexpected(carregado.error());
        Aba aba(nomes_[indice], comuns_);
        LeitorFolha leitor(&aba, Contexto{&posicoes_, &classes_, sistema_1904_});
        if (auto lido = ler_folha(indice, leitor); !lido) return std::unexpected(lido.error());
        aba.concluir();
        return aba;
    }

    Lido<std::optional<Limites>> limites_aba(std::size_t indice) override {
        // No shared strings or styles are loaded for bounds; with a null Aba the empty Contexto is
        // never read.
        LeitorFolha leitor(nullptr, Contexto{});
        if (auto lido = ler_folha(indice, leitor); !lido) return std::unexpected(lido.error());
        return leitor.limites;
    }

private:
    Lido<void> ler_folha(std::size_t indice, LeitorFolha& leitor) const {
        // A sheet whose part is empty, i.e. one that is not a worksheet or macrosheet, yields no
        // cells and no bounds.
        if (partes_[indice].empty()) return {};
        return percorrer(pacote_, partes_[indice], &e_celula,
                         [&](std::uint32_t tipo, std::string_view d) { return leitor.tratar(tipo, d); });
    }

    // The shared strings and styles serve every sheet; they are read on the
    // first full reading only, never for the names or the bounds.
    Lido<void> carregar_comuns() {
        // comuns_ is set only after both parts are read, so its presence marks a finished load.
        if (comuns_) return {};
        auto textos = std::make_shared<Textos>();
        if (!parte_textos_.empty()) {
            auto lido = percorrer(pacote_, parte_textos_, [](std::uint32_t t) { return t == registro::sst_item; },
                                  [&](std::uint32_t, std::string_view d) -> Lido<bool> {
                                      // Each shared-string record holds one byte before its text.
                                      // The n-th record pushes the n-th position, keeping
                                      // cell_isst indices aligned.
                                      std::size_t posicao = 1;
                                      const auto texto = texto_largo(d, posicao);
                                      if (!texto) return std::unexpected(erro("shared string beyond its record"));
                                      posicoes_.push_back(textos->guardar(*texto));
                                      return true;
                                  });
            if (!lido) return lido;
        }
        if (!parte_estilos_.empty()) {
            if (auto lido = carregar_estilos(); !lido) return lido;
        }
        comuns_ = std::move(textos);
        return {};
    }

    Lido<void> carregar_estilos() {
        std::unordered_map<std::uint32_t, ClasseFormato> proprios;
        std::vector<std::uint32_t> formatos_xf;
        bool nos_xfs = false;
        const auto interessa = [](std::uint32_t t) {
            return t == registro::fmt || t == registro::xf || t == registro::begin_cell_xfs || t == registro::end_cell_xfs;
        };
        auto lido = percorrer(pacote_, parte_estilos_, interessa, [&](std::uint32_t tipo, std::string_view d) -> Lido<bool> {
            if (tipo == registro::begin_cell_xfs || tipo == registro::end_cell_xfs) {
                // Only XF records between begin_cell_xfs and end_cell_xfs are cell formats; XF
                // records elsewhere are ignored.
                nos_xfs = tipo == registro::begin_cell_xfs;
            } else if (tipo == registro::fmt) {
                std::size_t posicao = 2;
                // The format id is in the first two bytes and the format code is a wide string
                // after them; the size test keeps the id read in bounds.
                const auto codigo = d.size() >= 2 ? texto_largo(d, posicao) : std::nullopt;
                if (!codigo) return std::unexpected(erro("truncated number format record"));
                proprios[binario::u16(d, 0)] = classificar_formato(*codigo);
            } else if (nos_xfs) {
                if (d.size() < 4) return std::unexpected(erro("truncated XF record"));
                // The XF's number format id is at byte 2. The XF's place in formatos_xf is the
                // style index cells refer to.
                formatos_xf.push_back(binario::u16(d, 2));
            }
            return true;
        });
        if (!lido) return lido;
        // Ids are resolved only after the whole part is read, so fmt records may come before or
        // after the XFs.
        for (const std::uint32_t id : formatos_xf) {
            const auto proprio = proprios.find(id);
            // A custom format of the same id wins over the built-in classification.
            classes_.push_back(proprio != proprios.end() ? proprio->second : classificar_formato_embutido(id));
        }
        return {};
    }

    Pacote pacote_;
    std::vector<std::string> nomes_;
    std::vector<std::string> partes_;  // empty for a sheet without cells
    std::string parte_textos_;
    std::string parte_estilos_;
    bool sistema_1904_;
    std::shared_ptr<const Textos> comuns_;
    std::vector<std::uint64_t> posicoes_;
    std::vector<ClasseFormato> classes_;
};

struct FolhaDoLivro {
    std::string nome;
    std::string id_relacao;
};

}  // namespace

Lido<std::unique_ptr<LivroAberto>> abrir_xlsb(const std::filesystem::path& caminho) {
    // Protection is checked before the file is opened as a package.
    if (auto protegido = protecao_do_livro(caminho)) return std::unexpected(*protegido);
    auto pacote = Pacote::abrir(caminho);
    if (!pacote) return std::unexpected(pacote.error());
    auto raiz = relacoes_da_parte(*pacote, "");
    if (!raiz) return std::unexpected(raiz.error());
    const Relacao* documento = raiz->do_tipo("/officeDocument");
    // Without an officeDocument relationship, the usual workbook part name is tried.
    const std::string parte_livro = documento != nullptr ? resolver_parte("", documento->alvo) : "xl/workbook.bin";
    // A workbook part not ending in .bin, as in an XLSX package, is refused here.
    if (!parte_livro.ends_with(".bin")) return std::unexpected(erro("not an XLSB workbook: " + parte_livro));

    std::vector<FolhaDoLivro> declaradas;
    bool sistema_1904 = false;
    const auto interessa = [](std::uint32_t t) { return t == registro::wb_prop || t == registro::bundle_sh; };
    auto lido = percorrer(*pacote, parte_livro, interessa, [&](std::uint32_t tipo, std::string_view d) -> Lido<bool> {
        if (tipo == registro::wb_prop) {
            // Bit 0 of the first four bytes is the 1904 flag. A shorter record gives false, and a
            // later record overwrites an earlier one.
            sistema_1904 = d.size() >= 4 && (binario::u32(d, 0) & 1U) != 0;
            return true;
        }
        // After eight leading bytes comes the relationship id, then the name. All ones at byte 8
        // means no id: the id stays empty and the name starts at byte 12.
        std::size_t posicao = 8;
        std::optional<std::string> id = std::string();
        if (d.size() >= 12 && binario::u32(d, 8) == 0xFFFFFFFF) {
            posicao = 12;
        } else {
            id = texto_largo(d, posicao);
        }
        // A failed id read skips the name read, so a missing id or a missing name both report a
        // truncated record.
        const auto nome = id ? texto_largo(d, posicao) : std::nullopt;
        if (!nome) return std::unexpected(erro("truncated sheet record"));
        declaradas.push_back({*nome, *id});
        return true;
    });
    if (!lido) return std::unexpected(lido.error());

    auto relacoes = relacoes_da_parte(*pacote, parte_livro);
    if (!relacoes) return std::unexpected(relacoes.error());
    std::vector<std::string> nomes;
    std::vector<std::string> partes;
    std::unordered_set<std::string> com_celulas;
    for (FolhaDoLivro& f : declaradas) {
        const Relacao* r = relacoes->de_id(f.id_relacao);
        if (r == nullptr) return std::unexpected(erro("sheet without a part: " + f.nome));
        // Sheets of other relationship types keep their name but get an empty part, and read as
        // empty.
        const bool tem_celulas = r->tipo.ends_with("/worksheet") || r->tipo.ends_with("/macrosheet");
        std::string parte = tem_celulas ? resolver_parte(parte_livro, r->alvo) : std::string();
        // As in XLSX: a part read once per sheet that names it.
        if (tem_celulas && !com_celulas.insert(parte).second) {
            return std::unexpected(erro("two sheets share one part: " + parte));
        }
        nomes.push_back(std::move(f.nome));
        partes.push_back(std::move(parte));
    }
    // Both parts are optional; an empty name passed on means the workbook has none.
    const Relacao* textos = relacoes->do_tipo("/sharedStrings");
    const Relacao* estilos = relacoes->do_tipo("/styles");
    return std::make_unique<LivroXlsb>(std::move(*pacote), std::move(nomes), std::move(partes),
                                       textos != nullptr ? resolver_parte(parte_livro, textos->alvo) : std::string(),
                                       estilos != nullptr ? resolver_parte(parte_livro, estilos->alvo) : std::string(),
                                       sistema_1904);
}

}  // namespace conversao::planilha
