// The XLSX reader on arbitrary bytes: opening, every sheet read whole and by
// its bounds only. Whatever it accepts must be consistent: no value outside
// the bounds reading found, none outside the grid. A sheet's CSV made while
// it is read must be the one the sheet read whole gives.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "planilha/csv.hpp"
#include "planilha/xlsx.hpp"
#include "so/arquivos.hpp"

namespace {

using namespace conversao;
using namespace conversao::planilha;

constexpr std::size_t MAX_ABAS_VISTAS = 8;
// Beyond this many rows times columns the CSV is not made: a few cells can
// span the grid.
constexpr std::uint64_t MAX_CSV = 1'000'000;

void conferir_csv(LivroAberto& livro, std::size_t indice, const Aba& aba) {
    if ((aba.linhas_usadas() + 1) * (aba.colunas_usadas() + 1) > MAX_CSV) return;
    so::Descritor arquivo(::memfd_create("csv", MFD_CLOEXEC));
    if (arquivo.fd() < 0) return;
    CsvEmArquivo destino(arquivo.fd());
    CsvCorrente csv(Separador::virgula, destino);
    if (!livro.ler_aba_em(indice, csv) || csv.terminar() || csv.fora_de_ordem()) return;
    if (csv.incompleto() && csv.completar_no_arquivo(arquivo.fd())) return;
    const Crescente<char> inteira = montar_csv(aba, Separador::virgula);
    std::string feita(inteira.size() + 1, '\0');
    const auto lidos = so::ler(arquivo.fd(), std::span(feita.data(), feita.size()), 0);
    if (!lidos || *lidos != inteira.size() || std::memcmp(feita.data(), inteira.data(), inteira.size()) != 0 ||
        csv.linhas_usadas() != aba.linhas_usadas()) {
        __builtin_trap();
    }
}

void conferir(LivroAberto& livro) {
    const std::size_t abas = std::min(livro.nomes_abas().size(), MAX_ABAS_VISTAS);
    for (std::size_t i = 0; i < abas; ++i) {
        auto aba = livro.ler_aba(i);
        auto limites = livro.limites_aba(i);
        if (!aba || !limites) continue;
        if (aba->linhas_usadas() > MAX_LINHAS_GRADE || aba->colunas_usadas() > MAX_COLUNAS_GRADE) __builtin_trap();
        const std::uint64_t ate = *limites ? (*limites)->linha_final + 1 : 0;
        if (aba->linhas_usadas() > ate) __builtin_trap();
        conferir_csv(livro, i, *aba);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // The reader opens files by name: the bytes go into an anonymous file.
    so::Descritor arquivo(::memfd_create("xlsx", MFD_CLOEXEC));
    if (arquivo.fd() < 0 || so::escrever_tudo(arquivo.fd(), {dados, tamanho})) return 0;
    auto livro = abrir_xlsx("/proc/self/fd/" + std::to_string(arquivo.fd()));
    if (livro) conferir(**livro);
    return 0;
}
