#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "apoio.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"

namespace conversao::so {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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

TEST(Processo, AmbienteAcrescentadoEUmDescritorHerdado) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const Descritor leitura(fds[0]);
    Descritor escrita(fds[1]);
    ::setenv("BRIVEL_TESTE_A", "antigo", 1);
    // Only the descriptor named goes through; the other end of its pipe
    // (also ours) does not.
    auto opcoes = shell("echo \"$BRIVEL_TESTE_A $BRIVEL_TESTE_B\"; echo herdado > /proc/$$/fd/" +
                        std::to_string(escrita.fd()) + "; [ -e /proc/$$/fd/" + std::to_string(leitura.fd()) +
                        " ] && echo vazou");
    opcoes.ambiente = {"BRIVEL_TESTE_A=novo", "BRIVEL_TESTE_B=b c"};
    opcoes.herdado = escrita.fd();
    const auto r = executar(opcoes);
    ::unsetenv("BRIVEL_TESTE_A");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->saida, "novo b c\n");
    escrita.fechar();
    char lido[16] = {};
    EXPECT_EQ(::read(leitura.fd(), lido, sizeof lido), 8);
    EXPECT_STREQ(lido, "herdado\n");

    opcoes.herdado = STDERR_FILENO;
    EXPECT_EQ(executar(opcoes).error(), std::errc::invalid_argument);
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

TEST(Processo, NomeSemBarraBuscadoNoPath) {
    // Folder by folder; a file that is there but may not be run is passed
    // over, and named as the reason only when nothing else runs.
    const teste::PastaTemporaria raiz;
    teste::programa_falso(raiz / "roda" / "prog", "echo roda");
    teste::programa_falso(raiz / "outro" / "prog", "echo outro");
    teste::programa_falso(raiz / "negado" / "prog", "echo negado");
    fs::permissions(raiz / "negado" / "prog", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(raiz / "vazia");
    const struct {
        const char* nome;
        std::vector<std::string> pastas;
        std::string saida;  // empty: the start fails with `erro`
        std::errc erro;
    } casos[] = {
        {"a primeira que tem", {"vazia", "roda", "outro"}, "roda\n", {}},
        {"sem permissao fica para tras", {"negado", "outro"}, "outro\n", {}},
        {"so sem permissao", {"vazia", "negado", "vazia"}, "", std::errc::permission_denied},
        {"em nenhuma", {"vazia", "nao-existe"}, "", std::errc::no_such_file_or_directory},
    };
    for (const auto& caso : casos) {
        std::string path;
        for (const std::string& pasta : caso.pastas) path += (path.empty() ? "" : ":") + (raiz / pasta).string();
        const teste::PathNoTeste trocado(path);
        OpcoesProcesso opcoes;
        opcoes.argumentos = {"prog"};
        const auto r = executar(opcoes);
        if (caso.saida.empty()) {
            ASSERT_FALSE(r.has_value()) << caso.nome;
            EXPECT_EQ(r.error(), caso.erro) << caso.nome;
        } else {
            ASSERT_TRUE(r.has_value()) << caso.nome << ": " << r.error().message();
            EXPECT_EQ(r->saida, caso.saida) << caso.nome;
        }
    }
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

// With a despertador, the waiting thread sleeps until it turns readable: a
// silent child costs no wake-ups, and the cancel still ends it at once, while
// its pipes are open and once they are closed alike.
TEST(Processo, DespertadorEmVezDeOlharACadaPouco) {
    for (const std::string comando : {"exec sleep 30", "exec sleep 30 > /dev/null 2>&1"}) {
        std::atomic<bool> cancelar{false};
        const Descritor despertador(::eventfd(0, EFD_CLOEXEC));
        ASSERT_GE(despertador.fd(), 0);
        auto opcoes = shell(comando);
        opcoes.cancelar = &cancelar;
        opcoes.despertador = despertador.fd();
        std::thread cancelador([&] {
            std::this_thread::sleep_for(600ms);
            cancelar = true;
            const std::uint64_t um = 1;
            EXPECT_EQ(::write(despertador.fd(), &um, sizeof um), 8);
        });
        rusage antes{};
        ::getrusage(RUSAGE_THREAD, &antes);
        const auto inicio = std::chrono::steady_clock::now();
        const auto r = executar(opcoes);
        const auto duracao = std::chrono::steady_clock::now() - inicio;
        rusage depois{};
        ::getrusage(RUSAGE_THREAD, &depois);
        cancelador.join();
        ASSERT_TRUE(r.has_value()) << comando;
        EXPECT_EQ(r->fim, FimProcesso::cancelado) << comando;
        EXPECT_LT(duracao, 10s) << comando;
        // A look every 20 ms would have woken it about 30 times.
        EXPECT_LT(depois.ru_nvcsw - antes.ru_nvcsw, 10) << comando;
    }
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

// Makes this process adopt its orphaned descendants for one test, so that it
// can wait for them and see how they ended.
class AdotaOrfaos {
public:
    AdotaOrfaos() {
        ::prctl(PR_GET_CHILD_SUBREAPER, &antes_);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1UL);
    }
    ~AdotaOrfaos() { ::prctl(PR_SET_CHILD_SUBREAPER, static_cast<unsigned long>(antes_)); }
    AdotaOrfaos(const AdotaOrfaos&) = delete;
    AdotaOrfaos& operator=(const AdotaOrfaos&) = delete;

private:
    int antes_ = 0;
};

// Asks again every few milliseconds until there is an answer or the
// deadline, generous so that a slow machine never fails the test.
template <typename Pergunta>
auto ate_responder(Pergunta pergunta) {
    const auto prazo = std::chrono::steady_clock::now() + 10s;
    auto resposta = pergunta();
    while (!resposta && std::chrono::steady_clock::now() < prazo) {
        std::this_thread::sleep_for(10ms);
        resposta = pergunta();
    }
    return resposta;
}

// The pid a shell wrote to the file, once its whole line is there.
std::optional<pid_t> pid_escrito(const fs::path& arquivo) {
    const std::string linha = teste::ler_arquivo(arquivo);
    if (!linha.ends_with('\n')) return std::nullopt;
    pid_t pid = 0;
    const char* fim = linha.data() + linha.size() - 1;
    const auto lido = std::from_chars(linha.data(), fim, pid);
    if (lido.ec != std::errc{} || lido.ptr != fim) return std::nullopt;
    return pid;
}

std::optional<int> fim_sem_esperar(pid_t pid) {
    int estado = 0;
    if (::waitpid(pid, &estado, WNOHANG) != pid) return std::nullopt;
    return estado;
}

TEST(Processo, FilhoNaoSobreviveAoPrograma) {
    // A middle process runs a child and is then killed outright, with no
    // chance to end the child itself. The child must die with it.
    const AdotaOrfaos adota;
    const teste::PastaTemporaria pasta;
    const fs::path arquivo = pasta / "pid";
    auto opcoes = shell("echo $$ > '" + arquivo.string() + "'; exec sleep 60");
    opcoes.saida = Destino::nulo;
    const pid_t meio = ::fork();
    ASSERT_GE(meio, 0);
    // fork keeps the allocator usable in the child (glibc and the sanitizers
    // hold its locks across the fork), so the middle process may run this.
    if (meio == 0) ::_exit(executar(opcoes).has_value() ? 0 : 1);

    const std::optional<pid_t> filho = ate_responder([&] { return pid_escrito(arquivo); });
    ::kill(meio, SIGKILL);
    ::waitpid(meio, nullptr, 0);
    ASSERT_TRUE(filho.has_value()) << "the child never started";
    const std::optional<int> estado = ate_responder([&] { return fim_sem_esperar(*filho); });
    if (!estado) {
        ::kill(*filho, SIGKILL);
        ::waitpid(*filho, nullptr, 0);
    }
    ASSERT_TRUE(estado.has_value()) << "the child outlived the process that started it";
    const int como = *estado;
    ASSERT_TRUE(WIFSIGNALED(como)) << como;
    EXPECT_EQ(WTERMSIG(como), SIGKILL);
}

}  // namespace
}  // namespace conversao::so
