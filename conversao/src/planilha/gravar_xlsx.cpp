#include "planilha/gravar_xlsx.hpp"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>
#include <utility>
#include <unicode/unistr.h>
#include <xlsxwriter.h>

#include "conversao/idioma.hpp"
#include "so/arquivos.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

// The writer prints numbers with printf: under a locale with a decimal comma
// it would write "1,5" into the file. The C locale is set for this thread
// only, while the workbook is built and saved.
class LocaleC {
public:
    LocaleC() : c_(newlocale(LC_ALL_MASK, "C", nullptr)), anterior_(c_ != nullptr ? uselocale(c_) : nullptr) {}
    ~LocaleC() {
        if (c_ == nullptr) return;
        uselocale(anterior_);
        freelocale(c_);
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    locale_t c_;
    locale_t anterior_;
};

struct LivroEmConstrucao {
    lxw_workbook* livro = nullptr;
    ~LivroEmConstrucao() {
        if (livro != nullptr) lxw_workbook_free(livro);
    }
};

std::uint64_t caracteres(std::string_view t) {
    std::uint64_t n = 0;
    for (const char c : t) n += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    return n;
}

// The first `n` characters.
std::string_view primeiros(std::string_view t, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t contados = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0U) != 0x80U && contados++ == n) break;
    }
    return t.substr(0, i);
}

std::string_view sem_apostrofos(std::string_view t) {
    while (t.starts_with('\'')) t.remove_prefix(1);
    while (t.ends_with('\'')) t.remove_suffix(1);
    return t;
}

// Blanks and apostrophes off both ends until neither is left there.
std::string_view aparar_nome(std::string_view t) {
    while (true) {
        const std::string_view aparado = texto::aparar(sem_apostrofos(texto::aparar(t)));
        if (aparado == t) return t;
        t = aparado;
    }
}

std::string dobrado(std::string_view t) {
    std::string saida;
    icu::UnicodeString::fromUTF8(icu::StringPiece(t.data(), static_cast<std::int32_t>(t.size())))
        .foldCase()
        .toUTF8String(saida);
    return saida;
}

bool e_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool escape_literal_em(std::string_view t, std::size_t i) {
    return i + 7 <= t.size() && t[i] == '_' && t[i + 1] == 'x' && e_hex(t[i + 2]) && e_hex(t[i + 3]) &&
           e_hex(t[i + 4]) && e_hex(t[i + 5]) && t[i + 6] == '_';
}

void anexar_escape(std::string& saida, std::uint32_t unidade) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    saida += "_x";
    for (int deslocamento = 12; deslocamento >= 0; deslocamento -= 4) saida += HEX[(unidade >> deslocamento) & 0xFU];
    saida += '_';
}

// A text as the writer must receive it: what XML cannot carry (control
// characters, U+FFFE, U+FFFF; a CR would come back as LF) and NUL (which
// would end the C string) as _xHHHH_ escapes, and a literal "_xHHHH_" with
// its underscore escaped, so that reading the file gives the text back.
std::string para_o_gravador(std::string_view t) {
    std::string saida;
    saida.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        const bool nao_caractere = b == 0xEF && i + 2 < t.size() && t[i + 1] == '\xBF' &&
                                   (t[i + 2] == '\xBE' || t[i + 2] == '\xBF');
        if ((b < 0x20 && b != '\t' && b != '\n') || escape_literal_em(t, i)) {
            anexar_escape(saida, b);
        } else if (nao_caractere) {
            anexar_escape(saida, t[i + 2] == '\xBE' ? 0xFFFEU : 0xFFFFU);
            i += 2;
        } else {
            saida += t[i];
        }
    }
    return saida;
}

std::string numero_formatado(std::uint64_t n) { return formatar_numero(idioma_atual(), n); }

ErroConversao grande_demais(const std::filesystem::path& origem, std::string_view chave, const ArgumentosFluent& args) {
    return erros::GrandeDemais{texto_caminho(origem), traduzir(chave, args)};
}

ErroConversao erro_gravacao_xlsx(const std::filesystem::path& destino, lxw_error erro) {
    return erro_gravacao_texto(destino, lxw_strerror(erro));
}

struct Formatos {
    lxw_format* data;
    lxw_format* data_hora;
};

std::expected<void, ErroConversao> escrever_celulas(lxw_worksheet* folha, const Aba& aba, const Formatos& formatos,
                                                    const std::filesystem::path& destino,
                                                    const std::filesystem::path& origem) {
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        const auto linha = static_cast<lxw_row_t>(aba.indice_linha(k));
        for (const Celula& celula : aba.celulas_da_linha(k)) {
            const auto coluna = static_cast<lxw_col_t>(celula.coluna());
            lxw_error erro = LXW_NO_ERROR;
            switch (celula.tipo()) {
                case Tipo::texto: {
                    const std::string_view t = aba.texto(celula);
                    if (caracteres(t) > MAX_CARACTERES_CELULA) {
                        return std::unexpected(grande_demais(origem, "grande-celula",
                                                             ArgumentosFluent()
                                                                 .definir("linha", numero_formatado(linha + 1ULL))
                                                                 .definir("max", numero_formatado(MAX_CARACTERES_CELULA))));
                    }
                    erro = worksheet_write_string(folha, linha, coluna, para_o_gravador(t).c_str(), nullptr);
                    break;
                }
                case Tipo::numero: {
                    const double v = celula.numero();
                    // A non-finite number has no place in a number cell.
                    if (std::isfinite(v)) {
                        erro = worksheet_write_number(folha, linha, coluna, v, nullptr);
                    } else {
                        const char* texto = std::isnan(v) ? "NAN" : (v < 0 ? "-INF" : "INF");
                        erro = worksheet_write_string(folha, linha, coluna, texto, nullptr);
                    }
                    break;
                }
                case Tipo::logico:
                    erro = worksheet_write_boolean(folha, linha, coluna, celula.logico() ? 1 : 0, nullptr);
                    break;
                case Tipo::data_hora: {
                    const double serial = celula.serial();
                    lxw_format* formato = serial - std::trunc(serial) != 0 ? formatos.data_hora : formatos.data;
                    erro = worksheet_write_number(folha, linha, coluna, serial, formato);
                    break;
                }
                case Tipo::vazia:
                    break;
            }
            if (erro != LXW_NO_ERROR) return std::unexpected(erro_gravacao_xlsx(destino, erro));
        }
    }
    return {};
}

std::expected<void, ErroConversao> montar(const std::vector<Aba>& abas, const std::string& arquivo,
                                          const std::filesystem::path& destino,
                                          const std::filesystem::path& origem) {
    LocaleC locale_c;
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = LXW_TRUE;
    LivroEmConstrucao construcao;
    construcao.livro = workbook_new_opt(arquivo.c_str(), &opcoes);
    lxw_workbook* livro = construcao.livro;
    if (livro == nullptr) return std::unexpected(erro_gravacao_xlsx(destino, LXW_ERROR_MEMORY_MALLOC_FAILED));
    Formatos formatos{workbook_add_format(livro), workbook_add_format(livro)};
    format_set_num_format(formatos.data, "dd/mm/yyyy");
    format_set_num_format(formatos.data_hora, "dd/mm/yyyy hh:mm:ss");

    std::vector<std::string> dados;
    for (const Aba& aba : abas) {
        const std::uint64_t linhas = aba.linhas_usadas();
        const std::uint64_t colunas = aba.colunas_usadas();
        if (linhas > MAX_LINHAS_XLSX || colunas > MAX_COLUNAS_XLSX) {
            const bool por_linhas = linhas > MAX_LINHAS_XLSX;
            return std::unexpected(
                grande_demais(origem, por_linhas ? "grande-linhas" : "grande-colunas",
                              ArgumentosFluent()
                                  .definir("aba", aba.nome())
                                  .definir("qtd", numero_formatado(por_linhas ? linhas : colunas))
                                  .definir("max", numero_formatado(por_linhas ? MAX_LINHAS_XLSX : MAX_COLUNAS_XLSX))));
        }
        dados.push_back(nome_de_aba(aba.nome(), dados));
        if (const lxw_error erro = workbook_validate_sheet_name(livro, dados.back().c_str()); erro != LXW_NO_ERROR) {
            return std::unexpected(erro_gravacao_xlsx(destino, erro));
        }
        lxw_worksheet* folha = workbook_add_worksheet(livro, dados.back().c_str());
        if (folha == nullptr) return std::unexpected(erro_gravacao_xlsx(destino, LXW_ERROR_MEMORY_MALLOC_FAILED));
        if (auto escrito = escrever_celulas(folha, aba, formatos, destino, origem); !escrito) return escrito;
    }
    if (abas.empty() && workbook_add_worksheet(livro, nullptr) == nullptr) {
        return std::unexpected(erro_gravacao_xlsx(destino, LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    construcao.livro = nullptr;  // workbook_close frees it, whatever it returns
    if (const lxw_error erro = workbook_close(livro); erro != LXW_NO_ERROR) {
        return std::unexpected(erro_gravacao_xlsx(destino, erro));
    }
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
    for (const std::string& dado : dados) dobrados.push_back(dobrado(dado));
    const auto ocupado = [&](const std::string& candidato) {
        const std::string d = dobrado(candidato);
        return std::find(dobrados.begin(), dobrados.end(), d) != dobrados.end();
    };
    std::string candidato = base;
    for (std::uint64_t contador = 2; ocupado(candidato); ++contador) {
        const std::string sufixo = " (" + std::to_string(contador) + ")";
        candidato = std::string(primeiros(base, MAX_NOME_ABA - sufixo.size())) + sufixo;
    }
    return candidato;
}

std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas, so::Descritor arquivo,
                                               const std::filesystem::path& destino,
                                               const std::filesystem::path& origem) {
    // The writer opens a name of its own; this one reaches the file just
    // created whatever happens to its name in the meantime.
    const std::string pelo_descritor = "/proc/self/fd/" + std::to_string(arquivo.fd());
    auto montado = montar(abas, pelo_descritor, destino, origem);
    const std::error_code ao_fechar = arquivo.fechar();
    if (montado && ao_fechar) montado = std::unexpected(erro_gravacao(destino, ao_fechar));
    return montado;
}

std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas, const std::filesystem::path& destino,
                                               const std::filesystem::path& origem) {
    auto arquivo = so::criar_novo(destino);
    if (!arquivo) return std::unexpected(erro_gravacao(destino, arquivo.error()));
    auto montado = gravar_xlsx(abas, std::move(*arquivo), destino, origem);
    if (!montado) so::apagar(destino);
    return montado;
}

}  // namespace conversao::planilha
