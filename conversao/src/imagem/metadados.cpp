/*
 * Writes an EXIF block and an ICC profile into an encoded JPEG, PNG or WebP. The container is
 * recognised by its first bytes, parsed into segments or chunks, and the encoded bytes are freed
 * before the edit. Existing blocks of each kind are then replaced, EXIF before ICC, and the file
 * is written anew. In JPEG the profile is split over numbered APP2 segments. PNG takes both right
 * after its first chunk. WebP keeps its VP8X header in step with the chunks it holds.
 */
#include "imagem/metadados.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include <zlib.h>

#include "exif/ordem.hpp"
#include "imagem/recipientes.hpp"

namespace conversao {

namespace {

using namespace std::literals;
using Perfil = std::vector<unsigned char>;

// The sv literal keeps the embedded zeros, so the prefix is six bytes long.
constexpr std::string_view PREFIXO_EXIF = "Exif\0\0"sv;
constexpr std::string_view PREFIXO_ICC = "ICC_PROFILE\0"sv;
// "ICC_PROFILE" 00, sequence number, count.
constexpr std::size_t CABECALHO_ICC = PREFIXO_ICC.size() + 2;

enum class Recipiente : std::uint8_t { jpeg, png, webp, outro };

bool comeca_com(std::span<const unsigned char> b, std::string_view prefixo) {
    return b.size() >= prefixo.size() && std::memcmp(b.data(), prefixo.data(), prefixo.size()) == 0;
}

Recipiente reconhecer(std::span<const unsigned char> b) {
    if (b.size() < 5) return Recipiente::outro;
    if (comeca_com(b, "\xFF\xD8\xFF"sv)) return Recipiente::jpeg;
    if (comeca_com(b, "\x89PNG\r\n\x1A\n"sv)) return Recipiente::png;
    // The 13-byte minimum covers "RIFF", the four-byte size and "WEBP" at offset 8.
    if (b.size() >= 13 && comeca_com(b, "RIFF"sv) && comeca_com(b.subspan(8), "WEBP"sv)) return Recipiente::webp;
    return Recipiente::outro;
}

BytesImagem juntar(std::string_view prefixo, std::span<const unsigned char> dados) {
    BytesImagem v(prefixo.begin(), prefixo.end());
    v.insert(v.end(), dados.begin(), dados.end());
    return v;
}

// --- JPEG ---

bool e_exif_jpeg(const SegmentoJpeg& s) { return s.marcador == 0xE1 && comeca_com(s.conteudo, PREFIXO_EXIF); }

// The segment must also hold the sequence number and count after the prefix.
bool e_icc_jpeg(const SegmentoJpeg& s) {
    return s.marcador == 0xE2 && s.conteudo.size() >= CABECALHO_ICC && comeca_com(s.conteudo, PREFIXO_ICC);
}

// Start of frame (C0-CF without the table markers C4, C8 and CC) or of scan:
// metadata must come before the image itself.
bool e_quadro_ou_varredura(unsigned char m) {
    return (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xDA;
}

// Gives s.size() when no frame or scan exists, so an insertion there goes at the end.
std::size_t primeiro_quadro(const std::vector<SegmentoJpeg>& s) {
    const auto it = std::ranges::find_if(s, [](const SegmentoJpeg& x) { return e_quadro_ou_varredura(x.marcador); });
    return static_cast<std::size_t>(it - s.begin());
}

void exif_no_jpeg(Jpeg& jpeg, const BytesImagem& bloco) {
    auto& s = jpeg.segmentos;
    const auto antigo = std::ranges::find_if(s, e_exif_jpeg);
    // Where the old block stood, so that a replaced block keeps its place.
    std::size_t onde = static_cast<std::size_t>(antigo - s.begin());
    if (antigo == s.end()) {
        // With no old block, the EXIF goes before the first segment that is not APP0, so after a
        // leading APP0 run.
        const auto app0 = std::ranges::find_if(s, [](const SegmentoJpeg& x) { return x.marcador != 0xE0; });
        onde = static_cast<std::size_t>(app0 - s.begin());
    }
    // Every EXIF segment goes, duplicates included; onde is unchanged, since the segments before
    // it are not EXIF.
    std::erase_if(s, e_exif_jpeg);
    // A block too long for one segment leaves the file with no EXIF at all.
    if (bloco.size() > MAIOR_EXIF_JPEG) return;
    // Metadata never goes after the first frame or scan.
    onde = std::min(onde, primeiro_quadro(s));
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(onde), SegmentoJpeg{0xE1, juntar(PREFIXO_EXIF, bloco), {}});
}

void icc_no_jpeg(Jpeg& jpeg, const Perfil& perfil) {
    auto& s = jpeg.segmentos;
    std::erase_if(s, e_icc_jpeg);
    // The count byte allows at most 255 segments; a longer profile leaves the file with no ICC
    // profile.
    if (perfil.size() > MAIOR_PERFIL_JPEG) return;
    // Ceiling of size over PERFIL_POR_SEGMENTO, and at least one for an empty profile. For
    // example, 100,000 bytes give 99,999 / 65,519 + 1 = 2 segments of 65,519 and 34,481 bytes.
    const std::size_t quantos = perfil.empty() ? 1 : (perfil.size() - 1) / PERFIL_POR_SEGMENTO + 1;
    std::vector<SegmentoJpeg> novos;
    for (std::size_t i = 0; i < quantos; ++i) {
        const std::size_t inicio = i * PERFIL_POR_SEGMENTO;
        const std::size_t fim = std::min(inicio + PERFIL_POR_SEGMENTO, perfil.size());
        BytesImagem conteudo = juntar(PREFIXO_ICC, std::span(perfil).subspan(inicio, fim - inicio));
        // The 1-based sequence number and the total go between the prefix and this segment's share
        // of the profile.
        conteudo.insert(conteudo.begin() + PREFIXO_ICC.size(),
                        {static_cast<unsigned char>(i + 1), static_cast<unsigned char>(quantos)});
        novos.push_back({0xE2, std::move(conteudo), {}});
    }
    // The segments go together and in order at index 3, or earlier when a frame or scan comes
    // first; the EXIF, inserted before, counts in that index.
    const auto onde = static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, primeiro_quadro(s)));
    s.insert(s.begin() + onde, std::make_move_iterator(novos.begin()), std::make_move_iterator(novos.end()));
}

// --- PNG ---

// Right after IHDR, where readers look for metadata before the image data.
void inserir_apos_o_primeiro(std::vector<ChunkPng>& chunks, ChunkPng chunk) {
    // An empty list takes the chunk at its start.
    chunks.insert(chunks.begin() + (chunks.empty() ? 0 : 1), std::move(chunk));
}

void exif_no_png(std::vector<ChunkPng>& chunks, const BytesImagem& bloco) {
    // Every eXIf chunk is dropped before the single new one goes in.
    std::erase_if(chunks, [](const ChunkPng& c) { return c.tipo == "eXIf"; });
    inserir_apos_o_primeiro(chunks, {"eXIf", bloco, std::nullopt});
}

// The profile as one zlib stream at the highest level (header 78 DA).
BytesImagem comprimir(const Perfil& perfil) {
    // compressBound is the worst case; the buffer is cut to the length compress2 reports.
    uLongf tamanho = compressBound(perfil.size());
    BytesImagem saida(tamanho);
    compress2(saida.data(), &tamanho, perfil.data(), perfil.size(), Z_BEST_COMPRESSION);
    saida.resize(tamanho);
    return saida;
}

void icc_no_png(std::vector<ChunkPng>& chunks, const Perfil& perfil) {
    // An sRGB chunk would contradict the profile; readers prefer it.
    std::erase_if(chunks, [](const ChunkPng& c) { return c.tipo == "iCCP" || c.tipo == "sRGB"; });
    // Name "icc", its terminator, compression method 0.
    inserir_apos_o_primeiro(chunks, {"iCCP", juntar("icc\0\0"sv, comprimir(perfil)), std::nullopt});
}

// --- WebP ---

bool tem_chunk(const std::vector<ChunkWebp>& chunks, std::string_view id) {
    return std::ranges::any_of(chunks, [&](const ChunkWebp& c) { return c.id == id; });
}

const ChunkWebp* primeiro(const std::vector<ChunkWebp>& chunks, std::string_view id) {
    const auto it = std::ranges::find_if(chunks, [&](const ChunkWebp& c) { return c.id == id; });
    return it == chunks.end() ? nullptr : &*it;
}

// The VP8L header's alpha-is-used bit.
bool vp8l_com_alfa(const ChunkWebp* vp8l) {
    // Byte 0 is the VP8L signature 0x2F. The two 14-bit sizes fill 28 bits from byte 1, so the
    // next bit is bit 4 of byte 4.
    return vp8l && vp8l->dados.size() >= 5 && vp8l->dados[0] == 0x2F && (vp8l->dados[4] & 0x10) != 0;
}

// The VP8X flags are worked out from the chunks present: ICC 0x20, alpha 0x10, EXIF 0x08, XMP
// 0x04, animation 0x02.
unsigned char bandeiras_vp8x(const std::vector<ChunkWebp>& chunks) {
    unsigned char f = 0;
    if (tem_chunk(chunks, "ICCP")) f |= 0x20;
    if (tem_chunk(chunks, "ALPH") || vp8l_com_alfa(primeiro(chunks, "VP8L"))) f |= 0x10;
    if (tem_chunk(chunks, "EXIF")) f |= 0x08;
    if (tem_chunk(chunks, "XMP ")) f |= 0x04;
    if (tem_chunk(chunks, "ANIM") || tem_chunk(chunks, "ANMF")) f |= 0x02;
    return f;
}

struct Tela {
    std::uint32_t largura, altura;
};

// The picture's size from its key frame (VP8) or its lossless header (VP8L).
std::optional<Tela> tela_da_imagem(const std::vector<ChunkWebp>& chunks) {
    if (const ChunkWebp* vp8 = primeiro(chunks, "VP8 "); vp8 && vp8->dados.size() >= 10) {
        const auto& d = vp8->dados;
        // A key frame has bit 0 of its frame tag clear and the start code 9D 01 2A at bytes 3 to
        // 5. Each size is 14 bits, little-endian, and the top two scaling bits are masked off.
        const bool quadro_chave = (d[0] & 1) == 0 && d[3] == 0x9D && d[4] == 0x01 && d[5] == 0x2A;
        const std::uint32_t largura = *ler16(d, 6, OrdemBytes::ii) & 0x3FFFu;
        const std::uint32_t altura = *ler16(d, 8, OrdemBytes::ii) & 0x3FFFu;
        if (quadro_chave && largura != 0 && altura != 0) return Tela{largura, altura};
    }
    if (const ChunkWebp* vp8l = primeiro(chunks, "VP8L"); vp8l && vp8l->dados.size() >= 5) {
        const std::uint32_t v = *ler32(vp8l->dados, 1, OrdemBytes::ii);
        // VP8L stores width and height less one, 14 bits each, so low bits of 99 give a width of
        // 100.
        return Tela{(v & 0x3FFFu) + 1, ((v >> 14) & 0x3FFFu) + 1};
    }
    return std::nullopt;
}

ChunkWebp novo_vp8x(unsigned char bandeiras, Tela tela) {
    BytesImagem d(10, 0);
    d[0] = bandeiras;
    for (int i = 0; i < 3; ++i) {
        // The canvas size, less one, goes into 24-bit little-endian fields at bytes 4 to 6 and 7
        // to 9. Width 640 gives 639 = 0x27F, written 7F 02 00. Bytes 1 to 3 stay zero.
        d[4 + static_cast<std::size_t>(i)] = static_cast<unsigned char>((tela.largura - 1) >> (8 * i));
        d[7 + static_cast<std::size_t>(i)] = static_cast<unsigned char>((tela.altura - 1) >> (8 * i));
    }
    return {"VP8X", std::move(d)};
}

// A simple file (one VP8 or VP8L image) cannot carry metadata chunks: they
// need the extended form, whose VP8X header must tell which ones are there.
void sincronizar_vp8x(std::vector<ChunkWebp>& chunks) {
    const bool estendido = tem_chunk(chunks, "VP8X");
    // Any chunk besides the image data and VP8X needs the extended form.
    const bool precisa = std::ranges::any_of(
        chunks, [](const ChunkWebp& c) { return c.id != "VP8 " && c.id != "VP8L" && c.id != "VP8X"; });
    const unsigned char bandeiras = bandeiras_vp8x(chunks);
    if (!estendido && precisa) {
        // When neither image header yields a size, no VP8X is added.
        if (const auto tela = tela_da_imagem(chunks)) chunks.insert(chunks.begin(), novo_vp8x(bandeiras, *tela));
    } else if (estendido && !precisa) {
        // An extended file left with nothing to announce goes back to the simple form.
        std::erase_if(chunks, [](const ChunkWebp& c) { return c.id == "VP8X"; });
    } else if (estendido) {
        auto& d = std::ranges::find_if(chunks, [](const ChunkWebp& c) { return c.id == "VP8X"; })->dados;
        // Only the ICC and EXIF bits follow the edit; alpha, XMP, animation
        // and the reserved bits are the encoder's.
        if (!d.empty()) d[0] = static_cast<unsigned char>((d[0] & 0xD7) | (bandeiras & 0x28));
    }
}

void exif_no_webp(std::vector<ChunkWebp>& chunks, const BytesImagem& bloco) {
    std::erase_if(chunks, [](const ChunkWebp& c) { return c.id == "EXIF"; });
    // The EXIF chunk is appended at the end of the chunk list.
    chunks.push_back({"EXIF", bloco});
    sincronizar_vp8x(chunks);
}

void icc_no_webp(std::vector<ChunkWebp>& chunks, const Perfil& perfil) {
    std::erase_if(chunks, [](const ChunkWebp& c) { return c.id == "ICCP"; });
    const auto vp8x = std::ranges::find_if(chunks, [](const ChunkWebp& c) { return c.id == "VP8X"; });
    // ICCP goes right after VP8X; without one it goes first, and sincronizar_vp8x then puts a new
    // VP8X in front of it.
    const auto onde = vp8x == chunks.end() ? chunks.begin() : vp8x + 1;
    chunks.insert(onde, {"ICCP", perfil});
    sincronizar_vp8x(chunks);
}

using Resultado = std::expected<std::vector<unsigned char>, std::string>;

// Once read into segments or chunks the encoded file is held twice; its
// memory goes before the edited copy is written.
void soltar(BytesImagem& bytes) { BytesImagem().swap(bytes); }

Resultado no_jpeg(BytesImagem b, const std::optional<BytesImagem>& exif,
                  const std::optional<Perfil>& icc) {
    // A damaged container fails here with the reader's text, before anything is changed.
    auto jpeg = ler_jpeg(b);
    if (!jpeg) return std::unexpected(jpeg.error());
    soltar(b);
    if (exif) exif_no_jpeg(*jpeg, *exif);
    if (icc) icc_no_jpeg(*jpeg, *icc);
    return escrever_jpeg(*jpeg);
}

Resultado no_png(BytesImagem b, const std::optional<BytesImagem>& exif,
                 const std::optional<Perfil>& icc) {
    auto chunks = ler_png(b);
    if (!chunks) return std::unexpected(chunks.error());
    soltar(b);
    if (exif) exif_no_png(*chunks, *exif);
    if (icc) icc_no_png(*chunks, *icc);
    return escrever_png(*chunks);
}

Resultado no_webp(BytesImagem b, const std::optional<BytesImagem>& exif,
                  const std::optional<Perfil>& icc) {
    auto chunks = ler_webp(b);
    if (!chunks) return std::unexpected(chunks.error());
    soltar(b);
    if (exif) exif_no_webp(*chunks, *exif);
    if (icc) icc_no_webp(*chunks, *icc);
    return escrever_webp(*chunks);
}

}  // namespace

std::expected<std::vector<unsigned char>, std::string> gravar_metadados(
    std::vector<unsigned char> codificado, const std::optional<std::vector<unsigned char>>& exif,
    const std::optional<std::vector<unsigned char>>& icc) {
    // With nothing to insert, the bytes come back without being parsed, so a damaged file passes
    // unchanged.
    if (!exif && !icc) return codificado;
    switch (reconhecer(codificado)) {
        case Recipiente::jpeg: return no_jpeg(std::move(codificado), exif, icc);
        case Recipiente::png: return no_png(std::move(codificado), exif, icc);
        case Recipiente::webp: return no_webp(std::move(codificado), exif, icc);
        case Recipiente::outro: break;
    }
    // A container not recognised by its bytes is returned as it came.
    return codificado;
}

}  // namespace conversao
