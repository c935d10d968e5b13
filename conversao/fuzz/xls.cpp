// The compound-file and BIFF readers on arbitrary bytes, straight from
// memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "livro.hpp"
#include "planilha/xls.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    auto livro = conversao::planilha::abrir_xls_de_bytes(std::string(reinterpret_cast<const char*>(dados), tamanho));
    if (livro) conversao::fuzz::conferir(**livro);
    return 0;
}
