// TIFF through libtiff, first directory only. Chunky 8 and 16-bit grey and
// RGB (with or without alpha) and 32-bit float are read sample for sample;
// everything else (palettes, bilevel, CMYK, YCbCr, planar, odd depths) goes
// through libtiff's RGBA reader. Both deliver the rows as stored: the
// orientation tag is applied once, by the caller, never by libtiff.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <tiffio.h>

#include "exif/exif.hpp"
#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"

namespace conversao {

namespace {

// In-memory source that libtiff reads through the procedures below. `dados` is borrowed and must
// outlive the TIFF handle. `pos` is the read cursor and may sit past the end after a seek. `erro`
// holds libtiff's first error text.
struct Memoria {
    std::span<const unsigned char> dados;
    toff_t pos = 0;
    std::string erro;
};

// Copies at most n bytes from the cursor and advances it. A request at or past the end, or with n
// of zero or less, returns 0, which libtiff takes as end of data. Example: with 100 bytes, pos 96
// and n 10, it copies 4 and returns 4.
tmsize_t ler(thandle_t h, void* destino, tmsize_t n) {
    auto& m = *static_cast<Memoria*>(h);
    if (n <= 0 || m.pos >= m.dados.size()) return 0;
    const auto copia = std::min<toff_t>(static_cast<toff_t>(n), m.dados.size() - m.pos);
    std::memcpy(destino, m.dados.data() + m.pos, copia);
    m.pos += copia;
    return static_cast<tmsize_t>(copia);
}

// Writing always fails with -1, since the handle is opened only for reading.
tmsize_t escrever(thandle_t, void*, tmsize_t) { return -1; }

toff_t buscar(thandle_t h, toff_t deslocamento, int origem) {
    // The cursor is set from the start, the current position or the end, as with fseek, and any
    // other origin counts from the start. A cursor past the end is allowed and only makes later
    // reads return 0. An offset that would wrap 64 bits returns -1 and leaves the cursor
    // unchanged.
    auto& m = *static_cast<Memoria*>(h);
    toff_t base = 0;
    if (origem == SEEK_CUR) base = m.pos;
    if (origem == SEEK_END) base = m.dados.size();
    if (deslocamento > UINT64_MAX - base) return static_cast<toff_t>(-1);
    m.pos = base + deslocamento;
    return m.pos;
}

int fechar(thandle_t) { return 0; }
toff_t tamanho(thandle_t h) { return static_cast<Memoria*>(h)->dados.size(); }
// Mapping is refused by returning 0, so libtiff stays on ler and buscar.
int mapear(thandle_t, void**, toff_t*) { return 0; }
void desmapear(thandle_t, void*, toff_t) {}

// The first error is kept: it names the cause, the later ones its effects.
int guardar_erro(TIFF*, void* dados, const char* modulo, const char* formato, va_list args) {
    auto& m = *static_cast<Memoria*>(dados);
    if (!m.erro.empty()) return 1;
    char texto[512];
    // A message longer than 511 characters is cut to fit `texto`.
    std::vsnprintf(texto, sizeof texto, formato, args);
    // The module name is prefixed only when it is present and not empty.
    m.erro = modulo != nullptr && *modulo != '\0' ? std::string(modulo) + ": " + texto : std::string(texto);
    return 1;
}

// Warnings are dropped, so only errors can reach falha.
int ignorar_aviso(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns the libtiff handle opened on the caller's bytes. The handle keeps a pointer to memoria_, so
// copying is deleted and memoria_ must stay in place while tiff_ lives.
class ArquivoTiff {
public:
    explicit ArquivoTiff(std::span<const unsigned char> dados) {
        memoria_.dados = dados;
        TIFFOpenOptions* opcoes = TIFFOpenOptionsAlloc();
        // If the options cannot be allocated, tiff_ stays null and decodificar_tiff reports its
        // fallback text.
        if (opcoes == nullptr) return;
        // Caps any single allocation libtiff makes for this file at LIMITE_MEMORIA_IMAGEM.
        TIFFOpenOptionsSetMaxSingleMemAlloc(opcoes, static_cast<tmsize_t>(LIMITE_MEMORIA_IMAGEM));
        // Errors are routed into memoria_.erro, so falha can return the first one.
        TIFFOpenOptionsSetErrorHandlerExtR(opcoes, guardar_erro, &memoria_);
        TIFFOpenOptionsSetWarningHandlerExtR(opcoes, ignorar_aviso, nullptr);
        // "m": read through the procedures above, never a mapping.
        tiff_ = TIFFClientOpenExt("tiff", "rm", &memoria_, ler, escrever, buscar, fechar, tamanho, mapear,
                                  desmapear, opcoes);
        TIFFOpenOptionsFree(opcoes);
    }
    ~ArquivoTiff() {
        if (tiff_ != nullptr) TIFFClose(tiff_);
    }
    ArquivoTiff(const ArquivoTiff&) = delete;
    ArquivoTiff& operator=(const ArquivoTiff&) = delete;

    TIFF* tiff() const { return tiff_; }
    // Returns libtiff's first recorded error, or the caller's `reserva` text when none was
    // recorded.
    std::unexpected<std::string> falha(std::string_view reserva) const {
        return std::unexpected(memoria_.erro.empty() ? std::string(reserva) : memoria_.erro);
    }

private:
    Memoria memoria_{};
    TIFF* tiff_ = nullptr;
};

// These are the first directory's fields that choose between the direct reader and the RGBA reader
// and drive the copy loops.
struct Formato {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    std::uint16_t amostras = 1;
    std::uint16_t bits = 1;
    std::uint16_t tipo_amostra = SAMPLEFORMAT_UINT;
    std::uint16_t fotometria = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t extras = 0;
    bool alfa_associada = false;
};

Formato ler_formato(TIFF* t) {
    Formato f;
    // Width and length have no default, so a missing tag leaves 0, which decodificar_tiff rejects.
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.largura);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.altura);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.amostras);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &f.tipo_amostra);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &f.planar);
    // A missing photometric tag becomes 0xFFFF. layout_direto turns that value away, so such files
    // go to the RGBA reader.
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.fotometria) == 0) f.fotometria = 0xFFFF;
    std::uint16_t* tipos = nullptr;
    // When this call succeeds, `tipos` points into libtiff's storage and only its first entry is
    // read.
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &f.extras, &tipos) == 0) f.extras = 0;
    // Unspecified extra samples count as associated alpha, as libtiff's own
    // RGBA reader takes them.
    f.alfa_associada = f.extras > 0 && tipos != nullptr && tipos[0] != EXTRASAMPLE_UNASSALPHA;
    return f;
}

// The layout a chunky grey or RGB image reads into sample for sample, or
// none when it needs the RGBA reader. Float grey is widened to RGB.
std::optional<Layout> layout_direto(const Formato& f) {
    // Separate planes can be read sample for sample only when a pixel has a single sample.
    if (f.planar != PLANARCONFIG_CONTIG && f.amostras > 1) return std::nullopt;
    const bool cinza = f.fotometria == PHOTOMETRIC_MINISBLACK;
    if (!cinza && f.fotometria != PHOTOMETRIC_RGB) return std::nullopt;
    const std::uint16_t base = cinza ? 1 : 3;
    // The sample count must be exactly the base channels, or one more when the file declares
    // exactly one extra sample. RGB with 5 samples, or with 4 samples and no EXTRASAMPLES tag,
    // goes to the RGBA reader.
    if (f.amostras != base && !(f.amostras == base + 1 && f.extras == 1)) return std::nullopt;
    const bool alfa = f.amostras > base;
    // 32-bit float always gets an RGB layout, even for grey, which copiar_linha then widens. Any
    // other float depth goes to the RGBA reader, and so does any signed integer format.
    if (f.tipo_amostra == SAMPLEFORMAT_IEEEFP && f.bits == 32) return alfa ? Layout::rgba32f : Layout::rgb32f;
    if (f.tipo_amostra != SAMPLEFORMAT_UINT) return std::nullopt;
    if (f.bits == 8) return cinza ? (alfa ? Layout::cinza_alfa8 : Layout::cinza8) : (alfa ? Layout::rgba8 : Layout::rgb8);
    if (f.bits == 16) {
        // Example: 16-bit RGB with one extra sample gives rgba16. Depths other than 8, 16 and
        // 32-bit float fall through to the RGBA reader.
        return cinza ? (alfa ? Layout::cinza_alfa16 : Layout::cinza16) : (alfa ? Layout::rgba16 : Layout::rgb16);
    }
    return std::nullopt;
}

// One stored row (of `amostras` samples per pixel) into an image row: as it
// is, or float grey copied into the three colour channels.
void copiar_linha(const unsigned char* de, unsigned char* para, std::size_t pixels, const Formato& f, Layout l) {
    // When the sample count matches the layout's channels, the row is copied whole. This covers
    // every integer case and float RGB.
    if (f.amostras == canais(l)) {
        std::memcpy(para, de, pixels * bytes_por_pixel(l));
        return;
    }
    // Otherwise the source is float grey with 1 or 2 samples per pixel. Grey goes into R, G and B,
    // and the second sample goes into alpha when the layout has four channels.
    const std::size_t origem = f.amostras * sizeof(float);
    for (std::size_t x = 0; x < pixels; ++x, de += origem, para += bytes_por_pixel(l)) {
        for (std::size_t c = 0; c < 3; ++c) std::memcpy(para + c * sizeof(float), de, sizeof(float));
        if (canais(l) == 4) std::memcpy(para + 3 * sizeof(float), de + sizeof(float), sizeof(float));
    }
}

bool ler_faixas(TIFF* t, const Formato& f, Imagem& img) {
    std::vector<unsigned char> linha(static_cast<std::size_t>(TIFFScanlineSize64(t)));
    // A scanline shorter than the pixels copiar_linha reads from it is refused. bits / 8 is 1, 2
    // or 4 for every layout that layout_direto allows.
    if (linha.size() < std::size_t{f.largura} * f.amostras * (f.bits / 8U)) return false;
    for (std::uint32_t y = 0; y < f.altura; ++y) {
        // Sample index 0 is read because only chunky or single-sample data reaches this point.
        if (TIFFReadScanline(t, linha.data(), y, 0) < 0) return false;
        // Each image row starts at y times the image's own row size, whatever padding the file's
        // scanlines carry.
        copiar_linha(linha.data(), img.dados.data() + y * decodificacao::bytes_por_linha(img), img.largura, f,
                     img.layout);
    }
    return true;
}

// Tiles are read one at a time, left to right and then downward, and their rows are copied into
// place. Tiles on the right and bottom edges reach past the image, so only their part inside it is
// copied.
bool ler_ladrilhos(TIFF* t, const Formato& f, Imagem& img) {
    std::uint32_t lw = 0;
    std::uint32_t lh = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &lw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &lh);
    const std::size_t por_pixel = std::size_t{f.amostras} * (f.bits / 8U);
    // Fails when a tile side is missing or a decoded tile is smaller than its pixels, so reading
    // lw-pixel rows never leaves the buffer.
    if (lw == 0 || lh == 0 || static_cast<std::uint64_t>(TIFFTileSize64(t)) < std::uint64_t{lw} * lh * por_pixel) {
        return false;
    }
    std::vector<unsigned char> ladrilho(static_cast<std::size_t>(TIFFTileSize64(t)));
    for (std::uint32_t y0 = 0; y0 < f.altura; y0 += lh) {
        for (std::uint32_t x0 = 0; x0 < f.largura; x0 += lw) {
            if (TIFFReadTile(t, ladrilho.data(), x0, y0, 0, 0) < 0) return false;
            // Example: width 300 with 256-pixel tiles gives x0 of 0 and 256, and the second tile
            // copies w = 44 pixels per row.
            const std::uint32_t w = std::min(lw, f.largura - x0);
            const std::uint32_t h = std::min(lh, f.altura - y0);
            for (std::uint32_t y = 0; y < h; ++y) {
                unsigned char* destino = img.dados.data() + (std::size_t{y0} + y) * decodificacao::bytes_por_linha(img) +
                                         std::size_t{x0} * bytes_por_pixel(img.layout);
                // Rows inside a tile are always lw pixels apart, even in a clipped edge tile.
                copiar_linha(ladrilho.data() + std::size_t{y} * lw * por_pixel, destino, w, f, img.layout);
            }
        }
    }
    return true;
}

// Associated alpha: colours stored already multiplied by it. Integer
// samples are rounded and kept within their range; float ones are divided.
template <typename T>
void desfazer_pre_multiplicacao(Imagem& img, double maximo) {
    constexpr bool inteiro = std::is_integral_v<T>;
    const std::size_t n = canais(img.layout);
    const std::size_t passo = n * sizeof(T);
    for (std::size_t i = 0; i + passo <= img.dados.size(); i += passo) {
        T amostras[4];
        std::memcpy(amostras, img.dados.data() + i, passo);
        const double a = static_cast<double>(amostras[n - 1]);
        // A pixel whose alpha is zero, or NaN for floats, is left as it is.
        if (!(a > 0)) continue;
        for (std::size_t c = 0; c + 1 < n; ++c) {
            // Example at 8 bits: colour 64 with alpha 128 gives 64 * 255 / 128 = 127.5, rounded to
            // 128. A colour above its alpha is clamped to 255 before rounding. Floats use a
            // maximum of 1.0 and are not clamped.
            const double v = static_cast<double>(amostras[c]) * maximo / a;
            amostras[c] = inteiro ? static_cast<T>(std::min(v, maximo) + 0.5) : static_cast<T>(v);
        }
        std::memcpy(img.dados.data() + i, amostras, passo);
    }
}

void desfazer_pre_multiplicacao(Imagem& img) {
    // The sample type is picked from the layout's channel width, and anything other than 1 or 2
    // bytes is treated as float.
    switch (bytes_por_canal(img.layout)) {
        case 1: desfazer_pre_multiplicacao<std::uint8_t>(img, 255.0); break;
        case 2: desfazer_pre_multiplicacao<std::uint16_t>(img, 65535.0); break;
        default: desfazer_pre_multiplicacao<float>(img, 1.0); break;
    }
}

// Allocates the image for the layout, fills it from strips or tiles, then turns associated alpha
// into straight alpha. A failed read reports libtiff's first error when it recorded one.
ResultadoDecodificacao ler_direto(const ArquivoTiff& arquivo, const Formato& f, Layout layout) {
    auto img = decodificacao::nova_imagem(f.largura, f.altura, layout);
    if (!img) return std::unexpected(img.error());
    TIFF* t = arquivo.tiff();
    const bool lido = TIFFIsTiled(t) ? ler_ladrilhos(t, f, *img) : ler_faixas(t, f, *img);
    if (!lido) return arquivo.falha("TIFF pixel data could not be read");
    if (f.alfa_associada) desfazer_pre_multiplicacao(*img);
    return decodificacao::so_pixels(std::move(*img));
}

// RGBA reader output, one packed pixel per 4 bytes and colours multiplied by
// alpha, becomes straight RGBA, or RGB or grey in place when opaque.
Imagem do_raster(Imagem img, bool alfa, bool cinza) {
    const std::size_t pixels = std::size_t{img.largura} * img.altura;
    // Alpha takes precedence over grey, so grey with alpha stays four-channel RGBA.
    const std::size_t n = alfa ? 4 : cinza ? 1 : 3;
    // Compacts in place from the front. Pixel i is written at i * n, and because n is at most 4,
    // no write reaches pixel i + 1 before that pixel is read.
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t p = 0;
        std::memcpy(&p, img.dados.data() + i * 4, 4);
        // TIFFGetR to TIFFGetA unpack libtiff's 32-bit value. Reading it back through memcpy keeps
        // the host byte order libtiff wrote it in.
        const unsigned char rgba[4] = {static_cast<unsigned char>(TIFFGetR(p)), static_cast<unsigned char>(TIFFGetG(p)),
                                       static_cast<unsigned char>(TIFFGetB(p)), static_cast<unsigned char>(TIFFGetA(p))};
        // For grey only the first value, red, is kept.
        std::memcpy(img.dados.data() + i * n, rgba, n);
    }
    // Drops the tail that compaction left unused.
    img.dados.resize(pixels * n);
    img.layout = alfa ? Layout::rgba8 : cinza ? Layout::cinza8 : Layout::rgb8;
    if (alfa) desfazer_pre_multiplicacao(img);
    return img;
}

// Fallback for everything that layout_direto refuses. libtiff converts the image to 8-bit RGBA at
// one uint32 per pixel, written into img's rgba8 buffer.
ResultadoDecodificacao ler_rgba(const ArquivoTiff& arquivo, const Formato& f, bool estrito) {
    TIFF* t = arquivo.tiff();
    char texto[1024] = {};
    // libtiff checks whether it can convert this kind of image and, when it cannot, leaves its own
    // reason in `texto`.
    if (TIFFRGBAImageOK(t, texto) == 0) return std::unexpected(std::string(texto));
    auto img = decodificacao::nova_imagem(f.largura, f.altura, Layout::rgba8);
    if (!img) return std::unexpected(img.error());
    TIFFRGBAImage leitor{};
    // The third argument is libtiff's stop-on-error flag, so strict rigour aborts at the first
    // damaged block.
    if (TIFFRGBAImageBegin(&leitor, t, estrito ? 1 : 0, texto) == 0) return std::unexpected(std::string(texto));
    // Asking for the file's own orientation makes libtiff flip nothing.
    leitor.req_orientation = leitor.orientation;
    const int lido = TIFFRGBAImageGet(&leitor, reinterpret_cast<std::uint32_t*>(img->dados.data()), f.largura,
                                      f.altura);
    // The alpha flag is read before TIFFRGBAImageEnd releases the reader.
    const bool alfa = leitor.alpha != 0;
    TIFFRGBAImageEnd(&leitor);
    if (lido == 0) return arquivo.falha("TIFF pixel data could not be read");
    // Both grey photometrics, including white-is-zero, are reduced to one channel when there is no
    // alpha.
    const bool cinza = f.fotometria == PHOTOMETRIC_MINISBLACK || f.fotometria == PHOTOMETRIC_MINISWHITE;
    return decodificacao::so_pixels(do_raster(std::move(*img), alfa, cinza));
}

// libtiff keeps the profile's storage. Its bytes are copied into the vector so the result outlives
// the handle.
std::optional<std::vector<unsigned char>> icc_de(TIFF* t) {
    std::uint32_t tamanho = 0;
    void* perfil = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &tamanho, &perfil) == 0 || perfil == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const unsigned char*>(perfil);
    return std::vector<unsigned char>(bytes, bytes + tamanho);
}

}  // namespace

// Opens the bytes, reads the first directory's format and rejects a zero side. It then decodes
// pixels by the direct path or the RGBA reader, and only on success attaches the ICC profile and
// the EXIF orientation, which is not applied to the pixels here.
ResultadoDecodificacao decodificar_tiff(std::span<const unsigned char> arquivo, Rigor rigor) {
    ArquivoTiff tiff(arquivo);
    if (tiff.tiff() == nullptr) return tiff.falha("TIFF could not be opened");
    const Formato f = ler_formato(tiff.tiff());
    if (f.largura == 0 || f.altura == 0) return std::unexpected("image has a width or height of 0");
    const auto layout = layout_direto(f);
    auto resultado = layout ? ler_direto(tiff, f, *layout) : ler_rgba(tiff, f, rigor == Rigor::estrito);
    if (!resultado) return resultado;
    resultado->icc = icc_de(tiff.tiff());
    resultado->orientacao = orientacao_exif(arquivo);
    return resultado;
}

}  // namespace conversao
