#include "midia/sonda_retida.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "midia/espera/espera.h"
#include "texto.hpp"

namespace conversao {

namespace {

// How often a job's cancel flag is looked at while the released probe runs.
constexpr std::chrono::milliseconds INTERVALO{20};

constexpr const char* NOME_BIBLIOTECA = "libbrivel-espera.so";

// Owned by this user or by root, and writable by no one else (a group or
// anyone), so that only they could have put there what it holds.
bool confiavel(const struct stat& info) {
    return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path& biblioteca_nomeada() {
    static std::filesystem::path nomeada;
    return nomeada;
}

// The door library, held open by this process for its whole life: the probe
// preloads it through this process's /proc entry for the descriptor, so it
// loads the very file that was checked, whatever later becomes of its name.
struct Biblioteca {
    so::Descritor arquivo;
    std::string preload;
};

// The library at `caminho` when it is a regular file (not a link), and it
// and its folder are both trustworthy; each is checked on a descriptor of
// its own, with no time between the check and the use for anyone to swap
// them.
std::optional<Biblioteca> abrir_confiavel(const std::filesystem::path& caminho) {
    struct stat info {};
    const so::Descritor pasta(::open(caminho.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (pasta.fd() < 0 || ::fstat(pasta.fd(), &info) != 0 || !confiavel(info)) return std::nullopt;
    so::Descritor arquivo(::openat(pasta.fd(), caminho.filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (arquivo.fd() < 0 || ::fstat(arquivo.fd(), &info) != 0 || !S_ISREG(info.st_mode) || !confiavel(info)) {
        return std::nullopt;
    }
    std::string preload = "/proc/";
    texto::anexar_numero(preload, static_cast<std::uint64_t>(::getpid()));
    preload += "/fd/";
    texto::anexar_numero(preload, static_cast<std::uint64_t>(arquivo.fd()));
    // A /proc of another pid namespace would name some other process's
    // descriptor: the name must lead to this very file.
    struct stat visto {};
    if (::stat(preload.c_str(), &visto) != 0 || visto.st_dev != info.st_dev || visto.st_ino != info.st_ino) {
        return std::nullopt;
    }
    return Biblioteca{std::move(arquivo), std::move(preload)};
}

// Only where the program's own installation puts it: BRIVEL_ESPERA_PASTA
// from the running program's folder (../lib/brivel-zeviziz when installed
// under bin/), wherever the prefix was put at install time. Nothing beside
// the program, and no path of the build tree: a program run from there finds
// the copy the build puts in the same place, and the tests name theirs.
std::optional<Biblioteca> achar_biblioteca() {
    if (!biblioteca_nomeada().empty()) return abrir_confiavel(biblioteca_nomeada());
    std::error_code erro;
    const auto executavel = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro || !executavel.is_absolute()) return std::nullopt;
    return abrir_confiavel(executavel.parent_path() / BRIVEL_ESPERA_PASTA / NOME_BIBLIOTECA);
}

const std::optional<Biblioteca>& biblioteca_espera() {
    static const std::optional<Biblioteca> achada = achar_biblioteca();
    return achada;
}

}  // namespace

void SondaRetida::usar_biblioteca(std::filesystem::path arquivo) { biblioteca_nomeada() = std::move(arquivo); }

SondaRetida::SondaRetida(so::Descritor porta, so::Descritor ponta_do_filho, so::Descritor despertador)
    : porta_(std::move(porta)), ponta_do_filho_(std::move(ponta_do_filho)), despertador_(std::move(despertador)) {}

void SondaRetida::abandonar() {
    abandonar_ = true;
    const std::uint64_t um = 1;
    [[maybe_unused]] const ssize_t escritos = ::write(despertador_.fd(), &um, sizeof um);
}

std::unique_ptr<SondaRetida> SondaRetida::iniciar(const std::filesystem::path& ffprobe) {
    const auto& biblioteca = biblioteca_espera();
    if (!biblioteca || std::getenv("LD_PRELOAD") != nullptr) return nullptr;
    std::array<int, 2> fds{};
    // A sequenced-packet socket hands the argument over as one message.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds.data()) != 0) return nullptr;
    so::Descritor porta(fds[0]);
    so::Descritor ponta(fds[1]);
    // The child's standard streams take the numbers up to 2.
    if (ponta.fd() <= STDERR_FILENO) ponta = so::Descritor(::fcntl(ponta.fd(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (ponta.fd() < 0) return nullptr;
    const int numero = ponta.fd();
    so::Descritor despertador(::eventfd(0, EFD_CLOEXEC));
    if (despertador.fd() < 0) return nullptr;

    std::unique_ptr<SondaRetida> sonda(new SondaRetida(std::move(porta), std::move(ponta), std::move(despertador)));
    so::OpcoesProcesso& opcoes = sonda->opcoes_;
    opcoes = opcoes_sonda(ffprobe, ESPERA_MARCADOR, sonda->erros_);
    std::string variavel = ESPERA_VARIAVEL "=";
    texto::anexar_numero(variavel, static_cast<std::uint64_t>(numero));
    opcoes.ambiente = {"LD_PRELOAD=" + biblioteca->preload, std::move(variavel)};
    opcoes.herdado = numero;
    opcoes.cancelar = &sonda->abandonar_;
    opcoes.despertador = sonda->despertador_.fd();
    try {
        // The runner waits for the child on the thread that started it.
        sonda->execucao_ = std::async(std::launch::async, [s = sonda.get()] { return so::executar(s->opcoes_); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return sonda;
}

SondaRetida::~SondaRetida() {
    abandonar();
    porta_.fechar();
    if (execucao_.valid()) execucao_.wait();
}

std::optional<InfoMidia> SondaRetida::soltar(const std::filesystem::path& arquivo, const Cancelar* cancelar) {
    if (!execucao_.valid()) return std::nullopt;
    const std::string argumento = argumento_arquivo(arquivo);
    ssize_t enviados = 0;
    do {
        enviados = ::send(porta_.fd(), argumento.data(), argumento.size(), MSG_NOSIGNAL);
    } while (enviados < 0 && errno == EINTR);
    if (enviados != static_cast<ssize_t>(argumento.size())) return std::nullopt;
    while (execucao_.wait_for(INTERVALO) != std::future_status::ready) {
        if (cancelar != nullptr && cancelar->load(std::memory_order_relaxed)) abandonar();
    }
    auto resultado = execucao_.get();
    if (!resultado || !resultado->sucesso()) return std::nullopt;
    auto info = ler_resposta_sonda(arquivo, erros_.resposta(true, std::move(resultado->saida)));
    if (!info) return std::nullopt;
    return std::move(*info);
}

std::expected<InfoMidia, ErroConversao> sondar_retida_ou_nao(std::unique_ptr<SondaRetida> retida,
                                                            const std::filesystem::path& ffprobe,
                                                            const std::filesystem::path& arquivo,
                                                            const Cancelar* cancelar) {
    if (retida) {
        if (auto info = retida->soltar(arquivo, cancelar)) return std::move(*info);
        retida.reset();
        if (cancelar != nullptr && cancelar->load()) return std::unexpected(erros::Cancelado{});
    }
    return sondar_midia(ffprobe, arquivo, cancelar);
}

}  // namespace conversao
