/*
 * Writes an uncompressed TIFF into memory through libtiff's client interface: ArquivoTiff is a
 * seekable in-memory file, and the callbacks write to and seek within its MemoriaC. Reading and
 * mapping are stubs, as the file is only written. libtiff's first error is kept in ArquivoTiff by
 * the handler set on the open options; warnings are dropped. codificar_tiff opens the file, sets
 * the fields, writes scanline by scanline, flushes, closes and hands the bytes over.
 */
#include <cstdarg>
#include <cstdio>
#include <limits>

#include <tiffio.h>

#include "imagem/codificadores/codificadores.hpp"
#include "imagem/codificadores/memoria_c.hpp"

namespace conversao {

namespace {

// A seekable file in memory for libtiff's client interface.
struct ArquivoTiff {
    MemoriaC bytes;
    // May move past the end; the next write zero-fills the gap through MemoriaC::escrever.
    std::size_t posicao = 0;
    char erro[512] = {};  // the first error libtiff reported
};

ArquivoTiff& arquivo_de(thandle_t h) { return *static_cast<ArquivoTiff*>(h); }

// The file is opened for writing only; every read yields 0 bytes.
tmsize_t ler(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t escrever(thandle_t h, void* dados, tmsize_t n) {
    ArquivoTiff& a = arquivo_de(h);
    // A negative size or a failed write returns -1, which libtiff treats as a failed write.
    if (n < 0 || !a.bytes.escrever(a.posicao, dados, static_cast<std::size_t>(n))) return -1;
    a.posicao += static_cast<std::size_t>(n);
    return n;
}

toff_t buscar(thandle_t h, toff_t deslocamento, int origem) {
    ArquivoTiff& a = arquivo_de(h);
    std::uint64_t base = 0;
    if (origem == SEEK_CUR) base = a.posicao;
    else if (origem == SEEK_END) base = a.bytes.tamanho();
    const std::uint64_t nova = base + deslocamento;
    // A position that does not fit in size_t is refused with -1.
    if (nova > std::numeric_limits<std::size_t>::max()) return static_cast<toff_t>(-1);
    a.posicao = static_cast<std::size_t>(nova);
    return nova;
}

// Closing leaves the bytes in ArquivoTiff for codificar_tiff to hand over.
int fechar(thandle_t) { return 0; }
toff_t tamanho(thandle_t h) { return arquivo_de(h).bytes.tamanho(); }
// Returning 0 reports that no mapping is available.
int mapear(thandle_t, void**, toff_t*) { return 0; }
void desmapear(thandle_t, void*, toff_t) {}

int guardar_erro(TIFF*, void* dados, const char* modulo, const char* formato, va_list args) {
    auto* a = static_cast<ArquivoTiff*>(dados);
    // Only the first error is kept; later ones are ignored.
    if (a->erro[0] != '\0') return 1;
    // Prefixed with the module when there is one, as "module: message".
    const int prefixo = modulo != nullptr && *modulo != '\0' ? std::snprintf(a->erro, sizeof a->erro, "%s: ", modulo) : 0;
    // When the prefix alone fills the buffer, the message is left out.
    if (prefixo >= 0 && static_cast<std::size_t>(prefixo) < sizeof a->erro) {
        std::vsnprintf(a->erro + prefixo, sizeof a->erro - static_cast<std::size_t>(prefixo), formato, args);
    }
    return 1;
}

int calar(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* abrir_para_escrever(ArquivoTiff& arquivo) {
    // The options carry the error handler bound to this ArquivoTiff and the silent warning
    // handler.
    TIFFOpenOptions* opcoes = TIFFOpenOptionsAlloc();
    if (opcoes == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opcoes, guardar_erro, &arquivo);
    TIFFOpenOptionsSetWarningHandlerExtR(opcoes, calar, nullptr);
    // "memoria" is only the file name libtiff reports; "w" creates a new file.
    TIFF* tiff = TIFFClientOpenExt("memoria", "w", &arquivo, ler, escrever, buscar, fechar, tamanho, mapear,
                                   desmapear, opcoes);
    TIFFOpenOptionsFree(opcoes);
    return tiff;
}

bool escrever_campos(TIFF* tiff, const Imagem& imagem, std::uint16_t amostras) {
    // The && chain stops at the first field libtiff refuses; TIFFDefaultStripSize lets libtiff
    // choose rows per strip and comes after the width and samples it depends on.
    bool certo = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, imagem.largura) &&
                 TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, imagem.altura) &&
                 TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
                 TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, amostras) &&
                 TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                 TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                 TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (amostras == 4) {
        // Alpha unassociated: the colour samples are not premultiplied.
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        certo = certo && TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    return certo;
}

std::string texto_do_erro(const ArquivoTiff& arquivo, const char* sem_texto) {
    return arquivo.erro[0] != '\0' ? std::string(arquivo.erro) : std::string(sem_texto);
}

}  // namespace

Codificado codificar_tiff(const Imagem& imagem) {
    ArquivoTiff arquivo;
    // Uncompressed output is about the raw pixel size plus headers, so the reserve comes from the
    // pixel bytes.
    arquivo.bytes.reservar(MemoriaC::limite_para(imagem.dados.size()));
    TIFF* tiff = abrir_para_escrever(arquivo);
    if (tiff == nullptr) return std::unexpected(texto_do_erro(arquivo, "cannot start TIFF writing"));
    // Four samples for RGBA 8-bit, three for anything else.
    const std::uint16_t amostras = imagem.layout == Layout::rgba8 ? 4 : 3;
    bool certo = escrever_campos(tiff, imagem, amostras);
    const std::size_t passo = std::size_t{imagem.largura} * amostras;
    // Stops at the first scanline libtiff fails to write.
    for (std::uint32_t y = 0; certo && y < imagem.altura; ++y) {
        // const_cast because libtiff's signature takes a non-const buffer; 0 is the sample plane,
        // unused with contiguous samples.
        certo = TIFFWriteScanline(tiff, const_cast<unsigned char*>(imagem.dados.data() + y * passo), y, 0) == 1;
    }
    // TIFFClose runs either way, so the TIFF is freed even after a failure.
    certo = certo && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    // libtiff's first error when it reported one, else the generic text.
    if (!certo) return std::unexpected(texto_do_erro(arquivo, "TIFF writing failed"));
    return arquivo.bytes.entregar();
}

}  // namespace conversao
