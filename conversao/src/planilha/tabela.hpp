// Text tables (CSV, TSV, TXT): their encoding, column separator, fields and
// numbers, and their reading into one sheet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Splits text into rows of fields as it arrives, handing each field to
// `campo(std::string_view)` and ending each row with `fim_linha()`. Double
// quotes enclose a field (a doubled one stands for itself); CR, LF and CR LF
// each end a row; a final line break makes no empty last row. Where the
// pieces of the text begin and end does not change what is found.
template <typename Campo, typename FimLinha>
class DivisorCsv {
public:
    DivisorCsv(char separador, Campo campo, FimLinha fim_linha)
        : separador_(separador), campo_(campo), fim_linha_(fim_linha) {}

    // Runs of ordinary characters are taken whole: a field that begins and
    // ends inside this piece without quotes is handed over where it lies, and
    // only the others are copied.
    void alimentar(std::string_view pedaco) {
        const char* p = pedaco.data();
        const char* const fim = p + pedaco.size();
        while (p < fim) {
            if (apos_cr_ || aspas_no_campo_) {
                caractere(*p++);
            } else if (entre_aspas_) {
                p = dentro_de_aspas(p, fim);
            } else if (*p == '"' && atual_.empty()) {
                entre_aspas_ = true;
                ++p;
            } else {
                p = fora_de_aspas(p, fim);
            }
        }
    }

    // The end of the text: a quote still open takes everything read into its field.
    void terminar() {
        aspas_no_campo_ = false;
        entre_aspas_ = false;
        if (!atual_.empty() || linha_tem_campos_) fechar_linha();
    }

private:
    void caractere(char c) {
        if (apos_cr_) {
            apos_cr_ = false;
            if (c == '\n') return;
        }
        // A double quote inside quotes means one of them when another follows,
        // and otherwise closes them.
        if (aspas_no_campo_) {
            aspas_no_campo_ = false;
            if (c == '"') {
                atual_ += '"';
                return;
            }
            entre_aspas_ = false;
        }
        if (entre_aspas_) {
            if (c == '"') {
                aspas_no_campo_ = true;
            } else {
                atual_ += c;
            }
        } else if (c == '"' && atual_.empty()) {
            entre_aspas_ = true;
        } else if (c == separador_) {
            fechar_campo();
        } else if (c == '\n') {
            fechar_linha();
        } else if (c == '\r') {
            fechar_linha();
            apos_cr_ = true;
        } else {
            atual_ += c;
        }
    }

    // Up to the next double quote, which may close the quotes.
    const char* dentro_de_aspas(const char* p, const char* fim) {
        const char* aspas = std::find(p, fim, '"');
        atual_.append(p, aspas);
        if (aspas == fim) return fim;
        aspas_no_campo_ = true;
        return aspas + 1;
    }

    // Up to the end of the field. A double quote here cannot open quotes: the
    // field has begun, with what is kept in atual_ or with the first character.
    const char* fora_de_aspas(const char* p, const char* fim) {
        const char* q = p;
        while (q < fim && *q != separador_ && *q != '\n' && *q != '\r') ++q;
        if (q == fim) {
            atual_.append(p, q);
            return fim;
        }
        if (atual_.empty()) {
            campo_(std::string_view(p, static_cast<std::size_t>(q - p)));
            linha_tem_campos_ = true;
        } else {
            atual_.append(p, q);
            fechar_campo();
        }
        if (*q != separador_) {
            fim_linha_();
            linha_tem_campos_ = false;
            apos_cr_ = *q == '\r';
        }
        return q + 1;
    }

    void fechar_campo() {
        campo_(std::string_view(atual_));
        atual_.clear();
        linha_tem_campos_ = true;
    }

    void fechar_linha() {
        fechar_campo();
        fim_linha_();
        linha_tem_campos_ = false;
    }

    char separador_;
    Campo campo_;
    FimLinha fim_linha_;
    std::string atual_;
    bool entre_aspas_ = false;
    bool aspas_no_campo_ = false;  // inside quotes, a double quote waits for the next character
    bool apos_cr_ = false;         // a CR has ended a row; an LF right after it belongs to it
    bool linha_tem_campos_ = false;
};

// The whole text at once, as DivisorCsv splits it.
template <typename Campo, typename FimLinha>
void dividir_csv(std::string_view texto, char separador, Campo&& campo, FimLinha&& fim_linha) {
    DivisorCsv<Campo&, FimLinha&> divisor(separador, campo, fim_linha);
    divisor.alimentar(texto);
    divisor.terminar();
}

// The rows dividir_csv finds in the text decodificar_texto makes of a file's
// bytes, counted as the bytes arrive in pieces, so that a file of any size is
// checked in little memory. Only the characters that end fields and rows
// matter, and every encoding decodificar_texto may choose keeps those.
class ContagemLinhasCsv {
public:
    explicit ContagemLinhasCsv(char separador) : divisor_(separador, {}, {&linhas_}) {}
    ContagemLinhasCsv(const ContagemLinhasCsv&) = delete;
    ContagemLinhasCsv& operator=(const ContagemLinhasCsv&) = delete;

    void alimentar(std::string_view bytes);
    std::uint64_t terminar();

private:
    enum class Codificacao : std::uint8_t { indefinida, bytes, utf16_le, utf16_be };
    struct IgnorarCampo {
        void operator()(std::string_view) const {}
    };
    struct ContarLinha {
        std::uint64_t* linhas;
        void operator()() const { ++*linhas; }
    };

    void decidir();
    void passar(std::string_view bytes);

    std::uint64_t linhas_ = 0;
    DivisorCsv<IgnorarCampo, ContarLinha> divisor_;
    Codificacao codificacao_ = Codificacao::indefinida;
    std::string inicio_;  // the first bytes, until they tell the byte order mark
    std::optional<unsigned char> byte_pendente_;  // the first half of a UTF-16 code unit
};

// The number a field holds, given the decimal separator ('.' or ','; the
// other one groups thousands), or nothing when it is not a plain number of
// at most 15 digits.
std::optional<double> reconhecer_numero(std::string_view campo, char decimal);

// The whole file, read through once.
std::expected<std::string, std::error_code> ler_bytes(const std::filesystem::path& caminho);

// The rows of a CSV file as ContagemLinhasCsv counts them, the file read a
// block at a time.
std::expected<std::uint64_t, std::error_code> contar_linhas_csv(const std::filesystem::path& caminho,
                                                               char separador);

// True for a file name whose extension is csv, tsv or txt in any letter case.
bool e_tabela_texto(const std::filesystem::path& caminho);

// Reads a text table into one sheet named after the file's stem. With
// `tudo_texto` no field becomes a number.
std::expected<PlanilhaLida, ErroConversao> ler_tabela_texto(const std::filesystem::path& caminho,
                                                           bool tudo_texto);

}  // namespace conversao::planilha
