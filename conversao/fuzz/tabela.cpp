// The text-table reader on arbitrary bytes: decoding, separator choice,
// splitting and number recognition build a sheet, and the CSV written from
// it must split back into exactly its used rows, in both dialects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "planilha/csv.hpp"
#include "planilha/tabela.hpp"

namespace {

using namespace conversao;
using namespace conversao::planilha;

// Every CSV line carries all the sheet's columns, so one long line above many
// short ones writes rows times columns bytes: a quarter of a megabyte of text
// asks gigabytes of CSV. Only sheets whose rectangle stays below this are
// written back and split again.
constexpr std::uint64_t MAX_CELULAS_REESCRITAS = 1U << 22U;

std::uint64_t linhas_relidas(const Crescente<char>& csv, char separador) {
    std::uint64_t linhas = 0;
    dividir_csv(decodificar_texto(std::string(csv.data(), csv.size())).texto, separador, [](std::string_view) {}, [&] { ++linhas; });
    return linhas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const TextoDecodificado decodificado = decodificar_texto(std::string(reinterpret_cast<const char*>(dados), tamanho));
    const char separador = detectar_separador(decodificado.texto);
    const char decimal = separador == ',' ? '.' : ',';
    Aba aba("fuzz");
    std::uint64_t linha = 0;
    std::uint32_t coluna = 0;
    dividir_csv(
        decodificado.texto, separador,
        [&](std::string_view campo) {
            if (const auto numero = reconhecer_numero(campo, decimal)) {
                aba.por_numero(linha, coluna, *numero);
            } else {
                aba.por_texto(linha, coluna, campo);
            }
            ++coluna;
        },
        [&] {
            ++linha;
            coluna = 0;
        });
    aba.concluir();
    if (aba.linhas_usadas() > linha) __builtin_trap();
    if (aba.linhas_usadas() * aba.colunas_usadas() > MAX_CELULAS_REESCRITAS) return 0;
    if (linhas_relidas(montar_csv(aba, Separador::ponto_e_virgula), ';') != aba.linhas_usadas()) __builtin_trap();
    if (linhas_relidas(montar_csv(aba, Separador::virgula), ',') != aba.linhas_usadas()) __builtin_trap();
    return 0;
}
