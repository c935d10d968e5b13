// Text tables (CSV, TSV, TXT): their encoding, column separator, fields and
// numbers, and their reading into one sheet.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "conversao/erros.hpp"
#include "planilha/modelo.hpp"

namespace conversao::planilha {

// How many non-blank lines the separator is judged on.
inline constexpr std::size_t AMOSTRA_SEPARADOR = 50;
// Digits a field may have and still be read as a number: a double holds 15
// decimal digits exactly.
inline constexpr std::size_t MAX_DIGITOS_NUMERO = 15;

struct TextoDecodificado {
    std::string texto;
    std::string_view codificacao;  // "UTF-8", "UTF-16" or "Windows-1252"
};

// The bytes as text: a UTF-8 or UTF-16 byte order mark decides; otherwise
// valid UTF-8 stays as it is and anything else is read as Windows-1252.
// Never fails; malformed sequences become U+FFFD.
TextoDecodificado decodificar_texto(std::string bytes);

// One of ';', ',', TAB and '|': the one found outside quotes in the most
// sampled lines the same number of times.
char detectar_separador(std::string_view texto);

// Splits the text into rows of fields in one pass, handing each field to
// `campo(std::string_view)` and ending each row with `fim_linha()`. Double
// quotes enclose a field (a doubled one stands for itself); CR, LF and CR LF
// each end a row; a final line break makes no empty last row.
template <typename Campo, typename FimLinha>
void dividir_csv(std::string_view texto, char separador, Campo&& campo, FimLinha&& fim_linha) {
    std::string atual;
    bool entre_aspas = false;
    bool linha_tem_campos = false;
    const auto fechar_campo = [&] {
        campo(std::string_view(atual));
        atual.clear();
        linha_tem_campos = true;
    };
    const auto fechar_linha = [&] {
        fechar_campo();
        fim_linha();
        linha_tem_campos = false;
    };
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (entre_aspas) {
            if (c != '"') {
                atual += c;
            } else if (i + 1 < texto.size() && texto[i + 1] == '"') {
                atual += '"';
                ++i;
            } else {
                entre_aspas = false;
            }
        } else if (c == '"' && atual.empty()) {
            entre_aspas = true;
        } else if (c == separador) {
            fechar_campo();
        } else if (c == '\n') {
            fechar_linha();
        } else if (c == '\r') {
            fechar_linha();
            if (i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        } else {
            atual += c;
        }
    }
    if (!atual.empty() || linha_tem_campos) fechar_linha();
}

// The number a field holds, given the decimal separator ('.' or ','; the
// other one groups thousands), or nothing when it is not a plain number of
// at most 15 digits.
std::optional<double> reconhecer_numero(std::string_view campo, char decimal);

// The whole file, read through once.
std::expected<std::string, std::error_code> ler_bytes(const std::filesystem::path& caminho);

// True for a file name whose extension is csv, tsv or txt in any letter case.
bool e_tabela_texto(const std::filesystem::path& caminho);

// Reads a text table into one sheet named after the file's stem. With
// `tudo_texto` no field becomes a number.
std::expected<PlanilhaLida, ErroConversao> ler_tabela_texto(const std::filesystem::path& caminho,
                                                           bool tudo_texto);

}  // namespace conversao::planilha
