// HEIF and AVIF through libheif on arbitrary bytes: the header reader and
// the decoder on the same bytes, the decoded image held to its size, and the
// EXIF block libheif hands out parsed as the opening parses it.
#include <cstddef>
#include <cstdint>

#include "exif/exif.hpp"
#include "imagem/decodificadores/heif.hpp"
#include "imagem_comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace conversao;
    const std::span<const unsigned char> bytes(dados, tamanho);
    FonteMemoria fonte(bytes);
    static_cast<void>(ler_dimensoes(TipoImagem::heif, fonte));
    auto r = ler_heif(bytes);
    if (!r) return 0;
    fuzz::conferir_imagem(r->decodificado.imagem);
    if (r->decodificado.orientacao != 1 || r->decodificado.icc) __builtin_trap();
    if (r->exif) static_cast<void>(ler_bloco_exif(std::move(*r->exif)));
    return 0;
}
