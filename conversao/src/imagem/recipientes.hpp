// The three containers that carry photo metadata, seen as ordered lists of
// segments or chunks that can be edited and written back.
//
// The view decides what survives an edit: what it does not hold (JPEG fill
// bytes and stray bytes before the first scan, anything after a PNG's IEND or
// beyond the RIFF size) is not written back. Compressed image data pass
// through byte for byte.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace conversao {

using BytesImagem = std::vector<unsigned char>;

// The failure texts of the container reading, as the user sees them.
inline constexpr std::string_view TEXTO_CRC_ERRADO = "the chunk CRC didn't match the expected calculated CRC";
inline constexpr std::string_view TEXTO_TRUNCADO = "a truncated chunk was read";

// --- JPEG: SOI, then the marker segments up to and including the first scan ---

struct SegmentoJpeg {
    unsigned char marcador = 0;
    BytesImagem conteudo;  // after the two-byte length field
    // Only the first scan has it: everything from the end of its header to
    // the end of the input (entropy-coded data, later markers, EOI...).
    BytesImagem resto;
};

struct Jpeg {
    std::vector<SegmentoJpeg> segmentos;
    // True when the list ended at an EOI before any scan.
    bool terminou_em_eoi = false;
};

std::expected<Jpeg, std::string> ler_jpeg(std::span<const unsigned char> bytes);
BytesImagem escrever_jpeg(const Jpeg& jpeg);

// --- PNG: the signature, then the chunks up to IEND ---

struct ChunkPng {
    std::string tipo;  // four characters
    BytesImagem dados;
    // The CRC as stored; a new chunk has none and gets it when written.
    std::optional<std::uint32_t> crc;
};

std::expected<std::vector<ChunkPng>, std::string> ler_png(std::span<const unsigned char> bytes);
BytesImagem escrever_png(const std::vector<ChunkPng>& chunks);

// --- WebP: one RIFF "WEBP" form and its chunks ---

struct ChunkWebp {
    std::string id;  // four characters
    BytesImagem dados;  // without the pad byte
};

std::expected<std::vector<ChunkWebp>, std::string> ler_webp(std::span<const unsigned char> bytes);
// The RIFF size is always computed anew; odd chunks get their zero pad byte.
BytesImagem escrever_webp(const std::vector<ChunkWebp>& chunks);

}  // namespace conversao
