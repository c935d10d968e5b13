#include <new>

#include "imagem/decodificadores/decodificadores.hpp"

namespace conversao {

namespace {

ResultadoDecodificacao escolher(TipoImagem tipo, std::span<const unsigned char> arquivo, Rigor rigor) {
    switch (tipo) {
        case TipoImagem::jpeg: return decodificar_jpeg(arquivo, rigor);
        case TipoImagem::png: return decodificar_png(arquivo, rigor);
        case TipoImagem::gif: return decodificar_gif(arquivo, rigor);
        case TipoImagem::bmp: return decodificar_bmp(arquivo, rigor);
        case TipoImagem::tiff: return decodificar_tiff(arquivo, rigor);
        case TipoImagem::webp: return decodificar_webp(arquivo, rigor);
        case TipoImagem::ico: return decodificar_ico(arquivo, rigor);
        case TipoImagem::heif: case TipoImagem::avif: return decodificar_heif(arquivo, rigor);
        case TipoImagem::nenhum: break;
    }
    return std::unexpected("no decoder for this kind of image");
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

}  // namespace conversao
