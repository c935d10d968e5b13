// XLSX writing: the sheet model as one workbook, within Excel's limits.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversao/erros.hpp"
#include "planilha/modelo.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {

inline constexpr std::uint64_t MAX_LINHAS_XLSX = 1'048'576;
inline constexpr std::uint64_t MAX_COLUNAS_XLSX = 16'384;
inline constexpr std::uint64_t MAX_CARACTERES_CELULA = 32'767;
inline constexpr std::size_t MAX_NOME_ABA = 31;

// Writes the sheets as a new workbook at `destino`, which must not exist: it
// is created new and never truncated, and removed again on any later failure.
// A sheet over Excel's row or column limit, or a text over its cell limit,
// gives `grande_demais` naming `origem`; a refusal of the writer, `gravacao`
// naming `destino`.
std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas,
                                               const std::filesystem::path& destino,
                                               const std::filesystem::path& origem);

// The same into `arquivo`, a file just created new for `destino` (which the
// errors name): it is closed here, and on failure left for the caller to
// remove.
std::expected<void, ErroConversao> gravar_xlsx(const std::vector<Aba>& abas, so::Descritor arquivo,
                                               const std::filesystem::path& destino,
                                               const std::filesystem::path& origem);

// A sheet name Excel accepts (no * / : ? [ \ ], no blank or apostrophe at
// either end, at most 31 characters) that differs from every name given
// under full Unicode case folding; duplicates get " (2)", " (3)"...
std::string nome_de_aba(std::string_view nome, const std::vector<std::string>& dados);

}  // namespace conversao::planilha
