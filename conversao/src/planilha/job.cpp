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

std::expected<void, ErroConversao> criar_pasta(const std::filesystem::path& pasta) {
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    if (erro) return std::unexpected(erro_gravacao(pasta, erro));
    return {};
}

// The last steps every result shares: its size, its final name, the
// source's modification time.
Resultado nomear(const std::filesystem::path& origem, const std::filesystem::path& parcial,
                 const std::filesystem::path& pasta, std::string_view stem, std::string_view ext,
                 std::string detalhe) {
    std::error_code erro;
    const std::uintmax_t bytes = std::filesystem::file_size(parcial, erro);
    if (erro) return std::unexpected(descartar_parcial(parcial, erro_leitura(parcial, erro)));
    if (bytes == 0) return std::unexpected(descartar_parcial(parcial, conferencia(origem, traduzir("conf-vazio"))));
    const std::filesystem::path final = nome_livre(pasta, stem, ext);
    if (auto nomeado = dar_nome_final(parcial, final); !nomeado) return std::unexpected(nomeado.error());
    if (const auto quando = so::data_modificacao(origem)) copiar_data(final, *quando);
    return Saida{texto_caminho(final), bytes, std::move(detalhe)};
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

std::expected<std::vector<Saida>, ErroConversao> estrada_xlsx(const PlanilhaLida& lida,
                                                             const std::filesystem::path& origem,
                                                             const std::filesystem::path& pasta,
                                                             const std::string& stem, const std::string& sufixo) {
    std::vector<std::uint64_t> esperadas;
    for (const Aba& aba : lida.abas) esperadas.push_back(aba.linhas_usadas());
    if (auto criada = criar_pasta(pasta); !criada) return std::unexpected(criada.error());
    const std::filesystem::path parcial = nome_parcial(pasta, stem, "xlsx");
    if (auto gravado = gravar_xlsx(lida.abas, parcial, origem); !gravado) {
        // The writer has removed what it made, or never made anything.
        soltar_parcial(parcial);
        return std::unexpected(gravado.error());
    }
    auto total = conferir_xlsx(parcial, esperadas);
    if (!total) return std::unexpected(descartar_parcial(parcial, conferencia(origem, std::move(total.error()))));
    std::string detalhe = lida.abas.size() < 2
                              ? detalhe_linhas(*total)
                              : traduzir("linhas-em-abas", ArgumentosFluent()
                                                               .definir("n", static_cast<double>(*total))
                                                               .definir("qtd", numero_formatado(*total))
                                                               .definir("abas", static_cast<double>(lida.abas.size())));
    auto saida = nomear(origem, parcial, pasta, stem, "xlsx", detalhe + sufixo);
    if (!saida) return std::unexpected(saida.error());
    return std::vector<Saida>{std::move(*saida)};
}

// Where a sheet's CSV goes as it is made, a block at a time, since a sparse
// sheet's CSV may be far larger than the memory at hand: a file created new,
// as gravar_arquivo_novo creates one (never over an existing name), and
// removed again unless all of it is written and closed, whatever ends the
// writing, an exception included.
class CsvEmArquivo final : public DestinoCsv {
public:
    CsvEmArquivo(const std::filesystem::path& caminho, so::Descritor arquivo)
        : caminho_(caminho), arquivo_(std::move(arquivo)) {}
    CsvEmArquivo(const CsvEmArquivo&) = delete;
    CsvEmArquivo& operator=(const CsvEmArquivo&) = delete;
    ~CsvEmArquivo() override {
        if (concluido_) return;
        arquivo_.fechar();
        // As every partial file is discarded; the error that ended the
        // writing is handed on by the caller, not from here.
        descartar_parcial(caminho_, erros::Cancelado{});
    }

    std::error_code receber(std::string_view pedaco) override {
        return so::escrever_tudo(arquivo_.fd(), {reinterpret_cast<const unsigned char*>(pedaco.data()), pedaco.size()});
    }

    std::error_code concluir() {
        const std::error_code erro = arquivo_.fechar();
        concluido_ = !erro;
        return erro;
    }

private:
    const std::filesystem::path& caminho_;
    so::Descritor arquivo_;
    bool concluido_ = false;
};

std::error_code gravar_csv_novo(const std::filesystem::path& parcial, const Aba& aba, Separador separador) {
    auto arquivo = so::criar_novo(parcial);
    if (!arquivo) {
        // The name was taken meanwhile by someone else: not ours to remove.
        soltar_parcial(parcial);
        return arquivo.error();
    }
    CsvEmArquivo destino(parcial, std::move(*arquivo));
    if (const std::error_code erro = escrever_csv(aba, separador, destino)) return erro;
    return destino.concluir();
}

Resultado gravar_csv(const Aba& aba, Separador separador, const std::filesystem::path& origem,
                     const std::filesystem::path& pasta, const std::string& stem, const std::string& sufixo) {
    const std::uint64_t esperadas = aba.linhas_usadas();
    if (auto criada = criar_pasta(pasta); !criada) return std::unexpected(criada.error());
    const std::filesystem::path parcial = nome_parcial(pasta, stem, "csv");
    if (const std::error_code erro = gravar_csv_novo(parcial, aba, separador)) {
        return std::unexpected(erro_gravacao(parcial, erro));
    }
    const auto achadas = contar_linhas_csv(parcial, separador == Separador::virgula ? ',' : ';');
    if (!achadas) return std::unexpected(descartar_parcial(parcial, conferencia(origem, texto_erro_es(achadas.error()))));
    if (*achadas != esperadas) {
        return std::unexpected(
            descartar_parcial(parcial, conferencia(origem, motivo_linhas("conf-linhas", *achadas, esperadas))));
    }
    return nomear(origem, parcial, pasta, stem, "csv", detalhe_linhas(esperadas) + sufixo);
}

std::expected<std::vector<Saida>, ErroConversao> estrada_csv(const PlanilhaLida& lida, Separador separador,
                                                            const std::filesystem::path& origem,
                                                            const std::filesystem::path& pasta,
                                                            const std::string& stem, const std::string& sufixo) {
    // A workbook without any sheet would otherwise "succeed" writing nothing.
    if (lida.abas.empty()) return std::unexpected(conferencia(origem, traduzir("conf-vazio")));
    std::vector<const Aba*> escolhidas;
    for (const Aba& aba : lida.abas) {
        if (aba.linhas_usadas() > 0) escolhidas.push_back(&aba);
    }
    if (escolhidas.empty()) escolhidas.push_back(&lida.abas.front());
    std::vector<Saida> saidas;
    for (const Aba* aba : escolhidas) {
        const std::string stem_arquivo = escolhidas.size() == 1 ? stem : stem + " - " + aba->nome();
        auto saida = gravar_csv(*aba, separador, origem, pasta, stem_arquivo, sufixo);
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

std::expected<std::vector<Saida>, ErroConversao> converter_planilha(const std::filesystem::path& origem,
                                                                   FormatoAlvo alvo, Separador separador,
                                                                   bool tudo_texto,
                                                                   const std::filesystem::path& pasta) {
    auto lida = ler_planilha(origem, tudo_texto);
    if (!lida) return std::unexpected(lida.error());
    const std::string stem = nome_base(origem);
    std::string sufixo;
    if (lida->leitura) sufixo = " · " + traduzir("lido-como", ArgumentosFluent().definir("leitura", *lida->leitura));
    switch (alvo) {
        case FormatoAlvo::xlsx:
            return estrada_xlsx(*lida, origem, pasta, stem, sufixo);
        case FormatoAlvo::csv:
            return estrada_csv(*lida, separador, origem, pasta, stem, sufixo);
        default:
            return std::unexpected(erros::NaoConverte{texto_caminho(origem), traduzir("tipo-planilha"),
                                                      std::string(nome_exibicao(alvo))});
    }
}

}  // namespace conversao::planilha
