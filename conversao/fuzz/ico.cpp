// Our own ICO decoder (directory, entry choice, icon DIBs and PNG entries)
// on arbitrary bytes, and the header reader's agreement with it.
#include <cstddef>
#include <cstdint>

#include "imagem_comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    conversao::fuzz::conferir_formato_proprio(conversao::TipoImagem::ico, {dados, tamanho});
    return 0;
}
