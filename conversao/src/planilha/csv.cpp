#include "planilha/csv.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace conversao::planilha {

namespace {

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
    if (data.hora == 0 && data.minuto == 0 && data.segundo == 0) return;
    saida += ' ';
    anexar_digitos(saida, data.hora, 2);
    saida += ':';
    anexar_digitos(saida, data.minuto, 2);
    saida += ':';
    anexar_digitos(saida, data.segundo, 2);
}

std::string texto_da_celula(const Aba& aba, const Celula& celula, Separador separador) {
    const bool europeu = separador == Separador::ponto_e_virgula;
    switch (celula.tipo()) {
        case Tipo::numero: {
            std::string texto = texto_do_numero(celula.numero());
            if (europeu) std::replace(texto.begin(), texto.end(), '.', ',');
            return texto;
        }
        case Tipo::logico:
            if (europeu) return celula.logico() ? "VERDADEIRO" : "FALSO";
            return celula.logico() ? "TRUE" : "FALSE";
        case Tipo::data_hora: {
            std::string texto;
            anexar_data(texto, aba.data_hora(celula), separador);
            return texto;
        }
        case Tipo::texto:
        case Tipo::vazia:
            break;
    }
    return {};
}

// A fixed block filled with the file's bytes and handed to the destination
// each time it is full. After an error nothing more is kept or handed on.
class Bloco {
public:
    explicit Bloco(DestinoCsv& destino) : destino_(destino), dados_(std::make_unique_for_overwrite<char[]>(BLOCO_CSV)) {}

    void anexar(std::string_view texto) {
        while (!texto.empty() && !erro_) {
            const std::size_t k = std::min(texto.size(), BLOCO_CSV - usado_);
            std::memcpy(dados_.get() + usado_, texto.data(), k);
            usado_ += k;
            texto.remove_prefix(k);
            if (usado_ == BLOCO_CSV) despejar();
        }
    }

    void repetir(char c, std::uint64_t vezes) {
        while (vezes > 0 && !erro_) {
            const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(vezes, BLOCO_CSV - usado_));
            std::memset(dados_.get() + usado_, c, k);
            usado_ += k;
            vezes -= k;
            if (usado_ == BLOCO_CSV) despejar();
        }
    }

    bool falhou() const { return static_cast<bool>(erro_); }

    std::error_code terminar() {
        if (usado_ > 0) despejar();
        return erro_;
    }

private:
    void despejar() {
        if (!erro_) erro_ = destino_.receber(std::string_view(dados_.get(), usado_));
        usado_ = 0;
    }

    DestinoCsv& destino_;
    std::unique_ptr<char[]> dados_;
    std::size_t usado_ = 0;
    std::error_code erro_;
};

void anexar_campo(Bloco& saida, std::string_view texto, char separador) {
    // One pass over the bytes: find_first_of would look each one up in the
    // list of special characters with a call of its own.
    const bool especial = std::any_of(texto.begin(), texto.end(), [separador](char c) {
        return c == separador || c == '"' || c == '\n' || c == '\r';
    });
    const bool borda_em_branco = !texto.empty() && (texto.front() == ' ' || texto.back() == ' ');
    if (!especial && !borda_em_branco) {
        saida.anexar(texto);
        return;
    }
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
    const std::size_t primeiro = fixo.find_first_of("123456789");
    if (primeiro == std::string_view::npos) return 0;
    const std::size_t ultimo = fixo.find_last_of("123456789");
    const bool ponto_entre = fixo.find('.', primeiro) < ultimo;
    return ultimo - primeiro + 1 - (ponto_entre ? 1 : 0);
}

}  // namespace

std::string texto_do_numero(double valor) {
    if (std::isnan(valor)) return "NaN";
    if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
    // The widest fixed form of a double (the smallest subnormal) is under 400 characters.
    char fixo[512];
    // Most numbers need no rounding: when the shortest form of a normal double
    // has at most 15 significant digits, rounding to 15 digits gives that
    // same form back, since it lies within half a unit of the double's last
    // place and so nearer than any other 15-digit number.
    if (valor == 0 || std::abs(valor) >= std::numeric_limits<double>::min()) {
        const auto fim = std::to_chars(fixo, fixo + sizeof fixo, valor, std::chars_format::fixed).ptr;
        if (digitos_significativos(std::string_view(fixo, static_cast<std::size_t>(fim - fixo))) <= 15) {
            return std::string(fixo, fim);
        }
    }
    // Fifteen significant digits, as spreadsheets show them: 0.1 + 0.2 is 0.3.
    char cientifico[32];
    const auto fim_cientifico =
        std::to_chars(cientifico, cientifico + sizeof cientifico, valor, std::chars_format::scientific, 14).ptr;
    double arredondado = valor;
    std::from_chars(cientifico, fim_cientifico, arredondado);
    const auto fim = std::to_chars(fixo, fixo + sizeof fixo, arredondado, std::chars_format::fixed).ptr;
    return std::string(fixo, fim);
}

std::error_code escrever_csv(const Aba& aba, Separador separador, DestinoCsv& destino) {
    const char sep = separador == Separador::ponto_e_virgula ? ';' : ',';
    const std::uint64_t colunas = aba.colunas_usadas();
    const std::uint64_t linhas = aba.linhas_usadas();
    Bloco saida(destino);
    saida.anexar("\xEF\xBB\xBF");
    std::size_t k = 0;
    for (std::uint64_t linha = 0; linha < linhas && !saida.falhou(); ++linha) {
        std::uint64_t separadores = 0;
        if (k < aba.quantas_linhas() && aba.indice_linha(k) == linha) {
            for (const Celula& celula : aba.celulas_da_linha(k)) {
                saida.repetir(sep, celula.coluna() - separadores);
                separadores = celula.coluna();
                if (celula.tipo() == Tipo::texto) {
                    anexar_campo(saida, aba.texto(celula), sep);
                } else {
                    anexar_campo(saida, texto_da_celula(aba, celula, separador), sep);
                }
            }
            ++k;
        }
        saida.repetir(sep, colunas - 1 - separadores);
        saida.anexar("\r\n");
    }
    return saida.terminar();
}

Crescente<char> montar_csv(const Aba& aba, Separador separador) {
    struct NaMemoria final : DestinoCsv {
        Crescente<char> bytes;
        std::error_code receber(std::string_view pedaco) override {
            bytes.anexar(pedaco.data(), pedaco.size());
            return {};
        }
    } memoria;
    escrever_csv(aba, separador, memoria);
    return std::move(memoria.bytes);
}

}  // namespace conversao::planilha
