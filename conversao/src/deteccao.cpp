#include "deteccao.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace conversao {

namespace {

using Marca = std::string_view;

constexpr std::array<Marca, 2> MARCAS_AVIF = {"avif", "avis"};
constexpr std::array<Marca, 8> MARCAS_HEIF = {"mif1", "msf1", "heic", "heix",
                                              "heim", "heis", "hevc", "hevx"};
constexpr std::array<Marca, 6> MARCAS_VIDEO = {"M4V ", "M4A ", "isom", "mp41", "mp42", "qt  "};

// Size of a BMP's DIB header: the formats Windows and OS/2 ever wrote. Two
// letters "BM" alone would also match a text table whose first field starts
// with them.
constexpr std::array<std::uint32_t, 8> TAMANHOS_DIB = {12, 16, 40, 52, 56, 64, 108, 124};

bool comeca_com(std::span<const unsigned char> b, std::size_t pos, std::string_view assinatura) {
    return b.size() >= pos + assinatura.size() &&
           std::memcmp(b.data() + pos, assinatura.data(), assinatura.size()) == 0;
}

std::uint32_t le32(std::span<const unsigned char> b, std::size_t pos) {
    return std::uint32_t{b[pos]} | std::uint32_t{b[pos + 1]} << 8U | std::uint32_t{b[pos + 2]} << 16U |
           std::uint32_t{b[pos + 3]} << 24U;
}

std::uint32_t be32(std::span<const unsigned char> b, std::size_t pos) {
    return std::uint32_t{b[pos]} << 24U | std::uint32_t{b[pos + 1]} << 16U |
           std::uint32_t{b[pos + 2]} << 8U | std::uint32_t{b[pos + 3]};
}

bool e_bmp(std::span<const unsigned char> b) {
    if (b.size() < 26 || !comeca_com(b, 0, "BM")) return false;
    return std::ranges::find(TAMANHOS_DIB, le32(b, 14)) != TAMANHOS_DIB.end();
}

bool e_ico(std::span<const unsigned char> b) {
    return b.size() >= 6 && comeca_com(b, 0, std::string_view("\0\0\1\0", 4)) && b[4] != 0;
}

template <std::size_t N>
bool alguma_em(const std::vector<Marca>& marcas, const std::array<Marca, N>& grupo) {
    return std::ranges::any_of(marcas, [&](Marca m) { return std::ranges::find(grupo, m) != grupo.end(); });
}

// An ISO base media file is an image only by a brand that says so.
TipoImagem tipo_iso(std::span<const unsigned char> b) {
    if (b.size() < 12 || !comeca_com(b, 4, "ftyp")) return TipoImagem::nenhum;
    const std::uint32_t tamanho = be32(b, 0);
    const std::size_t fim = tamanho < 12 ? 12 : std::min<std::size_t>(tamanho, b.size());
    const auto texto = [&](std::size_t pos, std::size_t n) {
        return Marca(reinterpret_cast<const char*>(b.data()) + pos, n);
    };
    std::vector<Marca> marcas{texto(8, 4)};
    // A trailing group of one to three bytes is kept: it never equals a brand.
    for (std::size_t pos = std::min<std::size_t>(16, fim); pos < fim; pos += 4) {
        marcas.push_back(texto(pos, std::min<std::size_t>(4, fim - pos)));
    }
    if (alguma_em(marcas, MARCAS_AVIF)) return TipoImagem::avif;
    if (!alguma_em(marcas, MARCAS_HEIF) || alguma_em(marcas, MARCAS_VIDEO)) return TipoImagem::nenhum;
    return TipoImagem::heif;
}

}  // namespace

std::string_view rotulo(TipoImagem tipo) {
    switch (tipo) {
        case TipoImagem::jpeg: return "JPG";
        case TipoImagem::png: return "PNG";
        case TipoImagem::gif: return "GIF";
        case TipoImagem::bmp: return "BMP";
        case TipoImagem::tiff: return "TIFF";
        case TipoImagem::webp: return "WebP";
        case TipoImagem::ico: return "ICO";
        case TipoImagem::heif: return "HEIC";
        case TipoImagem::avif: return "AVIF";
        case TipoImagem::nenhum: break;
    }
    return {};
}

TipoImagem detectar_imagem(std::span<const unsigned char> b) {
    if (b.size() < 3) return TipoImagem::nenhum;
    if (comeca_com(b, 0, "\xFF\xD8\xFF")) return TipoImagem::jpeg;
    if (comeca_com(b, 0, "\x89PNG\r\n\x1A\n")) return TipoImagem::png;
    if (comeca_com(b, 0, "GIF87a") || comeca_com(b, 0, "GIF89a")) return TipoImagem::gif;
    if (e_bmp(b)) return TipoImagem::bmp;
    if (b.size() < 4) return TipoImagem::nenhum;
    if (comeca_com(b, 0, std::string_view("II*\0", 4)) || comeca_com(b, 0, std::string_view("MM\0*", 4))) {
        return TipoImagem::tiff;
    }
    if (e_ico(b)) return TipoImagem::ico;
    if (b.size() < 12) return TipoImagem::nenhum;
    if (comeca_com(b, 0, "RIFF") && comeca_com(b, 8, "WEBP")) return TipoImagem::webp;
    return tipo_iso(b);
}

bool parece_texto(std::span<const unsigned char> amostra) {
    if (comeca_com(amostra, 0, "\xFF\xFE") || comeca_com(amostra, 0, "\xFE\xFF")) return true;
    return std::ranges::find(amostra, 0) == amostra.end();
}

}  // namespace conversao
