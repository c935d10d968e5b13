// Files the build puts into the executable besides the screens: the two
// scripts the shell injects into the page, and the icon in each size.
#pragma once

#include <array>
#include <string_view>

namespace brivel::janela {

extern const std::string_view SCRIPT_PONTE;
extern const std::string_view SCRIPT_ARRASTAR;
// PNG files, 16, 24, 32, 48, 64, 128 and 256 pixels square.
extern const std::array<std::string_view, 7> ICONES_PNG;

}  // namespace brivel::janela
