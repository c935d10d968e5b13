// Opening an image from its bytes as abrir_imagem does, without the file:
// the kind by content, the EXIF, the decoder of that kind and the
// orientation, then the header reader on the same bytes. The verification of
// a written PNG, row by row, must judge every file as the strict decoder does.
#include <cstddef>
#include <cstdint>

#include "deteccao.hpp"
#include "exif/exif.hpp"
#include "imagem/orientacao.hpp"
#include "imagem_comum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    using namespace conversao;
    const std::span<const unsigned char> bytes(dados, tamanho);
    const TipoImagem tipo = detectar_imagem(bytes);
    static_cast<void>(ler_exif(bytes));
    FonteMemoria fonte(bytes);
    static_cast<void>(ler_dimensoes(tipo, fonte));
    if (tipo == TipoImagem::png &&
        conferir_png(bytes).has_value() != decodificar(tipo, bytes, Rigor::estrito).has_value()) {
        __builtin_trap();
    }
    auto r = decodificar(tipo, bytes);
    if (!r) return 0;
    fuzz::conferir_imagem(r->imagem);
    if (r->orientacao < 1 || r->orientacao > 8) __builtin_trap();
    const std::uint32_t largura = r->imagem.largura;
    const std::uint32_t altura = r->imagem.altura;
    const Imagem girada = orientar(std::move(r->imagem), r->orientacao);
    fuzz::conferir_imagem(girada);
    const bool troca = r->orientacao >= 5;
    if (girada.largura != (troca ? altura : largura) || girada.altura != (troca ? largura : altura)) __builtin_trap();
    return 0;
}
