// Converts one spreadsheet the way the program does (read, write, verify,
// name), so that whole-process time and memory can be compared with other
// tools on the same file. Usage: planilha_bench SOURCE xlsx|csv FOLDER
#include <cstdio>
#include <string_view>

#include "conversao/erros.hpp"
#include "planilha/planilha.hpp"

int main(int argc, char** argv) {
    using namespace conversao;
    if (argc != 4) {
        std::fputs("usage: planilha_bench SOURCE xlsx|csv FOLDER\n", stderr);
        return 2;
    }
    const FormatoAlvo alvo = std::string_view(argv[2]) == "csv" ? FormatoAlvo::csv : FormatoAlvo::xlsx;
    Trabalho trabalho{.origem = argv[1], .alvo = alvo, .pasta = argv[3]};
    trabalho.opcoes.separador = Separador::virgula;
    auto saidas = planilha::converter_planilha(trabalho);
    if (!saidas) {
        std::fprintf(stderr, "%s\n", texto_do_erro(saidas.error()).c_str());
        return 1;
    }
    for (const Saida& saida : *saidas) std::printf("%s: %s\n", saida.caminho.c_str(), saida.detalhe.c_str());
    return 0;
}
