// What of a photo's EXIF a converted image carries, by the user's choice.
#pragma once

#include <optional>
#include <vector>

#include "conversao/registros.hpp"
#include "exif/exif.hpp"

namespace conversao {

// The EXIF block for the result, or none. Every block that comes out states
// orientation 1, because the pixels were turned upright when opened.
//
// - manter: the source block byte for byte with its first IFD0 Orientation
//   SHORT set to 1. A TIFF source is rebuilt instead (its block is the whole
//   file, pixels included): IFD0 with its Exif, GPS and Interoperability
//   fields, without image data and without further IFDs.
// - sem_localizacao: a new block in the source's byte order from the primary
//   image's fields, without GPS, maker note, thumbnail, or the XMP, IPTC and
//   Photoshop fields that often carry a place; none when nothing remains.
// - nenhum: none.
//
// It never fails: a block that cannot be written or does not read back is
// simply left out.
std::optional<std::vector<unsigned char>> reescrever_exif(const ExifLido& exif, Metadados metadados);

}  // namespace conversao
