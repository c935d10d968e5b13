/*
 * Writes a sheet as CSV. Cells arrive through the por_ methods in row and column order, and
 * CsvCorrente turns each into a plain or quoted field, padding each row with separators to the
 * column count known when the row is closed. Bytes pass through BlocoCsv, which hands the
 * destination one fixed-size block at a time, starting with a UTF-8 byte order mark. The separator
 * also picks the date order, the decimal mark and the words for true and false. When the column
 * count grows after some rows are written, trechos_ and fins_ keep enough for completar_no_arquivo
 * to add the missing separators to a file afterwards.
 */
#include "planilha/csv.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>

#include "so/arquivos.hpp"

#include <unistd.h>

namespace conversao::planilha {

// A fixed block filled with the file's bytes and handed to the destination
// each time it is full. After an error nothing more is kept or handed on.
class BlocoCsv {
public:
    // The block is left uninitialized, since only its first usado_ bytes are ever handed on.
    explicit BlocoCsv(DestinoCsv& destino) : destino_(destino), dados_(std::make_unique_for_overwrite<char[]>(BLOCO_CSV)) {}

    void anexar(std::string_view texto) {
        while (!texto.empty() && !erro_) {
            // Copies as much as fits; a full block is handed on at once, so a long text spans
            // several blocks.
            const std::size_t k = std::min(texto.size(), BLOCO_CSV - usado_);
            std::memcpy(dados_.get() + usado_, texto.data(), k);
            usado_ += k;
            texto.remove_prefix(k);
            if (usado_ == BLOCO_CSV) despejar();
        }
    }

    void repetir(char c, std::uint64_t vezes) {
        while (vezes > 0 && !erro_) {
            // The count is 64-bit and may exceed a block, so separators go out in block-sized
            // runs.
            const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(vezes, BLOCO_CSV - usado_));
            std::memset(dados_.get() + usado_, c, k);
            usado_ += k;
            vezes -= k;
            if (usado_ == BLOCO_CSV) despejar();
        }
    }

    bool falhou() const { return static_cast<bool>(erro_); }

    // Bytes received so far, handed on or not.
    std::uint64_t escritos() const { return despejados_ + usado_; }

    // Bytes still waiting in the block are dropped, and the destination's restart result replaces
    // any earlier error.
    void recomecar() {
        usado_ = 0;
        despejados_ = 0;
        erro_ = destino_.recomecar();
    }

    // Hands on a last partial block; the error returned is the first one met, since despejar stops
    // calling the destination after it.
    std::error_code terminar() {
        if (usado_ > 0) despejar();
        return erro_;
    }

private:
    void despejar() {
        if (!erro_) erro_ = destino_.receber(std::string_view(dados_.get(), usado_));
        // despejados_ grows even after an error, so escritos keeps counting positions as if
        // everything had been written.
        despejados_ += usado_;
        usado_ = 0;
    }

    DestinoCsv& destino_;
    std::unique_ptr<char[]> dados_;
    std::size_t usado_ = 0;
    std::uint64_t despejados_ = 0;
    std::error_code erro_;
};

namespace {

// Zero-pads to largura, the sign counting toward it: 7 with width 4 gives "0007", -5 with width 2
// gives "-5".
void anexar_digitos(std::string& saida, std::int64_t valor, std::size_t largura) {
    if (valor < 0) {
        saida += '-';
        largura = largura > 0 ? largura - 1 : 0;
    }
    char numero[24];
    const auto fim = std::to_chars(numero, numero + sizeof numero, valor < 0 ? -valor : valor).ptr;
    const auto tamanho = static_cast<std::size_t>(fim - numero);
    if (tamanho < largura) saida.append(largura - tamanho, '0');
    saida.append(numero, fim);
}

void anexar_data(std::string& saida, const DataHora& data, Separador separador) {
    // Semicolon output uses day/month/year; comma output uses year-month-day.
    if (separador == Separador::ponto_e_virgula) {
        anexar_digitos(saida, data.dia, 2);
        saida += '/';
        anexar_digitos(saida, data.mes, 2);
        saida += '/';
        anexar_digitos(saida, data.ano, 4);
    } else {
        anexar_digitos(saida, data.ano, 4);
        saida += '-';
        anexar_digitos(saida, data.mes, 2);
        saida += '-';
        anexar_digitos(saida, data.dia, 2);
    }
    // A time of exactly midnight is left out, so whole dates show only the date.
    if (data.hora == 0 && data.minuto == 0 && data.segundo == 0) return;
    saida += ' ';
    anexar_digitos(saida, data.hora, 2);
    saida += ':';
    anexar_digitos(saida, data.minuto, 2);
    saida += ':';
    anexar_digitos(saida, data.segundo, 2);
}

void anexar_campo(BlocoCsv& saida, std::string_view texto, char separador) {
    // One pass over the bytes: find_first_of would look each one up in the
    // list of special characters with a call of its own.
    const bool especial = std::any_of(texto.begin(), texto.end(), [separador](char c) {
        return c == separador || c == '"' || c == '\n' || c == '\r';
    });
    // A leading or trailing space also forces quotes.
    const bool borda_em_branco = !texto.empty() && (texto.front() == ' ' || texto.back() == ' ');
    if (!especial && !borda_em_branco) {
        saida.anexar(texto);
        return;
    }
    // Example: a"b is written as "a""b", quotes around it and the inner quote doubled.
    saida.anexar("\"");
    // Each double quote is written twice: the text up to and including it,
    // then the quote again.
    for (std::size_t aspas = texto.find('"'); aspas != std::string_view::npos; aspas = texto.find('"')) {
        saida.anexar(texto.substr(0, aspas + 1));
        saida.anexar("\"");
        texto.remove_prefix(aspas + 1);
    }
    saida.anexar(texto);
    saida.anexar("\"");
}

// The digits of a number's fixed form from its first non-zero digit to its
// last non-zero one.
std::size_t digitos_significativos(std::string_view fixo) {
    std::size_t primeiro = std::string_view::npos;
    std::size_t ultimo = 0;
    std::size_t ponto = std::string_view::npos;
    for (std::size_t i = 0; i < fixo.size(); ++i) {
        const char c = fixo[i];
        if (c == '.') {
            ponto = i;
        } else if (c >= '1' && c <= '9') {
            if (primeiro == std::string_view::npos) primeiro = i;
            ultimo = i;
        }
    }
    // Example: "0.0012300" gives 3 (the 1, 2 and 3); "12.05" gives 4, the point between them left
    // out of the count; zero gives 0.
    if (primeiro == std::string_view::npos) return 0;
    const bool ponto_entre = ponto != std::string_view::npos && ponto > primeiro && ponto < ultimo;
    return ultimo - primeiro + 1 - (ponto_entre ? 1 : 0);
}

}  // namespace

std::string texto_do_numero(double valor) {
    // A whole number of up to 15 digits, the commonest kind, is its digits
    // (minus zero keeps its sign below).
    constexpr double MAIOR_INTEIRO = 999'999'999'999'999.0;
    if (valor >= -MAIOR_INTEIRO && valor <= MAIOR_INTEIRO && valor != 0) {
        const auto inteiro = static_cast<std::int64_t>(valor);
        // The cast truncates, so only a value with no fraction passes: 42.0 gives "42", while 42.5
        // goes on.
        if (static_cast<double>(inteiro) == valor) {
            char digitos[24];
            const auto fim = std::to_chars(digitos, digitos + sizeof digitos, inteiro).ptr;
            return std::string(digitos, fim);
        }
    }
    if (std::isnan(valor)) return "NaN";
    if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
    // The widest fixed form of a double (the smallest subnormal) is under 400 characters.
    char fixo[512];
    // Most numbers need no rounding: when the shortest form of a normal double
    // has at most 15 significant digits, rounding to 15 digits gives that
    // same form back, since it lies within half a unit of the double's last
    // place and so nearer than any other 15-digit number.
    if (valor == 0 || std::abs(valor) >= std::numeric_limits<double>::min()) {
        // Shortest round-trip digits in fixed notation; subnormals are kept out by the test above
        // and are always rounded.
        const auto fim = std::to_chars(fixo, fixo + sizeof fixo, valor, std::chars_format::fixed).ptr;
        if (digitos_significativos(std::string_view(fixo, static_cast<std::size_t>(fim - fixo))) <= 15) {
            return std::string(fixo, fim);
        }
    }
    // Fifteen significant digits, as spreadsheets show them: 0.1 + 0.2 is 0.3.
    char cientifico[32];
    // Precision 14 in scientific form is 15 significant digits; reading it back and printing the
    // shortest fixed form drops the trailing zeros: 0.30000000000000004 becomes
    // 3.00000000000000e-01, then 0.3, then "0.3".
    const auto fim_cientifico =
        std::to_chars(cientifico, cientifico + sizeof cientifico, valor, std::chars_format::scientific, 14).ptr;
    double arredondado = valor;
    std::from_chars(cientifico, fim_cientifico, arredondado);
    const auto fim = std::to_chars(fixo, fixo + sizeof fixo, arredondado, std::chars_format::fixed).ptr;
    return std::string(fixo, fim);
}

std::error_code CsvEmArquivo::receber(std::string_view pedaco) {
    return so::escrever_tudo(fd_, {reinterpret_cast<const unsigned char*>(pedaco.data()), pedaco.size()});
}

std::error_code CsvEmArquivo::recomecar() {
    // Empties the file and moves the offset back, so the next writes start at byte 0; either
    // failure is reported with errno.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return {errno, std::generic_category()};
    return {};
}

CsvCorrente::CsvCorrente(Separador separador, DestinoCsv& destino, std::uint64_t colunas)
    : sep_(separador == Separador::ponto_e_virgula ? ';' : ','),
      separador_(separador),
      colunas_iniciais_(colunas),
      saida_(std::make_unique<BlocoCsv>(destino)),
      colunas_(colunas) {
    // The mark is the first thing handed to the block, so it counts in escritos and in every
    // offset kept in fins_.
    saida_->anexar("\xEF\xBB\xBF");
}

CsvCorrente::~CsvCorrente() = default;

// Puts every field back as after construction, restarting the destination first so the mark goes
// into the emptied output.
void CsvCorrente::recomecar() {
    saida_->recomecar();
    colunas_ = colunas_iniciais_;
    linha_ = 0;
    escritas_ = 0;
    separadores_ = 0;
    tem_linha_ = false;
    fora_de_ordem_ = false;
    fins_ = {};
    trechos_.clear();
    saida_->anexar("\xEF\xBB\xBF");
}

bool CsvCorrente::chegar(std::uint64_t linha, std::uint32_t coluna) {
    // Once a cell comes out of order, it and every later cell are dropped until recomecar.
    if (fora_de_ordem_) return false;
    // In the row being written, separadores_ is the last value's column.
    if (tem_linha_ && (linha < linha_ || (linha == linha_ && coluna <= separadores_))) {
        fora_de_ordem_ = true;
        return false;
    }
    // The count only grows; rows already closed keep their narrower width, which trechos_ records.
    colunas_ = std::max<std::uint64_t>(colunas_, std::uint64_t{coluna} + 1);
    if (tem_linha_ && linha == linha_) return true;
    if (tem_linha_) fechar_linha();
    while (escritas_ < linha) fechar_linha();  // the rows between, without values
    tem_linha_ = true;
    linha_ = linha;
    return true;
}

void CsvCorrente::campo(std::uint32_t coluna, std::string_view texto) {
    // Example: last value in column 1, new one in column 4: three separators. The first value of a
    // row, in column 0, writes none.
    saida_->repetir(sep_, coluna - separadores_);
    separadores_ = coluna;
    anexar_campo(*saida_, texto, sep_);
}

void CsvCorrente::fechar_linha() {
    // Pads to colunas_ - 1 separators in all: with 5 columns and the last value in column 2, 2
    // more are added.
    saida_->repetir(sep_, colunas_ - 1 - separadores_);
    // A new run starts whenever the width differs from the last run's.
    if (trechos_.empty() || trechos_.back().colunas != colunas_) trechos_.push_back({escritas_, colunas_});
    // Records the offset where this row's CR LF begins, which completar_no_arquivo moves.
    fins_.anexar(saida_->escritos());
    saida_->anexar("\r\n");
    ++escritas_;
    separadores_ = 0;
}

void CsvCorrente::por_texto(std::uint64_t linha, std::uint32_t coluna, std::string_view texto) {
    // Empty text writes nothing and does not open the row, leaving an empty field.
    if (!texto.empty() && chegar(linha, coluna)) campo(coluna, texto);
}

void CsvCorrente::por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t,
                                  std::string_view texto) {
    por_texto(linha, coluna, texto);
}

void CsvCorrente::por_numero(std::uint64_t linha, std::uint32_t coluna, double valor) {
    if (!chegar(linha, coluna)) return;
    std::string texto = texto_do_numero(valor);
    // The number's text has at most one point, which becomes the decimal comma.
    if (separador_ == Separador::ponto_e_virgula) std::replace(texto.begin(), texto.end(), '.', ',');
    campo(coluna, texto);
}

void CsvCorrente::por_logico(std::uint64_t linha, std::uint32_t coluna, bool valor) {
    if (!chegar(linha, coluna)) return;
    if (separador_ == Separador::ponto_e_virgula) return campo(coluna, valor ? "VERDADEIRO" : "FALSO");
    campo(coluna, valor ? "TRUE" : "FALSE");
}

void CsvCorrente::por_data_hora(std::uint64_t linha, std::uint32_t coluna, double serial) {
    const std::optional<DataHora> data = data_hora_de_serial(serial);
    // A serial that gives no date is written as a plain number.
    if (!data) return por_numero(linha, coluna, serial);
    if (!chegar(linha, coluna)) return;
    std::string texto;
    anexar_data(texto, *data, separador_);
    campo(coluna, texto);
}

std::error_code CsvCorrente::terminar() {
    // escritas_ <= linha_ means the open row has not been closed yet.
    if (tem_linha_ && escritas_ <= linha_) fechar_linha();
    return saida_->terminar();
}

// More than one run means some rows were written narrower than the final column count.
bool CsvCorrente::incompleto() const { return trechos_.size() > 1; }

std::error_code CsvCorrente::completar_no_arquivo(int fd) const {
    // Working from the end, each short line's CR LF and everything after it
    // moves up by the separators still missing before it, and its own go in
    // just ahead of the CR LF.
    std::uint64_t deslocamento = 0;
    // Total growth of the file: each row of a run needs colunas_ minus that run's width. Example:
    // runs starting at rows 0 and 3 with widths 2 and 4, 5 rows and 4 columns give 3 * 2 = 6
    // bytes.
    for (std::size_t k = 0; k < trechos_.size(); ++k) {
        const std::uint64_t ate = k + 1 < trechos_.size() ? trechos_[k + 1].primeira : escritas_;
        deslocamento += (ate - trechos_[k].primeira) * (colunas_ - trechos_[k].colunas);
    }
    std::vector<unsigned char> bloco(BLOCO_CSV);
    const auto mover = [&](std::uint64_t de, std::uint64_t ate) -> std::error_code {
        // Blocks are copied from the end toward de, so the shifted copy never overwrites bytes not
        // yet read.
        for (std::uint64_t fim = ate; fim > de;) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), fim - de));
            fim -= n;
            const auto lidos = so::ler(fd, std::span(bloco.data(), n), fim);
            if (!lidos) return lidos.error();
            if (*lidos != n) return std::make_error_code(std::errc::io_error);
            if (auto erro = so::escrever_tudo(fd, std::span(bloco.data(), n), fim + deslocamento)) return erro;
        }
        return {};
    };
    const auto separadores = [&](std::uint64_t onde, std::uint64_t quantos) -> std::error_code {
        std::fill(bloco.begin(), bloco.end(), static_cast<unsigned char>(sep_));
        while (quantos > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bloco.size(), quantos));
            if (auto erro = so::escrever_tudo(fd, std::span(bloco.data(), n), onde)) return erro;
            onde += n;
            quantos -= n;
        }
        return {};
    };
    // The file must already hold every byte handed on, so this runs after terminar; fim starts at
    // the end of that data.
    std::uint64_t fim = saida_->escritos();
    // Each row moves only the bytes after it that were not moved yet, and deslocamento shrinks by
    // each row's share; at 0 no earlier row needs anything, so the loop stops.
    for (std::size_t k = trechos_.size(); k-- > 0 && deslocamento > 0;) {
        const std::uint64_t faltam = colunas_ - trechos_[k].colunas;
        const std::uint64_t ate = k + 1 < trechos_.size() ? trechos_[k + 1].primeira : escritas_;
        for (std::uint64_t linha = ate; faltam > 0 && linha-- > trechos_[k].primeira;) {
            if (auto erro = mover(fins_[linha], fim)) return erro;
            deslocamento -= faltam;
            // The row's own separators fill the gap left just before its CR LF, which now sits
            // deslocamento bytes further on.
            if (auto erro = separadores(fins_[linha] + deslocamento, faltam)) return erro;
            fim = fins_[linha];
        }
    }
    return {};
}

std::error_code escrever_csv(const Aba& aba, Separador separador, DestinoCsv& destino) {
    // Starting from the sheet's own column count means no row needs later padding when that count
    // is right.
    CsvCorrente csv(separador, destino, aba.colunas_usadas());
    reproduzir(aba, csv);
    return csv.terminar();
}

Crescente<char> montar_csv(const Aba& aba, Separador separador) {
    struct NaMemoria final : DestinoCsv {
        Crescente<char> bytes;
        std::error_code receber(std::string_view pedaco) override {
            bytes.anexar(pedaco.data(), pedaco.size());
            return {};
        }
    } memoria;
    // The in-memory destination never fails, so the returned error is not checked.
    escrever_csv(aba, separador, memoria);
    return std::move(memoria.bytes);
}

}  // namespace conversao::planilha
