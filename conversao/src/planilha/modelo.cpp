/*
 * Implements the sheet model: calendar conversion of 1900-system serials, a buffer of
 * length-prefixed texts, and Aba, which appends cells and row starts as they are put. Each put
 * builds a Celula whose carga_ holds a double's bits, a boolean or a text offset, and passes it to
 * por. por keeps the row index and flags out-of-order input, which concluir then sorts once.
 * reproduzir walks the rows and hands each cell to any DestinoCelulas.
 */
#include "planilha/modelo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace conversao::planilha {

namespace {

// 24 × 3600 × 1000; serials are rounded to whole milliseconds before being split into day and
// time.
constexpr std::int64_t MS_POR_DIA = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), and back.
constexpr std::int64_t dias_de_civil(std::int64_t a, unsigned m, unsigned d) {
    // Moves January and February into the previous year so the year runs from March and its leap
    // day falls last; the month term below counts from March for the same reason.
    a -= m <= 2 ? 1 : 0;
    // Floors the division for negative years: a = -1 gives era -1 and ano_da_era 399, keeping it
    // within 0 to 399.
    const std::int64_t era = (a >= 0 ? a : a - 399) / 400;
    const auto ano_da_era = static_cast<unsigned>(a - era * 400);
    const unsigned dia_do_ano = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
    return era * 146097 + static_cast<std::int64_t>(dia_da_era) - 719468;
}

// Inverse of dias_de_civil: fills only ano, mes and dia of data from a day count since 1970-01-01.
void civil_de_dias(std::int64_t z, DataHora& data) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dia_da_era = static_cast<unsigned>(z - era * 146097);
    const unsigned ano_da_era =
        (dia_da_era - dia_da_era / 1460 + dia_da_era / 36524 - dia_da_era / 146096) / 365;
    const unsigned dia_do_ano = dia_da_era - (365 * ano_da_era + ano_da_era / 4 - ano_da_era / 100);
    const unsigned mp = (5 * dia_do_ano + 2) / 153;
    data.dia = dia_do_ano - (153 * mp + 2) / 5 + 1;
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // year as the following line adds.
    data.mes = mp < 10 ? mp + 3 : mp - 9;
    data.ano = static_cast<std::int32_t>(static_cast<std::int64_t>(ano_da_era) + era * 400 +
                                         (data.mes <= 2 ? 1 : 0));
}

// The 1900 system counts from 1899-12-30 once its fictitious leap day is past.
constexpr std::int64_t EPOCA = dias_de_civil(1899, 12, 30);
// Bounds of the half-open range of day counts that data_hora_de_serial accepts, taken after its
// shift of serials below 60.
constexpr std::int64_t PRIMEIRO_DIA = dias_de_civil(0, 1, 1) - EPOCA;
constexpr std::int64_t DIA_APOS_ULTIMO = dias_de_civil(10000, 1, 1) - EPOCA;

// Writes n seven bits per byte, lowest group first, with the high bit set on every byte but the
// last: 300 becomes 0xAC 0x02, and 0 a single zero byte.
void anexar_tamanho(Crescente<char>& dados, std::uint64_t n) {
    do {
        const auto baixo = static_cast<unsigned char>(n & 0x7FU);
        n >>= 7U;
        dados.anexar(static_cast<char>(n != 0 ? (baixo | 0x80U) : baixo));
    } while (n != 0);
}

}  // namespace

// Serials below 60 move one day on: serial 1 becomes day 2 after 1899-12-30, which is 1900-01-01,
// while serial 61 stays 61, which is 1900-03-01.
std::optional<DataHora> data_hora_de_serial(double serial) {
    const double dias = serial < 60 ? serial + 1 : serial;
    // Checked as a double first: a huge or non-finite value must never reach
    // an integer conversion.
    if (!std::isfinite(dias) || dias < static_cast<double>(PRIMEIRO_DIA) ||
        dias >= static_cast<double>(DIA_APOS_ULTIMO)) {
        return std::nullopt;
    }
    // Rounding to whole milliseconds first means a time a hair short of a second counts as that
    // second.
    const std::int64_t ms = std::llround(dias * static_cast<double>(MS_POR_DIA));
    // A value just under the upper bound can round up onto it, so the range is checked again.
    if (ms >= DIA_APOS_ULTIMO * MS_POR_DIA) return std::nullopt;
    std::int64_t dia = ms / MS_POR_DIA;
    std::int64_t resto = ms % MS_POR_DIA;
    // Division truncates toward zero: ms = -1 gives dia 0 and resto -1, turned here into dia -1
    // and resto 86399999, the last millisecond of the previous day.
    if (resto < 0) {
        resto += MS_POR_DIA;
        --dia;
    }
    DataHora data;
    civil_de_dias(EPOCA + dia, data);
    const auto segundos = static_cast<std::uint32_t>(resto / 1000);
    data.hora = segundos / 3600;
    data.minuto = segundos / 60 % 60;
    data.segundo = segundos % 60;
    data.serial = serial;
    return data;
}

// Returns the offset of the length prefix, which is what em expects; an empty text still takes one
// byte.
std::uint64_t Textos::guardar(std::string_view texto) {
    const std::uint64_t posicao = dados_.size();
    anexar_tamanho(dados_, texto.size());
    dados_.anexar(texto.data(), texto.size());
    return posicao;
}

// Decodes the prefix written by anexar_tamanho and views the bytes after it. The view stays valid
// only until the next guardar, since growth through realloc may move the buffer.
std::string_view Textos::em(std::uint64_t posicao) const {
    std::uint64_t tamanho = 0;
    unsigned deslocamento = 0;
    auto i = static_cast<std::size_t>(posicao);
    while (true) {
        const auto b = static_cast<unsigned char>(dados_[i++]);
        tamanho |= static_cast<std::uint64_t>(b & 0x7FU) << deslocamento;
        if ((b & 0x80U) == 0) break;
        deslocamento += 7;
    }
    return std::string_view(dados_.data() + i, static_cast<std::size_t>(tamanho));
}

// Meaningful only for numbers and date-times, whose carga_ is the bit_cast of a double.
double Celula::numero() const { return std::bit_cast<double>(carga_); }

Aba::Aba(std::string nome, std::shared_ptr<const Textos> comuns)
    : nome_(std::move(nome)), comuns_(std::move(comuns)) {}

// Made on the first put, so a sheet that never gets a cell keeps conteudo_ null and holds little
// more than its name.
Aba::Conteudo& Aba::conteudo() {
    if (!conteudo_) conteudo_ = std::make_unique<Conteudo>();
    return *conteudo_;
}

void Aba::reservar(std::size_t celulas) {
    if (celulas > 0) conteudo().celulas.reservar(celulas);
}

void Aba::por(std::uint64_t linha, std::uint32_t coluna, Celula celula) {
    Conteudo& c = conteudo();
    celula.coluna_ = coluna;
    if (c.linhas.empty() || linha > c.linhas.back().indice) {
        c.linhas.anexar({linha, c.celulas.size()});
    } else if (linha < c.linhas.back().indice || coluna <= c.celulas.back().coluna_) {
        c.desordenada = true;
        c.linhas.anexar({linha, c.celulas.size()});
    }
    c.celulas.anexar(celula);
    // Widened to 64 bits so that column UINT32_MAX still yields a count of 2^32.
    c.colunas_usadas = std::max<std::uint64_t>(c.colunas_usadas, std::uint64_t{coluna} + 1);
}

void Aba::por_texto(std::uint64_t linha, std::uint32_t coluna, std::string_view texto) {
    // Returns before conteudo() runs, so an empty text does not create content either.
    if (texto.empty()) return;
    Celula celula;
    celula.tipo_ = Tipo::texto;
    celula.carga_ = conteudo().textos.guardar(texto);
    por(linha, coluna, celula);
}

void Aba::por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t posicao,
                          std::string_view texto) {
    if (texto.empty()) return;
    Celula celula;
    celula.tipo_ = Tipo::texto;
    // Only the offset is kept; texto serves just to drop empty texts, and Aba::texto later looks
    // the offset up in comuns_.
    celula.texto_comum_ = true;
    celula.carga_ = posicao;
    por(linha, coluna, celula);
}

void Aba::por_numero(std::uint64_t linha, std::uint32_t coluna, double valor) {
    Celula celula;
    celula.tipo_ = Tipo::numero;
    celula.carga_ = std::bit_cast<std::uint64_t>(valor);
    por(linha, coluna, celula);
}

void Aba::por_logico(std::uint64_t linha, std::uint32_t coluna, bool valor) {
    Celula celula;
    celula.tipo_ = Tipo::logico;
    celula.carga_ = valor ? 1 : 0;
    por(linha, coluna, celula);
}

void Aba::por_data_hora(std::uint64_t linha, std::uint32_t coluna, double serial) {
    // A serial that data_hora_de_serial rejects, such as NaN or one past the year 9999, is stored
    // as a plain number, so every stored date-time has calendar fields.
    if (!data_hora_de_serial(serial)) return por_numero(linha, coluna, serial);
    Celula celula;
    celula.tipo_ = Tipo::data_hora;
    celula.carga_ = std::bit_cast<std::uint64_t>(serial);
    por(linha, coluna, celula);
}

void Aba::concluir() {
    if (conteudo_ && conteudo_->desordenada) ordenar();
}

// Rare: only a workbook whose cells are stored out of order gets here.
void Aba::ordenar() {
    // Position of one cell and its index in c.celulas, so the sort moves only these records.
    struct Posta {
        std::uint64_t linha;
        std::uint32_t coluna;
        std::size_t origem;
    };
    Conteudo& c = *conteudo_;
    std::vector<Posta> postas;
    postas.reserve(c.celulas.size());
    for (std::size_t k = 0; k < quantas_linhas(); ++k) {
        const std::span<const Celula> celulas = celulas_da_linha(k);
        const std::size_t inicio = c.linhas[k].inicio;
        for (std::size_t j = 0; j < celulas.size(); ++j) {
            postas.push_back({c.linhas[k].indice, celulas[j].coluna_, inicio + j});
        }
    }
    // stable_sort keeps cells at one position in the order they were put.
    std::stable_sort(postas.begin(), postas.end(), [](const Posta& a, const Posta& b) {
        return a.linha != b.linha ? a.linha < b.linha : a.coluna < b.coluna;
    });
    Crescente<Celula> celulas;
    Crescente<Linha> linhas;
    celulas.reservar(postas.size());
    for (std::size_t i = 0; i < postas.size(); ++i) {
        // Keeps only the last of a run at one position: A then B put at (2,1) sort as A, B, and A
        // is skipped, so the later value wins.
        const bool repetida = i + 1 < postas.size() && postas[i + 1].linha == postas[i].linha &&
                              postas[i + 1].coluna == postas[i].coluna;
        if (repetida) continue;
        // Entries for the same row index, now adjacent, merge into one.
        if (linhas.empty() || linhas.back().indice != postas[i].linha) {
            linhas.anexar({postas[i].linha, celulas.size()});
        }
        celulas.anexar(c.celulas[postas[i].origem]);
    }
    c.celulas = std::move(celulas);
    c.linhas = std::move(linhas);
    c.desordenada = false;
}

// Requires content and k below quantas_linhas; a row ends where the next entry begins, the last
// one at the end of celulas.
std::span<const Celula> Aba::celulas_da_linha(std::size_t k) const {
    const Conteudo& c = *conteudo_;
    const std::size_t inicio = c.linhas[k].inicio;
    const std::size_t fim = k + 1 < c.linhas.size() ? c.linhas[k + 1].inicio : c.celulas.size();
    return std::span<const Celula>(c.celulas.data() + inicio, fim - inicio);
}

std::string_view Aba::texto(const Celula& celula) const {
    return (celula.texto_comum_ ? *comuns_ : conteudo_->textos).em(celula.carga_);
}

DataHora Aba::data_hora(const Celula& celula) const {
    // For a cell of Tipo::data_hora the serial passed this check when it was put, so the default
    // fallback is not reached.
    return data_hora_de_serial(celula.serial()).value_or(DataHora{});
}

std::uint64_t Aba::linhas_usadas() const {
    // The last entry is the highest row only once the rows are sorted, that is after concluir.
    return quantas_linhas() == 0 ? 0 : conteudo_->linhas.back().indice + 1;
}

// Shared texts go out through por_texto with the resolved text, so the destination never receives
// an offset into this workbook's Textos.
void reproduzir(const Aba& aba, DestinoCelulas& destino) {
    for (std::size_t k = 0; k < aba.quantas_linhas(); ++k) {
        const std::uint64_t linha = aba.indice_linha(k);
        for (const Celula& celula : aba.celulas_da_linha(k)) {
            switch (celula.tipo()) {
                case Tipo::texto: destino.por_texto(linha, celula.coluna(), aba.texto(celula)); break;
                case Tipo::numero: destino.por_numero(linha, celula.coluna(), celula.numero()); break;
                case Tipo::logico: destino.por_logico(linha, celula.coluna(), celula.logico()); break;
                case Tipo::data_hora: destino.por_data_hora(linha, celula.coluna(), celula.serial()); break;
                case Tipo::vazia: break;
            }
        }
    }
}

}  // namespace conversao::planilha
