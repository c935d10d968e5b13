#include <algorithm>
#include <system_error>
#include <utility>

#include "conversao/idioma.hpp"
#include "planilha/csv.hpp"
#include "planilha/gravar_xlsx.hpp"
#include "planilha/planilha.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {

namespace {

using Resultado = std::expected<Saida, ErroConversao>;

std::string numero_formatado(std::uint64_t n) { return formatar_numero(idioma_atual(), n); }

ErroConversao conferencia(const std::filesystem::path& origem, std::string motivo) {
    return erros::Conferencia{texto_caminho(origem), std::move(motivo)};
}

std::string motivo_linhas(std::string_view chave, std::uint64_t tem, std::uint64_t esperado) {
    return traduzir(chave, ArgumentosFluent()
                               .definir("tem", numero_formatado(tem))
                               .definir("esperado", numero_formatado(esperado)));
}

// Reopens a written workbook reading only where each sheet's values are.
// Gives the total of rows found, or the reason the check failed.
std::expected<std::uint64_t, std::string> conferir_xlsx(const std::filesystem::path& parcial,
                                                        const std::vector<std::uint64_t>& esperadas) {
    auto livro = abrir_livro(parcial);
    if (!livro) return std::unexpected(traduzir("conf-planilha-nao-abre",
                                                ArgumentosFluent().definir("erro", livro.error().mensagem)));
    const std::vector<std::string>& nomes = (*livro)->nomes_abas();
    const std::size_t esperado = std::max<std::size_t>(esperadas.size(), 1);
    if (nomes.size() != esperado) {
        return std::unexpected(traduzir("conf-abas", ArgumentosFluent()
                                                         .definir("tem", static_cast<double>(nomes.size()))
                                                         .definir("esperado", static_cast<double>(esperado))));
    }
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < esperadas.size(); ++i) {
        auto limites = (*livro)->limites_aba(i);
        if (!limites) return std::unexpected(std::move(limites.error().mensagem));
        const std::uint64_t achadas = *limites ? (*limites)->linha_final + 1 : 0;
        if (achadas != esperadas[i]) {
            return std::unexpected(traduzir("conf-linhas-aba", ArgumentosFluent()
                                                                   .definir("aba", nomes[i])
                                                                   .definir("tem", numero_formatado(achadas))
                                                                   .definir("esperado", numero_formatado(esperadas[i]))));
        }
        total += achadas;
    }
    return total;
}

std::string detalhe_xlsx(std::uint64_t linhas, std::size_t abas) {
    if (abas < 2) return detalhe_linhas(linhas);
    return traduzir("linhas-em-abas", ArgumentosFluent()
                                          .definir("n", static_cast<double>(linhas))
                                          .definir("qtd", numero_formatado(linhas))
                                          .definir("abas", static_cast<double>(abas)));
}

std::expected<std::vector<Saida>, ErroConversao> estrada_xlsx(const PlanilhaLida& lida, const Trabalho& trabalho,
                                                             const std::string& stem, const std::string& sufixo) {
    std::vector<std::uint64_t> esperadas;
    for (const Aba& aba : lida.abas) esperadas.push_back(aba.linhas_usadas());
    const auto escrever = [&](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        auto arquivo = parcial.criar();
        if (!arquivo) return std::unexpected(erro_gravacao(parcial.caminho(), arquivo.error()));
        return gravar_xlsx(lida.abas, std::move(*arquivo), parcial.caminho(), trabalho.origem);
    };
    const auto conferir = [&](const std::filesystem::path& parcial) -> std::expected<std::string, ErroConversao> {
        auto total = conferir_xlsx(parcial, esperadas);
        if (!total) return std::unexpected(conferencia(trabalho.origem, std::move(total.error())));
        return detalhe_xlsx(*total, lida.abas.size()) + sufixo;
    };
    auto saida = publicar_resultado(trabalho.origem, trabalho.pasta, stem, "xlsx", escrever, conferir);
    if (!saida) return std::unexpected(std::move(saida.error()));
    return std::vector<Saida>{std::move(*saida)};
}

// Where a sheet's CSV goes as it is made, a block at a time, since a sparse
// sheet's CSV may be far larger than the memory at hand.
class CsvEmArquivo final : public DestinoCsv {
public:
    explicit CsvEmArquivo(int fd) : fd_(fd) {}

    std::error_code receber(std::string_view pedaco) override {
        return so::escrever_tudo(fd_, {reinterpret_cast<const unsigned char*>(pedaco.data()), pedaco.size()});
    }

private:
    int fd_;
};

std::error_code gravar_csv_novo(ArquivoParcial& parcial, const Aba& aba, Separador separador) {
    auto arquivo = parcial.criar();
    if (!arquivo) return arquivo.error();
    CsvEmArquivo destino(arquivo->fd());
    if (const std::error_code erro = escrever_csv(aba, separador, destino)) return erro;
    return arquivo->fechar();
}

Resultado gravar_csv(const Aba& aba, const Trabalho& trabalho, const std::string& stem, const std::string& sufixo) {
    const Separador separador = trabalho.opcoes.separador;
    const std::uint64_t esperadas = aba.linhas_usadas();
    const auto escrever = [&](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        if (const std::error_code erro = gravar_csv_novo(parcial, aba, separador)) {
            return std::unexpected(erro_gravacao(parcial.caminho(), erro));
        }
        return {};
    };
    const auto conferir = [&](const std::filesystem::path& parcial) -> std::expected<std::string, ErroConversao> {
        const auto achadas = contar_linhas_csv(parcial, separador == Separador::virgula ? ',' : ';');
        if (!achadas) return std::unexpected(conferencia(trabalho.origem, texto_erro_es(achadas.error())));
        if (*achadas != esperadas) {
            return std::unexpected(conferencia(trabalho.origem, motivo_linhas("conf-linhas", *achadas, esperadas)));
        }
        return detalhe_linhas(esperadas) + sufixo;
    };
    return publicar_resultado(trabalho.origem, trabalho.pasta, stem, "csv", escrever, conferir);
}

std::expected<std::vector<Saida>, ErroConversao> estrada_csv(const PlanilhaLida& lida, const Trabalho& trabalho,
                                                            const std::string& stem, const std::string& sufixo) {
    // A workbook without any sheet would otherwise "succeed" writing nothing.
    if (lida.abas.empty()) return std::unexpected(conferencia(trabalho.origem, traduzir("conf-vazio")));
    std::vector<const Aba*> escolhidas;
    for (const Aba& aba : lida.abas) {
        if (aba.linhas_usadas() > 0) escolhidas.push_back(&aba);
    }
    if (escolhidas.empty()) escolhidas.push_back(&lida.abas.front());
    std::vector<Saida> saidas;
    for (const Aba* aba : escolhidas) {
        const std::string stem_arquivo = escolhidas.size() == 1 ? stem : stem + " - " + aba->nome();
        auto saida = gravar_csv(*aba, trabalho, stem_arquivo, sufixo);
        if (!saida) return std::unexpected(saida.error());
        saidas.push_back(std::move(*saida));
    }
    return saidas;
}

}  // namespace

std::expected<PlanilhaLida, ErroConversao> ler_planilha(const std::filesystem::path& caminho, bool tudo_texto) {
    if (e_tabela_texto(caminho)) return ler_tabela_texto(caminho, tudo_texto);
    return ler_livro(caminho);
}

std::string detalhe_linhas(std::uint64_t n) {
    return traduzir("linhas",
                    ArgumentosFluent().definir("n", static_cast<double>(n)).definir("qtd", numero_formatado(n)));
}

std::expected<std::vector<Saida>, ErroConversao> converter_planilha(const Trabalho& trabalho) {
    auto lida = ler_planilha(trabalho.origem, trabalho.opcoes.tudo_texto);
    if (!lida) return std::unexpected(lida.error());
    const std::string stem = nome_base(trabalho.origem);
    std::string sufixo;
    if (lida->leitura) sufixo = " · " + traduzir("lido-como", ArgumentosFluent().definir("leitura", *lida->leitura));
    switch (trabalho.alvo) {
        case FormatoAlvo::xlsx:
            return estrada_xlsx(*lida, trabalho, stem, sufixo);
        case FormatoAlvo::csv:
            return estrada_csv(*lida, trabalho, stem, sufixo);
        default:
            return std::unexpected(erros::NaoConverte{texto_caminho(trabalho.origem), traduzir("tipo-planilha"),
                                                      std::string(nome_exibicao(trabalho.alvo))});
    }
}

}  // namespace conversao::planilha
