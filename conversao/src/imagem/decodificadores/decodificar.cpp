#include <new>

#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/formatos_imagem.hpp"

namespace conversao {

namespace {

ResultadoDecodificacao escolher(TipoImagem tipo, std::span<const unsigned char> arquivo, Rigor rigor) {
    const FormatoImagem* formato = formato_imagem(tipo);
    if (formato == nullptr) return std::unexpected("no decoder for this kind of image");
    return formato->decodificar(arquivo, rigor);
}

}  // namespace

ResultadoDecodificacao decodificar(TipoImagem tipo, std::span<const unsigned char> arquivo, Rigor rigor) {
    // Under the memory limit a picture may still not fit in what the machine
    // has left: that is this file's failure, not the end of the run.
    try {
        return escolher(tipo, arquivo, rigor);
    } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory to decode the image");
    }
}

std::expected<void, std::string> conferir_decodificacao(TipoImagem tipo, std::span<const unsigned char> arquivo) {
    constexpr unsigned UM_OITAVO = 1;
    try {
        if (tipo == TipoImagem::png) return conferir_png(arquivo);
        const auto lido = tipo == TipoImagem::jpeg ? decodificar_jpeg_reduzido(arquivo, Rigor::estrito, UM_OITAVO)
                                                   : escolher(tipo, arquivo, Rigor::estrito);
        if (!lido) return std::unexpected(lido.error());
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected("not enough memory to decode the image");
    }
}

}  // namespace conversao
