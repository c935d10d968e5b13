// CSV writing: one sheet as the bytes of one UTF-8 file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "conversao/registros.hpp"
#include "planilha/modelo.hpp"

namespace conversao::planilha {

// The largest piece escrever_csv hands on at once, and all it holds of the
// file: a sparse sheet's file can run to gigabytes of separators.
inline constexpr std::size_t BLOCO_CSV = 64U << 10U;

// Where the bytes of a CSV file go as they are made. An error stops the
// writing and is handed back by escrever_csv.
class DestinoCsv {
public:
    virtual ~DestinoCsv() = default;
    virtual std::error_code receber(std::string_view pedaco) = 0;
};

// The file for one sheet: a byte order mark, then one CR LF-ended line per row
// up to the last that holds a value, every line with the sheet's column
// count. `ponto_e_virgula` writes ';', decimal commas, day/month/year and
// VERDADEIRO/FALSO; `virgula` writes ',', decimal points, year-month-day and
// TRUE/FALSE. Neither depends on the message language.
//
// The bytes go to `destino` in pieces of at most BLOCO_CSV, in order; the
// first error `destino` gives ends the writing and is returned.
std::error_code escrever_csv(const Aba& aba, Separador separador, DestinoCsv& destino);

// The same file whole in memory, for a sheet known to be small.
Crescente<char> montar_csv(const Aba& aba, Separador separador);

// The text a number gets in a CSV file: rounded to 15 significant digits,
// shortest form, never in scientific notation ("0.3", "100000000000000000000").
std::string texto_do_numero(double valor);

}  // namespace conversao::planilha
