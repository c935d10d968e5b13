/*
 * Writes a BMP file in memory: a 14-byte file header, an info header (40 bytes for RGB, 108 with
 * channel masks and an sRGB colour space for RGBA), then the pixel rows from the bottom row up.
 * Each row has its channels reordered to B, G, R (then A) and is padded to a multiple of four
 * bytes. Escritor appends little-endian integers to the same vector that codificar_bmp then fills
 * with pixels, so the headers must be written first.
 */
#include <limits>

#include "imagem/codificadores/codificadores.hpp"

namespace conversao {

namespace {

constexpr std::uint32_t TAMANHO_CABECALHO_ARQUIVO = 14;
constexpr std::uint32_t TAMANHO_INFO = 40;     // BITMAPINFOHEADER
constexpr std::uint32_t TAMANHO_INFO_V4 = 108;  // BITMAPV4HEADER: masks, colour space
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;
constexpr std::uint32_t ESPACO_SRGB = 0x73524742;  // 'sRGB'

// Holds a reference to the output vector, which must outlive it.
class Escritor {
public:
    explicit Escritor(std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    void u16(std::uint32_t v) { bruto(v, 2); }
    void u32(std::uint32_t v) { bruto(v, 4); }
    void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }

private:
    // Least significant byte first: v = 0x1234, n = 2 pushes 0x34 then 0x12.
    void bruto(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
    std::vector<unsigned char>& bytes_;
};

void escrever_cabecalhos(Escritor& e, const Imagem& imagem, bool alfa, std::uint32_t tamanho_pixels) {
    const std::uint32_t info = alfa ? TAMANHO_INFO_V4 : TAMANHO_INFO;
    const std::uint32_t inicio_pixels = TAMANHO_CABECALHO_ARQUIVO + info;
    // Written little-endian, this puts the bytes 'B', 'M' first in the file.
    e.u16('B' | ('M' << 8));
    // Whole file size: for a 2 × 2 RGB image each row is 6 bytes padded to 8, so 16 pixel bytes
    // and 14 + 40 + 16 = 70.
    e.u32(inicio_pixels + tamanho_pixels);
    e.u32(0);
    e.u32(inicio_pixels);
    e.u32(info);
    e.u32(imagem.largura);
    e.u32(imagem.altura);  // positive: rows bottom to top
    e.u16(1);
    e.u16(alfa ? 32 : 24);
    e.u32(alfa ? BI_BITFIELDS : BI_RGB);
    e.u32(tamanho_pixels);
    e.u32(2835);  // 72 dpi, in pixels per metre
    e.u32(2835);
    e.u32(0);
    e.u32(0);
    if (alfa) {
        // Red, green, blue and alpha masks for a little-endian 32-bit pixel whose bytes are B, G,
        // R, A.
        e.u32(0x00FF0000);
        e.u32(0x0000FF00);
        e.u32(0x000000FF);
        e.u32(0xFF000000);
        e.u32(ESPACO_SRGB);
        e.zeros(36 + 12);  // end points and gamma, unused with sRGB
    }
}

}  // namespace

Codificado codificar_bmp(const Imagem& imagem) {
    const bool alfa = imagem.layout == Layout::rgba8;
    const std::uint32_t bpp = alfa ? 4 : 3;
    // Row size rounded up to four bytes: 5 pixels × 3 = 15 becomes 16.
    const std::uint64_t linha = (std::uint64_t{imagem.largura} * bpp + 3) / 4 * 4;
    const std::uint64_t tamanho = linha * imagem.altura;
    constexpr std::uint64_t maior = std::numeric_limits<std::int32_t>::max();
    // The header fields are 32-bit; the 200-byte margin covers the largest header (14 + 108 =
    // 122), so the file size also stays within int32.
    if (imagem.largura > maior || imagem.altura > maior || tamanho > maior - 200) {
        return std::unexpected(std::string("the image is too large for BMP"));
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(TAMANHO_CABECALHO_ARQUIVO + TAMANHO_INFO_V4 + tamanho);
    Escritor e(bytes);
    escrever_cabecalhos(e, imagem, alfa, static_cast<std::uint32_t>(tamanho));
    const std::size_t passo = std::size_t{imagem.largura} * bpp;
    const std::size_t enchimento = linha - passo;
    // Walks y from altura - 1 down to 0; a height of 0 writes no rows.
    for (std::uint32_t y = imagem.altura; y-- > 0;) {
        // Source rows are packed with no padding, channels in R, G, B(, A) order.
        const unsigned char* p = imagem.dados.data() + y * passo;
        for (std::uint32_t x = 0; x < imagem.largura; ++x, p += bpp) {
            bytes.push_back(p[2]);
            bytes.push_back(p[1]);
            bytes.push_back(p[0]);
            if (alfa) bytes.push_back(p[3]);
        }
        // Pads the row with the 0 to 3 bytes between passo and linha.
        e.zeros(enchimento);
    }
    return bytes;
}

}  // namespace conversao
