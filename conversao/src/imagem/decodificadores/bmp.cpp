// BMP, our own: 1, 2, 4 and 8-bit palettes, 16, 24 and 32-bit pixels, RLE4
// and RLE8, bit-field masks, rows stored bottom-up or top-down, and every
// header from OS/2's 12-byte core to BITMAPV5HEADER.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/dib.hpp"

namespace conversao {

namespace dib {

namespace {

using Bytes = std::span<const unsigned char>;

// Reads a little-endian 16-bit value at pos; the caller must ensure pos + 1 lies inside the span.
std::uint16_t le16(Bytes b, std::size_t pos) {
    return static_cast<std::uint16_t>(b[pos] | b[pos + 1] << 8U);
}

std::uint32_t le32(Bytes b, std::size_t pos) {
    return std::uint32_t{b[pos]} | std::uint32_t{b[pos + 1]} << 8U | std::uint32_t{b[pos + 2]} << 16U |
           std::uint32_t{b[pos + 3]} << 24U;
}

// Headers of 16 to 64 bytes other than Microsoft's sizes are OS/2 2.x ones,
// whose compression codes 3 and 4 mean Huffman and RLE24, not bit fields.
bool e_os2_v2(std::uint32_t tamanho) {
    // Sizes 40, 52 and 56 are Microsoft's; 12 is handled apart as the OS/2 core, and sizes above
    // 64 never count as OS/2 2.x here.
    return tamanho >= 16 && tamanho <= 64 && tamanho != 40 && tamanho != 52 && tamanho != 56;
}

// Accepts only the pairings of bit depth and compression this decoder can read, so later readers
// can assume, for example, that RLE8 always has 8 bits.
std::expected<void, std::string> conferir_profundidade(const Cabecalho& c) {
    const auto bits = c.bits;
    const bool paleta = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    switch (c.compressao) {
        case BI_RGB:
            if (paleta || bits == 16 || bits == 24 || bits == 32) return {};
            break;
        case BI_RLE8:
            if (bits == 8) return {};
            break;
        case BI_RLE4:
            if (bits == 4) return {};
            break;
        case BI_BITFIELDS: case BI_ALPHABITFIELDS:
            if (bits == 16 || bits == 32) return {};
            break;
        default:
            // Any other compression code is refused before its depth is looked at.
            return std::unexpected("BMP compression " + decodificacao::numero(c.compressao) + " not supported");
    }
    return std::unexpected("BMP of " + decodificacao::numero(bits) + " bits per pixel with compression " +
                           decodificacao::numero(c.compressao) + " not supported");
}

// A channel read through its mask, scaled to 8 bits.
struct Canal {
    // A zero mask leaves maximo 0, and valor then gives 0 for every pixel.
    std::uint32_t mascara = 0;
    int deslocamento = 0;
    std::uint32_t maximo = 0;

    // The shift is the mask's trailing zero count and maximo the mask shifted down, e.g. 0x03E0
    // gives shift 5 and maximo 31.
    explicit Canal(std::uint32_t m = 0) : mascara(m) {
        if (m == 0) return;
        deslocamento = std::countr_zero(m);
        maximo = m >> deslocamento;
    }
    unsigned char valor(std::uint32_t pixel) const {
        if (maximo == 0) return 0;
        const std::uint64_t v = (pixel & mascara) >> deslocamento;
        // Rounds to the nearest 8-bit level: with maximo 31, a raw 31 gives (7905 + 15) / 31 =
        // 255, and a raw 16 gives (4080 + 15) / 31 = 132.
        return static_cast<unsigned char>((v * 255U + maximo / 2) / maximo);
    }
};

// Everything the row readers share: the parsed header, the bytes after the file header, the
// per-channel masks, the palette and the picture size.
struct Leitura {
    Cabecalho c;
    Bytes bytes;
    std::array<Canal, 4> canais;  // red green blue alpha
    std::vector<std::array<unsigned char, 3>> paleta;
    // Offset just past the palette (or masks); pixels start here when the file gives no usable
    // offset.
    std::size_t fim_paleta = 0;
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;  // of the picture, without an icon's mask
    bool icone = false;
};

std::size_t tamanho_linha(std::uint32_t largura, std::uint16_t bits) {
    // Rows are padded to a multiple of 4 bytes: width 10 at 1 bit gives (10 + 31) / 32 * 4 = 4,
    // width 3 at 24 bits gives 12.
    return (std::uint64_t{largura} * bits + 31U) / 32U * 4U;
}

// Masks after a 40-byte header, or inside a longer one; the defaults 5-5-5
// and 8-8-8 otherwise. Returns where the palette starts.
std::expected<std::size_t, std::string> ler_mascaras(Leitura& l) {
    const Cabecalho& c = l.c;
    std::array<std::uint32_t, 4> m{};
    std::size_t fim = c.tamanho;
    if (c.compressao == BI_BITFIELDS || c.compressao == BI_ALPHABITFIELDS) {
        if (c.mascaras) {
            m = *c.mascaras;
            // Plain bit fields in a header under 56 bytes have no alpha mask, so alpha stays
            // unused.
            if (c.compressao == BI_BITFIELDS && c.tamanho < 56) m[3] = 0;
        } else {
            // Without masks in the header, a 40-byte or OS/2 2.x header is followed by 3 masks, or
            // 4 with an alpha mask.
            const std::size_t n = c.compressao == BI_ALPHABITFIELDS ? 4 : 3;
            if (l.bytes.size() < fim + n * 4) return std::unexpected("BMP bit-field masks are truncated");
            for (std::size_t i = 0; i < n; ++i) m[i] = le32(l.bytes, fim + i * 4);
            fim += n * 4;
        }
    } else if (c.bits == 16) {
        m = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (c.bits == 32) {
        // For 32-bit uncompressed pixels, only an icon reads the fourth byte as alpha; elsewhere
        // it is ignored.
        m = {0x00FF0000, 0x0000FF00, 0x000000FF, l.icone ? 0xFF000000U : 0U};
    }
    for (std::size_t i = 0; i < 4; ++i) l.canais[i] = Canal(m[i]);
    return fim;
}

// A palette shorter than the depth allows ends where the file header says
// the pixels begin, or where the file ends; indices past its end show black.
void ler_paleta(Leitura& l, std::size_t inicio, std::optional<std::size_t> inicio_pixels) {
    const Cabecalho& c = l.c;
    l.fim_paleta = inicio;
    if (c.bits > 8) return;
    const std::size_t maximo = std::size_t{1} << c.bits;
    // A colour count of 0, or one above what the depth allows, means the full 2^bits entries; an
    // 8-bit file declaring 16 gets 16.
    const std::size_t pedidas = c.cores_usadas == 0 || c.cores_usadas > maximo ? maximo : c.cores_usadas;
    // The 12-byte OS/2 core stores 3-byte entries; every other header uses 4, the fourth byte
    // unused.
    const std::size_t por_cor = c.os2_antigo ? 3 : 4;
    // A pixel offset before the palette start is ignored; otherwise it caps the palette, clamped
    // to the file's end. With inicio 40 and offset 104, 4-byte entries give room for 16.
    const std::size_t fim = inicio_pixels && *inicio_pixels >= inicio ? std::min(*inicio_pixels, l.bytes.size())
                                                                      : l.bytes.size();
    const std::size_t cabem = inicio < fim ? (fim - inicio) / por_cor : 0;
    const std::size_t n = std::min(pedidas, cabem);
    l.paleta.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* cor = l.bytes.data() + inicio + i * por_cor;
        // Entries are stored blue, green, red.
        l.paleta[i] = {cor[2], cor[1], cor[0]};
    }
    l.fim_paleta = inicio + n * por_cor;
}

std::array<unsigned char, 3> cor_da_paleta(const Leitura& l, unsigned indice) {
    return indice < l.paleta.size() ? l.paleta[indice] : std::array<unsigned char, 3>{0, 0, 0};
}

// One stored row into RGB or RGBA pixels.
void converter_linha(const Leitura& l, const unsigned char* origem, unsigned char* destino, std::size_t n) {
    const std::uint16_t bits = l.c.bits;
    for (std::uint32_t x = 0; x < l.largura; ++x, destino += n) {
        if (bits <= 8) {
            const std::size_t bit = std::size_t{x} * bits;
            // Indices are packed from the high bits down: at 4 bits, x = 2 shifts by 4 (high
            // nibble of byte 1) and x = 3 by 0 (low nibble).
            const unsigned deslocamento = 8U - bits - static_cast<unsigned>(bit % 8);
            const unsigned indice = (origem[bit / 8] >> deslocamento) & ((1U << bits) - 1U);
            const auto cor = cor_da_paleta(l, indice);
            std::memcpy(destino, cor.data(), 3);
            if (n == 4) destino[3] = 255;
            continue;
        }
        if (bits == 24) {
            const unsigned char* p = origem + std::size_t{x} * 3;
            destino[0] = p[2];
            destino[1] = p[1];
            destino[2] = p[0];
            if (n == 4) destino[3] = 255;
            continue;
        }
        // A span over just this row's pixel bytes, so le16 and le32 index within it.
        const Bytes linha(origem, std::size_t{l.largura} * (bits / 8U));
        const std::uint32_t pixel = bits == 16 ? le16(linha, std::size_t{x} * 2) : le32(linha, std::size_t{x} * 4);
        for (std::size_t i = 0; i < 3; ++i) destino[i] = l.canais[i].valor(pixel);
        // Without an alpha mask the pixel is opaque.
        if (n == 4) destino[3] = l.canais[3].mascara != 0 ? l.canais[3].valor(pixel) : 255;
    }
}

std::size_t linha_na_imagem(const Leitura& l, std::uint32_t linha_guardada) {
    // Bottom-up files store the last picture row first: with height 100, stored row 0 is row 99.
    return l.c.de_cima_para_baixo ? linha_guardada : l.altura - 1U - linha_guardada;
}

void ler_sem_compressao(const Leitura& l, std::size_t inicio, Imagem& img) {
    const std::size_t por_linha = tamanho_linha(l.largura, l.c.bits);
    const std::size_t n = canais(img.layout);
    for (std::uint32_t y = 0; y < l.altura; ++y) {
        // Output rows are packed at width × channels, while stored rows step by the padded
        // por_linha.
        unsigned char* destino = img.dados.data() + linha_na_imagem(l, y) * img.largura * n;
        converter_linha(l, l.bytes.data() + inicio + std::size_t{y} * por_linha, destino, n);
    }
}

// RLE8 and RLE4: runs and literal groups of palette indices, with escapes for
// end of line, end of picture and a jump. Pixels the codes skip stay black;
// data that ends without its end code ends the picture there.
void ler_rle(const Leitura& l, std::size_t inicio, Imagem& img) {
    const Bytes d = l.bytes;
    const bool rle4 = l.c.compressao == BI_RLE4;
    std::size_t pos = inicio;
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    // x advances even off the picture so later indices of a run keep their places; only pixels
    // inside the picture are written, at 3 bytes each because RLE output is always RGB.
    const auto pintar = [&](unsigned indice) {
        if (x < l.largura && y < l.altura) {
            const auto cor = cor_da_paleta(l, indice);
            std::memcpy(img.dados.data() + (linha_na_imagem(l, static_cast<std::uint32_t>(y)) * img.largura + x) * 3,
                        cor.data(), 3);
        }
        ++x;
    };
    // Each code is a pair of bytes, so the loop stops when fewer than two remain or all rows are
    // done.
    while (pos + 1 < d.size() && y < l.altura) {
        const unsigned n = d[pos];
        const unsigned b = d[pos + 1];
        pos += 2;
        if (n > 0) {
            // An RLE4 run alternates the high and low nibble of b: n = 5, b = 0x12 paints 1, 2, 1,
            // 2, 1.
            for (unsigned i = 0; i < n; ++i) pintar(rle4 ? ((i % 2 == 0) ? b >> 4U : b & 15U) : b);
        } else if (b == 0) {
            x = 0;
            ++y;
        } else if (b == 1) {
            return;
        } else if (b == 2) {
            // A jump needs its two offset bytes; x and y are 64-bit so large jumps cannot wrap.
            if (pos + 1 >= d.size()) return;
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
        } else {
            // A literal group of b indices takes b bytes in RLE8 or half that rounded up in RLE4.
            const std::size_t bytes = rle4 ? (b + 1U) / 2U : b;
            if (pos + bytes > d.size()) return;
            for (unsigned i = 0; i < b; ++i) {
                pintar(rle4 ? ((i % 2 == 0) ? d[pos + i / 2] >> 4U : d[pos + i / 2] & 15U) : d[pos + i]);
            }
            // Groups are padded to an even byte count: RLE4 with b = 5 uses 3 bytes and advances
            // 4.
            pos += (bytes + 1U) / 2U * 2U;
        }
    }
}

// An icon's AND mask: one bit per pixel, set where the picture is
// transparent. A file cut before its mask leaves the picture opaque.
void aplicar_mascara_and(const Leitura& l, std::size_t inicio, Imagem& img) {
    const std::size_t por_linha = tamanho_linha(l.largura, 1);
    // The mask is used only when all its rows are present.
    if (inicio > l.bytes.size() || (l.bytes.size() - inicio) / por_linha < l.altura) return;
    for (std::uint32_t y = 0; y < l.altura; ++y) {
        const unsigned char* bits = l.bytes.data() + inicio + std::size_t{y} * por_linha;
        unsigned char* destino = img.dados.data() + linha_na_imagem(l, y) * img.largura * 4;
        for (std::uint32_t x = 0; x < l.largura; ++x) {
            // The leftmost pixel is bit 7 of each mask byte; a set bit clears alpha.
            if ((bits[x / 8] >> (7U - x % 8)) & 1U) destino[std::size_t{x} * 4 + 3] = 0;
        }
    }
}

bool alfa_toda_zero(const Imagem& img) {
    for (std::size_t i = 3; i < img.dados.size(); i += 4) {
        if (img.dados[i] != 0) return false;
    }
    return true;
}

void tornar_opaca(Imagem& img) {
    for (std::size_t i = 3; i < img.dados.size(); i += 4) img.dados[i] = 255;
}

// Many writers declare an alpha mask and leave every alpha byte 0; such a
// picture was meant to be opaque. RGBA becomes RGB in place.
Imagem sem_alfa(Imagem img) {
    const std::size_t pixels = std::size_t{img.largura} * img.altura;
    // memmove, since each pixel's 3 bytes move backwards over the same buffer; going forward, each
    // pixel's source is read before any write reaches it.
    for (std::size_t i = 0; i < pixels; ++i) std::memmove(img.dados.data() + i * 3, img.dados.data() + i * 4, 3);
    img.dados.resize(pixels * 3);
    img.layout = Layout::rgb8;
    return img;
}

}  // namespace

std::expected<Cabecalho, std::string> ler_cabecalho(Bytes b) {
    if (b.size() < 4) return std::unexpected("BMP header is truncated");
    Cabecalho c;
    c.tamanho = le32(b, 0);
    // 12 is the OS/2 core header; sizes from 13 to 15 match no format.
    if (c.tamanho < 12 || (c.tamanho > 12 && c.tamanho < 16)) {
        return std::unexpected("BMP header of " + decodificacao::numero(c.tamanho) + " bytes not supported");
    }
    // Only the first MAIOR_CABECALHO bytes of a longer header are read; the rest is skipped.
    const std::size_t lidos = std::min<std::size_t>(c.tamanho, MAIOR_CABECALHO);
    if (b.size() < lidos) return std::unexpected("BMP header is truncated");
    if (c.tamanho == 12) {
        c.os2_antigo = true;
        // The OS/2 core keeps width, height and depth as 16-bit fields, and has no compression
        // field.
        c.largura = le16(b, 4);
        c.altura = le16(b, 6);
        c.bits = le16(b, 10);
    } else {
        const auto largura = static_cast<std::int32_t>(le32(b, 4));
        const auto altura = static_cast<std::int32_t>(le32(b, 8));
        // INT32_MIN is refused as well, since its magnitude does not fit in int32_t.
        if (largura < 0 || altura == INT32_MIN) return std::unexpected("BMP has a negative width");
        c.largura = static_cast<std::uint32_t>(largura);
        // A negative height marks rows stored from the top down.
        c.de_cima_para_baixo = altura < 0;
        c.altura = static_cast<std::uint32_t>(altura < 0 ? -altura : altura);
        c.bits = le16(b, 14);
        // Fields are read only when the header is long enough to hold them.
        if (lidos >= 20) c.compressao = le32(b, 16);
        if (lidos >= 36) c.cores_usadas = le32(b, 32);
        // Masks inside the header come only from Microsoft headers of 52 bytes or more; the alpha
        // mask needs 56.
        if (lidos >= 52 && !e_os2_v2(c.tamanho)) {
            c.mascaras = std::array<std::uint32_t, 4>{le32(b, 40), le32(b, 44), le32(b, 48),
                                                      lidos >= 56 ? le32(b, 52) : 0U};
        }
        // OS/2 2.x codes above BI_RLE4 are the Huffman and RLE24 meanings, which are not read.
        if (e_os2_v2(c.tamanho) && c.compressao > BI_RLE4) {
            return std::unexpected("OS/2 BMP compression " + decodificacao::numero(c.compressao) + " not supported");
        }
    }
    if (c.largura == 0 || c.altura == 0) return std::unexpected("image has a width or height of 0");
    // RLE rows are only accepted bottom-up.
    if (c.de_cima_para_baixo && (c.compressao == BI_RLE8 || c.compressao == BI_RLE4)) {
        return std::unexpected("BMP with RLE compression cannot be stored top-down");
    }
    if (auto r = conferir_profundidade(c); !r) return std::unexpected(r.error());
    return c;
}

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> dimensoes(const Cabecalho& c, bool icone) {
    // An icon's height counts the picture and its AND mask together, so 64 means a 32-row picture;
    // a height of 1 halves to 0 and is refused.
    const std::uint32_t altura = icone ? c.altura / 2 : c.altura;
    if (altura == 0) return std::unexpected("image has a width or height of 0");
    return std::pair{c.largura, altura};
}

std::expected<Imagem, std::string> decodificar(Bytes bytes, std::optional<std::size_t> inicio_pixels, bool icone) {
    auto cabecalho = ler_cabecalho(bytes);
    if (!cabecalho) return std::unexpected(cabecalho.error());
    const auto tamanho = dimensoes(*cabecalho, icone);
    if (!tamanho) return std::unexpected(tamanho.error());

    Leitura l;
    l.c = *cabecalho;
    l.bytes = bytes;
    l.largura = tamanho->first;
    l.altura = tamanho->second;
    l.icone = icone;
    // Masks come first because a 40-byte header's masks sit between it and the palette.
    const auto inicio_paleta = ler_mascaras(l);
    if (!inicio_paleta) return std::unexpected(inicio_paleta.error());
    ler_paleta(l, *inicio_paleta, inicio_pixels);
    // A pixel offset that points into the header or palette is wrong; the
    // pixels then follow the palette, as in a file without one.
    const std::size_t inicio = inicio_pixels && *inicio_pixels >= l.fim_paleta ? *inicio_pixels : l.fim_paleta;

    const bool rle = l.c.compressao == BI_RLE8 || l.c.compressao == BI_RLE4;
    const std::size_t por_linha = tamanho_linha(l.largura, l.c.bits);
    // Checked before the pixels are allocated: a tiny file must not cost
    // the memory its header claims.
    if (!rle && (inicio > bytes.size() || (bytes.size() - inicio) / por_linha < l.altura)) {
        return std::unexpected("BMP pixel data is truncated");
    }
    // Icons always get an alpha channel, other files only when an alpha mask exists; RLE output is
    // RGB regardless.
    const bool alfa = icone || l.canais[3].mascara != 0;
    auto img = decodificacao::nova_imagem(l.largura, l.altura, alfa && !rle ? Layout::rgba8 : Layout::rgb8);
    if (!img) return std::unexpected(img.error());
    if (rle) {
        ler_rle(l, inicio, *img);
        return std::move(*img);
    }
    ler_sem_compressao(l, inicio, *img);
    if (!alfa) return std::move(*img);
    const bool alfa_vazia = alfa_toda_zero(*img);
    // A plain BMP whose alpha bytes are all 0 is returned as RGB.
    if (!icone) return alfa_vazia ? sem_alfa(std::move(*img)) : std::move(*img);
    // An icon without alpha of its own takes its transparency from the mask.
    if (alfa_vazia || l.c.bits != 32) {
        tornar_opaca(*img);
        // The AND mask follows the picture's rows, at one bit per pixel with 4-byte row padding.
        aplicar_mascara_and(l, inicio + por_linha * l.altura, *img);
    }
    return std::move(*img);
}

}  // namespace dib

ResultadoDecodificacao decodificar_bmp(std::span<const unsigned char> arquivo, Rigor) {
    if (arquivo.size() < dib::CABECALHO_ARQUIVO) return std::unexpected("BMP file header is truncated");
    // The pixel offset, counted from the start of the file, is at bytes 10 to 13, little-endian.
    const std::uint32_t deslocamento = std::uint32_t{arquivo[10]} | std::uint32_t{arquivo[11]} << 8U |
                                       std::uint32_t{arquivo[12]} << 16U | std::uint32_t{arquivo[13]} << 24U;
    const auto resto = arquivo.subspan(dib::CABECALHO_ARQUIVO);
    std::optional<std::size_t> inicio;
    // Offsets are made relative to the data after the file header; one smaller than that header is
    // dropped, and pixels then follow the palette.
    if (deslocamento >= dib::CABECALHO_ARQUIVO) inicio = deslocamento - dib::CABECALHO_ARQUIVO;
    auto imagem = dib::decodificar(resto, inicio, false);
    if (!imagem) return std::unexpected(imagem.error());
    return decodificacao::so_pixels(std::move(*imagem));
}

}  // namespace conversao
