// The XLSX reader on arbitrary bytes: opening, every sheet read whole and by
// its bounds only. Whatever it accepts must be consistent: no value outside
// the bounds reading found, none outside the grid.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "planilha/xlsx.hpp"
#include "so/arquivos.hpp"

namespace {

using namespace conversao;
using namespace conversao::planilha;

constexpr std::size_t MAX_ABAS_VISTAS = 8;

void conferir(LivroAberto& livro) {
    const std::size_t abas = std::min(livro.nomes_abas().size(), MAX_ABAS_VISTAS);
    for (std::size_t i = 0; i < abas; ++i) {
        auto aba = livro.ler_aba(i);
        auto limites = livro.limites_aba(i);
        if (!aba || !limites) continue;
        if (aba->linhas_usadas() > MAX_LINHAS_GRADE || aba->colunas_usadas() > MAX_COLUNAS_GRADE) __builtin_trap();
        const std::uint64_t ate = *limites ? (*limites)->linha_final + 1 : 0;
        if (aba->linhas_usadas() > ate) __builtin_trap();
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
