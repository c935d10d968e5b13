#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <chrono>
#include <thread>

#include "apoio.hpp"
#include "so/processo.hpp"

namespace conversao::so {
namespace {

using namespace std::chrono_literals;

OpcoesProcesso shell(std::string script) {
    OpcoesProcesso opcoes;
    opcoes.argumentos = {"/bin/sh", "-c", std::move(script)};
    return opcoes;
}

TEST(Processo, SaidaEErrosDrenadosJuntos) {
    // Each stream writes far more than a pipe holds; draining one at a time
    // would stall the child forever.
    auto opcoes = shell("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2; "
                        "head -c 1000000 /dev/zero; exit 3");
    opcoes.erros = Destino::capturado;
    opcoes.limite_captura = 10U << 20U;
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fim, FimProcesso::saiu);
    EXPECT_EQ(r->codigo, 3);
    EXPECT_FALSE(r->sucesso());
    EXPECT_EQ(r->saida.size(), 4'000'000U);
    EXPECT_EQ(r->erros.size(), 2'000'000U);
}

TEST(Processo, CapturaLimitadaContinuaDrenando) {
    auto opcoes = shell("head -c 500000 /dev/zero; echo fim >&2");
    opcoes.erros = Destino::capturado;
    opcoes.limite_captura = 1000;
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->sucesso());
    EXPECT_EQ(r->saida.size(), 1000U);
    EXPECT_TRUE(r->saida_cortada);
    EXPECT_EQ(r->erros, "fim\n");
    EXPECT_FALSE(r->erros_cortados);
}

TEST(Processo, ArgumentosChegamUmAUm) {
    // Spaces, quotes, a leading dash and shell syntax are plain text here.
    OpcoesProcesso opcoes;
    opcoes.argumentos = {"/usr/bin/printf", "[%s]", "a b", "-n", "$(echo x); 'y'", ""};
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->saida, "[a b][-n][$(echo x); 'y'][]");
}

TEST(Processo, EntradaNulaOuHerdadaESaidaNula) {
    auto opcoes = shell("cat; echo ok; echo descartado >&2");
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->saida, "ok\n");  // stdin is the null device: cat ends at once
    EXPECT_TRUE(r->erros.empty());
}

TEST(Processo, NenhumDescritorNossoVazaParaOFilho) {
    // The child lists its open descriptors and where they lead. Its 1 and 2
    // are our two pipes; a leaked copy of either end would lead to the same
    // pipe from a higher number, and the pipe would then never close.
    auto opcoes = shell("for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done");
    opcoes.erros = Destino::capturado;
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    std::map<int, std::string> destinos;
    std::istringstream linhas(r->saida);
    int fd = 0;
    std::string destino;
    while (linhas >> fd >> destino) destinos[fd] = destino;
    ASSERT_TRUE(destinos.contains(1) && destinos.contains(2)) << r->saida;
    EXPECT_NE(destinos[1], destinos[2]);
    for (const auto& [numero, para_onde] : destinos) {
        if (numero <= 2) continue;
        EXPECT_NE(para_onde, destinos[1]) << numero;
        EXPECT_NE(para_onde, destinos[2]) << numero;
    }
}

TEST(Processo, ProgramaInexistente) {
    OpcoesProcesso opcoes;
    opcoes.argumentos = {"/nao/existe/programa"};
    const auto r = executar(opcoes);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);

    opcoes.argumentos = {"programa-que-nao-existe-no-path-brivel"};
    EXPECT_FALSE(executar(opcoes).has_value());
    EXPECT_FALSE(executar(OpcoesProcesso{}).has_value());
}

TEST(Processo, SinalDoProprioFilho) {
    const auto r = executar(shell("kill -TERM $$"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fim, FimProcesso::sinal);
    EXPECT_EQ(r->codigo, SIGTERM);
}

TEST(Processo, CancelarEncerraFilhoCaladoENetos) {
    // The child writes nothing and keeps its pipes open through a grandchild:
    // cancelling must still end it at once.
    std::atomic<bool> cancelar{false};
    auto opcoes = shell("sleep 30 & sleep 30; wait");
    opcoes.cancelar = &cancelar;
    std::thread cancelador([&] {
        std::this_thread::sleep_for(100ms);
        cancelar = true;
    });
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = executar(opcoes);
    cancelador.join();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fim, FimProcesso::cancelado);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 20s);
}

TEST(Processo, LimiteDeTempo) {
    auto opcoes = shell("exec sleep 30");
    opcoes.saida = Destino::nulo;
    opcoes.limite_tempo = 200ms;
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fim, FimProcesso::esgotado);
}

TEST(Processo, SaidaEmBlocosPodeEncerrar) {
    auto opcoes = shell("i=0; while true; do echo linha $i; i=$((i+1)); done");
    std::string recebido;
    opcoes.ao_receber_saida = [&](std::string_view bloco) {
        recebido += bloco;
        return recebido.find("linha 100\n") == std::string::npos;
    };
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->fim, FimProcesso::cancelado);
    EXPECT_TRUE(r->saida.empty());
    EXPECT_EQ(recebido.rfind("linha 0\n", 0), 0U);
}

TEST(Processo, ErrosEmBlocosEnquantoASaidaECapturada) {
    // A large error output reaches the callback whole and in order while
    // standard output is still kept; neither stream stalls the other.
    auto opcoes = shell("i=0; while [ $i -lt 20000 ]; do echo erro $i >&2; i=$((i+1)); done; echo pronto");
    opcoes.erros = Destino::capturado;
    std::string recebido;
    opcoes.ao_receber_erros = [&](std::string_view bloco) {
        recebido += bloco;
        return true;
    };
    const auto r = executar(opcoes);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->sucesso());
    EXPECT_EQ(r->saida, "pronto\n");
    EXPECT_TRUE(r->erros.empty());
    EXPECT_EQ(recebido.rfind("erro 0\n", 0), 0U);
    EXPECT_TRUE(recebido.ends_with("erro 19999\n"));
}

}  // namespace
}  // namespace conversao::so
