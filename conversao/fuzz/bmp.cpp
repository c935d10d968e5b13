// Our own BMP decoder on arbitrary bytes behind a valid-looking start, and
// the header reader's agreement with it.
#include <cstddef>
#include <cstdint>

#include "imagem_comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    conversao::fuzz::conferir_formato_proprio(conversao::TipoImagem::bmp, {dados, tamanho});
    return 0;
}
