#include "so/processo.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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

// The exit status of a child that could not become the program.
constexpr int FALHA_NO_FILHO = 127;

// How long the program's end waits for its killed children to be gone.
constexpr std::chrono::milliseconds PRAZO_AO_ENCERRAR = std::chrono::seconds(1);

std::error_code ultimo_erro() { return {errno, std::system_category()}; }

// The soft limit of open files the program was started with, once it has
// been raised; 0 until then.
std::atomic<rlim_t> limite_de_arquivos_de_partida{0};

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

// Where one of the child's standard streams leads.
struct Ligacao {
    Destino destino = Destino::herdado;
    int origem = -1;  // the write end of its pipe, when captured
};

// Everything the child needs, made before it starts: until its exec the child
// shares our memory while our other threads run on, so it makes system calls
// only (no allocation, no lock) and changes nothing of ours.
struct Preparo {
    std::vector<std::string> caminhos;  // tried in order until one runs
    std::vector<char*> argv;
    std::vector<char*> variaveis;  // when the options add to the environment
    char** ambiente = environ;
    int herdado = -1;
    std::array<Ligacao, 3> ligacoes;  // standard input, output and error
    int aviso = -1;                   // write end of the pipe for a failed start
    pid_t pai = ::getpid();
    rlim_t limite_de_arquivos = limite_de_arquivos_de_partida.load();  // 0: as it is
};

// Where a name is looked for, as posix_spawnp would: a name with a slash as it
// is; a bare name in each folder of PATH, an empty entry being the current
// folder.
std::vector<std::string> caminhos_do_programa(const std::string& nome) {
    if (nome.empty() || nome.find('/') != std::string::npos) return {nome};
    const char* path = std::getenv("PATH");
    std::string_view pastas = path != nullptr ? path : "/bin:/usr/bin";
    std::vector<std::string> caminhos;
    while (true) {
        const std::size_t fim = pastas.find(':');
        const std::string_view pasta = pastas.substr(0, fim);
        caminhos.push_back(pasta.empty() ? nome : std::string(pasta) + '/' + nome);
        if (fim == std::string_view::npos) return caminhos;
        pastas.remove_prefix(fim + 1);
    }
}

// This process's environment without the variables `novas` sets, then
// `novas`; the texts stay owned by `environ` and the options.
std::vector<char*> ambiente_com(const std::vector<std::string>& novas) {
    const auto substituida = [&novas](std::string_view atual) {
        return std::ranges::any_of(novas, [atual](const std::string& nova) {
            const std::size_t igual = nova.find('=');
            return atual.size() > igual && atual.starts_with(std::string_view(nova).substr(0, igual + 1));
        });
    };
    std::vector<char*> variaveis;
    for (char** v = environ; v != nullptr && *v != nullptr; ++v) {
        if (!substituida(*v)) variaveis.push_back(*v);
    }
    for (const std::string& nova : novas) variaveis.push_back(const_cast<char*>(nova.c_str()));
    variaveis.push_back(nullptr);
    return variaveis;
}

Preparo preparar(const OpcoesProcesso& opcoes, const std::optional<Cano>& saida,
                 const std::optional<Cano>& erros, const Cano& aviso) {
    Preparo preparo;
    preparo.caminhos = caminhos_do_programa(opcoes.argumentos.front());
    for (const std::string& a : opcoes.argumentos) preparo.argv.push_back(const_cast<char*>(a.c_str()));
    preparo.argv.push_back(nullptr);
    if (!opcoes.ambiente.empty()) {
        preparo.variaveis = ambiente_com(opcoes.ambiente);
        preparo.ambiente = preparo.variaveis.data();
    }
    preparo.herdado = opcoes.herdado;
    const auto ligacao = [](Destino destino, const std::optional<Cano>& cano) {
        return cano ? Ligacao{Destino::capturado, cano->escrita.fd()} : Ligacao{destino, -1};
    };
    const Destino entrada = opcoes.entrada == Destino::nulo ? Destino::nulo : Destino::herdado;
    preparo.ligacoes = {Ligacao{entrada, -1}, ligacao(opcoes.saida, saida), ligacao(opcoes.erros, erros)};
    preparo.aviso = aviso.escrita.fd();
    return preparo;
}

// From here to `iniciar_filho`: the child, between its start and the exec.

[[noreturn]] void falhar_no_filho(int aviso, int erro) {
    while (::write(aviso, &erro, sizeof erro) < 0 && errno == EINTR) {
    }
    ::_exit(FALHA_NO_FILHO);
}

// Default handling and an empty mask, whatever this process set: handlers
// go back to the default (none of ours may run in the child), and so do the
// signals a program expects to find that way even if we ignore them.
void restaurar_sinais() {
    sigset_t padrao;
    sigemptyset(&padrao);
    for (const int s : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD}) sigaddset(&padrao, s);
    for (int s = 1; s < NSIG; ++s) {
        struct sigaction atual {};
        if (::sigaction(s, nullptr, &atual) != 0 || atual.sa_handler == SIG_DFL) continue;
        if (atual.sa_handler == SIG_IGN && sigismember(&padrao, s) == 0) continue;
        struct sigaction nova {};
        nova.sa_handler = SIG_DFL;
        ::sigaction(s, &nova, nullptr);
    }
    sigset_t vazio;
    sigemptyset(&vazio);
    ::sigprocmask(SIG_SETMASK, &vazio, nullptr);
}

// A descriptor on a standard number (this process had that stream closed)
// is copied above them, so that putting the streams in place cannot
// overwrite it.
int acima_dos_padroes(int fd) {
    return fd > STDERR_FILENO ? fd : ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
}

bool ligar(int alvo, const Ligacao& ligacao) {
    if (ligacao.destino == Destino::herdado) return true;
    if (ligacao.destino == Destino::capturado) return ::dup2(ligacao.origem, alvo) == alvo;
    const int nulo = ::open("/dev/null", alvo == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (nulo < 0 || nulo == alvo) return nulo == alvo;
    const bool ligado = ::dup2(nulo, alvo) == alvo;
    ::close(nulo);
    return ligado;
}

void ligar_padroes(const Preparo& preparo, int aviso) {
    std::array<Ligacao, 3> ligacoes = preparo.ligacoes;
    for (Ligacao& l : ligacoes) {
        if (l.destino != Destino::capturado) continue;
        l.origem = acima_dos_padroes(l.origem);
        if (l.origem < 0) falhar_no_filho(aviso, errno);
    }
    for (int alvo = STDIN_FILENO; alvo <= STDERR_FILENO; ++alvo) {
        if (!ligar(alvo, ligacoes[static_cast<std::size_t>(alvo)])) falhar_no_filho(aviso, errno);
    }
    // Our own descriptors are close-on-exec already; this also keeps any a
    // library opened without it from reaching the program.
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    // Except the one it is meant to have.
    if (preparo.herdado >= 0 && ::fcntl(preparo.herdado, F_SETFD, 0) != 0) falhar_no_filho(aviso, errno);
}

// The program gets the limit of open files we were started with; should
// that fail, it keeps ours, which is only higher.
void devolver_limite_de_arquivos(const Preparo& preparo) {
    struct rlimit limite {};
    if (preparo.limite_de_arquivos == 0 || ::getrlimit(RLIMIT_NOFILE, &limite) != 0) return;
    limite.rlim_cur = preparo.limite_de_arquivos;
    ::setrlimit(RLIMIT_NOFILE, &limite);
}

// Tries each place in turn, as posix_spawnp does: a missing or forbidden file
// sends the search on, any other failure ends it; a forbidden file found on
// the way is the reason given when nothing ran.
[[noreturn]] void trocar_pelo_programa(const Preparo& preparo, int aviso) {
    bool negado = false;
    int erro = ENOENT;
    for (const std::string& caminho : preparo.caminhos) {
        ::execve(caminho.c_str(), preparo.argv.data(), preparo.ambiente);
        erro = errno;
        if (erro == EACCES) {
            negado = true;
        } else if (erro != ENOENT && erro != ENOTDIR && erro != ESTALE && erro != ENODEV && erro != ETIMEDOUT) {
            falhar_no_filho(aviso, erro);
        }
    }
    falhar_no_filho(aviso, negado ? EACCES : erro);
}

[[noreturn]] void iniciar_filho(const Preparo& preparo) {
    restaurar_sinais();
    const int aviso = acima_dos_padroes(preparo.aviso);
    if (aviso < 0) falhar_no_filho(preparo.aviso, errno);
    // Own process group, so a kill reaches anything the program started.
    if (::setpgid(0, 0) != 0) falhar_no_filho(aviso, errno);
    // The program dies with us, even when we are killed outright. The kernel
    // sends this when the thread that forked ends, not the whole process;
    // `executar` waits for the child on that same thread, so it fires only
    // once we are gone.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) falhar_no_filho(aviso, errno);
    // Our program may have died before the line above took effect.
    if (::getppid() != preparo.pai) ::_exit(FALHA_NO_FILHO);
    ligar_padroes(preparo, aviso);
    devolver_limite_de_arquivos(preparo);
    trocar_pelo_programa(preparo, aviso);
}

// vfork, as posix_spawn does: a fork would copy the page tables of a large
// process only for the child to exec at once. Every signal stays blocked
// meanwhile, so that no handler of ours runs in the child, on our memory,
// before it has put the defaults back.
std::expected<pid_t, std::error_code> bifurcar(const Preparo& preparo) {
    sigset_t todos;
    sigfillset(&todos);
    sigset_t antes;
    ::pthread_sigmask(SIG_SETMASK, &todos, &antes);
    const pid_t pid = ::vfork();
    if (pid == 0) iniciar_filho(preparo);
    const std::error_code erro = ultimo_erro();
    ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    if (pid < 0) return std::unexpected(erro);
    return pid;
}

// What the child reported: nothing once the program is running (the exec
// closed the pipe), else why it could not start.
std::optional<int> erro_ao_iniciar(const Descritor& leitura) {
    int erro = 0;
    ssize_t lidos = 0;
    do {
        lidos = ::read(leitura.fd(), &erro, sizeof erro);
    } while (lidos < 0 && errno == EINTR);
    if (lidos != static_cast<ssize_t>(sizeof erro)) return std::nullopt;
    return erro;
}

void recolher(pid_t pid) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// One captured stream, open until the child closes its end.
struct Fluxo {
    Descritor leitura{-1};
    bool e_saida = true;  // standard output, else standard error
};

class Execucao {
public:
    // `pidfd` names the child (-1 where the kernel gives none).
    Execucao(const OpcoesProcesso& opcoes, pid_t pid, int pidfd)
        : opcoes_(opcoes), pid_(pid), pidfd_(pidfd), inicio_(Relogio::now()) {}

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

    // How long a wait may last before the limits are looked at: not at all
    // bounded when nothing is watched, or when the despertador says when.
    int espera_maxima() const {
        const bool avisado = opcoes_.despertador >= 0 && !opcoes_.limite_tempo;
        return vigiado() && !avisado ? static_cast<int>(INTERVALO.count()) : -1;
    }

    // The despertador among the descriptors a wait polls, until the child is
    // being ended (it stays readable from then on).
    void esperar_despertador(std::vector<pollfd>& pedidos) const {
        if (opcoes_.despertador >= 0 && !encerrado_) pedidos.push_back({opcoes_.despertador, POLLIN, 0});
    }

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
        esperar_despertador(pedidos);
        const int prontos = ::poll(pedidos.data(), pedidos.size(), espera_maxima());
        if (prontos < 0 && errno != EINTR) {
            encerrar(FimProcesso::cancelado);
            return;
        }
        std::array<char, 65536> bloco;  // filled by read(2): no need to zero it
        for (std::size_t i = 0; i < fluxos_.size() && prontos > 0; ++i) {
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
                esperar_saida();
                verificar_limites();
            }
        }
    }

    // Until the child exits or the limits are due for a look: its pidfd
    // turns readable the moment it exits; without one, a short sleep.
    void esperar_saida() const {
        if (pidfd_ < 0) {
            std::this_thread::sleep_for(INTERVALO / 4);
            return;
        }
        std::vector<pollfd> pedidos{{pidfd_, POLLIN, 0}};
        esperar_despertador(pedidos);
        ::poll(pedidos.data(), pedidos.size(), espera_maxima());
    }

    const OpcoesProcesso& opcoes_;
    pid_t pid_;
    int pidfd_;
    Relogio::time_point inicio_;
    std::vector<Fluxo> fluxos_;
    ResultadoProcesso resultado_;
    bool encerrado_ = false;
    FimProcesso motivo_ = FimProcesso::saiu;
};

// The pidfd calls directly: glibc 2.36's <sys/pidfd.h> declares its wrappers
// without C linkage, so C++ cannot link them.
int abrir_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U)); }

bool matar_pelo_pidfd(int pidfd) { return ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U) == 0; }

// A running child, with a descriptor that names it and no other process even
// once it has been reaped (-1 where the kernel gives none).
struct Filho {
    pid_t pid;
    int pidfd;
};

// Every child started and not yet reaped, for the program's end.
struct Filhos {
    std::mutex mutex;
    std::vector<Filho> vivos;
    bool encerrados = false;
};

// Never destroyed: children may still be running while the process exits.
Filhos& filhos() {
    static auto* const estado = new Filhos;
    return *estado;
}

// Keeps a child in the list from its start until it has been reaped.
class Inscricao {
public:
    // With the list's lock held, right after the fork.
    explicit Inscricao(pid_t pid) : pid_(pid), pidfd_(abrir_pidfd(pid)) {
        filhos().vivos.push_back({pid_, pidfd_.fd()});
    }
    ~Inscricao() {
        std::lock_guard trava(filhos().mutex);
        std::erase_if(filhos().vivos, [this](const Filho& f) { return f.pid == pid_; });
    }
    Inscricao(const Inscricao&) = delete;
    Inscricao& operator=(const Inscricao&) = delete;

    int pidfd() const { return pidfd_.fd(); }

private:
    pid_t pid_;
    Descritor pidfd_;
};

// Waits until every descriptor reports its process gone, or the deadline.
void aguardar_fins(std::vector<pollfd> esperas, Relogio::time_point limite) {
    while (true) {
        bool resta = false;
        for (const pollfd& e : esperas) resta = resta || e.fd >= 0;
        const auto agora = Relogio::now();
        if (!resta || agora >= limite) return;
        const auto falta = std::chrono::ceil<std::chrono::milliseconds>(limite - agora);
        if (::poll(esperas.data(), esperas.size(), static_cast<int>(falta.count())) < 0 && errno != EINTR) return;
        for (pollfd& e : esperas) {
            if (e.revents != 0) e.fd = -1;
        }
    }
}

}  // namespace

void elevar_limite_de_arquivos() {
    struct rlimit limite {};
    if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur >= limite.rlim_max) return;
    const rlim_t de_partida = limite.rlim_cur;
    limite.rlim_cur = limite.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limite) == 0) limite_de_arquivos_de_partida = de_partida;
}

void encerrar_processos() {
    std::lock_guard trava(filhos().mutex);
    filhos().encerrados = true;
    std::vector<pollfd> esperas;
    for (const Filho& f : filhos().vivos) {
        if (f.pidfd < 0) {
            ::kill(-f.pid, SIGKILL);
            ::kill(f.pid, SIGKILL);
            continue;
        }
        // Signalled through its descriptor, the child cannot be a stranger
        // that inherited its number; while it is not reaped, neither can its
        // process group.
        if (matar_pelo_pidfd(f.pidfd)) ::kill(-f.pid, SIGKILL);
        esperas.push_back({f.pidfd, POLLIN, 0});
    }
    aguardar_fins(std::move(esperas), Relogio::now() + PRAZO_AO_ENCERRAR);
}

std::expected<ResultadoProcesso, std::error_code> executar(const OpcoesProcesso& opcoes) {
    if (opcoes.argumentos.empty() || (opcoes.herdado >= 0 && opcoes.herdado <= STDERR_FILENO)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }

    std::optional<Cano> saida;
    std::optional<Cano> erros;
    for (auto [destino, cano] : {std::pair{opcoes.saida, &saida}, std::pair{opcoes.erros, &erros}}) {
        if (destino != Destino::capturado) continue;
        auto aberto = abrir_cano();
        if (!aberto) return std::unexpected(aberto.error());
        *cano = std::move(*aberto);
    }
    auto aviso = abrir_cano();
    if (!aviso) return std::unexpected(aviso.error());

    const Preparo preparo = preparar(opcoes, saida, erros, *aviso);
    std::unique_lock trava(filhos().mutex);
    if (filhos().encerrados) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    const auto pid = bifurcar(preparo);
    if (!pid) return std::unexpected(pid.error());
    const Inscricao inscricao(*pid);
    trava.unlock();
    aviso->escrita.fechar();
    if (const auto erro = erro_ao_iniciar(aviso->leitura)) {
        recolher(*pid);
        return std::unexpected(std::error_code(*erro, std::system_category()));
    }

    Execucao execucao(opcoes, *pid, inscricao.pidfd());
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
