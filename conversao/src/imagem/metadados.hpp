// Puts the photo metadata the user keeps into an encoded JPEG, PNG or WebP.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace conversao {

// The longest EXIF block one JPEG APP1 segment takes (65,535 less the length
// field and the "Exif" 00 00 prefix); a longer one is left out.
inline constexpr std::size_t MAIOR_EXIF_JPEG = 65527;
// Profile bytes per JPEG APP2 segment, and the longest profile 255 of them take.
inline constexpr std::size_t PERFIL_POR_SEGMENTO = 65519;
inline constexpr std::size_t MAIOR_PERFIL_JPEG = 255 * PERFIL_POR_SEGMENTO;

// Inserts the EXIF block (a TIFF structure without any "Exif" prefix) and the
// ICC profile into the encoded image, replacing what of each kind it held;
// an absent one leaves that kind as it was. The container is told by its
// bytes; anything that is no JPEG, PNG or WebP comes back unchanged. Fails
// only when a recognised container is damaged, with the English text of the
// container reading.
std::expected<std::vector<unsigned char>, std::string> gravar_metadados(
    std::vector<unsigned char> codificado, const std::optional<std::vector<unsigned char>>& exif,
    const std::optional<std::vector<unsigned char>>& icc);

}  // namespace conversao
