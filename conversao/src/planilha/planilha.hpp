// The spreadsheet road, as the conversion driver and the analysis use it:
// a text table or workbook read into sheets and written as one XLSX file or
// one CSV file per sheet, each verified by reopening it before it gets its
// final name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "conversao/erros.hpp"
#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"
#include "planilha/leitor.hpp"
#include "planilha/modelo.hpp"
#include "planilha/tabela.hpp"
#include "trabalho.hpp"

namespace conversao::planilha {

// A text table (by its extension, see e_tabela_texto) or a workbook, read
// whole. `tudo_texto` keeps every field of a text table as text.
std::expected<PlanilhaLida, ErroConversao> ler_planilha(const std::filesystem::path& caminho, bool tudo_texto);

// Converts one spreadsheet into the job's folder, each result published by
// publicar_resultado (written under a partial name, reopened and counted,
// then named): xlsx gives one result, csv one per sheet that holds a value
// (the first sheet when none does), with the options' separador; tudo_texto
// keeps every field of a text table as text. Any other target is
// `nao_converte`, after the source was read. Results already named stay when
// a later sheet of the same CSV conversion fails; the failing one leaves no
// partial file.
std::expected<std::vector<Saida>, ErroConversao> converter_planilha(const Trabalho& trabalho);

// "3 linhas", "1.234 linhas": the detail of a result, in the current language.
std::string detalhe_linhas(std::uint64_t n);

}  // namespace conversao::planilha
