#include <webp/encode.h>

#include "imagem/codificadores/codificadores.hpp"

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
    const int passo = static_cast<int>(imagem.largura * (alfa ? 4 : 3));
    const int importou = alfa ? WebPPictureImportRGBA(&c.imagem, imagem.dados.data(), passo)
                              : WebPPictureImportRGB(&c.imagem, imagem.dados.data(), passo);
    if (!importou) return std::unexpected(texto_do_erro(c.imagem.error_code == VP8_ENC_OK
                                                             ? VP8_ENC_ERROR_OUT_OF_MEMORY
                                                             : c.imagem.error_code));
    std::vector<unsigned char>().swap(imagem.dados);
    c.imagem.writer = WebPMemoryWrite;
    c.imagem.custom_ptr = &c.escritor;
    if (!WebPEncode(&c.config, &c.imagem)) return std::unexpected(texto_do_erro(c.imagem.error_code));
    return std::vector<unsigned char>(c.escritor.mem, c.escritor.mem + c.escritor.size);
}

}  // namespace conversao
