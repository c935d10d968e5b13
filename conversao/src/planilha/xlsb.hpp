// The XLSB reader: the binary records of the workbook, shared strings,
// styles and worksheet parts, found through the package's relationships.
// Dates, durations, error values and the 1904 system as in XLSX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

// The largest record kept whole; anything longer is damage (cells, strings
// and formulas of real files stay far below it).
inline constexpr std::uint32_t LIMITE_REGISTRO_XLSB = 4U << 20U;

Lido<std::unique_ptr<LivroAberto>> abrir_xlsb(const std::filesystem::path& caminho);

}  // namespace conversao::planilha
