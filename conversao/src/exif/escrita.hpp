// The EXIF writer: one primary image's IFDs as a fresh TIFF structure.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "exif/exif.hpp"

namespace conversao {

// A field to write. `dados` are the value's bytes already in the byte order
// of the block being written.
struct CampoEscrito {
    std::uint16_t tag = 0;
    TipoIfd ifd = TipoIfd::tiff;
    std::uint16_t tipo = 0;
    std::uint32_t contagem = 0;
    std::span<const unsigned char> dados;
};

// True for the tags the writer leaves out: the sub-IFD pointers, which it
// makes itself, and the fields whose values are offsets into data it does
// not carry (strips, tiles, the thumbnail, SubIFDs, free space, JPEG tables);
// written as they are they would point at garbage.
bool tag_nao_escrita(TipoIfd ifd, std::uint16_t tag);

// Writes IFD0 and its Exif, GPS and Interoperability IFDs in `ordem`:
//
//   header (8 bytes, IFD0 at 8) | IFD0 | Exif | GPS | Interop | values
//
// Tables follow one another without a gap, each present only when it has
// entries, each with next-IFD offset 0; entries stand in ascending tag order
// (equal tags keep their order); a value longer than 4 bytes goes at the end,
// at an even offset, in table and entry order. An ASCII value gains the
// closing zero it lacks. Nothing comes out when a type is outside 1-12, a
// value's size does not match its type and count, an IFD would have more than
// 65,535 entries, or a count or offset would pass 32 bits.
std::optional<std::vector<unsigned char>> escrever_exif(OrdemBytes ordem, std::span<const CampoEscrito> campos);

}  // namespace conversao
