// Analyses files the way the back-end does, with the located FFmpeg tools, as
// one run of the analysis benchmark:
//   analise_bench PATH...
// A folder stands for its regular files (not its subfolders), taken in name
// order; "--lista FILE" for the paths FILE holds, one a line. Prints how many
// files of each kind were found and how long the analyses took inside this
// process; exits 1 when any file failed, so that a broken input is never
// timed as a fast one.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "conversao/analise.hpp"
#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"

namespace {

using namespace conversao;
namespace fs = std::filesystem;

void juntar_pasta(const fs::path& pasta, std::vector<fs::path>& caminhos) {
    std::vector<fs::path> arquivos;
    for (const auto& entrada : fs::directory_iterator(pasta)) {
        if (entrada.is_regular_file()) arquivos.push_back(entrada.path());
    }
    std::ranges::sort(arquivos);
    caminhos.insert(caminhos.end(), arquivos.begin(), arquivos.end());
}

bool juntar_lista(const fs::path& lista, std::vector<fs::path>& caminhos) {
    std::ifstream entrada(lista);
    if (!entrada) return false;
    for (std::string linha; std::getline(entrada, linha);) {
        if (!linha.empty()) caminhos.emplace_back(linha);
    }
    return true;
}

bool juntar_argumentos(int argc, char** argv, std::vector<fs::path>& caminhos) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argumento = argv[i];
        if (argumento == "--lista") {
            if (++i == argc || !juntar_lista(argv[i], caminhos)) return false;
        } else if (fs::is_directory(argumento)) {
            juntar_pasta(argumento, caminhos);
        } else {
            caminhos.emplace_back(argumento);
        }
    }
    return !caminhos.empty();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> caminhos;
    if (!juntar_argumentos(argc, argv, caminhos)) {
        std::fputs("use: analise_bench FOLDER|FILE|--lista LIST_FILE ...\n", stderr);
        return 2;
    }
    // Located once, as the back-end does at start-up; media need ffprobe.
    const auto ferramentas = localizar_ferramentas();
    const Ferramentas* usar = ferramentas ? &*ferramentas : nullptr;

    std::array<std::size_t, 4> por_tipo{};
    std::size_t falhas = 0;
    const auto inicio = std::chrono::steady_clock::now();
    for (const auto& caminho : caminhos) {
        const auto analise = analisar_arquivo(caminho, usar);
        if (analise) {
            ++por_tipo[static_cast<std::size_t>(analise->tipo)];
        } else {
            ++falhas;
            std::fprintf(stderr, "%s\n", texto_do_erro(analise.error()).c_str());
        }
    }
    const std::chrono::duration<double, std::milli> gasto = std::chrono::steady_clock::now() - inicio;
    std::printf("%zu files: %zu imagem, %zu audio, %zu video, %zu planilha, %zu failed; analysis %.1f ms\n",
                caminhos.size(), por_tipo[0], por_tipo[1], por_tipo[2], por_tipo[3], falhas, gasto.count());
    return falhas == 0 ? 0 : 1;
}
