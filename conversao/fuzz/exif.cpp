// The EXIF reader on arbitrary bytes, both as a whole file (container search)
// and as a bare TIFF structure.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "exif/exif.hpp"

namespace {

void conferir(const std::optional<conversao::ExifLido>& lido) {
    if (!lido) return;
    if (lido->campos.size() > conversao::LIMITE_CAMPOS) __builtin_trap();
    for (const auto& campo : lido->campos) {
        if (std::uint64_t{campo.valor.posicao} + campo.valor.tamanho > lido->bloco.size()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::span<const unsigned char> bytes(dados, tamanho);
    conferir(conversao::ler_exif(bytes));
    conferir(conversao::ler_bloco_exif({bytes.begin(), bytes.end()}));
    const std::uint16_t orientacao = conversao::orientacao_exif(bytes);
    if (orientacao < 1 || orientacao > 8) __builtin_trap();
    return 0;
}
