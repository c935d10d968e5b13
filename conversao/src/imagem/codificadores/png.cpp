/*
 * Encodes a PNG through libpng into a MemoriaC by a write callback. EstadoPng travels as libpng's
 * error pointer and carries the destination, the row tracker and the error text to every callback.
 * Rows are written one by one and each is then reported to DevolucaoDeLinhas, so the image this
 * function owns shrinks while the output grows. libpng errors longjmp back to comprimir, which
 * then returns false with the text in EstadoPng.
 */
#include <bit>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "imagem/codificadores/codificadores.hpp"
#include "imagem/codificadores/devolucao.hpp"
#include "imagem/codificadores/memoria_c.hpp"

namespace conversao {

namespace {

// Reached from both the error and the write callbacks through png_get_error_ptr, since the write
// function is installed with a null I/O pointer.
struct EstadoPng {
    MemoriaC* destino;
    DevolucaoDeLinhas* linhas;
    char texto[256];
};

[[noreturn]] void sair_com_erro(png_structp png, png_const_charp mensagem) {
    auto* estado = static_cast<EstadoPng*>(png_get_error_ptr(png));
    // Copies at most size - 1 bytes, so the zeroed last byte of texto stays a terminator.
    std::strncpy(estado->texto, mensagem, sizeof estado->texto - 1);
    png_longjmp(png, 1);
}

void calar(png_structp, png_const_charp) {}

void escrever(png_structp png, png_bytep dados, png_size_t n) {
    auto* estado = static_cast<EstadoPng*>(png_get_error_ptr(png));
    // A failed append becomes a libpng error, which longjmps to comprimir with this text.
    if (!estado->destino->anexar(dados, n)) png_error(png, "out of memory");
}

// Output goes to memory: there is nothing to flush.
void esvaziar(png_structp) {}

int tipo_de_cor(Layout layout) {
    // Channel counts 1 to 4; the default covers 4.
    switch (canais(layout)) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3: return PNG_COLOR_TYPE_RGB;
        default: return PNG_COLOR_TYPE_RGBA;
    }
}

// The setjmp frame: nothing here has a destructor.
bool comprimir(const Imagem& imagem, EstadoPng* estado) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, estado, sair_com_erro, calar);
    if (png == nullptr) {
        std::strcpy(estado->texto, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // When info is null setjmp is never reached; the destroy call frees what exists.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, nullptr, escrever, esvaziar);
    // Lifts libpng's own width and height limits to the format's maximum.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    // Depth 8 or 16, since codificar_png has already refused 4-byte samples.
    const int profundidade = static_cast<int>(bytes_por_canal(imagem.layout)) * 8;
    png_set_IHDR(png, info, imagem.largura, imagem.altura, profundidade, tipo_de_cor(imagem.layout),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // PNG stores 16-bit samples big-endian, so on a little-endian host libpng swaps the bytes of
    // each sample as it writes.
    if (profundidade == 16 && std::endian::native == std::endian::little) png_set_swap(png);
    const std::size_t passo = std::size_t{imagem.largura} * bytes_por_pixel(imagem.layout);
    // libpng copies each row before it filters it: the row is done with.
    for (std::uint32_t y = 0; y < imagem.altura; ++y) {
        png_write_row(png, imagem.dados.data() + y * passo);
        estado->linhas->lidas_ate(y + 1);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Codificado codificar_png(Imagem imagem) {
    if (bytes_por_canal(imagem.layout) == 4) {
        return std::unexpected(std::string("PNG cannot store floating-point samples"));
    }
    MemoriaC destino;
    // Each row is stored with its filter byte.
    const std::size_t linha = 1 + std::size_t{imagem.largura} * bytes_por_pixel(imagem.layout);
    // For 100 × 100 RGB: rows of 301 bytes, 30100 in all, room for 30100 + 117 + 65536 = 95753.
    destino.reservar(MemoriaC::limite_para(linha * imagem.altura));
    // imagem is this function's own copy, so its rows can be handed back as they are written.
    DevolucaoDeLinhas linhas(imagem);
    EstadoPng estado{&destino, &linhas, {}};
    if (!comprimir(imagem, &estado)) return std::unexpected(std::string(estado.texto));
    return destino.entregar();
}

}  // namespace conversao
