// CSV writing: one sheet as the bytes of one UTF-8 file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
    // Forgets every byte received: the file is made again from its start. A
    // destination that cannot do that says so.
    virtual std::error_code recomecar() { return std::make_error_code(std::errc::operation_not_supported); }
};

// The bytes written to an open file, as they are made: a sparse sheet's CSV
// may be far larger than the memory at hand. The file is truncated to start
// again.
class CsvEmArquivo final : public DestinoCsv {
public:
    explicit CsvEmArquivo(int fd) : fd_(fd) {}
    std::error_code receber(std::string_view pedaco) override;
    std::error_code recomecar() override;

private:
    int fd_;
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

class BlocoCsv;

// The same file made while the sheet is read, for a reader that hands on the
// values row by row, left to right, as almost every workbook stores them:
// nothing of the sheet is kept. A value out of that order (an earlier row, or
// a column not right of the row's last) cannot be written so: from then on
// the values are ignored, fora_de_ordem() says so, and the sheet must be
// written whole by escrever_csv instead.
//
// Every line has the sheet's column count, which is known only at the end.
// The lines written before the widest row was met lack separators at their
// end; completar_no_arquivo adds them in the written file.
class CsvCorrente final : public DestinoCelulas {
public:
    // `colunas`: the sheet's column count, when it is known beforehand.
    CsvCorrente(Separador separador, DestinoCsv& destino, std::uint64_t colunas = 0);
    ~CsvCorrente() override;

    void por_texto(std::uint64_t linha, std::uint32_t coluna, std::string_view texto) override;
    void por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t posicao,
                         std::string_view texto) override;
    void por_numero(std::uint64_t linha, std::uint32_t coluna, double valor) override;
    void por_logico(std::uint64_t linha, std::uint32_t coluna, bool valor) override;
    void por_data_hora(std::uint64_t linha, std::uint32_t coluna, double serial) override;
    // Starts the file again, the destination's bytes included.
    void recomecar() override;

    // Ends the last line and hands on the bytes still kept. Gives the
    // destination's first error.
    std::error_code terminar();

    bool fora_de_ordem() const { return fora_de_ordem_; }
    // Lines up to and including the last that holds a value.
    std::uint64_t linhas_usadas() const { return tem_linha_ ? linha_ + 1 : 0; }
    // Whether some lines lack separators at their end.
    bool incompleto() const;
    // Adds the missing separators in the file at `fd`, which holds exactly
    // the bytes handed to the destination, after terminar.
    std::error_code completar_no_arquivo(int fd) const;

private:
    // From `primeira` on, the lines were written with `colunas` columns.
    struct Trecho {
        std::uint64_t primeira;
        std::uint64_t colunas;
    };

    // Whether a value at this position can be written now; moves to its row.
    bool chegar(std::uint64_t linha, std::uint32_t coluna);
    void campo(std::uint32_t coluna, std::string_view texto);
    void fechar_linha();

    char sep_;
    Separador separador_;
    std::uint64_t colunas_iniciais_;
    std::unique_ptr<BlocoCsv> saida_;
    std::uint64_t colunas_ = 0;
    std::uint64_t linha_ = 0;        // the row being written, when tem_linha_
    std::uint64_t escritas_ = 0;     // lines ended
    std::uint32_t separadores_ = 0;  // separators written in the row so far
    bool tem_linha_ = false;
    bool fora_de_ordem_ = false;
    Crescente<std::uint64_t> fins_;  // where each ended line's CR LF is
    std::vector<Trecho> trechos_;
};

// The same file whole in memory, for a sheet known to be small.
Crescente<char> montar_csv(const Aba& aba, Separador separador);

// The text a number gets in a CSV file: rounded to 15 significant digits,
// shortest form, never in scientific notation ("0.3", "100000000000000000000").
std::string texto_do_numero(double valor);

}  // namespace conversao::planilha
