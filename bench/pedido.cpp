// Converts one request the way the back-end does (located FFmpeg tools, a
// progress callback, the cancel flag), as one run of the request benchmark:
//   pedido_bench TARGET FOLDER LONGEST_SIDE SOURCE...
// LONGEST_SIDE 0 sets no limit. Prints how many files were converted, how
// many progress reports came and how long the request took inside this
// process; exits 1 when any file failed.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "conversao/conversor.hpp"
#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"

int main(int argc, char** argv) {
    using namespace conversao;
    if (argc < 5) {
        std::fputs("use: pedido_bench TARGET FOLDER LONGEST_SIDE SOURCE...\n", stderr);
        return 2;
    }
    const auto alvo = alvo_de_nome(argv[1]);
    std::uint32_t lado = 0;
    const auto lido = std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), lado);
    if (!alvo || lido.ec != std::errc{}) {
        std::fprintf(stderr, "bad target %s or longest side %s\n", argv[1], argv[3]);
        return 2;
    }
    Pedido pedido;
    pedido.alvo = *alvo;
    pedido.opcoes.lado_maximo = lado;
    pedido.pasta = argv[2];
    pedido.arquivos.assign(argv + 4, argv + argc);

    const auto ferramentas = localizar_ferramentas();
    std::size_t avisos = 0;
    RelatorProgresso avisar = [&avisos](Progresso) { ++avisos; };
    const Cancelar cancelar{false};

    const auto inicio = std::chrono::steady_clock::now();
    const auto relatorio = converter_pedido(pedido, ferramentas ? &*ferramentas : nullptr, avisar, cancelar);
    const std::chrono::duration<double, std::milli> gasto = std::chrono::steady_clock::now() - inicio;
    if (!relatorio) {
        std::fprintf(stderr, "%s\n", texto_do_erro(relatorio.error()).c_str());
        return 1;
    }
    std::size_t falhas = 0;
    for (const auto& item : relatorio->itens) {
        if (!item.erro) continue;
        ++falhas;
        std::fprintf(stderr, "%s\n", texto_do_erro(*item.erro).c_str());
    }
    std::printf("%zu files, %zu failed, %zu progress reports; request %.1f ms\n", relatorio->itens.size(), falhas,
                avisos, gasto.count());
    return falhas == 0 ? 0 : 1;
}
