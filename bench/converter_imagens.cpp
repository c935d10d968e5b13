// Converts one image with the engine, as one run of the image benchmark:
//   converter_imagens SOURCE TARGET FOLDER [LONGEST_SIDE]
// Exits 0 on success; prints the engine's error otherwise.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "conversao/erros.hpp"
#include "conversao/formatos.hpp"
#include "imagem/converter.hpp"

int main(int argc, char** argv) {
    using namespace conversao;
    if (argc < 4) {
        std::fputs("use: converter_imagens SOURCE TARGET FOLDER [LONGEST_SIDE]\n", stderr);
        return 2;
    }
    const auto alvo = alvo_de_nome(argv[2]);
    if (!alvo) {
        std::fprintf(stderr, "unknown target %s\n", argv[2]);
        return 2;
    }
    std::optional<std::uint32_t> lado;
    if (argc > 4) {
        std::uint32_t n = 0;
        std::from_chars(argv[4], argv[4] + std::strlen(argv[4]), n);
        lado = n;
    }
    const auto r =
        converter_imagem({.origem = argv[1], .alvo = *alvo, .opcoes = {.lado_maximo = lado}, .pasta = argv[3]});
    if (!r) {
        std::fprintf(stderr, "%s\n", texto_do_erro(r.error()).c_str());
        return 1;
    }
    std::printf("%s %s\n", r->caminho.c_str(), r->detalhe.c_str());
    return 0;
}
