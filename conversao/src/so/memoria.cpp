/*
 * Both calls round the span's start up and its end down to a page boundary and advise the kernel
 * only about the whole pages in between; the partial pages at either end are left alone.
 */
#include "so/memoria.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace conversao::so {

std::span<unsigned char> devolver_paginas(std::span<unsigned char> bytes) {
    static const auto pagina = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto inicio = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto fim = inicio + bytes.size();
    // With 4096-byte pages, start 5000 and size 10000: the end is 15000, so the pages are 8192 to
    // 12288, one page; the last 2712 bytes, from 12288, are returned.
    const std::uintptr_t primeira = (inicio + pagina - 1) / pagina * pagina;
    const std::uintptr_t depois_da_ultima = fim / pagina * pagina;
    // A span holding no whole page gets no advice and comes back whole.
    if (depois_da_ultima <= primeira) return bytes;
    // Only a hint: when it is refused the pages simply stay until the free.
    ::madvise(reinterpret_cast<void*>(primeira), depois_da_ultima - primeira, MADV_DONTNEED);
    return bytes.subspan(depois_da_ultima - inicio);
}

void preferir_paginas_grandes(std::span<unsigned char> bytes) {
    // 2 MiB, the large-page size this code assumes.
    constexpr std::uintptr_t GRANDE = std::uintptr_t{2} << 20U;
    const auto inicio = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t primeira = (inicio + GRANDE - 1) / GRANDE * GRANDE;
    const std::uintptr_t depois_da_ultima = (inicio + bytes.size()) / GRANDE * GRANDE;
    if (depois_da_ultima <= primeira) return;
    ::madvise(reinterpret_cast<void*>(primeira), depois_da_ultima - primeira, MADV_HUGEPAGE);
}

}  // namespace conversao::so
