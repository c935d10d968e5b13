#include <algorithm>
#include <cstddef>
#include <cstring>

#include <webp/encode.h>

#include "imagem/codificadores/codificadores.hpp"
#include "imagem/codificadores/devolucao.hpp"

namespace conversao {

namespace {

std::string texto_do_erro(WebPEncodingError erro) {
    switch (erro) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY: return "out of memory while encoding WebP";
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return "out of memory while writing the WebP bitstream";
        case VP8_ENC_ERROR_NULL_PARAMETER: return "a WebP encoder parameter is missing";
        case VP8_ENC_ERROR_INVALID_CONFIGURATION: return "invalid WebP configuration";
        case VP8_ENC_ERROR_BAD_DIMENSION: return "WebP picture dimensions are out of range";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW: return "WebP partition 0 is too big for the picture";
        case VP8_ENC_ERROR_PARTITION_OVERFLOW: return "a WebP partition is too big for the picture";
        case VP8_ENC_ERROR_BAD_WRITE: return "the WebP encoder could not write its output";
        case VP8_ENC_ERROR_FILE_TOO_BIG: return "the WebP file would be larger than 4 GiB";
        case VP8_ENC_ERROR_USER_ABORT: return "the WebP encoding was stopped";
        case VP8_ENC_OK: case VP8_ENC_ERROR_LAST: break;
    }
    return "WebP encoding failed";
}

// libwebp's own structures, released on every path.
struct Codificacao {
    WebPConfig config{};
    WebPPicture imagem{};
    WebPMemoryWriter escritor{};
    Codificacao() { WebPMemoryWriterInit(&escritor); }
    Codificacao(const Codificacao&) = delete;
    Codificacao& operator=(const Codificacao&) = delete;
    ~Codificacao() {
        WebPPictureFree(&imagem);
        WebPMemoryWriterClear(&escritor);
    }
};

// A picture libwebp allocates and frees.
struct Quadro {
    WebPPicture imagem{};
    Quadro() = default;
    Quadro(const Quadro&) = delete;
    Quadro& operator=(const Quadro&) = delete;
    ~Quadro() { WebPPictureFree(&imagem); }
};

// Rows of the picture's pixels per band. Even, so that the two rows each
// chroma row is made of are always converted together.
constexpr int LINHAS_POR_FAIXA = 64;

void copiar_linhas(const unsigned char* de, int passo_de, unsigned char* para, int passo_para, std::size_t bytes,
                   int linhas) {
    for (int y = 0; y < linhas; ++y) {
        std::memcpy(para + std::ptrdiff_t{y} * passo_para, de + std::ptrdiff_t{y} * passo_de, bytes);
    }
}

// The band's planes into the picture from row `linha` on.
void copiar_faixa(const WebPPicture& faixa, WebPPicture& destino, int linha) {
    const auto largura = static_cast<std::size_t>(faixa.width);
    if (destino.use_argb) {
        copiar_linhas(reinterpret_cast<const unsigned char*>(faixa.argb), faixa.argb_stride * 4,
                      reinterpret_cast<unsigned char*>(destino.argb + std::ptrdiff_t{linha} * destino.argb_stride),
                      destino.argb_stride * 4, largura * 4, faixa.height);
        return;
    }
    copiar_linhas(faixa.y, faixa.y_stride, destino.y + std::ptrdiff_t{linha} * destino.y_stride, destino.y_stride,
                  largura, faixa.height);
    const std::ptrdiff_t linha_uv = std::ptrdiff_t{linha / 2} * destino.uv_stride;
    const int linhas_uv = (faixa.height + 1) / 2;
    copiar_linhas(faixa.u, faixa.uv_stride, destino.u + linha_uv, destino.uv_stride, (largura + 1) / 2, linhas_uv);
    copiar_linhas(faixa.v, faixa.uv_stride, destino.v + linha_uv, destino.uv_stride, (largura + 1) / 2, linhas_uv);
}

// The pixels into the picture, which libwebp has allocated, one band at a
// time: libwebp converts each band on a small picture of its own, row by
// row as it would the whole image, and the band's pixels go as soon as it
// is copied in. The pixels whole and the picture whole would otherwise be
// the encoding's peak of memory.
WebPEncodingError importar_em_faixas(Imagem& imagem, WebPPicture& destino) {
    const bool alfa = destino.use_argb != 0;
    const int passo = static_cast<int>(imagem.largura * (alfa ? 4 : 3));
    DevolucaoDeLinhas linhas(imagem);
    Quadro faixa;
    if (!WebPPictureInit(&faixa.imagem)) return VP8_ENC_ERROR_INVALID_CONFIGURATION;
    faixa.imagem.use_argb = destino.use_argb;
    faixa.imagem.width = destino.width;
    for (int linha = 0; linha < destino.height; linha += LINHAS_POR_FAIXA) {
        faixa.imagem.height = std::min(LINHAS_POR_FAIXA, destino.height - linha);
        const unsigned char* pixels = imagem.dados.data() + std::ptrdiff_t{linha} * passo;
        const int importou = alfa ? WebPPictureImportRGBA(&faixa.imagem, pixels, passo)
                                  : WebPPictureImportRGB(&faixa.imagem, pixels, passo);
        if (!importou) {
            return faixa.imagem.error_code == VP8_ENC_OK ? VP8_ENC_ERROR_OUT_OF_MEMORY : faixa.imagem.error_code;
        }
        copiar_faixa(faixa.imagem, destino, linha);
        linhas.lidas_ate(static_cast<std::uint32_t>(linha + faixa.imagem.height));
    }
    return VP8_ENC_OK;
}

}  // namespace

Codificado codificar_webp(Imagem imagem, int qualidade) {
    if (imagem.largura > WEBP_MAX_DIMENSION || imagem.altura > WEBP_MAX_DIMENSION) {
        return std::unexpected(std::string("WebP images are limited to 16383 pixels per side"));
    }
    Codificacao c;
    if (!WebPConfigPreset(&c.config, WEBP_PRESET_DEFAULT, 75.0F) || !WebPPictureInit(&c.imagem)) {
        return std::unexpected(std::string("libwebp version mismatch"));
    }
    c.config.lossless = 0;
    c.config.quality = static_cast<float>(qualidade);
    c.config.alpha_compression = 1;
    if (!WebPValidateConfig(&c.config)) return std::unexpected(texto_do_erro(VP8_ENC_ERROR_INVALID_CONFIGURATION));
    // libwebp's threads split work whose results it puts together in a
    // fixed order: the file is the same with them or without.
    c.config.thread_level = 1;
    // Opaque pixels go straight to libwebp's YUV planes, which the encoder
    // would otherwise make from an ARGB copy four bytes a pixel, with the
    // same conversion. With alpha the ARGB copy stays: the cleanup of fully
    // transparent areas works on it.
    const bool alfa = imagem.layout == Layout::rgba8;
    c.imagem.use_argb = alfa ? 1 : 0;
    c.imagem.width = static_cast<int>(imagem.largura);
    c.imagem.height = static_cast<int>(imagem.altura);
    if (!WebPPictureAlloc(&c.imagem)) return std::unexpected(texto_do_erro(VP8_ENC_ERROR_OUT_OF_MEMORY));
    if (const WebPEncodingError erro = importar_em_faixas(imagem, c.imagem); erro != VP8_ENC_OK) {
        return std::unexpected(texto_do_erro(erro));
    }
    BytesPixels().swap(imagem.dados);
    c.imagem.writer = WebPMemoryWrite;
    c.imagem.custom_ptr = &c.escritor;
    if (!WebPEncode(&c.config, &c.imagem)) return std::unexpected(texto_do_erro(c.imagem.error_code));
    return std::vector<unsigned char>(c.escritor.mem, c.escritor.mem + c.escritor.size);
}

}  // namespace conversao
