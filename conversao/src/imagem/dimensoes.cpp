/*
 * Reads an image's width and height from its header alone, one function per format, each working
 * on a Leitor over a FonteBytes. Leitor turns short reads into a "truncated" failure, or allows
 * them through ler_ate where the format permits. pela_fonte wraps a source in a Leitor for the
 * exported dimensoes_* functions. ler_dimensoes picks the reader for a kind through the
 * image-format table. Every success passes through tamanho, so a side of 0 is always a failure.
 */
#include "imagem/dimensoes.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "imagem/decodificadores/dib.hpp"
#include "imagem/formatos_imagem.hpp"

namespace conversao {

namespace {

using Resultado = std::expected<Dimensoes, std::string>;
using Falha = std::unexpected<std::string>;

// Reads exact byte ranges from a source; a range past the end is a
// truncated header.
class Leitor {
public:
    explicit Leitor(FonteBytes& fonte) : fonte_(fonte) {}

    // A read that comes back shorter than `destino` means the header ends early and fails as
    // truncated. A source error is turned into text by the source itself.
    std::expected<void, std::string> ler(std::uint64_t posicao, std::span<unsigned char> destino) {
        const auto lidos = fonte_.ler(posicao, destino);
        if (!lidos) return Falha(fonte_.descrever(lidos.error()));
        if (*lidos < destino.size()) return Falha("image header is truncated");
        return {};
    }
    // As many bytes as the source holds from `posicao`, up to destino.size().
    std::expected<std::size_t, std::string> ler_ate(std::uint64_t posicao, std::span<unsigned char> destino) {
        const auto lidos = fonte_.ler(posicao, destino);
        if (!lidos) return Falha(fonte_.descrever(lidos.error()));
        return *lidos;
    }
    std::uint64_t tamanho() const { return fonte_.tamanho(); }

private:
    FonteBytes& fonte_;
};

// Byte-order helpers: big-endian 16 and 32 bits, and little-endian 16, 24 and 32 bits.
std::uint32_t be16(const unsigned char* b) { return std::uint32_t{b[0]} << 8U | b[1]; }
std::uint32_t be32(const unsigned char* b) { return be16(b) << 16U | be16(b + 2); }
std::uint32_t le16(const unsigned char* b) { return std::uint32_t{b[1]} << 8U | b[0]; }
std::uint32_t le24(const unsigned char* b) { return std::uint32_t{b[2]} << 16U | le16(b); }
std::uint32_t le32(const unsigned char* b) { return le16(b + 2) << 16U | le16(b); }

// The only success path for every reader here. A zero side fails, and the 64-bit inputs are
// narrowed to 32 bits.
Resultado tamanho(std::uint64_t largura, std::uint64_t altura) {
    if (largura == 0 || altura == 0) return Falha("image has a width or height of 0");
    return Dimensoes{static_cast<std::uint32_t>(largura), static_cast<std::uint32_t>(altura)};
}

// SOF markers are C0 to CF, less C4 (DHT), C8 (reserved) and CC (DAC).
bool e_sof(unsigned marcador) {
    return marcador >= 0xC0 && marcador <= 0xCF && marcador != 0xC4 && marcador != 0xC8 && marcador != 0xCC;
}

// Walks the segments from SOI to the first frame header, skipping stray
// bytes and fill bytes between markers as libjpeg does.
Resultado jpeg(Leitor& l) {
    std::array<unsigned char, 9> b{};
    if (auto r = l.ler(0, std::span(b).first(2)); !r) return Falha(r.error());
    if (b[0] != 0xFF || b[1] != 0xD8) return Falha("JPEG does not start with SOI");
    std::uint64_t pos = 2;
    while (pos < l.tamanho()) {
        if (auto r = l.ler(pos++, std::span(b).first(1)); !r) return Falha(r.error());
        // Bytes outside a marker are skipped one at a time.
        if (b[0] != 0xFF) continue;
        unsigned marcador = 0xFF;
        // Any run of FF fill bytes before the marker code is consumed here.
        while (marcador == 0xFF) {
            if (auto r = l.ler(pos++, std::span(b).first(1)); !r) return Falha(r.error());
            marcador = b[0];
        }
        // Markers with no length field: stuffed 00, TEM (01) and the restart markers D0 to D7.
        if (marcador == 0x00 || marcador == 0x01 || (marcador >= 0xD0 && marcador <= 0xD7)) continue;
        // Reaching SOI, EOI or start of scan before a frame header ends the walk with a failure.
        if (marcador == 0xD8 || marcador == 0xD9 || marcador == 0xDA) break;
        // A SOF read takes 7 bytes: length (2), precision (1), height (2) and width (2). Other
        // segments need only their length.
        if (auto r = l.ler(pos, std::span(b).first(e_sof(marcador) ? 7 : 2)); !r) return Falha(r.error());
        const std::uint32_t comprimento = be16(b.data());
        if (comprimento < 2) return Falha("JPEG segment length is invalid");
        if (e_sof(marcador)) {
            // A frame header shorter than 8 bytes cannot hold its fields and component count.
            if (comprimento < 8) return Falha("JPEG frame header is invalid");
            // Width is at offset 5 and height at offset 3 of the bytes read.
            return tamanho(be16(b.data() + 5), be16(b.data() + 3));
        }
        // `pos` sits on the length field, which counts itself, so this lands on the next marker.
        // Example: a length of 0x0010 skips 16 bytes.
        pos += comprimento;
    }
    return Falha("JPEG has no frame header");
}

Resultado png(Leitor& l) {
    std::array<unsigned char, 24> b{};
    if (auto r = l.ler(0, b); !r) return Falha(r.error());
    // Layout: 8-byte signature, chunk length, "IHDR", then width at 16 and height at 20, all
    // big-endian.
    if (std::memcmp(b.data() + 12, "IHDR", 4) != 0) return Falha("PNG does not start with IHDR");
    const std::uint32_t largura = be32(b.data() + 16);
    const std::uint32_t altura = be32(b.data() + 20);
    // PNG limits each side to 2^31 - 1.
    if (largura > 0x7FFFFFFFU || altura > 0x7FFFFFFFU) return Falha("PNG size is invalid");
    return tamanho(largura, altura);
}

// The logical screen grown to hold the first frame, as the decoder draws it.
Resultado gif(Leitor& l) {
    std::array<unsigned char, 13> b{};
    if (auto r = l.ler(0, b); !r) return Falha(r.error());
    const std::uint32_t tela_l = le16(b.data() + 6);
    const std::uint32_t tela_a = le16(b.data() + 8);
    std::uint64_t pos = 13;
    // Skips the global colour table of 3 * 2^(n+1) bytes. Example: flags 0x87 give 3 << 8 = 768
    // bytes.
    if ((b[10] & 0x80U) != 0) pos += 3U << ((b[10] & 7U) + 1U);
    for (;;) {
        if (auto r = l.ler(pos, std::span(b).first(1)); !r) return Falha(r.error());
        // 0x2C starts an image descriptor, 0x21 an extension and 0x3B the trailer.
        if (b[0] == 0x2C) break;
        if (b[0] != 0x21) return Falha(b[0] == 0x3B ? "GIF has no image" : "GIF record is invalid");
        // Skips the introducer and label, then each sub-block of a length byte plus data, up to
        // the zero-length terminator.
        pos += 2;
        do {
            if (auto r = l.ler(pos, std::span(b).first(1)); !r) return Falha(r.error());
            pos += 1U + b[0];
        } while (b[0] != 0);
    }
    // The descriptor after the 0x2C byte holds left, top, width and height, each little-endian 16
    // bits.
    if (auto r = l.ler(pos + 1, std::span(b).first(8)); !r) return Falha(r.error());
    const std::uint32_t x = le16(b.data());
    const std::uint32_t y = le16(b.data() + 2);
    const std::uint32_t largura = le16(b.data() + 4);
    const std::uint32_t altura = le16(b.data() + 6);
    if (largura == 0 || altura == 0) return Falha("GIF frame has a width or height of 0");
    // Example: a 100x100 screen with a 20-pixel-wide frame at x 90 gives a width of 110.
    return tamanho(std::max(tela_l, x + largura), std::max(tela_a, y + altura));
}

// A DIB header: as much of its longest form as the bytes hold.
Resultado dib_em(Leitor& l, std::uint64_t inicio, bool icone) {
    std::array<unsigned char, dib::MAIOR_CABECALHO> b{};
    // A shorter read is allowed, and dib::ler_cabecalho judges whether the bytes it got are
    // enough.
    const auto lidos = l.ler_ate(inicio, b);
    if (!lidos) return Falha(lidos.error());
    const auto cabecalho = dib::ler_cabecalho(std::span(b).first(*lidos));
    if (!cabecalho) return Falha(cabecalho.error());
    const auto lados = dib::dimensoes(*cabecalho, icone);
    if (!lados) return Falha(lados.error());
    return Dimensoes{lados->first, lados->second};
}

// The DIB header follows the BMP file header.
Resultado bmp(Leitor& l) { return dib_em(l, dib::CABECALHO_ARQUIVO, false); }

Resultado tiff(Leitor& l) {
    std::array<unsigned char, 12> b{};
    if (auto r = l.ler(0, std::span(b).first(8)); !r) return Falha(r.error());
    // 'M' means big-endian; any other first byte is read as little-endian.
    const bool mm = b[0] == 'M';
    const auto u16 = [&](const unsigned char* p) { return mm ? be16(p) : le16(p); };
    const auto u32 = [&](const unsigned char* p) { return mm ? be32(p) : le32(p); };
    const std::uint64_t ifd = u32(b.data() + 4);
    // Only the first directory is read.
    if (auto r = l.ler(ifd, std::span(b).first(2)); !r) return Falha(r.error());
    const std::uint32_t entradas = u16(b.data());
    std::optional<std::uint32_t> largura;
    std::optional<std::uint32_t> altura;
    for (std::uint32_t i = 0; i < entradas && !(largura && altura); ++i) {
        // Each 12-byte entry holds tag, type, count and a 4-byte value, and the loop stops once
        // both sides are found.
        if (auto r = l.ler(ifd + 2 + std::uint64_t{i} * 12, b); !r) return Falha(r.error());
        const std::uint32_t tag = u16(b.data());
        const std::uint32_t tipo = u16(b.data() + 2);
        // Only ImageWidth (256) and ImageLength (257) are used, and an entry with a count of 0 is
        // ignored.
        if ((tag != 256 && tag != 257) || u32(b.data() + 4) == 0) continue;
        if (tipo != 3 && tipo != 4) return Falha("TIFF image size has an invalid type");
        // SHORT (3) uses the first two bytes of the value field, LONG (4) all four.
        const std::uint32_t valor = tipo == 3 ? u16(b.data() + 8) : u32(b.data() + 8);
        (tag == 256 ? largura : altura) = valor;
    }
    if (!largura || !altura) return Falha("TIFF directory lacks the image width or length");
    return tamanho(*largura, *altura);
}

Resultado webp(Leitor& l) {
    std::array<unsigned char, 30> b{};
    if (auto r = l.ler(0, b); !r) return Falha(r.error());
    // Past the 12-byte RIFF header come the chunk FourCC at 12, its size at 16 and its payload at
    // 20.
    const unsigned char* dados = b.data() + 20;
    if (std::memcmp(b.data() + 12, "VP8 ", 4) == 0) {
        if (dados[3] != 0x9D || dados[4] != 0x01 || dados[5] != 0x2A) return Falha("WebP VP8 frame is invalid");
        // After the 3-byte frame tag and the start code 9D 01 2A, each side is 14 bits. The top 2
        // bits hold scaling and are masked off.
        return tamanho(le16(dados + 6) & 0x3FFFU, le16(dados + 8) & 0x3FFFU);
    }
    if (std::memcmp(b.data() + 12, "VP8L", 4) == 0) {
        if (dados[0] != 0x2F) return Falha("WebP VP8L signature is invalid");
        const std::uint32_t bits = le32(dados + 1);
        // Sides are stored minus one in 14-bit fields. Example: a low field of 99 gives a width of
        // 100.
        return tamanho((bits & 0x3FFFU) + 1, ((bits >> 14U) & 0x3FFFU) + 1);
    }
    // The VP8X canvas sides are 24-bit, minus one, after 4 bytes of flags.
    if (std::memcmp(b.data() + 12, "VP8X", 4) == 0) return tamanho(le24(dados + 4) + 1, le24(dados + 7) + 1);
    return Falha("WebP has no image chunk");
}

// The entry the decoder shows, and the size its own PNG or DIB header gives.
Resultado ico(Leitor& l) {
    std::vector<unsigned char> diretorio(dib::CABECALHO_ICO);
    if (auto r = l.ler(0, diretorio); !r) return Falha(r.error());
    // The count at offset 4 sizes the whole entry table, which is then read again from the start.
    diretorio.resize(dib::CABECALHO_ICO + le16(diretorio.data() + 4) * dib::ENTRADA_ICO);
    if (auto r = l.ler(0, diretorio); !r) return Falha(r.error());
    const auto entrada = dib::escolher_entrada(diretorio, l.tamanho());
    if (!entrada) return Falha(entrada.error());
    std::array<unsigned char, 24> b{};
    const auto lidos = l.ler_ate(entrada->posicao, b);
    if (!lidos) return Falha(lidos.error());
    // An entry without the PNG signature, or with fewer than 8 bytes, is read as a DIB.
    if (*lidos < 8 || std::memcmp(b.data(), "\x89PNG\r\n\x1A\n", 8) != 0) return dib_em(l, entrada->posicao, true);
    // A PNG entry must hold its full IHDR both in the file and within the entry's declared size.
    if (*lidos < b.size() || entrada->tamanho < b.size()) return Falha("image header is truncated");
    return tamanho(be32(b.data() + 16), be32(b.data() + 20));
}

Resultado pela_fonte(FonteBytes& fonte, Resultado (*ler)(Leitor&)) {
    Leitor l(fonte);
    return ler(l);
}

}  // namespace

std::expected<std::size_t, std::error_code> FonteMemoria::ler(std::uint64_t posicao, std::span<unsigned char> destino) {
    // A position at or past the end reads 0 bytes rather than failing.
    if (posicao >= bytes_.size()) return 0;
    // The minimum is taken in 64 bits so a large position cannot wrap.
    const std::size_t n = std::min<std::uint64_t>(destino.size(), bytes_.size() - posicao);
    std::memcpy(destino.data(), bytes_.data() + posicao, n);
    return n;
}

Resultado dimensoes_jpeg(FonteBytes& fonte) { return pela_fonte(fonte, jpeg); }
Resultado dimensoes_png(FonteBytes& fonte) { return pela_fonte(fonte, png); }
Resultado dimensoes_gif(FonteBytes& fonte) { return pela_fonte(fonte, gif); }
Resultado dimensoes_bmp(FonteBytes& fonte) { return pela_fonte(fonte, bmp); }
Resultado dimensoes_tiff(FonteBytes& fonte) { return pela_fonte(fonte, tiff); }
Resultado dimensoes_webp(FonteBytes& fonte) { return pela_fonte(fonte, webp); }
Resultado dimensoes_ico(FonteBytes& fonte) { return pela_fonte(fonte, ico); }

std::expected<Dimensoes, std::string> ler_dimensoes(TipoImagem tipo, FonteBytes& fonte) {
    const FormatoImagem* formato = formato_imagem(tipo);
    // Kinds without an entry in the table, such as `nenhum`, fail here.
    if (formato == nullptr) return Falha("no header reader for this kind of image");
    return formato->ler_dimensoes(fonte);
}

}  // namespace conversao
