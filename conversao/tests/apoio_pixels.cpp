/*
 * Builds synthetic images sample by sample and reads encoded files back as plain grids of samples
 * for comparison. imagem_lisa and imagem_gradiente size a pixel buffer with tamanho_pixels and
 * fill it through definir_amostra, which, like amostra, finds a sample's byte offset with posicao
 * and stores it in 1 byte, in 2 native-order bytes or as a 4-byte float, by layout. The ler_*
 * readers call the codec helpers of apoio_imagem, return nothing when decoding failed, and turn
 * the Lido into Amostras. libtiff and ffmpeg work on files instead, so those paths go through a
 * temporary folder or a PAM stream on ffmpeg's standard output.
 */
#include "apoio_pixels.hpp"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include <tiffio.h>

#include "apoio_imagem.hpp"

namespace conversao::teste {

namespace {

// Full scale of a channel, chosen by its byte width: 255 for 1 byte, 65535 for 2, and 1.0 for the
// 4-byte float layouts.
double escala(Layout layout) {
    switch (bytes_por_canal(layout)) {
        case 1: return 255.0;
        case 2: return 65535.0;
        default: return 1.0;
    }
}

// Byte offset of one sample in interleaved rows. For example, with 8-bit RGB of width 10, pixel
// (2, 1) channel 1 gives ((1*10+2)*3+1)*1 = 37; a 16-bit layout doubles it to 74.
std::size_t posicao(const Imagem& imagem, std::uint32_t x, std::uint32_t y, unsigned canal) {
    return ((std::size_t{y} * imagem.largura + x) * canais(imagem.layout) + canal) * bytes_por_canal(imagem.layout);
}

// Samples as the library delivered them: 16-bit ones arrive big-endian.
Amostras amostras_de(const Lido& lido) {
    Amostras a{static_cast<std::uint32_t>(lido.largura), static_cast<std::uint32_t>(lido.altura), lido.canais,
               lido.bits, {}};
    a.valores.resize(std::size_t{a.largura} * a.altura * a.canais);
    const Bytes& p = lido.pixels;
    for (std::size_t i = 0; i < a.valores.size(); ++i) {
        // The index counts samples, so a 16-bit sample starts at byte 2*i, high byte first: bytes
        // 0x12, 0x34 give 0x1234.
        a.valores[i] = a.bits == 16 ? static_cast<std::uint16_t>(p[2 * i] << 8 | p[2 * i + 1]) : p[i];
    }
    return a;
}

}  // namespace

Imagem imagem_lisa(std::uint32_t largura, std::uint32_t altura, Layout layout, const std::vector<double>& canal) {
    Imagem imagem{largura, altura, layout, BytesPixels(*tamanho_pixels(largura, altura, layout))};
    for (std::uint32_t y = 0; y < altura; ++y) {
        for (std::uint32_t x = 0; x < largura; ++x) {
            unsigned c = 0;
            // Values go to channels 0, 1, 2… in the order given.
            for (const double v : canal) definir_amostra(imagem, x, y, c++, v);
        }
    }
    return imagem;
}

Imagem imagem_gradiente(std::uint32_t largura, std::uint32_t altura, Layout layout) {
    Imagem imagem{largura, altura, layout, BytesPixels(*tamanho_pixels(largura, altura, layout))};
    const double maximo = escala(layout);
    const unsigned n = canais(layout);
    for (std::uint32_t y = 0; y < altura; ++y) {
        for (std::uint32_t x = 0; x < largura; ++x) {
            for (unsigned c = 0; c < n; ++c) {
                const bool alfa = tem_alfa(layout) && c == n - 1;
                // Even channels follow x and odd channels follow y. For 8-bit with width 4, x=1
                // gives 0.25*255 = 63.75, which definir_amostra truncates to 63. A float layout
                // keeps 0.25.
                const double t = c % 2 == 0 ? double(x) / largura : double(y) / altura;
                definir_amostra(imagem, x, y, c, alfa ? maximo : std::round(t * maximo * 1000) / 1000);
            }
        }
    }
    return imagem;
}

double amostra(const Imagem& imagem, std::uint32_t x, std::uint32_t y, unsigned canal) {
    const unsigned char* p = imagem.dados.data() + posicao(imagem, x, y, canal);
    // memcpy reads the 2 or 4 bytes in native order without assuming the buffer is aligned for
    // that type.
    switch (bytes_por_canal(imagem.layout)) {
        case 1: return *p;
        case 2: {
            std::uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void definir_amostra(Imagem& imagem, std::uint32_t x, std::uint32_t y, unsigned canal, double valor) {
    unsigned char* p = imagem.dados.data() + posicao(imagem, x, y, canal);
    switch (bytes_por_canal(imagem.layout)) {
        // The cast truncates toward zero and does not clamp, so callers pass values already in the
        // layout's range.
        case 1: *p = static_cast<unsigned char>(valor); break;
        case 2: {
            const auto v = static_cast<std::uint16_t>(valor);
            std::memcpy(p, &v, 2);
            break;
        }
        default: {
            const auto v = static_cast<float>(valor);
            std::memcpy(p, &v, 4);
        }
    }
}

std::optional<Amostras> ler_jpeg_libjpeg(std::span<const unsigned char> arquivo) {
    // A warning means libjpeg made up part of the picture.
    const Lido lido = ler_com_libjpeg(arquivo);
    if (!lido.decodificou || lido.avisou) return std::nullopt;
    return amostras_de(lido);
}

std::optional<Amostras> ler_png_libpng(std::span<const unsigned char> arquivo) {
    const Lido lido = ler_com_libpng(arquivo);
    if (!lido.decodificou) return std::nullopt;
    return amostras_de(lido);
}

std::optional<Amostras> ler_webp_libwebp(std::span<const unsigned char> arquivo) {
    const Lido lido = ler_com_libwebp(arquivo);
    if (!lido.decodificou) return std::nullopt;
    return amostras_de(lido);
}

std::optional<Amostras> ler_tiff_libtiff(std::span<const unsigned char> arquivo) {
    const PastaTemporaria pasta;
    const std::filesystem::path caminho = pasta / "lido.tif";
    escrever_arquivo(caminho, std::string_view(reinterpret_cast<const char*>(arquivo.data()), arquivo.size()));
    // libtiff opens by path, so the bytes are first written to a file in the temporary folder.
    TIFF* tiff = TIFFOpen(caminho.c_str(), "r");
    if (tiff == nullptr) return std::nullopt;
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::uint16_t canais_tiff = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &largura);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &altura);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &canais_tiff);
    // Scanlines as stored: the RGBA interface would premultiply the alpha.
    Amostras a{largura, altura, canais_tiff, 8, {}};
    std::vector<unsigned char> linha(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    // Only 8-bit samples in one plane are accepted, since the scanline must be exactly width ×
    // channels bytes. A 16-bit RGB row of width 10 is 60 bytes, not 30, and gives nothing.
    bool certo = linha.size() == std::size_t{largura} * canais_tiff;
    for (std::uint32_t y = 0; certo && y < altura; ++y) {
        certo = TIFFReadScanline(tiff, linha.data(), y, 0) == 1;
        // A row is appended even when its read failed; the loop then stops and the result is
        // discarded.
        a.valores.insert(a.valores.end(), linha.begin(), linha.end());
    }
    TIFFClose(tiff);
    if (!certo) return std::nullopt;
    return a;
}

// True only when executar reports that ffmpeg ran and ended without error.
bool tem_ffmpeg() { return executar({"ffmpeg", "-hide_banner", "-version"}).has_value(); }

std::optional<Amostras> ler_com_ffmpeg(const std::filesystem::path& arquivo) {
    // Decodes the first frame to RGBA and writes it as a PAM image to standard output.
    const auto pam = executar({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", arquivo.string(),
                               "-frames:v", "1", "-pix_fmt", "rgba", "-c:v", "pam", "-f", "image2pipe", "-"});
    if (!pam) return std::nullopt;
    const std::size_t fim = pam->find("ENDHDR\n");
    if (fim == std::string::npos) return std::nullopt;
    std::istringstream cabecalho(pam->substr(0, fim));
    Amostras a;
    a.canais = 4;
    // The PAM header is read as whitespace-separated tokens; only WIDTH and HEIGHT are used, and
    // the channel count is fixed at 4 by the rgba request.
    for (std::string chave; cabecalho >> chave;) {
        if (chave == "WIDTH") cabecalho >> a.largura;
        else if (chave == "HEIGHT") cabecalho >> a.altura;
    }
    // 7 is the length of "ENDHDR\n". The pixel data must then hold width × height × 4 bytes, so 2
    // × 2 needs 16.
    const std::size_t inicio = fim + 7;
    if (pam->size() - inicio < std::size_t{a.largura} * a.altura * 4) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(pam->data()) + inicio;
    a.valores.assign(bytes, bytes + std::size_t{a.largura} * a.altura * 4);
    return a;
}

}  // namespace conversao::teste

namespace conversao::teste {

std::vector<unsigned char> tiff_float_de_teste(std::uint32_t largura, std::uint32_t altura) {
    const PastaTemporaria pasta;
    const std::filesystem::path caminho = pasta / "float.tif";
    // libtiff writes to a path, so the TIFF is made in a temporary folder and its bytes are read
    // back afterwards.
    TIFF* tiff = TIFFOpen(caminho.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, largura);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, altura);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<float> linha(std::size_t{largura} * 3);
    for (std::uint32_t y = 0; y < altura; ++y) {
        for (std::uint32_t x = 0; x < largura; ++x) {
            // Red rises from 0 toward but below 1 across the row; green and blue are outside 0..1
            // on purpose.
            linha[x * 3] = static_cast<float>(x) / largura;
            linha[x * 3 + 1] = 1.5F;  // beyond white: clamped when made 8-bit
            linha[x * 3 + 2] = -0.25F;
        }
        TIFFWriteScanline(tiff, linha.data(), y, 0);
    }
    TIFFClose(tiff);
    const std::string bytes = ler_arquivo(caminho);
    return {bytes.begin(), bytes.end()};
}

}  // namespace conversao::teste
