// A program of its own that holds a probe the way the window does: the
// tests copy it into folders laid out as an installation, or not, to see
// which door library it preloads from wherever it runs.
//
//   programa_sonda FFPROBE FILE
//       prints "comum" when no probe could be held, else releases the held
//       one on FILE and prints "retida", or "falhou" when it gave no report
#include <cstdio>

#include "midia/sonda_retida.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: programa_sonda FFPROBE FILE\n", stderr);
        return 2;
    }
    auto retida = conversao::SondaRetida::iniciar(argv[1]);
    if (!retida) {
        std::puts("comum");
        return 0;
    }
    std::puts(retida->soltar(argv[2], nullptr) ? "retida" : "falhou");
    return 0;
}
