// WebP through libwebp: a still picture decoded straight into our pixels,
// an animation's first frame composed on its canvas by the animation
// decoder, and the ICC profile from the container's ICCP chunk.
#include <cstring>

#include <webp/decode.h>
#include <webp/demux.h>

#include "exif/exif.hpp"
#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"

namespace conversao {

namespace {

// libwebp reports a status code only; these are its names for them.
std::string texto_do_estado(VP8StatusCode estado) {
    switch (estado) {
        // Each known status code maps to a fixed English text; any other code is reported by its
        // number.
        case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoder: out of memory";
        case VP8_STATUS_INVALID_PARAM: return "WebP decoder: invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "WebP decoder: bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP decoder: unsupported feature";
        case VP8_STATUS_SUSPENDED: return "WebP decoder: suspended";
        case VP8_STATUS_USER_ABORT: return "WebP decoder: user abort";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP decoder: not enough data";
        default: return "WebP decoder: error " + decodificacao::numero(static_cast<unsigned>(estado));
    }
}

// Decodes a still picture straight into the buffer that nova_imagem allocated, which is RGBA when
// the bitstream has alpha and RGB otherwise.
ResultadoDecodificacao ler_imagem(std::span<const unsigned char> arquivo, const WebPBitstreamFeatures& f) {
    auto img = decodificacao::nova_imagem(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height),
                                          f.has_alpha ? Layout::rgba8 : Layout::rgb8);
    if (!img) return std::unexpected(img.error());
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0) return std::unexpected("WebP decoder: version mismatch");
    config.output.colorspace = f.has_alpha ? MODE_RGBA : MODE_RGB;
    // With external memory, libwebp writes into img's buffer within the given stride and size
    // instead of allocating its own.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img->dados.data();
    config.output.u.RGBA.stride = static_cast<int>(decodificacao::bytes_por_linha(*img));
    config.output.u.RGBA.size = img->dados.size();
    const VP8StatusCode estado = WebPDecode(arquivo.data(), arquivo.size(), &config);
    // The buffer is released before the status is checked, so this also runs when decoding fails.
    // With external memory, img's pixels stay in place.
    WebPFreeDecBuffer(&config.output);
    if (estado != VP8_STATUS_OK) return std::unexpected(texto_do_estado(estado));
    return decodificacao::so_pixels(std::move(*img));
}

// Owns a WebPAnimDecoder over the caller's bytes, which must outlive it. The pointer stays null
// when option setup or creation fails, and copying is deleted so it is freed once.
class DecodificadorAnimacao {
public:
    explicit DecodificadorAnimacao(std::span<const unsigned char> arquivo) {
        WebPAnimDecoderOptions opcoes;
        if (WebPAnimDecoderOptionsInit(&opcoes) == 0) return;
        // MODE_RGBA gives straight (not premultiplied) RGBA, matching rgba8.
        opcoes.color_mode = MODE_RGBA;
        // Decoding runs on the calling thread only.
        opcoes.use_threads = 0;
        const WebPData dados{arquivo.data(), arquivo.size()};
        decodificador_ = WebPAnimDecoderNew(&dados, &opcoes);
    }
    ~DecodificadorAnimacao() { WebPAnimDecoderDelete(decodificador_); }
    DecodificadorAnimacao(const DecodificadorAnimacao&) = delete;
    DecodificadorAnimacao& operator=(const DecodificadorAnimacao&) = delete;

    WebPAnimDecoder* get() const { return decodificador_; }

private:
    WebPAnimDecoder* decodificador_ = nullptr;
};

ResultadoDecodificacao ler_primeiro_quadro(std::span<const unsigned char> arquivo, const WebPBitstreamFeatures& f) {
    // The animation decoder allocates its own canvas: the size is checked
    // before it exists.
    auto img = decodificacao::nova_imagem(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height),
                                          Layout::rgba8);
    if (!img) return std::unexpected(img.error());
    DecodificadorAnimacao animacao(arquivo);
    if (animacao.get() == nullptr) return std::unexpected("WebP animation could not be read");
    WebPAnimInfo info;
    // The canvas must match the size from the bitstream features, because the frame copy below
    // takes exactly img's byte count from the decoder's canvas.
    if (WebPAnimDecoderGetInfo(animacao.get(), &info) == 0 || info.canvas_width != img->largura ||
        info.canvas_height != img->altura) {
        return std::unexpected("WebP animation canvas could not be read");
    }
    std::uint8_t* quadro = nullptr;
    int instante = 0;
    // The first call yields the first frame composed on the full canvas. Its buffer belongs to the
    // decoder, so it is copied before `animacao` goes out of scope.
    if (WebPAnimDecoderGetNext(animacao.get(), &quadro, &instante) == 0 || quadro == nullptr) {
        return std::unexpected("WebP animation frame could not be decoded");
    }
    std::memcpy(img->dados.data(), quadro, img->dados.size());
    return decodificacao::so_pixels(std::move(*img));
}

std::optional<std::vector<unsigned char>> icc_de(std::span<const unsigned char> arquivo) {
    const WebPData dados{arquivo.data(), arquivo.size()};
    WebPDemuxer* demux = WebPDemux(&dados);
    if (demux == nullptr) return std::nullopt;
    std::optional<std::vector<unsigned char>> perfil;
    WebPChunkIterator pedaco;
    // The profile is read only when the VP8X flags announce it. Chunk numbering starts at 1, so
    // this takes the first ICCP chunk.
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) != 0 && WebPDemuxGetChunk(demux, "ICCP", 1, &pedaco)) {
        // The chunk's bytes are copied because the demuxer, which points into `arquivo`, is
        // deleted below.
        perfil.emplace(pedaco.chunk.bytes, pedaco.chunk.bytes + pedaco.chunk.size);
        WebPDemuxReleaseChunkIterator(&pedaco);
    }
    WebPDemuxDelete(demux);
    return perfil;
}

}  // namespace

ResultadoDecodificacao decodificar_webp(std::span<const unsigned char> arquivo, Rigor) {
    WebPBitstreamFeatures f;
    const VP8StatusCode estado = WebPGetFeatures(arquivo.data(), arquivo.size(), &f);
    // A header that libwebp cannot parse fails with its status text before any allocation.
    if (estado != VP8_STATUS_OK) return std::unexpected(texto_do_estado(estado));
    if (f.width <= 0 || f.height <= 0) return std::unexpected("image has a width or height of 0");
    // Only the first frame of an animation is decoded.
    auto resultado = f.has_animation ? ler_primeiro_quadro(arquivo, f) : ler_imagem(arquivo, f);
    if (!resultado) return resultado;
    resultado->icc = icc_de(arquivo);
    resultado->orientacao = orientacao_exif(arquivo);
    return resultado;
}

}  // namespace conversao
