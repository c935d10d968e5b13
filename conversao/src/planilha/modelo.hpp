// The sheet model every spreadsheet is read into and written from.
//
// A sheet keeps only its non-empty cells, each 14 bytes at its absolute
// (row, column) position, with their texts in one buffer per sheet. Rows and
// columns between cells cost nothing: a sheet with one value at A1 and one at
// the last cell of the grid holds two cells, and a sheet without any cell
// little more than its name. An empty cell (no value, or an empty text) is
// never stored, so "the last stored row" is the last row that holds a
// non-empty cell, which is what every writer and check counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace conversao::planilha {

// An array grown with realloc: a large block grows by remapping its pages
// rather than by a copy beside the old one, so a sheet of hundreds of
// megabytes never needs twice its size while it grows.
template <typename T>
class Crescente {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Crescente() = default;
    Crescente(Crescente&& outro) noexcept
        : dados_(std::exchange(outro.dados_, nullptr)),
          tamanho_(std::exchange(outro.tamanho_, 0)),
          capacidade_(std::exchange(outro.capacidade_, 0)) {}
    Crescente& operator=(Crescente&& outro) noexcept {
        std::swap(dados_, outro.dados_);
        std::swap(tamanho_, outro.tamanho_);
        std::swap(capacidade_, outro.capacidade_);
        return *this;
    }
    Crescente(const Crescente&) = delete;
    Crescente& operator=(const Crescente&) = delete;
    ~Crescente() { std::free(dados_); }

    void reservar(std::size_t n) {
        if (n > capacidade_) realocar(n);
    }
    void anexar(const T& valor) {
        if (tamanho_ == capacidade_) realocar(capacidade_ + capacidade_ / 2 + 16);
        dados_[tamanho_++] = valor;
    }
    void anexar(const T* inicio, std::size_t n) {
        if (n == 0) return;
        if (capacidade_ - tamanho_ < n) realocar(std::max(tamanho_ + n, capacidade_ + capacidade_ / 2 + 16));
        std::memcpy(dados_ + tamanho_, inicio, n * sizeof(T));
        tamanho_ += n;
    }

    std::size_t size() const { return tamanho_; }
    bool empty() const { return tamanho_ == 0; }
    const T* data() const { return dados_; }
    T& operator[](std::size_t i) { return dados_[i]; }
    const T& operator[](std::size_t i) const { return dados_[i]; }
    const T& back() const { return dados_[tamanho_ - 1]; }

private:
    void realocar(std::size_t n) {
        void* novo = std::realloc(dados_, n * sizeof(T));
        if (novo == nullptr) throw std::bad_alloc();
        dados_ = static_cast<T*>(novo);
        capacidade_ = n;
    }

    T* dados_ = nullptr;
    std::size_t tamanho_ = 0;
    std::size_t capacidade_ = 0;
};

enum class Tipo : std::uint8_t { vazia, texto, numero, logico, data_hora };

// A date-time of the 1900 date system, as its calendar fields and serial.
struct DataHora {
    std::int32_t ano = 0;
    std::uint32_t mes = 0;
    std::uint32_t dia = 0;
    std::uint32_t hora = 0;
    std::uint32_t minuto = 0;
    std::uint32_t segundo = 0;
    double serial = 0;  // days since 1900-01-00 as the 1900 system counts them

    bool operator==(const DataHora&) const = default;
};

// The calendar fields of a 1900-system serial (its fictitious 1900-02-29
// included), or nothing when the instant falls outside the years 0 to 9999
// or is not a finite number.
std::optional<DataHora> data_hora_de_serial(double serial);

// Texts stored one after another, each behind its length, so that a cell
// refers to its text by one offset.
class Textos {
public:
    std::uint64_t guardar(std::string_view texto);
    std::string_view em(std::uint64_t posicao) const;

private:
    Crescente<char> dados_;
};

// One stored (non-empty) cell. Packed: a large sheet is mostly cells, and
// the two bytes of padding would be an eighth of it.
class [[gnu::packed]] Celula {
public:
    Tipo tipo() const { return tipo_; }
    std::uint32_t coluna() const { return coluna_; }
    double numero() const;  // Numero
    bool logico() const { return carga_ != 0; }
    double serial() const { return numero(); }  // DataHora

private:
    friend class Aba;
    std::uint64_t carga_ = 0;  // the double's bits, the boolean, or a text's offset
    std::uint32_t coluna_ = 0;
    Tipo tipo_ = Tipo::vazia;
    bool texto_comum_ = false;  // the text lives in the workbook's shared texts
};
static_assert(sizeof(Celula) == 14);

// Where a reader puts one sheet's values as it finds them: the sheet model,
// or a writer that makes its result on the way. An empty text is no value.
class DestinoCelulas {
public:
    virtual ~DestinoCelulas() = default;

    virtual void por_texto(std::uint64_t linha, std::uint32_t coluna, std::string_view texto) = 0;
    // A text of the workbook's shared texts: its offset there, and the text.
    virtual void por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t posicao,
                                 std::string_view texto) = 0;
    virtual void por_numero(std::uint64_t linha, std::uint32_t coluna, double valor) = 0;
    virtual void por_logico(std::uint64_t linha, std::uint32_t coluna, bool valor) = 0;
    // A date-time by its 1900-system serial; a serial outside the calendar
    // stays a number.
    virtual void por_data_hora(std::uint64_t linha, std::uint32_t coluna, double serial) = 0;
    // Forgets every value put so far: the reader reads the sheet again from
    // its start.
    virtual void recomecar() = 0;
};

// One sheet. Cells may be put in any order; `concluir` sorts them once when
// they did not arrive row by row, left to right (a later value at the same
// position wins), and must be called before the sheet is read.
class Aba final : public DestinoCelulas {
public:
    explicit Aba(std::string nome, std::shared_ptr<const Textos> comuns = {});

    const std::string& nome() const { return nome_; }

    // An empty text stores nothing.
    void por_texto(std::uint64_t linha, std::uint32_t coluna, std::string_view texto) override;
    // A text of the workbook's shared texts, by its offset there.
    void por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t posicao) {
        por_texto_comum(linha, coluna, posicao, comuns_->em(posicao));
    }
    void por_texto_comum(std::uint64_t linha, std::uint32_t coluna, std::uint64_t posicao,
                         std::string_view texto) override;
    void por_numero(std::uint64_t linha, std::uint32_t coluna, double valor) override;
    void por_logico(std::uint64_t linha, std::uint32_t coluna, bool valor) override;
    // A date-time by its 1900-system serial, its fields made by
    // data_hora_de_serial; a serial outside the calendar stays a number.
    void por_data_hora(std::uint64_t linha, std::uint32_t coluna, double serial) override;
    void recomecar() override { conteudo_.reset(); }
    void concluir();
    // Room for this many cells, so that a large sheet is not copied while it
    // grows.
    void reservar(std::size_t celulas);

    // The rows that hold cells, in order: their 0-based index and cells.
    std::size_t quantas_linhas() const { return conteudo_ ? conteudo_->linhas.size() : 0; }
    std::uint64_t indice_linha(std::size_t k) const { return conteudo_->linhas[k].indice; }
    std::span<const Celula> celulas_da_linha(std::size_t k) const;

    std::string_view texto(const Celula& celula) const;
    DataHora data_hora(const Celula& celula) const;

    // Rows up to and including the last that holds a non-empty cell.
    std::uint64_t linhas_usadas() const;
    // The largest (last non-empty column + 1) over all rows.
    std::uint64_t colunas_usadas() const { return conteudo_ ? conteudo_->colunas_usadas : 0; }

private:
    struct Linha {
        std::uint64_t indice;
        std::uint64_t inicio;  // its first cell in celulas
    };
    // Made with the first cell: a workbook may declare a great many sheets
    // that hold nothing.
    struct Conteudo {
        Crescente<Celula> celulas;
        Crescente<Linha> linhas;
        Textos textos;
        std::uint64_t colunas_usadas = 0;
        bool desordenada = false;
    };
    Conteudo& conteudo();
    void por(std::uint64_t linha, std::uint32_t coluna, Celula celula);
    void ordenar();

    std::string nome_;
    std::unique_ptr<Conteudo> conteudo_;
    std::shared_ptr<const Textos> comuns_;
};

// Hands every stored cell of a sheet to `destino`, row by row, left to right.
void reproduzir(const Aba& aba, DestinoCelulas& destino);

// What was read from one source.
struct PlanilhaLida {
    std::vector<Aba> abas;
    // For a text table, how it was read ("UTF-8, separado por vírgula").
    std::optional<std::string> leitura;
};

}  // namespace conversao::planilha
