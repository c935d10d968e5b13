#include "deteccao.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "imagem/formatos_imagem.hpp"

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

// An ISO base media file: it opens with its file-type box.
bool caixa_ftyp(std::span<const unsigned char> b) { return b.size() >= 12 && comeca_com(b, 4, "ftyp"); }

// Whether the file-type box names a brand of `grupo`: its major brand, or a
// compatible one up to the end of the box or of the bytes at hand (a trailing
// group of one to three bytes is no brand).
template <std::size_t N>
bool alguma_marca(std::span<const unsigned char> b, const std::array<Marca, N>& grupo) {
    const auto marca_em = [&](std::size_t pos) {
        return std::ranges::find(grupo, Marca(reinterpret_cast<const char*>(b.data()) + pos, 4)) != grupo.end();
    };
    if (marca_em(8)) return true;
    const std::uint32_t tamanho = be32(b, 0);
    const std::size_t fim = tamanho < 12 ? 12 : std::min<std::size_t>(tamanho, b.size());
    for (std::size_t pos = 16; pos + 4 <= fim; pos += 4) {
        if (marca_em(pos)) return true;
    }
    return false;
}

}  // namespace

bool reconhecer_jpeg(std::span<const unsigned char> b) { return comeca_com(b, 0, "\xFF\xD8\xFF"); }

bool reconhecer_png(std::span<const unsigned char> b) { return comeca_com(b, 0, "\x89PNG\r\n\x1A\n"); }

bool reconhecer_gif(std::span<const unsigned char> b) {
    return comeca_com(b, 0, "GIF87a") || comeca_com(b, 0, "GIF89a");
}

bool reconhecer_bmp(std::span<const unsigned char> b) {
    if (b.size() < 26 || !comeca_com(b, 0, "BM")) return false;
    return std::ranges::find(TAMANHOS_DIB, le32(b, 14)) != TAMANHOS_DIB.end();
}

bool reconhecer_tiff(std::span<const unsigned char> b) {
    return comeca_com(b, 0, std::string_view("II*\0", 4)) || comeca_com(b, 0, std::string_view("MM\0*", 4));
}

bool reconhecer_webp(std::span<const unsigned char> b) {
    return comeca_com(b, 0, "RIFF") && comeca_com(b, 8, "WEBP");
}

bool reconhecer_ico(std::span<const unsigned char> b) {
    return b.size() >= 6 && comeca_com(b, 0, std::string_view("\0\0\1\0", 4)) && b[4] != 0;
}

// An ISO base media file is an image only by a brand that says so.
bool reconhecer_heif(std::span<const unsigned char> b) {
    return caixa_ftyp(b) && !alguma_marca(b, MARCAS_AVIF) && alguma_marca(b, MARCAS_HEIF) &&
           !alguma_marca(b, MARCAS_VIDEO);
}

bool reconhecer_avif(std::span<const unsigned char> b) {
    return caixa_ftyp(b) && alguma_marca(b, MARCAS_AVIF);
}

std::string_view rotulo(TipoImagem tipo) {
    const FormatoImagem* formato = formato_imagem(tipo);
    return formato == nullptr ? std::string_view() : formato->rotulo;
}

TipoImagem detectar_imagem(std::span<const unsigned char> b) {
    for (const FormatoImagem& formato : FORMATOS_IMAGEM) {
        if (formato.reconhecer(b)) return formato.tipo;
    }
    return TipoImagem::nenhum;
}

bool parece_texto(std::span<const unsigned char> amostra) {
    if (comeca_com(amostra, 0, "\xFF\xFE") || comeca_com(amostra, 0, "\xFE\xFF")) return true;
    return std::ranges::find(amostra, 0) == amostra.end();
}

}  // namespace conversao
