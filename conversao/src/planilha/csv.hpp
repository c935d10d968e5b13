// CSV writing: one sheet as the bytes of one UTF-8 file.
#pragma once

#include <string>

#include "conversao/registros.hpp"
#include "planilha/modelo.hpp"

namespace conversao::planilha {

// The file for one sheet: a byte order mark, then one CR LF-ended line per row
// up to the last that holds a value, every line with the sheet's column
// count. `ponto_e_virgula` writes ';', decimal commas, day/month/year and
// VERDADEIRO/FALSO; `virgula` writes ',', decimal points, year-month-day and
// TRUE/FALSE. Neither depends on the message language.
Crescente<char> montar_csv(const Aba& aba, Separador separador);

// The text a number gets in a CSV file: rounded to 15 significant digits,
// shortest form, never in scientific notation ("0.3", "100000000000000000000").
std::string texto_do_numero(double valor);

}  // namespace conversao::planilha
