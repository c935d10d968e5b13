/*
 * Parses and rebuilds the segment lists of JPEG, PNG and WebP files, copying each piece of data
 * out of the input span so the result outlives it. Each reader walks a byte offset forward and
 * checks with cabe that the next piece fits before taking it. A cut file is reported with
 * TEXTO_TRUNCADO. The writers reserve the exact output size first, then append headers and data
 * with the byte order helpers. JPEG and PNG fields are big-endian and RIFF fields little-endian.
 */
#include "imagem/recipientes.hpp"

#include <cstring>

#include <zlib.h>

#include "exif/ordem.hpp"

namespace conversao {

namespace {

using Bytes = std::span<const unsigned char>;

// Its size of 8 bytes sets where ler_png starts reading chunks.
constexpr std::string_view ASSINATURA_PNG = "\x89PNG\r\n\x1A\n";

std::unexpected<std::string> truncado() { return std::unexpected(std::string(TEXTO_TRUNCADO)); }

BytesImagem copia(Bytes b) { return {b.begin(), b.end()}; }

std::string texto(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

void anexar(BytesImagem& destino, Bytes b) {
    // resize + memcpy rather than insert: g++ 12 warns falsely of an overflow
    // when insert's growth path is inlined here.
    const std::size_t antes = destino.size();
    destino.resize(antes + b.size());
    // memcpy is skipped for an empty span, whose data pointer may be null.
    if (!b.empty()) std::memcpy(destino.data() + antes, b.data(), b.size());
}

void anexar(BytesImagem& destino, std::string_view b) {
    anexar(destino, Bytes(reinterpret_cast<const unsigned char*>(b.data()), b.size()));
}

// Markers followed by a two-byte length field.
bool tem_tamanho(unsigned char m) {
    // RST0 to RST7 (D0 to D7), SOI (D8), EOI (D9) and FF fall outside these ranges, so the reader
    // treats them as having no length.
    return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDA && m <= 0xDF) || (m >= 0xE0 && m <= 0xEF) ||
           (m >= 0xF0 && m <= 0xFE);
}

std::uint32_t crc_do_chunk(std::string_view tipo, Bytes dados) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(tipo.data()), static_cast<uInt>(tipo.size()));
    // zlib takes lengths of 32 bits at most; a chunk may be longer.
    for (std::size_t pos = 0; pos < dados.size();) {
        // Calls of at most 1 << 30 bytes keep each length within uInt, and the running CRC carries
        // over from one call to the next.
        const std::size_t parte = std::min<std::size_t>(dados.size() - pos, 1u << 30);
        crc = crc32(crc, dados.data() + pos, static_cast<uInt>(parte));
        pos += parte;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::expected<Jpeg, std::string> ler_jpeg(std::span<const unsigned char> b) {
    Jpeg jpeg;
    // Reading starts past the two SOI bytes.
    std::uint64_t pos = 2;
    // Anything between segments that is not FF followed by a marker is
    // dropped, as are the markers that stand alone.
    while (cabe(b, pos, 2)) {
        const unsigned char marcador = b[pos + 1];
        if (b[pos] != 0xFF || marcador == 0xFF || !tem_tamanho(marcador)) {
            if (b[pos] == 0xFF && marcador == 0xD9) {
                jpeg.terminou_em_eoi = true;
                return jpeg;
            }
            // A standalone marker skips both of its bytes. A stray byte, or FF followed by FF,
            // skips one, so a second FF is examined as the possible start of a marker.
            pos += b[pos] == 0xFF && marcador != 0xFF ? 2 : 1;
            continue;
        }
        // The length counts its own two bytes: a length of 16 means 14 bytes of content, and the
        // next marker starts 18 bytes after this one.
        const std::uint16_t tamanho = *ler16(b, pos + 2, OrdemBytes::mm);
        if (tamanho < 2 || !cabe(b, pos + 4, tamanho - 2u)) return truncado();
        SegmentoJpeg segmento{marcador, copia(b.subspan(pos + 4, tamanho - 2u)), {}};
        pos += 2u + tamanho;
        // The first scan ends the list: every byte after its header, entropy-coded data and later
        // markers alike, is kept unparsed in resto.
        if (marcador == 0xDA && pos < b.size()) {
            segmento.resto = copia(b.subspan(pos));
            jpeg.segmentos.push_back(std::move(segmento));
            return jpeg;
        }
        // A scan header with nothing after it is a cut file, like any other
        // end before the first scan with data.
        if (marcador == 0xDA) return truncado();
        jpeg.segmentos.push_back(std::move(segmento));
    }
    // Input that ends without an EOI or a scan is treated as cut.
    return truncado();
}

BytesImagem escrever_jpeg(const Jpeg& jpeg) {
    // SOI and EOI, then per segment its marker and length.
    std::size_t tamanho = 4;
    for (const SegmentoJpeg& s : jpeg.segmentos) tamanho += 4 + s.conteudo.size() + s.resto.size();
    BytesImagem saida = {0xFF, 0xD8};
    saida.reserve(tamanho);
    bool com_resto = false;
    for (const SegmentoJpeg& s : jpeg.segmentos) {
        saida.push_back(0xFF);
        saida.push_back(s.marcador);
        anexar16(saida, static_cast<std::uint16_t>(s.conteudo.size() + 2), OrdemBytes::mm);
        anexar(saida, s.conteudo);
        anexar(saida, s.resto);
        // Records whether any segment carried resto.
        com_resto = com_resto || !s.resto.empty();
    }
    // The scan's trailing data already hold the end-of-image marker.
    if (!com_resto) anexar(saida, std::string_view("\xFF\xD9", 2));
    return saida;
}

std::expected<std::vector<ChunkPng>, std::string> ler_png(std::span<const unsigned char> b) {
    std::vector<ChunkPng> chunks;
    std::uint64_t pos = ASSINATURA_PNG.size();
    while (pos < b.size()) {
        const auto tamanho = ler32(b, pos, OrdemBytes::mm);
        // cabe covers the type, the data and the CRC: 4 + length + 4 bytes after the length field.
        if (!tamanho || !cabe(b, pos + 4, std::uint64_t{*tamanho} + 8)) return truncado();
        const std::string tipo = texto(b.subspan(pos + 4, 4));
        const Bytes dados = b.subspan(pos + 8, *tamanho);
        const std::uint32_t crc = *ler32(b, pos + 8 + *tamanho, OrdemBytes::mm);
        // A stored CRC that differs from the one computed over type and data fails the whole read.
        if (crc != crc_do_chunk(tipo, dados)) return std::unexpected(std::string(TEXTO_CRC_ERRADO));
        chunks.push_back({tipo, copia(dados), crc});
        // A chunk with 13 data bytes advances 25: length, type, data and CRC.
        pos += 12 + std::uint64_t{*tamanho};
        // Bytes after IEND are not read.
        if (tipo == "IEND") break;
    }
    return chunks;
}

BytesImagem escrever_png(const std::vector<ChunkPng>& chunks) {
    // Per chunk its length, type and CRC.
    std::size_t tamanho = ASSINATURA_PNG.size();
    for (const ChunkPng& c : chunks) tamanho += 12 + c.dados.size();
    BytesImagem saida(ASSINATURA_PNG.begin(), ASSINATURA_PNG.end());
    saida.reserve(tamanho);
    for (const ChunkPng& c : chunks) {
        anexar32(saida, static_cast<std::uint32_t>(c.dados.size()), OrdemBytes::mm);
        anexar(saida, c.tipo);
        anexar(saida, c.dados);
        // A stored CRC is written as it is, so a caller that changes dados must clear crc to have
        // a new one computed.
        anexar32(saida, c.crc.value_or(crc_do_chunk(c.tipo, c.dados)), OrdemBytes::mm);
    }
    return saida;
}

std::expected<std::vector<ChunkWebp>, std::string> ler_webp(std::span<const unsigned char> b) {
    const std::uint32_t tamanho_riff = *ler32(b, 4, OrdemBytes::ii);
    // The RIFF size counts from byte 8, so the form needs 8 + size bytes, including the four of
    // the form type; bytes beyond that are ignored.
    if (tamanho_riff < 4 || !cabe(b, 8, tamanho_riff)) return truncado();
    const Bytes riff = b.first(8 + std::uint64_t{tamanho_riff});
    std::vector<ChunkWebp> chunks;
    // Chunks begin 12 bytes in, after "RIFF", the size and the form type.
    std::uint64_t pos = 12;
    while (pos < riff.size()) {
        const auto tamanho = ler32(riff, pos + 4, OrdemBytes::ii);
        if (!tamanho || !cabe(riff, pos + 8, std::uint64_t{*tamanho} + (*tamanho & 1u))) return truncado();
        chunks.push_back({texto(riff.subspan(pos, 4)), copia(riff.subspan(pos + 8, *tamanho))});
        // An odd size is followed by one pad byte, so a 5-byte chunk advances 8 + 5 + 1 = 14.
        pos += 8 + std::uint64_t{*tamanho} + (*tamanho & 1u);
    }
    return chunks;
}

BytesImagem escrever_webp(const std::vector<ChunkWebp>& chunks) {
    // The RIFF size is the form type plus every chunk with its 8-byte header and pad, so a single
    // 5-byte chunk gives 4 + 14 = 18.
    std::uint64_t tamanho = 4;
    for (const ChunkWebp& c : chunks) tamanho += 8 + c.dados.size() + c.dados.size() % 2;
    BytesImagem saida = {'R', 'I', 'F', 'F'};
    saida.reserve(8 + tamanho);
    anexar32(saida, static_cast<std::uint32_t>(tamanho), OrdemBytes::ii);
    anexar(saida, std::string_view("WEBP"));
    for (const ChunkWebp& c : chunks) {
        anexar(saida, c.id);
        anexar32(saida, static_cast<std::uint32_t>(c.dados.size()), OrdemBytes::ii);
        anexar(saida, c.dados);
        if (c.dados.size() % 2 != 0) saida.push_back(0);
    }
    return saida;
}

}  // namespace conversao
