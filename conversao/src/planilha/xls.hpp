// The XLS reader: BIFF8 (Excel 97 and later) and BIFF5/7 (Excel 5 and 95)
// workbooks inside a compound file. Shared strings, every cell record that
// holds a value, formulas by their cached result, the 1904 date system, and
// number formats for telling dates and durations from plain numbers. The
// older BIFF2-4 files, which are not compound files, are refused by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

Lido<std::unique_ptr<LivroAberto>> abrir_xls(const std::filesystem::path& caminho);
// The same from the file's bytes, already in memory.
Lido<std::unique_ptr<LivroAberto>> abrir_xls_de_bytes(std::string bytes);

}  // namespace conversao::planilha
