// A photo's EXIF as the engine reads it: where the block sits in each
// container, and the fields of its TIFF structure.
//
// Reading never fails loudly: a block that is missing, truncated or
// inconsistent simply means "no EXIF", and the image converts without it.
// Parsing is bounded so that a hostile block of any size costs little: at most
// eight IFDs in the chain, each sub-IFD kind entered once per IFD, at most
// LIMITE_CAMPOS fields, and values kept as positions in the block, never
// copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exif/ordem.hpp"

namespace conversao {

// TIFF value types.
inline constexpr std::uint16_t TIPO_BYTE = 1;
inline constexpr std::uint16_t TIPO_ASCII = 2;
inline constexpr std::uint16_t TIPO_SHORT = 3;
inline constexpr std::uint16_t TIPO_LONG = 4;
inline constexpr std::uint16_t TIPO_RATIONAL = 5;
inline constexpr std::uint16_t TIPO_SBYTE = 6;
inline constexpr std::uint16_t TIPO_UNDEFINED = 7;
inline constexpr std::uint16_t TIPO_SSHORT = 8;
inline constexpr std::uint16_t TIPO_SLONG = 9;
inline constexpr std::uint16_t TIPO_SRATIONAL = 10;
inline constexpr std::uint16_t TIPO_FLOAT = 11;
inline constexpr std::uint16_t TIPO_DOUBLE = 12;
// Not one of the twelve: some writers give the sub-IFD pointers this type.
inline constexpr std::uint16_t TIPO_IFD = 13;

// Tags the reader and the policy act on.
inline constexpr std::uint16_t TAG_ORIENTACAO = 0x0112;
inline constexpr std::uint16_t TAG_PONTEIRO_EXIF = 0x8769;
inline constexpr std::uint16_t TAG_PONTEIRO_GPS = 0x8825;
inline constexpr std::uint16_t TAG_PONTEIRO_INTEROP = 0xA005;

// The chain IFD0, IFD1... is followed this far; one more fails the read.
inline constexpr std::size_t LIMITE_IFDS = 8;
// A block with more fields than this is refused as hostile.
inline constexpr std::size_t LIMITE_CAMPOS = 65536;

// Bytes of one component of a TIFF type; 0 for a code outside 1-12.
std::size_t tamanho_do_tipo(std::uint16_t tipo);

// The IFD a field stands in. Fields of IFD0, IFD1 and further IFDs of the
// chain are of kind `tiff`; the rest are of the sub-IFD they were read from.
enum class TipoIfd : std::uint8_t { tiff, exif, gps, interoperabilidade };

// A field's value: its type, its component count and where its bytes lie in
// the block, in the block's byte order. A value of at most 4 bytes lies in
// the entry itself. For a type outside 1-12 the bytes are the entry's 4-byte
// value word as it stands.
struct ValorExif {
    std::uint16_t tipo = 0;
    std::uint32_t contagem = 0;
    std::uint32_t posicao = 0;
    std::uint32_t tamanho = 0;
};

struct CampoExif {
    std::uint16_t tag = 0;
    TipoIfd ifd = TipoIfd::tiff;
    // 0 for the primary image and its sub-IFDs, 1 for the thumbnail IFD and
    // its sub-IFDs, and so on along the chain.
    std::uint8_t numero_ifd = 0;
    ValorExif valor;
};

struct ExifLido {
    // The TIFF structure from its byte-order mark on, without any "Exif"
    // prefix. For a TIFF source it is the whole file.
    std::vector<unsigned char> bloco;
    OrdemBytes ordem = OrdemBytes::ii;
    // In reading order; a sub-IFD's fields stand where its pointer stands.
    // The three pointer tags themselves are not fields.
    std::vector<CampoExif> campos;
    // True when `bloco` is a whole TIFF source, pixels included: such a block
    // must never be carried into a result as it is.
    bool arquivo_tiff = false;

    // The bytes of a field's value, in `ordem`.
    std::span<const unsigned char> bytes_do_valor(const CampoExif& campo) const {
        return std::span<const unsigned char>(bloco).subspan(campo.valor.posicao, campo.valor.tamanho);
    }
};

// Where a file's EXIF block lies: a view into the file's bytes.
struct BlocoEncontrado {
    std::span<const unsigned char> bytes;
    bool arquivo_tiff = false;
};

// Finds the EXIF block of a TIFF, JPEG, PNG, ISO media (HEIF, AVIF) or WebP
// file held in memory; nothing for other kinds or damaged containers.
std::optional<BlocoEncontrado> localizar_bloco_exif(std::span<const unsigned char> arquivo);

// Parses a TIFF structure into fields; nothing when it is truncated,
// inconsistent or over the limits above.
std::optional<ExifLido> ler_bloco_exif(std::vector<unsigned char> bloco);

// The EXIF of a file held in memory: localizar_bloco_exif, then
// ler_bloco_exif.
std::optional<ExifLido> ler_exif(std::span<const unsigned char> arquivo);

// The orientation (1-8) the image decoders apply: the value of the first
// Orientation entry of IFD0, when it is one SHORT from 1 to 8. Anything else,
// no EXIF included, is 1. Only IFD0 is read, so a block damaged further on
// still gives its orientation.
std::uint16_t orientacao_exif(std::span<const unsigned char> arquivo);

}  // namespace conversao
