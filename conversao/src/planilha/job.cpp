/*
 * Converts one spreadsheet job into its output files: an XLSX target gets one workbook, a CSV
 * target one file per sheet that holds rows. Each result goes through publicar_resultado with two
 * callbacks, one writing the partial file and one reopening it by path to check that the rows
 * found match the rows expected. A failed check becomes a Conferencia error naming the source. A
 * CSV from a workbook of exactly one sheet is streamed straight from the reader, while every other
 * case reads all sheets whole first.
 */
#include <algorithm>
#include <functional>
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

// Builds the reason for a row-count mismatch, with both counts formatted for the current language.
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
    // With no expected sheets the file must still hold exactly one sheet; otherwise the sheet
    // counts must match one for one.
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
        // Rows are counted from row 0 to the last row holding a value, so leading empty rows
        // count: a last value at 0-based row 9 gives 10, and a sheet without values gives 0.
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
    // One sheet, or none, reports only its rows; with two or more the message also gives how many
    // sheets hold them.
    if (abas < 2) return detalhe_linhas(linhas);
    return traduzir("linhas-em-abas", ArgumentosFluent()
                                          .definir("n", static_cast<double>(linhas))
                                          .definir("qtd", numero_formatado(linhas))
                                          .definir("abas", static_cast<double>(abas)));
}

std::expected<std::vector<Saida>, ErroConversao> estrada_xlsx(const PlanilhaLida& lida, const Trabalho& trabalho,
                                                             const std::string& stem, const std::string& sufixo) {
    // The expected counts are taken from the model before writing, one per sheet in order, so the
    // check compares sheet i of the file with abas[i].
    std::vector<std::uint64_t> esperadas;
    for (const Aba& aba : lida.abas) esperadas.push_back(aba.linhas_usadas());
    const auto escrever = [&](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        // The descriptor is handed to gravar_xlsx, which closes it; on failure the partial file
        // stays, since gravar_xlsx leaves its removal to the caller.
        auto arquivo = parcial.criar();
        if (!arquivo) return std::unexpected(erro_gravacao(parcial.caminho(), arquivo.error()));
        return gravar_xlsx(lida.abas, std::move(*arquivo), parcial.caminho(), trabalho.origem);
    };
    const auto conferir = [&](const std::filesystem::path& parcial) -> std::expected<std::string, ErroConversao> {
        auto total = conferir_xlsx(parcial, esperadas);
        if (!total) return std::unexpected(conferencia(trabalho.origem, std::move(total.error())));
        // Once the check passes, the rows found equal the rows expected, so the detail reports
        // them followed by the reading suffix.
        return detalhe_xlsx(*total, lida.abas.size()) + sufixo;
    };
    auto saida = publicar_resultado(trabalho.origem, trabalho.pasta, stem, "xlsx", escrever, conferir);
    if (!saida) return std::unexpected(std::move(saida.error()));
    return std::vector<Saida>{std::move(*saida)};
}

// Writes one CSV result at the partial name and gives the rows it must hold.
using EscritorCsv = std::function<std::expected<std::uint64_t, ErroConversao>(ArquivoParcial&, int fd)>;

Resultado publicar_csv(const Trabalho& trabalho, const std::string& stem, const std::string& sufixo,
                       const EscritorCsv& escrever_linhas) {
    // Filled in by escrever and read by conferir, so the check compares against a real count only
    // after writing succeeded in the same call.
    std::uint64_t esperadas = 0;
    const auto escrever = [&](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        auto arquivo = parcial.criar();
        if (!arquivo) return std::unexpected(erro_gravacao(parcial.caminho(), arquivo.error()));
        auto linhas = escrever_linhas(parcial, arquivo->fd());
        if (!linhas) return std::unexpected(std::move(linhas.error()));
        esperadas = *linhas;
        // A failure at closing is reported like any other write failure on the partial path.
        if (const std::error_code erro = arquivo->fechar()) return std::unexpected(erro_gravacao(parcial.caminho(), erro));
        return {};
    };
    // Any separator other than virgula means ';', and the check must split the written file with
    // the same character the writer used.
    const char separador = trabalho.opcoes.separador == Separador::virgula ? ',' : ';';
    const auto conferir = [&](const std::filesystem::path& parcial) -> std::expected<std::string, ErroConversao> {
        // The rows are counted again from the written file itself and must equal the writer's
        // count exactly.
        const auto achadas = contar_linhas_csv(parcial, separador);
        if (!achadas) return std::unexpected(conferencia(trabalho.origem, texto_erro_es(achadas.error())));
        if (*achadas != esperadas) {
            return std::unexpected(conferencia(trabalho.origem, motivo_linhas("conf-linhas", *achadas, esperadas)));
        }
        return detalhe_linhas(esperadas) + sufixo;
    };
    return publicar_resultado(trabalho.origem, trabalho.pasta, stem, "csv", escrever, conferir);
}

Resultado gravar_csv(const Aba& aba, const Trabalho& trabalho, const std::string& stem, const std::string& sufixo) {
    return publicar_csv(trabalho, stem, sufixo,
                        [&](ArquivoParcial& parcial, int fd) -> std::expected<std::uint64_t, ErroConversao> {
                            // The whole sheet is already in memory here, so the expected count is
                            // simply its used rows.
                            CsvEmArquivo destino(fd);
                            if (const std::error_code erro = escrever_csv(aba, trabalho.opcoes.separador, destino)) {
                                return std::unexpected(erro_gravacao(parcial.caminho(), erro));
                            }
                            return aba.linhas_usadas();
                        });
}

// A workbook of one sheet: its CSV is made while the sheet is read, and
// nothing of a sheet of millions of cells is held. A sheet whose values are
// stored out of order is read whole after all, and its file made again.
Resultado csv_da_unica_aba(LivroAberto& livro, const Trabalho& trabalho, const std::string& stem) {
    const Separador separador = trabalho.opcoes.separador;
    // No suffix is passed, because a workbook read on this path has no reading to report.
    return publicar_csv(
        trabalho, stem, "", [&](ArquivoParcial& parcial, int fd) -> std::expected<std::uint64_t, ErroConversao> {
            CsvEmArquivo destino(fd);
            CsvCorrente csv(separador, destino);
            // Reader failures keep their own kind, protected or damaged, instead of becoming write
            // errors on the partial file.
            if (auto lido = livro.ler_aba_em(0, csv); !lido) {
                return std::unexpected(erro_de_planilha(lido.error(), trabalho.origem));
            }
            // An error from terminar takes precedence, and the fallbacks below run only if
            // streaming ended cleanly.
            std::error_code erro = csv.terminar();
            std::uint64_t linhas = csv.linhas_usadas();
            // Values stored out of row order cannot be written as CSV rows while streaming, so the
            // sheet is read whole, the file is rewritten from its start, and the count comes from
            // the whole sheet instead of the stream.
            if (!erro && csv.fora_de_ordem()) {
                auto aba = livro.ler_aba(0);
                if (!aba) return std::unexpected(erro_de_planilha(aba.error(), trabalho.origem));
                erro = destino.recomecar();
                if (!erro) erro = escrever_csv(*aba, separador, destino);
                linhas = aba->linhas_usadas();
            } else if (!erro && csv.incompleto()) {
                erro = csv.completar_no_arquivo(fd);
            }
            if (erro) return std::unexpected(erro_gravacao(parcial.caminho(), erro));
            return linhas;
        });
}

std::expected<std::vector<Saida>, ErroConversao> estrada_csv(const PlanilhaLida& lida, const Trabalho& trabalho,
                                                            const std::string& stem, const std::string& sufixo) {
    // A workbook without any sheet would otherwise "succeed" writing nothing.
    if (lida.abas.empty()) return std::unexpected(conferencia(trabalho.origem, traduzir("conf-vazio")));
    // Only sheets with rows get a file; if every sheet is empty, the first one alone gives a
    // single empty file.
    std::vector<const Aba*> escolhidas;
    for (const Aba& aba : lida.abas) {
        if (aba.linhas_usadas() > 0) escolhidas.push_back(&aba);
    }
    if (escolhidas.empty()) escolhidas.push_back(&lida.abas.front());
    std::vector<Saida> saidas;
    for (const Aba* aba : escolhidas) {
        // A single file keeps the bare stem, and several are told apart by sheet name: with stem
        // "vendas" and sheets Jan and Fev the stems are "vendas - Jan" and "vendas - Fev".
        const std::string stem_arquivo = escolhidas.size() == 1 ? stem : stem + " - " + aba->nome();
        auto saida = gravar_csv(*aba, trabalho, stem_arquivo, sufixo);
        // The first failing sheet ends the loop, and the results made before it are not returned.
        if (!saida) return std::unexpected(saida.error());
        saidas.push_back(std::move(*saida));
    }
    return saidas;
}

}  // namespace

std::expected<PlanilhaLida, ErroConversao> ler_planilha(const std::filesystem::path& caminho, bool tudo_texto) {
    // Only a text table is read with tudo_texto; a workbook ignores that option.
    if (e_tabela_texto(caminho)) return ler_tabela_texto(caminho, tudo_texto);
    return ler_livro(caminho);
}

std::string detalhe_linhas(std::uint64_t n) {
    // The count is passed twice: as a number under n and as formatted text under qtd.
    return traduzir("linhas",
                    ArgumentosFluent().definir("n", static_cast<double>(n)).definir("qtd", numero_formatado(n)));
}

std::expected<std::vector<Saida>, ErroConversao> converter_planilha(const Trabalho& trabalho) {
    // For a CSV from a workbook, the file is opened once here to learn its sheet count before
    // choosing between streaming and reading whole. Text tables and XLSX targets take the general
    // path below.
    if (trabalho.alvo == FormatoAlvo::csv && !e_tabela_texto(trabalho.origem)) {
        auto livro = abrir_livro(trabalho.origem);
        if (!livro) return std::unexpected(erro_de_planilha(livro.error(), trabalho.origem));
        if ((*livro)->nomes_abas().size() == 1) {
            auto saida = csv_da_unica_aba(**livro, trabalho, nome_base(trabalho.origem));
            if (!saida) return std::unexpected(std::move(saida.error()));
            return std::vector<Saida>{std::move(*saida)};
        }
        // Which sheets get a file, and so the files' names, is known only
        // once every sheet is read, and a damaged last sheet leaves no file.
        auto lida = ler_livro(**livro, trabalho.origem);
        if (!lida) return std::unexpected(lida.error());
        return estrada_csv(*lida, trabalho, nome_base(trabalho.origem), "");
    }
    auto lida = ler_planilha(trabalho.origem, trabalho.opcoes.tudo_texto);
    if (!lida) return std::unexpected(lida.error());
    const std::string stem = nome_base(trabalho.origem);
    std::string sufixo;
    // When the reading reports how the file was read, " · " and that translated note are appended
    // to every result's detail.
    if (lida->leitura) sufixo = " · " + traduzir("lido-como", ArgumentosFluent().definir("leitura", *lida->leitura));
    switch (trabalho.alvo) {
        case FormatoAlvo::xlsx:
            return estrada_xlsx(*lida, trabalho, stem, sufixo);
        case FormatoAlvo::csv:
            return estrada_csv(*lida, trabalho, stem, sufixo);
        // Any other target is refused as not convertible from a spreadsheet.
        default:
            return std::unexpected(erros::NaoConverte{texto_caminho(trabalho.origem), traduzir("tipo-planilha"),
                                                      std::string(nome_exibicao(trabalho.alvo))});
    }
}

}  // namespace conversao::planilha
