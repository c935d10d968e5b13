// Converts one audio or video file the way the program does (the driver's
// analysis and its probe, FFmpeg with progress and the cancel flag,
// verification, final name), so that its whole-process time can be set
// against FFmpeg run directly.
//
//   midia_bench SOURCE mp3|m4a|wav|flac|mp4 FOLDER
//       converts; prints the result, and on standard error this process's
//       own CPU time and how many progress reports it handled
//   midia_bench --linha SOURCE TARGET PARTIAL
//       prints the FFmpeg command line the conversion runs, one argument per
//       line, with PARTIAL as the file it writes
#include <sys/resource.h>

#include <cstdio>
#include <string_view>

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

}  // namespace

int main(int argc, char** argv) {
    const bool linha = argc == 5 && std::string_view(argv[1]) == "--linha";
    const auto alvo = argc >= 4 ? alvo_de_nome(argv[linha ? 3 : 2]) : std::nullopt;
    if ((argc != 4 && !linha) || !alvo) {
        std::fputs("usage: midia_bench SOURCE TARGET FOLDER | midia_bench --linha SOURCE TARGET PARTIAL\n", stderr);
        return 2;
    }
    const auto ferramentas = localizar_ferramentas();
    if (!ferramentas) return falhar(erros::SemFfmpeg{});
    if (linha) return mostrar_linha(*ferramentas, argv[2], *alvo, argv[4]);
    return converter(*ferramentas, argv[1], *alvo, argv[3]);
}
