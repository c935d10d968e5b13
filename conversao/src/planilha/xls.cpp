#include "planilha/xls.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unicode/ucnv.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "planilha/binario.hpp"
#include "planilha/cfb.hpp"
#include "planilha/protecao.hpp"
#include "planilha/xlsx.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

namespace registro {
constexpr std::uint16_t bof = 0x0809;
constexpr std::uint16_t eof = 0x000A;
constexpr std::uint16_t boundsheet = 0x0085;
constexpr std::uint16_t codepage = 0x0042;
constexpr std::uint16_t datemode = 0x0022;
constexpr std::uint16_t filepass = 0x002F;
constexpr std::uint16_t format = 0x041E;
constexpr std::uint16_t xf = 0x00E0;
constexpr std::uint16_t sst = 0x00FC;
constexpr std::uint16_t continuacao = 0x003C;
constexpr std::uint16_t labelsst = 0x00FD;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t rstring = 0x00D6;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t mulrk = 0x00BD;
constexpr std::uint16_t boolerr = 0x0205;
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t shrfmla = 0x04BC;
constexpr std::uint16_t array = 0x0221;
constexpr std::uint16_t table = 0x0236;
}  // namespace registro

constexpr std::uint16_t VERSAO_BIFF8 = 0x0600;
constexpr std::uint16_t VERSAO_BIFF5 = 0x0500;
constexpr std::uint16_t SUBFLUXO_GLOBAIS = 0x0005;
constexpr std::uint16_t SUBFLUXO_GRAFICO = 0x0020;
constexpr std::uint8_t FOLHA_GRAFICO = 2;
constexpr std::uint8_t FOLHA_MODULO_VBA = 6;
constexpr std::uint32_t COLUNAS_XLS = 256;
constexpr std::uint32_t LINHAS_BIFF8 = 65536;
constexpr std::uint32_t LINHAS_BIFF5 = 16384;

ErroLeitor erro(std::string problema) { return {"XLS: " + std::move(problema)}; }

struct Registro {
    std::uint16_t tipo = 0;
    std::string_view dados;
    std::size_t fim = 0;  // where the next record starts
};

// The records of a stream from a position on; a record whose length runs
// past the stream's end is damage.
class Registros {
public:
    Registros(std::string_view fluxo, std::size_t posicao) : fluxo_(fluxo), posicao_(posicao) {}

    Lido<std::optional<Registro>> proximo() {
        if (posicao_ >= fluxo_.size()) return std::nullopt;
        if (fluxo_.size() - posicao_ < 4) return std::unexpected(erro("truncated record header"));
        Registro r;
        r.tipo = binario::u16(fluxo_, posicao_);
        const std::size_t tamanho = binario::u16(fluxo_, posicao_ + 2);
        if (tamanho > fluxo_.size() - posicao_ - 4) {
            return std::unexpected(erro("record longer than its stream at offset " + texto::numero(posicao_)));
        }
        r.dados = fluxo_.substr(posicao_ + 4, tamanho);
        r.fim = posicao_ + 4 + tamanho;
        posicao_ = r.fim;
        return r;
    }

    // The record followed by the CONTINUE records that carry the rest of it.
    std::vector<std::string_view> com_continuacoes(const Registro& r) const {
        std::vector<std::string_view> partes{r.dados};
        std::size_t p = r.fim;
        while (fluxo_.size() - p >= 4 && binario::u16(fluxo_, p) == registro::continuacao) {
            const std::size_t tamanho = binario::u16(fluxo_, p + 2);
            if (tamanho > fluxo_.size() - p - 4) break;
            partes.push_back(fluxo_.substr(p + 4, tamanho));
            p += 4 + tamanho;
        }
        return partes;
    }

private:
    std::string_view fluxo_;
    std::size_t posicao_;
};

// 8-bit texts of BIFF5, in the workbook's code page.
class PaginaDeCodigo {
public:
    explicit PaginaDeCodigo(std::uint16_t pagina) {
        std::string nome = "cp";
        if (pagina == 367) {
            nome = "US-ASCII";
        } else if (pagina == 10000 || pagina == 32768) {
            nome = "macintosh";
        } else if (pagina == 32769 || pagina == 1200) {
            nome = "cp1252";
        } else {
            texto::anexar_numero(nome, pagina);
        }
        UErrorCode estado = U_ZERO_ERROR;
        conversor_.reset(ucnv_open(nome.c_str(), &estado));
        if (U_FAILURE(estado)) {
            estado = U_ZERO_ERROR;
            conversor_.reset(ucnv_open("cp1252", &estado));
        }
    }

    std::string decodificar(std::string_view bytes) const {
        std::u16string unidades(bytes.size() * 2 + 1, u'\0');
        UErrorCode estado = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(conversor_.get(), unidades.data(), static_cast<int32_t>(unidades.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &estado);
        if (U_FAILURE(estado) || n < 0) return texto::utf8_com_substituicao(bytes);
        std::string saida;
        binario::Utf16ParaUtf8 conversor(saida);
        for (int32_t i = 0; i < n; ++i) conversor.unidade(unidades[static_cast<std::size_t>(i)]);
        conversor.terminar();
        return saida;
    }

private:
    struct Fechar {
        void operator()(UConverter* c) const { ucnv_close(c); }
    };
    std::unique_ptr<UConverter, Fechar> conversor_;
};

// Reads across a record and its CONTINUE records. A text's characters that
// cross into the next part start it with a fresh option byte saying whether
// they are stored in one or two bytes each.
class Trechos {
public:
    explicit Trechos(std::vector<std::string_view> partes) : partes_(std::move(partes)) {}

    bool acabou() {
        while (parte_ < partes_.size() && posicao_ == partes_[parte_].size()) {
            ++parte_;
            posicao_ = 0;
        }
        return parte_ == partes_.size();
    }

    bool bytes(std::size_t n, char* destino) {
        while (n > 0) {
            if (acabou()) return false;
            const std::size_t k = std::min(n, partes_[parte_].size() - posicao_);
            if (destino != nullptr) {
                std::memcpy(destino, partes_[parte_].data() + posicao_, k);
                destino += k;
            }
            posicao_ += k;
            n -= k;
        }
        return true;
    }

    template <typename N>
    std::optional<N> numero() {
        char b[sizeof(N)];
        if (!bytes(sizeof b, b)) return std::nullopt;
        const std::string_view v(b, sizeof b);
        if constexpr (sizeof(N) == 1) {
            return static_cast<N>(static_cast<unsigned char>(b[0]));
        } else if constexpr (sizeof(N) == 2) {
            return binario::u16(v, 0);
        } else {
            return binario::u32(v, 0);
        }
    }

    bool caracteres(std::size_t quantos, bool dois_bytes, std::string& destino) {
        binario::Utf16ParaUtf8 conversor(destino);
        while (quantos > 0) {
            if (parte_ >= partes_.size()) return false;
            if (posicao_ == partes_[parte_].size()) {
                if (++parte_ >= partes_.size() || partes_[parte_].empty()) return false;
                dois_bytes = (partes_[parte_][0] & 1) != 0;
                posicao_ = 1;
            }
            const std::string_view parte = partes_[parte_].substr(posicao_);
            const std::size_t n = std::min(quantos, dois_bytes ? parte.size() / 2 : parte.size());
            if (n == 0) return false;
            for (std::size_t i = 0; i < n; ++i) {
                conversor.unidade(dois_bytes ? static_cast<char16_t>(binario::u16(parte, 2 * i))
                                             : static_cast<char16_t>(static_cast<unsigned char>(parte[i])));
            }
            posicao_ += dois_bytes ? 2 * n : n;
            quantos -= n;
        }
        conversor.terminar();
        return true;
    }

    // A BIFF8 text: character count (one or two bytes), option byte, then
    // the rich-text and phonetic extras, which are skipped.
    bool texto_unicode(bool contagem_longa, std::string& destino) {
        std::optional<std::size_t> quantos;
        if (contagem_longa) {
            quantos = numero<std::uint16_t>();
        } else {
            quantos = numero<std::uint8_t>();
        }
        const auto opcoes = numero<std::uint8_t>();
        if (!quantos || !opcoes) return false;
        std::uint32_t trechos_ricos = 0;
        std::uint32_t extra = 0;
        if ((*opcoes & 0x08U) != 0) {
            const auto n = numero<std::uint16_t>();
            if (!n) return false;
            trechos_ricos = *n;
        }
        if ((*opcoes & 0x04U) != 0) {
            const auto n = numero<std::uint32_t>();
            if (!n) return false;
            extra = *n;
        }
        return caracteres(*quantos, (*opcoes & 0x01U) != 0, destino) &&
               bytes(std::size_t{trechos_ricos} * 4, nullptr) && bytes(extra, nullptr);
    }

private:
    std::vector<std::string_view> partes_;
    std::size_t parte_ = 0;
    std::size_t posicao_ = 0;
};

// A BOUNDSHEET record: where the sheet's substream begins, and its kind.
struct FolhaDeclarada {
    std::uint32_t posicao = 0;
    std::uint8_t tipo = 0;
    // Where the next sheet's substream begins: this sheet's records end before it.
    std::size_t fim = 0;
};

// Chart sheets and VBA modules hold no cells and are never read.
bool tem_celulas(const FolhaDeclarada& folha) {
    return folha.tipo != FOLHA_GRAFICO && folha.tipo != FOLHA_MODULO_VBA;
}

struct Globais {
    std::uint16_t versao = VERSAO_BIFF8;
    std::uint16_t pagina = 1252;
    bool sistema_1904 = false;
    std::vector<FolhaDeclarada> folhas;
    std::vector<std::string> nomes;  // one per sheet, in the same order
    std::unordered_map<std::uint32_t, ClasseFormato> formatos;
    std::vector<std::uint16_t> formatos_xf;
    std::optional<std::size_t> posicao_sst;
};

// Where a sheet's values go: into the sheet, or only into its bounds.
struct Destino {
    Aba* aba = nullptr;
    std::optional<Limites> limites;

    void marcar(std::uint64_t linha, std::uint32_t coluna) {
        if (!limites) {
            limites = Limites{linha, coluna, linha, coluna};
            return;
        }
        limites->linha_inicial = std::min(limites->linha_inicial, linha);
        limites->coluna_inicial = std::min(limites->coluna_inicial, coluna);
        limites->linha_final = std::max(limites->linha_final, linha);
        limites->coluna_final = std::max(limites->coluna_final, coluna);
    }
};

class LeitorGlobais {
public:
    LeitorGlobais(std::string_view fluxo, Globais& g) : fluxo_(fluxo), g_(g) {}

    Lido<void> ler() {
        Registros registros(fluxo_, 0);
        auto primeiro = registros.proximo();
        if (!primeiro) return std::unexpected(primeiro.error());
        if (!*primeiro || (*primeiro)->tipo != registro::bof || (*primeiro)->dados.size() < 4) {
            return std::unexpected(erro("workbook stream does not begin with a BOF record"));
        }
        g_.versao = binario::u16((*primeiro)->dados, 0);
        if (g_.versao != VERSAO_BIFF8 && g_.versao != VERSAO_BIFF5) {
            return std::unexpected(erro("unsupported BIFF version 0x" + texto::numero(g_.versao)));
        }
        if (binario::u16((*primeiro)->dados, 2) != SUBFLUXO_GLOBAIS) {
            return std::unexpected(erro("workbook stream does not begin with its globals"));
        }
        while (true) {
            auto r = registros.proximo();
            if (!r) return std::unexpected(r.error());
            if (!*r || (*r)->tipo == registro::eof) return {};
            if (auto lido = tratar(**r); !lido) return lido;
        }
    }

private:
    Lido<void> tratar(const Registro& r) {
        const std::string_view d = r.dados;
        switch (r.tipo) {
            case registro::filepass: return std::unexpected(livro_protegido("FILEPASS record"));
            case registro::codepage:
                if (d.size() >= 2) g_.pagina = binario::u16(d, 0);
                return {};
            case registro::datemode:
                if (d.size() >= 2) g_.sistema_1904 = binario::u16(d, 0) != 0;
                return {};
            case registro::xf:
                if (d.size() < 4) return std::unexpected(erro("truncated XF record"));
                g_.formatos_xf.push_back(binario::u16(d, 2));
                return {};
            case registro::format: return formato(d);
            case registro::boundsheet: return folha(d);
            case registro::sst: g_.posicao_sst = r.fim - d.size() - 4; return {};
            default: return {};
        }
    }

    Lido<void> formato(std::string_view d) {
        if (d.size() < 3) return std::unexpected(erro("truncated FORMAT record"));
        std::string codigo;
        if (!texto_curto(d.substr(2), g_.versao == VERSAO_BIFF8, codigo)) {
            return std::unexpected(erro("truncated FORMAT record"));
        }
        g_.formatos[binario::u16(d, 0)] = classificar_formato(codigo);
        return {};
    }

    Lido<void> folha(std::string_view d) {
        if (d.size() < 7) return std::unexpected(erro("truncated BOUNDSHEET record"));
        FolhaDeclarada f;
        f.posicao = binario::u32(d, 0);
        f.tipo = static_cast<std::uint8_t>(d[5]);
        std::string nome;
        const bool ok = g_.versao == VERSAO_BIFF8 ? Trechos({d.substr(6)}).texto_unicode(false, nome)
                                                   : texto_8bits(d.substr(6), 1, nome);
        if (!ok) return std::unexpected(erro("truncated BOUNDSHEET record"));
        g_.folhas.push_back(f);
        g_.nomes.push_back(std::move(nome));
        return {};
    }

    // FORMAT: a BIFF8 text with a two-byte count, or BIFF5 bytes behind one.
    bool texto_curto(std::string_view d, bool biff8, std::string& destino) const {
        return biff8 ? Trechos({d}).texto_unicode(true, destino) : texto_8bits(d, 1, destino);
    }

    bool texto_8bits(std::string_view d, std::size_t bytes_contagem, std::string& destino) const {
        if (d.size() < bytes_contagem) return false;
        const std::size_t n = bytes_contagem == 1 ? static_cast<unsigned char>(d[0]) : binario::u16(d, 0);
        if (d.size() - bytes_contagem < n) return false;
        destino = PaginaDeCodigo(g_.pagina).decodificar(d.substr(bytes_contagem, n));
        return true;
    }

    std::string_view fluxo_;
    Globais& g_;
};

struct Posicao {
    std::uint64_t linha;
    std::uint32_t coluna;
};

// One sheet's substream, from its BOF to the EOF that closes it; the
// substreams of charts embedded in it are passed over.
class LeitorFolha {
public:
    LeitorFolha(std::string_view fluxo, const Globais& g, const std::vector<ClasseFormato>& classes,
                const std::vector<std::uint64_t>& posicoes_comuns, const PaginaDeCodigo& pagina, Destino& destino)
        : fluxo_(fluxo), g_(g), classes_(classes), posicoes_(posicoes_comuns), pagina_(pagina), destino_(destino) {}

    Lido<void> ler(std::uint32_t inicio) {
        Registros registros(fluxo_, inicio);
        auto bof = registros.proximo();
        if (!bof) return std::unexpected(bof.error());
        if (!*bof || (*bof)->tipo != registro::bof || (*bof)->dados.size() < 4) {
            return std::unexpected(erro("sheet does not begin with a BOF record at offset " + texto::numero(inicio)));
        }
        if (binario::u16((*bof)->dados, 2) == SUBFLUXO_GRAFICO) return {};
        int profundidade = 1;
        while (profundidade > 0) {
            auto r = registros.proximo();
            if (!r) return std::unexpected(r.error());
            if (!*r) return {};
            if ((*r)->tipo == registro::bof) {
                ++profundidade;
            } else if ((*r)->tipo == registro::eof) {
                --profundidade;
            } else if (profundidade == 1) {
                if (auto lido = celula(registros, **r); !lido) return lido;
            }
        }
        return {};
    }

private:
    Lido<void> celula(const Registros& registros, const Registro& r) {
        const std::string_view d = r.dados;
        switch (r.tipo) {
            case registro::number:
                return com_posicao(d, 14, [&](Posicao p) { numero(p, binario::u16(d, 4), binario::f64(d, 6)); });
            case registro::rk:
                return com_posicao(d, 10, [&](Posicao p) { numero(p, binario::u16(d, 4), binario::rk(binario::u32(d, 6))); });
            case registro::mulrk: return mulrk(d);
            case registro::boolerr:
                return com_posicao(d, 8, [&](Posicao p) { logico_ou_erro(p, d[6], d[7] != 0); });
            case registro::labelsst: return rotulo_comum(d);
            case registro::label:
            case registro::rstring: return rotulo(registros, r);
            case registro::formula: return formula(d);
            case registro::string: return texto_da_formula(registros, r);
            case registro::shrfmla:
            case registro::array:
            case registro::table: return {};
            default: pendente_.reset(); return {};
        }
    }

    // Checks the record's size and the cell's place in the grid, then hands
    // the place on when values are kept.
    template <typename F>
    Lido<void> com_posicao(std::string_view d, std::size_t minimo, F&& guardar) {
        pendente_.reset();
        if (d.size() < minimo) return std::unexpected(erro("truncated cell record"));
        const Posicao p{binario::u16(d, 0), binario::u16(d, 2)};
        if (auto dentro = na_grade(p); !dentro) return dentro;
        destino_.marcar(p.linha, p.coluna);
        if (destino_.aba != nullptr) guardar(p);
        return {};
    }

    Lido<void> na_grade(Posicao p) const {
        const std::uint32_t linhas = g_.versao == VERSAO_BIFF8 ? LINHAS_BIFF8 : LINHAS_BIFF5;
        if (p.linha >= linhas || p.coluna >= COLUNAS_XLS) return std::unexpected(erro("cell beyond the sheet grid"));
        return {};
    }

    void numero(Posicao p, std::uint16_t xf, double valor) {
        const ClasseFormato classe = xf < classes_.size() ? classes_[xf] : ClasseFormato::numero;
        if (classe == ClasseFormato::numero) return por_valor(*destino_.aba, p.linha, p.coluna, valor);
        por_valor(*destino_.aba, p.linha, p.coluna,
                  DiasGuardados{valor, classe == ClasseFormato::duracao, g_.sistema_1904});
    }

    void logico_ou_erro(Posicao p, char valor, bool e_erro) {
        const auto codigo = static_cast<std::uint8_t>(valor);
        if (!e_erro) return por_valor(*destino_.aba, p.linha, p.coluna, codigo != 0);
        if (const auto conhecido = erro_de_codigo(codigo)) return por_valor(*destino_.aba, p.linha, p.coluna, *conhecido);
        // No text is stored for an error this reader does not know.
        por_valor(*destino_.aba, p.linha, p.coluna, std::string_view("#Err" + texto::numero(codigo)));
    }

    Lido<void> mulrk(std::string_view d) {
        pendente_.reset();
        if (d.size() < 6 || (d.size() - 6) % 6 != 0) return std::unexpected(erro("malformed MULRK record"));
        const std::size_t quantos = (d.size() - 6) / 6;
        const std::uint32_t primeira = binario::u16(d, 2);
        if (binario::u16(d, d.size() - 2) != primeira + quantos - 1) {
            return std::unexpected(erro("MULRK record with the wrong column count"));
        }
        for (std::size_t k = 0; k < quantos; ++k) {
            const Posicao p{binario::u16(d, 0), static_cast<std::uint32_t>(primeira + k)};
            if (auto dentro = na_grade(p); !dentro) return dentro;
            destino_.marcar(p.linha, p.coluna);
            if (destino_.aba != nullptr) numero(p, binario::u16(d, 4 + 6 * k), binario::rk(binario::u32(d, 6 + 6 * k)));
        }
        return {};
    }

    Lido<void> rotulo_comum(std::string_view d) {
        if (d.size() >= 10 && binario::u32(d, 6) >= posicoes_.size() && destino_.aba != nullptr) {
            return std::unexpected(erro("shared string index out of range"));
        }
        return com_posicao(d, 10, [&](Posicao p) {
            destino_.aba->por_texto_comum(p.linha, p.coluna, posicoes_[binario::u32(d, 6)]);
        });
    }

    // LABEL and RSTRING: a text stored in the cell itself.
    Lido<void> rotulo(const Registros& registros, const Registro& r) {
        std::string texto;
        if (r.dados.size() >= 6 && destino_.aba != nullptr && !ler_texto(registros, r, 6, texto)) {
            return std::unexpected(erro("text beyond its record"));
        }
        return com_posicao(r.dados, 8, [&](Posicao p) { destino_.aba->por_texto(p.linha, p.coluna, texto); });
    }

    bool ler_texto(const Registros& registros, const Registro& r, std::size_t inicio, std::string& texto) const {
        if (g_.versao != VERSAO_BIFF8) {
            const std::string_view d = r.dados.substr(inicio);
            if (d.size() < 2 || d.size() - 2 < binario::u16(d, 0)) return false;
            texto = pagina_.decodificar(d.substr(2, binario::u16(d, 0)));
            return true;
        }
        std::vector<std::string_view> partes = registros.com_continuacoes(r);
        partes[0] = partes[0].substr(inicio);
        return Trechos(std::move(partes)).texto_unicode(true, texto);
    }

    // The cached result: a number, or (marked by 0xFFFF in its last two
    // bytes) a text that follows in a STRING record, a boolean, an error or
    // an empty text.
    Lido<void> formula(std::string_view d) {
        auto lido = com_posicao(d, 20, [&](Posicao p) {
            if (binario::u16(d, 12) != 0xFFFF) return numero(p, binario::u16(d, 4), binario::f64(d, 6));
            switch (d[6]) {
                case 1: return logico_ou_erro(p, d[8], false);
                case 2: return logico_ou_erro(p, d[8], true);
                default: return;
            }
        });
        if (lido && d[6] == 0 && binario::u16(d, 12) == 0xFFFF) {
            pendente_ = Posicao{binario::u16(d, 0), binario::u16(d, 2)};
        }
        return lido;
    }

    Lido<void> texto_da_formula(const Registros& registros, const Registro& r) {
        if (!pendente_) return {};
        const Posicao p = *pendente_;
        pendente_.reset();
        if (destino_.aba == nullptr) return {};
        std::string texto;
        if (!ler_texto(registros, r, 0, texto)) return std::unexpected(erro("text beyond its record"));
        destino_.aba->por_texto(p.linha, p.coluna, texto);
        return {};
    }

    std::string_view fluxo_;
    const Globais& g_;
    const std::vector<ClasseFormato>& classes_;
    const std::vector<std::uint64_t>& posicoes_;
    const PaginaDeCodigo& pagina_;
    Destino& destino_;
    std::optional<Posicao> pendente_;  // a formula whose text result comes next
};

class LivroXls final : public LivroAberto {
public:
    LivroXls(std::string fluxo, Globais globais)
        : fluxo_(std::move(fluxo)), g_(std::move(globais)), pagina_(g_.pagina) {
        for (const std::uint16_t formato : g_.formatos_xf) {
            const auto proprio = g_.formatos.find(formato);
            classes_.push_back(proprio != g_.formatos.end() ? proprio->second : classificar_formato_embutido(formato));
        }
    }

    const std::vector<std::string>& nomes_abas() const override { return g_.nomes; }

    Lido<Aba> ler_aba(std::size_t indice) override {
        if (auto carregado = carregar_comuns(); !carregado) return std::unexpected(carregado.error());
        Aba aba(g_.nomes[indice], comuns_);
        Destino destino{&aba, std::nullopt};
        if (auto lido = ler_folha(indice, destino); !lido) return std::unexpected(lido.error());
        aba.concluir();
        return aba;
    }

    Lido<std::optional<Limites>> limites_aba(std::size_t indice) override {
        Destino destino;
        if (auto lido = ler_folha(indice, destino); !lido) return std::unexpected(lido.error());
        return destino.limites;
    }

private:
    Lido<void> ler_folha(std::size_t indice, Destino& destino) const {
        const FolhaDeclarada& folha = g_.folhas[indice];
        if (!tem_celulas(folha)) return {};
        if (folha.posicao >= fluxo_.size()) return std::unexpected(erro("sheet offset beyond the workbook stream"));
        const std::string_view ate_a_proxima = std::string_view(fluxo_).substr(0, folha.fim);
        return LeitorFolha(ate_a_proxima, g_, classes_, posicoes_, pagina_, destino).ler(folha.posicao);
    }

    // The shared strings serve every sheet; they are read on the first full
    // reading only, never for the names or the bounds.
    Lido<void> carregar_comuns() {
        if (comuns_) return {};
        auto textos = std::make_shared<Textos>();
        if (g_.posicao_sst) {
            Registros registros(fluxo_, *g_.posicao_sst);
            auto sst = registros.proximo();
            if (!sst || !*sst) return std::unexpected(erro("unreadable SST record"));
            Trechos trechos(registros.com_continuacoes(**sst));
            if (!trechos.bytes(8, nullptr)) return std::unexpected(erro("truncated SST record"));
            std::string texto;
            while (!trechos.acabou()) {
                texto.clear();
                if (!trechos.texto_unicode(true, texto)) return std::unexpected(erro("shared string beyond its record"));
                posicoes_.push_back(textos->guardar(texto));
            }
        }
        comuns_ = std::move(textos);
        return {};
    }

    std::string fluxo_;
    Globais g_;
    PaginaDeCodigo pagina_;
    std::vector<ClasseFormato> classes_;
    std::shared_ptr<const Textos> comuns_;
    std::vector<std::uint64_t> posicoes_;
};

// Every sheet read is read on its own, from its BOUNDSHEET's offset: two
// sheets at one offset, or a sheet whose records run on into the next one's
// substream, would read the same records again, and a small workbook would
// cost its largest sheet times the number of sheets. Two sheets at one offset
// are damage; each sheet's reading stops where the next substream begins, so
// together the sheets read the stream at most once.
Lido<void> delimitar_folhas(std::vector<FolhaDeclarada>& folhas, std::size_t tamanho_fluxo) {
    std::vector<std::uint32_t> inicios;
    for (const FolhaDeclarada& f : folhas) {
        if (tem_celulas(f)) inicios.push_back(f.posicao);
    }
    std::sort(inicios.begin(), inicios.end());
    if (const auto repetido = std::adjacent_find(inicios.begin(), inicios.end()); repetido != inicios.end()) {
        return std::unexpected(erro("two sheets share one substream at offset " + texto::numero(*repetido)));
    }
    for (FolhaDeclarada& f : folhas) {
        const auto proximo = std::upper_bound(inicios.begin(), inicios.end(), f.posicao);
        f.fim = proximo != inicios.end() ? std::min<std::size_t>(*proximo, tamanho_fluxo) : tamanho_fluxo;
    }
    return {};
}

// Excel 2.x to 4.x wrote a bare BIFF stream, not a compound file.
bool e_biff_antigo(std::string_view inicio) {
    if (inicio.size() < 4 || inicio[0] != '\x09') return false;
    return inicio[1] == '\x00' || inicio[1] == '\x02' || inicio[1] == '\x04';
}

Lido<std::unique_ptr<LivroAberto>> abrir_composto(const Lido<Composto>& composto, std::string_view inicio) {
    if (!composto) {
        if (e_biff_antigo(inicio)) {
            return std::unexpected(erro("Excel 2.x to 4.x (BIFF2-4) workbooks are not supported"));
        }
        return std::unexpected(erro("not a compound file (" + composto.error().mensagem + ")"));
    }
    if (auto protegido = protecao_do_composto(*composto)) return std::unexpected(*protegido);
    const std::string_view nome = composto->tem_fluxo("Workbook") ? "Workbook" : "Book";
    if (!composto->tem_fluxo(nome)) return std::unexpected(erro("compound file without a Workbook stream"));
    auto fluxo = composto->ler_fluxo(nome);
    if (!fluxo) return std::unexpected(fluxo.error());
    Globais globais;
    if (auto lido = LeitorGlobais(*fluxo, globais).ler(); !lido) return std::unexpected(lido.error());
    if (auto delimitadas = delimitar_folhas(globais.folhas, fluxo->size()); !delimitadas) {
        return std::unexpected(delimitadas.error());
    }
    return std::make_unique<LivroXls>(std::move(*fluxo), std::move(globais));
}

}  // namespace

Lido<std::unique_ptr<LivroAberto>> abrir_xls(const std::filesystem::path& caminho) {
    if (auto protegido = protecao_do_livro(caminho)) return std::unexpected(*protegido);
    char inicio[4] = {};
    {
        so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
        if (arquivo.fd() < 0) return std::unexpected(ErroLeitor{std::strerror(errno)});
        const ssize_t lidos = ::read(arquivo.fd(), inicio, sizeof inicio);
        if (lidos < 0) return std::unexpected(ErroLeitor{std::strerror(errno)});
    }
    return abrir_composto(Composto::de_arquivo(caminho), std::string_view(inicio, sizeof inicio));
}

Lido<std::unique_ptr<LivroAberto>> abrir_xls_de_bytes(std::string bytes) {
    auto compartilhados = std::make_shared<const std::string>(std::move(bytes));
    return abrir_composto(Composto::de_bytes(compartilhados), *compartilhados);
}

}  // namespace conversao::planilha
