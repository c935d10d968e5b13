/*
 * Wraps a PNG of the image in a one-entry ICO: a 6-byte directory, one 16-byte entry, then the PNG
 * bytes at offset 22.
 */
#include "imagem/codificadores/codificadores.hpp"

namespace conversao {

namespace {

constexpr std::uint32_t MAIOR_LADO = 256;
constexpr std::uint32_t CABECALHOS = 6 + 16;  // ICONDIR and one ICONDIRENTRY

void u16(std::vector<unsigned char>& b, std::uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void u32(std::vector<unsigned char>& b, std::uint32_t v) {
    u16(b, v & 0xFFFF);
    u16(b, v >> 16);
}

}  // namespace

Codificado codificar_ico(const Imagem& rgba8) {
    // Checked before encoding because the entry stores each side in a single byte.
    if (rgba8.largura == 0 || rgba8.altura == 0 || rgba8.largura > MAIOR_LADO || rgba8.altura > MAIOR_LADO) {
        return std::unexpected(std::string("ICO images must be 1 to 256 pixels per side"));
    }
    // codificar_png takes its image by value, so this passes it a copy of rgba8.
    auto png = codificar_png(rgba8);
    if (!png) return png;
    std::vector<unsigned char> bytes;
    bytes.reserve(CABECALHOS + png->size());
    u16(bytes, 0);
    u16(bytes, 1);  // an icon, not a cursor
    u16(bytes, 1);  // one image
    // 256 % 256 gives 0; sides 1..255 are stored as they are.
    bytes.push_back(static_cast<unsigned char>(rgba8.largura % MAIOR_LADO));  // 256 is stored as 0
    bytes.push_back(static_cast<unsigned char>(rgba8.altura % MAIOR_LADO));
    bytes.push_back(0);  // no palette
    bytes.push_back(0);
    u16(bytes, 1);   // planes
    u16(bytes, 32);  // bits per pixel
    u32(bytes, static_cast<std::uint32_t>(png->size()));
    // Offset of the PNG data: right after the 22 header bytes.
    u32(bytes, CABECALHOS);
    bytes.insert(bytes.end(), png->begin(), png->end());
    return bytes;
}

}  // namespace conversao
