/*
 * Builds image files in memory for decoder tests. It makes a predictable synthetic Imagem in any
 * Layout and compares two of them sample by sample. Its encoders go through libjpeg, libpng,
 * giflib, libtiff and libwebp with the options a test picks. Other containers (WebP RIFF with VP8X
 * and ANMF chunks, BMP, ICO) are assembled by hand, so each header field can be set directly.
 * Samples are moved with memcpy in host byte order, and their width comes from bytes_por_canal.
 * Callback encoders append into a Bytes vector, while the libtiff path writes a real file and
 * reads it back.
 */
#include "apoio_abrir.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace conversao::teste {

namespace {

// The largest sample value per layout: 8-bit and 16-bit samples use their full integer range, and
// any other width is treated as float in 0..1.
double maximo_de(Layout l) {
    switch (bytes_por_canal(l)) {
        case 1: return 255.0;
        case 2: return 65535.0;
        default: return 1.0;
    }
}

// i indexes samples, not bytes, and is scaled by the sample width. memcpy avoids unaligned reads
// and keeps host byte order.
double ler_amostra(const Imagem& img, std::size_t i) {
    switch (bytes_por_canal(img.layout)) {
        case 1: return img.dados[i];
        case 2: {
            std::uint16_t v = 0;
            std::memcpy(&v, img.dados.data() + i * 2, 2);
            return v;
        }
        default: {
            float v = 0;
            std::memcpy(&v, img.dados.data() + i * 4, 4);
            return v;
        }
    }
}

void gravar_amostra(Imagem& img, std::size_t i, double valor) {
    switch (bytes_por_canal(img.layout)) {
        // The value is truncated by the cast, so callers round first, as imagem_padrao does.
        case 1: img.dados[i] = static_cast<unsigned char>(valor); break;
        case 2: {
            const auto v = static_cast<std::uint16_t>(valor);
            std::memcpy(img.dados.data() + i * 2, &v, 2);
            break;
        }
        default: {
            const auto v = static_cast<float>(valor);
            std::memcpy(img.dados.data() + i * 4, &v, 4);
            break;
        }
    }
}

void anexar(Bytes& b, std::string_view texto) { b.insert(b.end(), texto.begin(), texto.end()); }

}  // namespace

Imagem imagem_padrao(std::uint32_t largura, std::uint32_t altura, Layout layout) {
    Imagem img;
    img.largura = largura;
    img.altura = altura;
    img.layout = layout;
    img.dados.resize(std::size_t{largura} * altura * bytes_por_pixel(layout));
    const unsigned n = canais(layout);
    const double maximo = maximo_de(layout);
    for (std::uint32_t y = 0; y < altura; ++y) {
        for (std::uint32_t x = 0; x < largura; ++x) {
            for (unsigned c = 0; c < n; ++c) {
                // Alpha stays high so that colour survives premultiplication.
                const double fracao = c == 3 || (c == 1 && n == 2)
                                          ? 0.5 + 0.5 * ((x + y) % 5) / 4.0
                                          : std::fmod(0.13 * x + 0.29 * y + 0.37 * c, 1.0);
                // Float layouts keep the fraction unscaled, while integer layouts are rounded to
                // the nearest step.
                const double v = maximo == 1.0 ? fracao : std::round(fracao * maximo);
                gravar_amostra(img, (std::size_t{y} * largura + x) * n + c, v);
            }
        }
    }
    return img;
}

std::optional<double> maior_diferenca(const Imagem& a, const Imagem& b) {
    // Images of different size or layout cannot be compared, so they give no value. Otherwise the
    // result is the largest absolute sample difference, in the layout's own units (0..255,
    // 0..65535 or 0..1), and 0 for an empty image.
    if (a.largura != b.largura || a.altura != b.altura || a.layout != b.layout) return std::nullopt;
    const std::size_t n = std::size_t{a.largura} * a.altura * canais(a.layout);
    double maior = 0;
    for (std::size_t i = 0; i < n; ++i) maior = std::max(maior, std::abs(ler_amostra(a, i) - ler_amostra(b, i)));
    return maior;
}

Bytes escrever_jpeg(const OpcoesJpeg& o, std::uint32_t largura, std::uint32_t altura,
                    std::span<const unsigned char> pixels) {
    jpeg_compress_struct c{};
    jpeg_error_mgr erros{};
    c.err = jpeg_std_error(&erros);
    jpeg_create_compress(&c);
    unsigned char* saida = nullptr;
    unsigned long tamanho = 0;
    jpeg_mem_dest(&c, &saida, &tamanho);
    c.image_width = largura;
    c.image_height = altura;
    c.in_color_space = static_cast<J_COLOR_SPACE>(o.entrada);
    // The input components follow from the input colour space: 1 for gray, 4 for CMYK and 3 for
    // the rest.
    c.input_components = o.entrada == JCS_GRAYSCALE ? 1 : o.entrada == JCS_CMYK ? 4 : 3;
    // Defaults must come first, because they reset colour space, quality and sampling. The stored
    // colour space is then set separately from the input one.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, static_cast<J_COLOR_SPACE>(o.gravado));
    c.write_Adobe_marker = o.marcador_adobe ? TRUE : FALSE;
    // Every component is set to 1x1 and only the first gets the requested factors, so luma 2x2
    // gives chroma subsampled by two in both directions, and luma 1x1 gives none.
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    c.comp_info[0].h_samp_factor = o.luma_h;
    c.comp_info[0].v_samp_factor = o.luma_v;
    jpeg_set_quality(&c, o.qualidade, TRUE);
    if (o.progressivo) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Markers must be written after jpeg_start_compress and before the first scanline. The EXIF
    // block is prefixed with the six-byte Exif header as an APP1 marker.
    if (!o.exif.empty()) {
        Bytes app1 = como_bytes(std::string_view("Exif\0\0", 6));
        app1.insert(app1.end(), o.exif.begin(), o.exif.end());
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!o.icc.empty()) jpeg_write_icc_profile(&c, o.icc.data(), static_cast<unsigned>(o.icc.size()));
    const std::size_t por_linha = std::size_t{largura} * static_cast<std::size_t>(c.input_components);
    while (c.next_scanline < altura) {
        // libjpeg takes non-const row pointers, although it only reads them. next_scanline
        // advances one row per call.
        auto* linha = const_cast<JSAMPLE*>(pixels.data() + c.next_scanline * por_linha);
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes arquivo(saida, saida + tamanho);
    // The buffer was allocated by jpeg_mem_dest and is released after its bytes are copied out.
    std::free(saida);
    return arquivo;
}

Bytes bloco_orientacao(std::uint16_t orientacao) {
    MontadorTiff t(false);
    t.u16(1);
    // The block holds one entry, tag 0x0112 with the given value, between a count of 1 and a
    // trailing 32-bit zero.
    t.entrada_short(0x0112, orientacao);
    t.u32(0);
    return t.bytes();
}

namespace {

// libpng write callback: it appends each block to the Bytes passed as the io pointer.
void escrever_em_vetor(png_structp png, png_bytep dados, png_size_t n) {
    auto* saida = static_cast<Bytes*>(png_get_io_ptr(png));
    saida->insert(saida->end(), dados, dados + n);
}

// There is no buffer to flush, since output already goes straight into the vector.
void sem_descarga(png_structp) {}

}  // namespace

Bytes escrever_png(const OpcoesPng& o, std::uint32_t largura, std::uint32_t altura, const Bytes& linhas) {
    Bytes saida;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &saida, escrever_em_vetor, sem_descarga);
    png_set_IHDR(png, info, largura, altura, o.profundidade, o.tipo_cor,
                 o.entrelacado ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> paleta;
    for (const auto& c : o.paleta) paleta.push_back({c[0], c[1], c[2]});
    if (!paleta.empty()) png_set_PLTE(png, info, paleta.data(), static_cast<int>(paleta.size()));
    png_color_16 cor{};
    if (o.trns_cor) {
        // For gray images, libpng reads the transparent value from gray, so the first component
        // serves both gray and red.
        cor.gray = (*o.trns_cor)[0];
        cor.red = (*o.trns_cor)[0];
        cor.green = (*o.trns_cor)[1];
        cor.blue = (*o.trns_cor)[2];
    }
    if (!o.trns.empty() || o.trns_cor) {
        // The alpha table is for palette images and the single colour for the others; whichever is
        // missing is passed as null.
        png_set_tRNS(png, info, o.trns.empty() ? nullptr : o.trns.data(), static_cast<int>(o.trns.size()),
                     o.trns_cor ? &cor : nullptr);
    }
    if (!o.icc.empty()) {
        png_set_iCCP(png, info, "perfil", PNG_COMPRESSION_TYPE_BASE, o.icc.data(), static_cast<png_uint_32>(o.icc.size()));
    }
    if (!o.exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(o.exif.size()), const_cast<png_bytep>(o.exif.data()));
    }
    png_write_info(png, info);
    // This is needed after the header is written, so that png_write_image makes the seven Adam7
    // passes from whole rows.
    if (o.entrelacado) png_set_interlace_handling(png);
    // Rows are taken as equal, unpadded slices of linhas, and 16-bit samples must already be
    // big-endian.
    const std::size_t por_linha = linhas.size() / altura;
    std::vector<png_bytep> ponteiros(altura);
    for (std::uint32_t y = 0; y < altura; ++y) ponteiros[y] = const_cast<png_bytep>(linhas.data() + y * por_linha);
    png_write_image(png, ponteiros.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return saida;
}

Bytes png_de(const Imagem& img, bool entrelacado) {
    OpcoesPng o;
    const unsigned n = canais(img.layout);
    o.tipo_cor = n == 1 ? PNG_COLOR_TYPE_GRAY : n == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : n == 3 ? PNG_COLOR_TYPE_RGB
                                                                                            : PNG_COLOR_TYPE_RGB_ALPHA;
    o.profundidade = static_cast<int>(bytes_por_canal(img.layout) * 8);
    o.entrelacado = entrelacado;
    Bytes linhas(img.dados.begin(), img.dados.end());
    if (o.profundidade == 16) {
        // Imagem stores 16-bit samples in host order, so on little-endian machines each byte pair
        // is swapped to PNG's big-endian order.
        for (std::size_t i = 0; i + 1 < linhas.size(); i += 2) std::swap(linhas[i], linhas[i + 1]);
    }
    return escrever_png(o, img.largura, img.altura, linhas);
}

namespace {

int escrever_gif_vetor(GifFileType* gif, const GifByteType* dados, int n) {
    auto* saida = static_cast<Bytes*>(gif->UserData);
    saida->insert(saida->end(), dados, dados + n);
    // Returning n tells giflib that every byte was taken.
    return n;
}

std::vector<int> linhas_entrelacadas(int altura) {
    std::vector<int> ordem;
    // GIF interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2, then the odd
    // rows. For height 5 the order is 0, 4, 2, 1, 3.
    for (const auto& [inicio, passo] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = inicio; y < altura; y += passo) ordem.push_back(y);
    }
    return ordem;
}

}  // namespace

std::array<unsigned char, 3> cor_gif(unsigned indice) {
    // A fixed colour for each palette index, so a test can predict decoded pixels. Index 40 gives
    // (40, 215, 24).
    return {static_cast<unsigned char>(indice), static_cast<unsigned char>(255 - indice),
            static_cast<unsigned char>(indice * 7 % 256)};
}

Bytes escrever_gif(int tela_largura, int tela_altura, const std::vector<QuadroGif>& quadros) {
    Bytes saida;
    int erro = 0;
    GifFileType* gif = EGifOpen(&saida, escrever_gif_vetor, &erro);
    std::vector<GifColorType> cores(256);
    for (unsigned i = 0; i < 256; ++i) {
        const auto c = cor_gif(i);
        cores[i] = {c[0], c[1], c[2]};
    }
    ColorMapObject* mapa = GifMakeMapObject(256, cores.data());
    // Requests the GIF89 header, which the graphics control extension written for each frame
    // belongs to.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, tela_largura, tela_altura, 8, 0, mapa);
    for (const QuadroGif& q : quadros) {
        GraphicsControlBlock gcb{};
        // A negative index means the frame has no transparent colour.
        gcb.TransparentColor = q.transparente < 0 ? NO_TRANSPARENT_COLOR : q.transparente;
        GifByteType extensao[4];
        EGifGCBToExtension(&gcb, extensao);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extensao);
        // No local colour map is given, so every frame uses the global 256-entry map.
        EGifPutImageDesc(gif, q.x, q.y, q.largura, q.altura, q.entrelacado, nullptr);
        std::vector<int> ordem;
        if (q.entrelacado) {
            ordem = linhas_entrelacadas(q.altura);
        } else {
            for (int y = 0; y < q.altura; ++y) ordem.push_back(y);
        }
        // Rows go out in file order, which for an interlaced frame is the pass order, while
        // indices stay in plain top-to-bottom order.
        for (const int y : ordem) {
            auto* linha = const_cast<GifPixelType*>(q.indices.data() + static_cast<std::size_t>(y * q.largura));
            EGifPutLine(gif, linha, q.largura);
        }
    }
    EGifCloseFile(gif, &erro);
    GifFreeMapObject(mapa);
    return saida;
}

Bytes escrever_tiff(const std::filesystem::path& caminho, const std::function<void(TIFF*)>& preparar) {
    // libtiff writes to a path here, so the file is built on disk and read back after TIFFClose
    // has written its directory. The file is left in place.
    TIFF* tiff = TIFFOpen(caminho.c_str(), "w");
    preparar(tiff);
    TIFFClose(tiff);
    return como_bytes(ler_arquivo(caminho));
}

void gravar_tiff(TIFF* t, const Imagem& img, std::uint16_t fotometria, bool ladrilhos, std::uint16_t extras) {
    const auto n = static_cast<std::uint16_t>(canais(img.layout));
    const auto bits = static_cast<std::uint16_t>(bytes_por_canal(img.layout) * 8);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.largura);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.altura);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, n);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    // 32-bit samples are written as IEEE float and narrower ones as unsigned integers.
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, fotometria);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // A zero means no extra sample. Otherwise exactly one extra sample of the given type is
    // declared.
    if (extras != 0) {
        std::uint16_t tipo = extras;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &tipo);
    }
    const std::size_t por_linha = std::size_t{img.largura} * bytes_por_pixel(img.layout);
    if (!ladrilhos) {
        // Three rows per strip, so images taller than three rows get several strips. Scanlines are
        // written in order from row 0.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 3U);
        for (std::uint32_t y = 0; y < img.altura; ++y) {
            TIFFWriteScanline(t, const_cast<unsigned char*>(img.dados.data() + y * por_linha), y, 0);
        }
        return;
    }
    constexpr std::uint32_t LADO = 16;
    TIFFSetField(t, TIFFTAG_TILEWIDTH, LADO);
    TIFFSetField(t, TIFFTAG_TILELENGTH, LADO);
    const std::size_t por_pixel = bytes_por_pixel(img.layout);
    for (std::uint32_t y0 = 0; y0 < img.altura; y0 += LADO) {
        for (std::uint32_t x0 = 0; x0 < img.largura; x0 += LADO) {
            // Each tile buffer starts zeroed and only the part inside the image is copied. With
            // width 20, the tile at x0=16 copies 4 columns and leaves 12 as zeros, and rows past
            // the bottom likewise stay zero.
            Bytes ladrilho(LADO * LADO * por_pixel);
            for (std::uint32_t y = y0; y < std::min(img.altura, y0 + LADO); ++y) {
                const std::uint32_t w = std::min(LADO, img.largura - x0);
                std::memcpy(ladrilho.data() + (y - y0) * LADO * por_pixel, img.dados.data() + y * por_linha + x0 * por_pixel,
                            w * por_pixel);
            }
            TIFFWriteTile(t, ladrilho.data(), x0, y0, 0, 0);
        }
    }
}

Bytes webp_sem_perda(const Imagem& rgba8) {
    std::uint8_t* saida = nullptr;
    // Expects 8-bit RGBA with rows packed at four bytes per pixel. The library's buffer is copied,
    // then freed with WebPFree.
    const std::size_t n = WebPEncodeLosslessRGBA(rgba8.dados.data(), static_cast<int>(rgba8.largura),
                                                 static_cast<int>(rgba8.altura), static_cast<int>(rgba8.largura * 4), &saida);
    Bytes arquivo(saida, saida + n);
    WebPFree(saida);
    return arquivo;
}

Bytes webp_com_perda(const Imagem& rgb8) {
    std::uint8_t* saida = nullptr;
    const std::size_t n = WebPEncodeRGB(rgb8.dados.data(), static_cast<int>(rgb8.largura), static_cast<int>(rgb8.altura),
                                        static_cast<int>(rgb8.largura * 3), 95.0F, &saida);
    Bytes arquivo(saida, saida + n);
    WebPFree(saida);
    return arquivo;
}

// Little-endian helpers: le32 is two le16 halves, and le24 is the low half followed by the third
// byte.
void le16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8U));
}

void le32(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xFFFFU);
    le16(b, v >> 16U);
}

namespace {

void le24(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xFFFFU);
    b.push_back(static_cast<unsigned char>(v >> 16U));
}

// A RIFF chunk is its fourcc, the unpadded size in little-endian, the data, and one zero pad byte
// when the size is odd. A 5-byte payload therefore takes 14 bytes.
void pedaco(Bytes& b, std::string_view fourcc, const Bytes& dados) {
    anexar(b, fourcc);
    le32(b, static_cast<std::uint32_t>(dados.size()));
    b.insert(b.end(), dados.begin(), dados.end());
    if (dados.size() % 2 != 0) b.push_back(0);
}

}  // namespace

Bytes montar_webp(std::uint32_t largura, std::uint32_t altura, std::uint8_t bandeiras,
                  const std::vector<std::pair<std::string, Bytes>>& pedacos) {
    // The VP8X payload is 10 bytes: the flags byte, three reserved zeros, then canvas width and
    // height each minus one in 24 bits.
    Bytes vp8x{bandeiras, 0, 0, 0};
    le24(vp8x, largura - 1);
    le24(vp8x, altura - 1);
    Bytes corpo;
    anexar(corpo, "WEBP");
    pedaco(corpo, "VP8X", vp8x);
    for (const auto& [fourcc, dados] : pedacos) pedaco(corpo, fourcc, dados);
    Bytes arquivo;
    anexar(arquivo, "RIFF");
    // The RIFF size counts everything after itself, from "WEBP" on, but not the 8 bytes of "RIFF"
    // and the size.
    le32(arquivo, static_cast<std::uint32_t>(corpo.size()));
    arquivo.insert(arquivo.end(), corpo.begin(), corpo.end());
    return arquivo;
}

Bytes pedaco_imagem_webp(const Bytes& webp, std::string* fourcc) {
    *fourcc = std::string(webp.begin() + 12, webp.begin() + 16);
    const std::uint32_t n = webp[16] | webp[17] << 8U | webp[18] << 16U | static_cast<std::uint32_t>(webp[19]) << 24U;
    return Bytes(webp.begin() + 20, webp.begin() + 20 + n);
}

Bytes quadro_anmf(std::uint32_t x, std::uint32_t y, const Imagem& rgba8) {
    Bytes anmf;
    // ANMF offsets are stored halved, so an odd offset loses its low bit: x=5 is stored as 2.
    le24(anmf, x / 2);
    le24(anmf, y / 2);
    le24(anmf, rgba8.largura - 1);
    le24(anmf, rgba8.altura - 1);
    // Frame duration, 100 in WebP's millisecond units.
    le24(anmf, 100);
    anmf.push_back(0x02);  // do not blend, do not dispose
    std::string fourcc;
    const Bytes imagem = pedaco_imagem_webp(webp_sem_perda(rgba8), &fourcc);
    pedaco(anmf, fourcc, imagem);
    return anmf;
}

Bytes montar_bmp(std::uint32_t tamanho_dib, std::int32_t largura, std::int32_t altura, std::uint16_t bits,
                 std::uint32_t compressao, const Bytes& extra, const Bytes& pixels, std::array<std::uint32_t, 4> mascaras) {
    Bytes b;
    anexar(b, "BM");
    // Pixels start after the 14-byte file header, the DIB header and extra, which carries a
    // palette or masks.
    const auto inicio = static_cast<std::uint32_t>(14 + tamanho_dib + extra.size());
    le32(b, inicio + static_cast<std::uint32_t>(pixels.size()));
    le32(b, 0);
    le32(b, inicio);
    le32(b, tamanho_dib);
    // A 12-byte header stores width, height, planes and bits in 16 bits each, so only the low 16
    // bits of the dimensions survive.
    if (tamanho_dib == 12) {
        le16(b, static_cast<std::uint32_t>(largura));
        le16(b, static_cast<std::uint32_t>(altura));
        le16(b, 1);
        le16(b, bits);
    } else {
        le32(b, static_cast<std::uint32_t>(largura));
        // A negative height passes through the cast as its two's complement, which BMP reads as
        // rows stored top-down.
        le32(b, static_cast<std::uint32_t>(altura));
        le16(b, 1);
        le16(b, bits);
        le32(b, compressao);
        le32(b, static_cast<std::uint32_t>(pixels.size()));
        le32(b, 2835);
        le32(b, 2835);
        le32(b, 0);
        le32(b, 0);
        // The RGB masks are written only for headers of at least 52 bytes, and the alpha mask only
        // for at least 56.
        if (tamanho_dib >= 52) {
            for (int i = 0; i < 3; ++i) le32(b, mascaras[static_cast<std::size_t>(i)]);
        }
        if (tamanho_dib >= 56) le32(b, mascaras[3]);
        // Headers longer than the fields written, such as 108 or 124 bytes, are padded with zeros
        // to the declared size.
        b.resize(14 + tamanho_dib);
    }
    b.insert(b.end(), extra.begin(), extra.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes dib_de_icone(std::uint32_t largura, std::uint32_t altura, std::uint16_t bits, const Bytes& paleta,
                   const Bytes& xor_linhas, const Bytes& and_linhas) {
    Bytes b;
    le32(b, 40);
    le32(b, largura);
    // The height is doubled, because the XOR image and the AND mask are stacked in one bitmap.
    le32(b, altura * 2);
    le16(b, 1);
    le16(b, bits);
    le32(b, 0);
    le32(b, static_cast<std::uint32_t>(xor_linhas.size() + and_linhas.size()));
    le32(b, 0);
    le32(b, 0);
    // Palette entries are four bytes each, so the colour count is the palette size over 4.
    le32(b, static_cast<std::uint32_t>(paleta.size() / 4));
    le32(b, 0);
    b.insert(b.end(), paleta.begin(), paleta.end());
    b.insert(b.end(), xor_linhas.begin(), xor_linhas.end());
    b.insert(b.end(), and_linhas.begin(), and_linhas.end());
    return b;
}

Bytes montar_ico(const std::vector<EntradaIcone>& entradas) {
    Bytes b{0, 0, 1, 0};
    le16(b, static_cast<std::uint32_t>(entradas.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image. Two images of 100
    // and 200 bytes get offsets 38 and 138.
    auto posicao = static_cast<std::uint32_t>(6 + 16 * entradas.size());
    for (const auto& e : entradas) {
        // The directory width and height come straight from the entry, so a test can make them
        // disagree with the image data.
        b.push_back(static_cast<unsigned char>(e.largura_dir));
        b.push_back(static_cast<unsigned char>(e.altura_dir));
        b.push_back(0);
        b.push_back(0);
        le16(b, 1);
        le16(b, e.bits_dir);
        le32(b, static_cast<std::uint32_t>(e.dados.size()));
        le32(b, posicao);
        posicao += static_cast<std::uint32_t>(e.dados.size());
    }
    // Image data is appended in entry order, matching the offsets computed above.
    for (const auto& e : entradas) b.insert(b.end(), e.dados.begin(), e.dados.end());
    return b;
}

}  // namespace conversao::teste
