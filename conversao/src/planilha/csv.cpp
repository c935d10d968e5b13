#include "planilha/csv.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

void anexar_campo(std::string& saida, std::string_view texto, char separador) {
    const char especiais[] = {separador, '"', '\n', '\r'};
    const bool especial =
        texto.find_first_of(std::string_view(especiais, sizeof especiais)) != std::string_view::npos;
    const bool borda_em_branco = !texto.empty() && (texto.front() == ' ' || texto.back() == ' ');
    if (!especial && !borda_em_branco) {
        saida.append(texto);
        return;
    }
    saida += '"';
    for (const char c : texto) {
        if (c == '"') saida += '"';
        saida += c;
    }
    saida += '"';
}

}  // namespace

std::string texto_do_numero(double valor) {
    if (std::isnan(valor)) return "NaN";
    if (std::isinf(valor)) return valor < 0 ? "-inf" : "inf";
    // Fifteen significant digits, as spreadsheets show them: 0.1 + 0.2 is 0.3.
    char cientifico[32];
    const auto fim_cientifico =
        std::to_chars(cientifico, cientifico + sizeof cientifico, valor, std::chars_format::scientific, 14).ptr;
    double arredondado = valor;
    std::from_chars(cientifico, fim_cientifico, arredondado);
    // The widest fixed form of a double (the smallest subnormal) is under 400 characters.
    char fixo[512];
    const auto fim = std::to_chars(fixo, fixo + sizeof fixo, arredondado, std::chars_format::fixed).ptr;
    return std::string(fixo, fim);
}

Crescente<char> montar_csv(const Aba& aba, Separador separador) {
    const char sep = separador == Separador::ponto_e_virgula ? ';' : ',';
    const std::uint64_t colunas = aba.colunas_usadas();
    const std::uint64_t linhas = aba.linhas_usadas();
    Crescente<char> saida;
    saida.anexar("\xEF\xBB\xBF", 3);
    std::string linha_csv;
    std::size_t k = 0;
    for (std::uint64_t linha = 0; linha < linhas; ++linha) {
        linha_csv.clear();
        std::uint64_t separadores = 0;
        if (k < aba.quantas_linhas() && aba.indice_linha(k) == linha) {
            for (const Celula& celula : aba.celulas_da_linha(k)) {
                linha_csv.append(celula.coluna() - separadores, sep);
                separadores = celula.coluna();
                if (celula.tipo() == Tipo::texto) {
                    anexar_campo(linha_csv, aba.texto(celula), sep);
                } else {
                    anexar_campo(linha_csv, texto_da_celula(aba, celula, separador), sep);
                }
            }
            ++k;
        }
        linha_csv.append(colunas - 1 - separadores, sep);
        linha_csv += "\r\n";
        saida.anexar(linha_csv.data(), linha_csv.size());
    }
    return saida;
}

}  // namespace conversao::planilha
