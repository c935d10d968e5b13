// Converts one audio or video file the way the program does (the driver's
// analysis and its probe, FFmpeg with progress and the cancel flag,
// verification, final name), so that its whole-process time can be set
// against FFmpeg run directly.
//
//   midia_bench SOURCE mp3|m4a|wav|flac|mp4 FOLDER
//       converts; prints the result, and on standard error this process's
//       own CPU time and how many progress reports it handled
//   midia_bench --janela SOURCE TARGET FOLDER
//       as the open window converts: the start-up work first (the tools
//       found, the work started ahead at start-up done), then the same
//       conversion; prints only the conversion's own time, "segundos=S"
//   midia_bench --linha SOURCE TARGET PARTIAL
//       prints the FFmpeg command line the conversion runs, one argument per
//       line, with PARTIAL as the file it writes
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "conversao/conversor.hpp"
#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "midia/comandos.hpp"
#include "midia/sondar.hpp"

namespace {

using namespace conversao;

double milissegundos(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

int falhar(const ErroConversao& erro) {
    std::fprintf(stderr, "%s\n", texto_do_erro(erro).c_str());
    return 1;
}

int mostrar_linha(const Ferramentas& ferramentas, const char* origem, FormatoAlvo alvo, const char* parcial) {
    const auto info = sondar_midia(ferramentas.ffprobe(), origem);
    if (!info) return falhar(info.error());
    const auto args = montar_argumentos(alvo, QualidadeAudio::normal, TamanhoVideo::original, *info, ferramentas);
    if (!args) return falhar(args.error());
    for (const std::string& a : linha_de_comando(ferramentas, origem, *args, parcial)) std::printf("%s\n", a.c_str());
    return 0;
}

int converter(const Ferramentas& ferramentas, const char* origem, FormatoAlvo alvo, const char* pasta) {
    std::size_t relatorios = 0;
    RelatorProgresso relator = [&relatorios](Progresso) { ++relatorios; };
    const Cancelar cancelar{false};
    const Pedido pedido{{origem}, alvo, {}, pasta};
    const auto relatorio = converter_pedido(pedido, &ferramentas, relator, cancelar);
    if (!relatorio) return falhar(relatorio.error());
    const ResultadoArquivo& item = relatorio->itens.at(0);
    if (item.erro) return falhar(*item.erro);
    rusage uso{};
    ::getrusage(RUSAGE_SELF, &uso);
    for (const Saida& saida : item.saidas) std::printf("%s: %s\n", saida.caminho.c_str(), saida.detalhe.c_str());
    const double cpu = milissegundos(uso.ru_utime) + milissegundos(uso.ru_stime);
    std::fprintf(stderr, "cpu_proprio_ms=%.1f pico_proprio_kb=%ld relatorios=%zu\n", cpu, uso.ru_maxrss, relatorios);
    return 0;
}

// The window does at start-up what it can ahead of the first conversion,
// and a person takes a while to choose a file: the conversion is timed
// once that work has had time to finish.
int converter_como_janela(const Ferramentas& ferramentas, const char* origem, FormatoAlvo alvo, const char* pasta) {
    ferramentas.antecipar_codificadores();
    ferramentas.antecipar_sonda();
    ferramentas.codificadores();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto inicio = std::chrono::steady_clock::now();
    std::size_t relatorios = 0;
    RelatorProgresso relator = [&relatorios](Progresso) { ++relatorios; };
    const Cancelar cancelar{false};
    const auto relatorio = converter_pedido(Pedido{{origem}, alvo, {}, pasta}, &ferramentas, relator, cancelar);
    const std::chrono::duration<double> tempo = std::chrono::steady_clock::now() - inicio;
    if (!relatorio) return falhar(relatorio.error());
    if (const auto& erro = relatorio->itens.at(0).erro) return falhar(*erro);
    std::printf("segundos=%.4f\n", tempo.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view opcao = argc == 5 ? argv[1] : "";
    const bool linha = opcao == "--linha";
    const bool janela = opcao == "--janela";
    const int primeiro = linha || janela ? 2 : 1;
    const auto alvo = argc == primeiro + 3 ? alvo_de_nome(argv[primeiro + 1]) : std::nullopt;
    if (!alvo) {
        std::fputs("usage: midia_bench [--janela] SOURCE TARGET FOLDER | midia_bench --linha SOURCE TARGET PARTIAL\n",
                   stderr);
        return 2;
    }
    const auto ferramentas = localizar_ferramentas();
    if (!ferramentas) return falhar(erros::SemFfmpeg{});
    if (linha) return mostrar_linha(*ferramentas, argv[2], *alvo, argv[4]);
    if (janela) return converter_como_janela(*ferramentas, argv[2], *alvo, argv[4]);
    return converter(*ferramentas, argv[1], *alvo, argv[3]);
}
