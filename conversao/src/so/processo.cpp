#include "so/processo.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "so/arquivos.hpp"

extern char** environ;

namespace conversao::so {

namespace {

using Relogio = std::chrono::steady_clock;

// How often the cancel flag and the time limit are looked at while the child
// is silent.
constexpr std::chrono::milliseconds INTERVALO = std::chrono::milliseconds(20);

std::error_code ultimo_erro() { return {errno, std::system_category()}; }

struct Cano {
    Descritor leitura{-1};
    Descritor escrita{-1};
};

std::expected<Cano, std::error_code> abrir_cano() {
    std::array<int, 2> fds{};
    // Close-on-exec: no other child started meanwhile inherits our ends.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) return std::unexpected(ultimo_erro());
    return Cano{Descritor(fds[0]), Descritor(fds[1])};
}

class AcoesSpawn {
public:
    AcoesSpawn() { ::posix_spawn_file_actions_init(&acoes_); }
    ~AcoesSpawn() { ::posix_spawn_file_actions_destroy(&acoes_); }
    AcoesSpawn(const AcoesSpawn&) = delete;
    AcoesSpawn& operator=(const AcoesSpawn&) = delete;

    // Points the child's descriptor `alvo` where asked; a captured stream goes
    // to the write end of its pipe.
    void ligar(int alvo, Destino destino, const Cano* cano) {
        if (destino == Destino::nulo) {
            const int modo = alvo == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            ::posix_spawn_file_actions_addopen(&acoes_, alvo, "/dev/null", modo, 0);
        } else if (destino == Destino::capturado && cano != nullptr) {
            ::posix_spawn_file_actions_adddup2(&acoes_, cano->escrita.fd(), alvo);
        }
    }
    const posix_spawn_file_actions_t* get() const { return &acoes_; }

private:
    posix_spawn_file_actions_t acoes_{};
};

class AtributosSpawn {
public:
    AtributosSpawn() {
        ::posix_spawnattr_init(&atributos_);
        // Own process group, so a kill reaches anything the program started;
        // default signal handling and an empty mask, whatever this process set.
        sigset_t vazio;
        sigemptyset(&vazio);
        sigset_t padrao;
        sigemptyset(&padrao);
        for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD}) sigaddset(&padrao, s);
        ::posix_spawnattr_setsigmask(&atributos_, &vazio);
        ::posix_spawnattr_setsigdefault(&atributos_, &padrao);
        ::posix_spawnattr_setpgroup(&atributos_, 0);
        ::posix_spawnattr_setflags(&atributos_,
                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~AtributosSpawn() { ::posix_spawnattr_destroy(&atributos_); }
    AtributosSpawn(const AtributosSpawn&) = delete;
    AtributosSpawn& operator=(const AtributosSpawn&) = delete;

    const posix_spawnattr_t* get() const { return &atributos_; }

private:
    posix_spawnattr_t atributos_{};
};

// One captured stream, open until the child closes its end.
struct Fluxo {
    Descritor leitura{-1};
    bool e_saida = true;  // standard output, else standard error
};

class Execucao {
public:
    Execucao(const OpcoesProcesso& opcoes, pid_t pid)
        : opcoes_(opcoes), pid_(pid), inicio_(Relogio::now()) {}

    void acompanhar(Fluxo fluxo) { fluxos_.push_back(std::move(fluxo)); }

    ResultadoProcesso esperar() {
        while (!encerrado_ && algum_aberto()) ler_uma_vez();
        fluxos_.clear();
        const int estado = aguardar_fim();
        resultado_.fim = motivo_;
        if (motivo_ == FimProcesso::saiu && WIFSIGNALED(estado)) resultado_.fim = FimProcesso::sinal;
        resultado_.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : WIFSIGNALED(estado) ? WTERMSIG(estado) : 0;
        return std::move(resultado_);
    }

private:
    bool vigiado() const { return opcoes_.cancelar != nullptr || opcoes_.limite_tempo.has_value(); }

    bool algum_aberto() const {
        for (const Fluxo& f : fluxos_) {
            if (f.leitura.fd() >= 0) return true;
        }
        return false;
    }

    // Kills the child (and its group) once, remembering why.
    void encerrar(FimProcesso motivo) {
        if (encerrado_) return;
        encerrado_ = true;
        motivo_ = motivo;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }

    void verificar_limites() {
        if (opcoes_.cancelar != nullptr && opcoes_.cancelar->load(std::memory_order_relaxed)) {
            encerrar(FimProcesso::cancelado);
        } else if (opcoes_.limite_tempo && Relogio::now() - inicio_ >= *opcoes_.limite_tempo) {
            encerrar(FimProcesso::esgotado);
        }
    }

    void receber(const Fluxo& f, std::string_view bloco) {
        const auto& ao_receber = f.e_saida ? opcoes_.ao_receber_saida : opcoes_.ao_receber_erros;
        if (ao_receber) {
            if (!ao_receber(bloco)) encerrar(FimProcesso::cancelado);
            return;
        }
        std::string& destino = f.e_saida ? resultado_.saida : resultado_.erros;
        bool& cortado = f.e_saida ? resultado_.saida_cortada : resultado_.erros_cortados;
        const std::size_t cabe = opcoes_.limite_captura - std::min(opcoes_.limite_captura, destino.size());
        destino.append(bloco.substr(0, cabe));
        if (bloco.size() > cabe) cortado = true;
    }

    void ler_uma_vez() {
        std::vector<pollfd> pedidos;
        for (const Fluxo& f : fluxos_) pedidos.push_back({f.leitura.fd(), POLLIN, 0});
        const int espera = vigiado() ? static_cast<int>(INTERVALO.count()) : -1;
        const int prontos = ::poll(pedidos.data(), pedidos.size(), espera);
        if (prontos < 0 && errno != EINTR) {
            encerrar(FimProcesso::cancelado);
            return;
        }
        std::array<char, 65536> bloco;  // filled by read(2): no need to zero it
        for (std::size_t i = 0; i < pedidos.size() && prontos > 0; ++i) {
            if (pedidos[i].revents == 0) continue;
            const ssize_t lidos = ::read(pedidos[i].fd, bloco.data(), bloco.size());
            if (lidos > 0) {
                receber(fluxos_[i], {bloco.data(), static_cast<std::size_t>(lidos)});
            } else if (lidos == 0 || errno != EINTR) {
                fluxos_[i].leitura.fechar();
            }
        }
        verificar_limites();
    }

    int aguardar_fim() {
        int estado = 0;
        while (true) {
            const pid_t r = ::waitpid(pid_, &estado, vigiado() && !encerrado_ ? WNOHANG : 0);
            if (r == pid_) return estado;
            if (r < 0 && errno != EINTR) return estado;
            if (r == 0) {
                std::this_thread::sleep_for(INTERVALO / 4);
                verificar_limites();
            }
        }
    }

    const OpcoesProcesso& opcoes_;
    pid_t pid_;
    Relogio::time_point inicio_;
    std::vector<Fluxo> fluxos_;
    ResultadoProcesso resultado_;
    bool encerrado_ = false;
    FimProcesso motivo_ = FimProcesso::saiu;
};

}  // namespace

std::expected<ResultadoProcesso, std::error_code> executar(const OpcoesProcesso& opcoes) {
    if (opcoes.argumentos.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

    std::optional<Cano> saida;
    std::optional<Cano> erros;
    for (auto [destino, cano] : {std::pair{opcoes.saida, &saida}, std::pair{opcoes.erros, &erros}}) {
        if (destino != Destino::capturado) continue;
        auto aberto = abrir_cano();
        if (!aberto) return std::unexpected(aberto.error());
        *cano = std::move(*aberto);
    }

    AcoesSpawn acoes;
    acoes.ligar(STDIN_FILENO, opcoes.entrada, nullptr);
    acoes.ligar(STDOUT_FILENO, opcoes.saida, saida ? &*saida : nullptr);
    acoes.ligar(STDERR_FILENO, opcoes.erros, erros ? &*erros : nullptr);
    const AtributosSpawn atributos;

    std::vector<char*> argv;
    for (const std::string& a : opcoes.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp looks a bare name up on PATH and takes a name with a slash
    // as it is.
    const int falha = ::posix_spawnp(&pid, argv[0], acoes.get(), atributos.get(), argv.data(), environ);
    if (falha != 0) return std::unexpected(std::error_code(falha, std::system_category()));

    Execucao execucao(opcoes, pid);
    // Our copies of the write ends must go, or the pipes would never report
    // end of file.
    if (saida) {
        saida->escrita.fechar();
        execucao.acompanhar({std::move(saida->leitura), true});
    }
    if (erros) {
        erros->escrita.fechar();
        execucao.acompanhar({std::move(erros->leitura), false});
    }
    return execucao.esperar();
}

}  // namespace conversao::so
