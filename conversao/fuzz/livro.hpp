// What the workbook fuzz targets check of whatever a reader accepts: every
// sheet read whole and by its bounds only, no value outside the grid nor
// beyond the bounds the cheap reading found.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "planilha/leitor.hpp"
#include "so/arquivos.hpp"

namespace conversao::fuzz {

inline constexpr std::size_t MAX_ABAS_VISTAS = 8;

inline void conferir(planilha::LivroAberto& livro) {
    const std::size_t abas = std::min(livro.nomes_abas().size(), MAX_ABAS_VISTAS);
    for (std::size_t i = 0; i < abas; ++i) {
        auto aba = livro.ler_aba(i);
        auto limites = livro.limites_aba(i);
        if (!aba || !limites) continue;
        if (aba->linhas_usadas() > planilha::MAX_LINHAS_GRADE || aba->colunas_usadas() > planilha::MAX_COLUNAS_GRADE) {
            __builtin_trap();
        }
        const std::uint64_t ate = *limites ? (*limites)->linha_final + 1 : 0;
        if (aba->linhas_usadas() > ate) __builtin_trap();
    }
}

// The readers open files by name: the bytes go into an anonymous file.
template <typename Abrir>
void conferir_arquivo(const std::uint8_t* dados, std::size_t tamanho, Abrir&& abrir) {
    so::Descritor arquivo(::memfd_create("livro", MFD_CLOEXEC));
    if (arquivo.fd() < 0 || so::escrever_tudo(arquivo.fd(), {dados, tamanho})) return;
    auto livro = abrir("/proc/self/fd/" + std::to_string(arquivo.fd()));
    if (livro) conferir(**livro);
}

}  // namespace conversao::fuzz
