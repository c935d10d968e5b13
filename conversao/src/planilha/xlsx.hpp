// The XLSX / XLSM reader: shared and inline strings, styles for telling
// dates and durations from plain numbers, both date systems, error values,
// and a bounds-only reading that keeps no value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

Lido<std::unique_ptr<LivroAberto>> abrir_xlsx(const std::filesystem::path& caminho);

// Undoes the _xHHHH_ escapes of OOXML texts: each stands for one UTF-16
// code unit (a pair for a character beyond the BMP; a lone surrogate becomes
// U+FFFD), and _x005F_ for the underscore that keeps a literal "_xHHHH_".
std::string desfazer_escapes(std::string_view texto);

// What a number format shows a number as.
enum class ClasseFormato : std::uint8_t { numero, data_hora, duracao };
ClasseFormato classificar_formato(std::string_view codigo);
ClasseFormato classificar_formato_embutido(std::uint32_t id);

}  // namespace conversao::planilha
