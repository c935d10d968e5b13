// Insertion into arbitrary encoded bytes. The input is split as
//   byte 0: which of EXIF block and profile are given (bits 0 and 1)
//   bytes 1-2, 3-4: their lengths (little-endian), then the two, then the image
// Whatever the insertion writes must be read again by the insertion itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imagem/metadados.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes tirar(const std::uint8_t*& dados, std::size_t& tamanho, std::size_t n) {
    n = std::min(n, tamanho);
    Bytes parte(dados, dados + n);
    dados += n;
    tamanho -= n;
    return parte;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho < 5) return 0;
    const unsigned seletor = dados[0];
    const std::size_t n_exif = dados[1] | std::size_t{dados[2]} << 8;
    const std::size_t n_icc = dados[3] | std::size_t{dados[4]} << 8;
    dados += 5;
    tamanho -= 5;
    std::optional<Bytes> exif, icc;
    if (seletor & 1) exif = tirar(dados, tamanho, n_exif);
    if (seletor & 2) icc = tirar(dados, tamanho, n_icc);
    const Bytes imagem(dados, dados + tamanho);

    const auto saida = conversao::gravar_metadados(imagem, exif, icc);
    if (!saida) return 0;
    if (!exif && !icc && *saida != imagem) __builtin_trap();
    if (!conversao::gravar_metadados(*saida, exif, icc)) __builtin_trap();
    return 0;
}
