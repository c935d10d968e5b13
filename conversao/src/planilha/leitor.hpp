// Workbook readers: one interface for every workbook format, the trial that
// picks the format, and the conversion of what a reader finds into the sheet
// model.
//
// A reader delivers, per sheet, each stored value at its 0-based position as
// a ValorLido; `por_valor` turns it into a cell, so date systems, durations
// and error values are handled the same way for every format.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "conversao/erros.hpp"
#include "planilha/modelo.hpp"

namespace conversao::planilha {

// Why a reader failed: the file is damaged (or not the workbook its name
// says), or it cannot be read without its password.
enum class Falha : std::uint8_t { danificado, protegido };

// A reader's failure, in its own (English) words, which may quote names
// found in the file; only `falha` tells a protected workbook, and only the
// reader that finds the encryption says so.
struct ErroLeitor {
    std::string mensagem;
    Falha falha = Falha::danificado;
};

// A workbook that needs a password: "Workbook is password protected (how)".
ErroLeitor livro_protegido(std::string_view como);

template <typename T>
using Lido = std::expected<T, ErroLeitor>;

// Grid of the XLSX family: cells beyond it are damage, not data.
inline constexpr std::uint64_t MAX_LINHAS_GRADE = 1'048'576;
inline constexpr std::uint32_t MAX_COLUNAS_GRADE = 16'384;

// The error values a formula can leave in a cell.
enum class ErroCelula : std::uint8_t { div0, na, name, null, num, ref, value, getting_data };

// A number of days as stored in a cell formatted as a date-time or duration.
struct DiasGuardados {
    double dias = 0;
    bool duracao = false;
    bool sistema_1904 = false;
};

// A date-time or duration stored as ISO 8601 text; kept as that text.
struct TextoIso {
    std::string_view texto;
};

using ValorLido = std::variant<std::monostate, std::int64_t, double, std::string_view, bool,
                               DiasGuardados, TextoIso, ErroCelula>;

// Stores one value: numbers as numbers, a date-time as DataHora (or its stored
// number when outside the calendar), a duration as its days, an error value as
// "#" and its name ("#Div0"), nothing for an empty value or text.
void por_valor(DestinoCelulas& destino, std::uint64_t linha, std::uint32_t coluna, const ValorLido& valor);

// "Div0", "NA", "Name", "Null", "Num", "Ref", "Value", "GettingData".
std::string_view nome_do_erro(ErroCelula erro);

// An error value as a cell's text holds it ("#DIV/0!", "#GETTING_DATA").
std::optional<ErroCelula> erro_de_texto(std::string_view texto);

// An error value by its code in an XLS (BIFF) or XLSB cell, the same in both.
std::optional<ErroCelula> erro_de_codigo(std::uint8_t codigo);

// Where a sheet's values are: first and last row and column, 0-based.
struct Limites {
    std::uint64_t linha_inicial = 0;
    std::uint32_t coluna_inicial = 0;
    std::uint64_t linha_final = 0;
    std::uint32_t coluna_final = 0;
};

// An open workbook. The file stays open until the object goes.
class LivroAberto {
public:
    virtual ~LivroAberto() = default;

    // Every sheet's name in workbook order, hidden ones and chart sheets too.
    virtual const std::vector<std::string>& nomes_abas() const = 0;
    // The values of one sheet, each at its position.
    virtual Lido<Aba> ler_aba(std::size_t indice) = 0;
    // The same values handed to `destino` as they are read, in the order the
    // file stores them, which need not be row by row. A reader that can only
    // read a sheet whole hands it over once read. After an error `destino`
    // holds part of the sheet.
    virtual Lido<void> ler_aba_em(std::size_t indice, DestinoCelulas& destino);
    // Only where the sheet's values are (none: it holds no value), without
    // keeping any of them: the cheap reading for checking a written file.
    virtual Lido<std::optional<Limites>> limites_aba(std::size_t indice) = 0;
};

// Opens a workbook. A known lower-case extension chooses the format; any
// other extension, an upper-case one included, tries each known format in
// turn, and when none opens the error is "Cannot detect file format".
Lido<std::unique_ptr<LivroAberto>> abrir_livro(const std::filesystem::path& caminho);

// Every sheet of a workbook, read whole; the first failure ends the reading.
std::expected<PlanilhaLida, ErroConversao> ler_livro(const std::filesystem::path& caminho);
std::expected<PlanilhaLida, ErroConversao> ler_livro(LivroAberto& livro, const std::filesystem::path& caminho);

// A reader's error as the engine's: `protegido` for a protected workbook,
// otherwise `danificado` carrying the reader's text unchanged.
ErroConversao erro_de_planilha(const ErroLeitor& erro, const std::filesystem::path& caminho);

}  // namespace conversao::planilha
