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

bool e_arquivo(const std::filesystem::path& caminho) {
    struct stat info {};
    return ::stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Beside the running program, where it is installed, else where this build
// made it (the program, the tests and benchmarks run from the build tree). Blanks and colons separate the
// entries of LD_PRELOAD: a path holding one cannot be given there.
std::optional<std::string> achar_biblioteca() {
    std::vector<std::filesystem::path> candidatas;
    std::error_code erro;
    const auto executavel = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (!erro) candidatas.push_back(executavel.parent_path() / NOME_BIBLIOTECA);
#ifdef BRIVEL_ESPERA_INSTALADA
    candidatas.emplace_back(BRIVEL_ESPERA_INSTALADA);
#endif
#ifdef BRIVEL_ESPERA_CONSTRUIDA
    candidatas.emplace_back(BRIVEL_ESPERA_CONSTRUIDA);
#endif
    for (const auto& caminho : candidatas) {
        const std::string& texto = caminho.native();
        if (caminho.is_absolute() && texto.find_first_of(" \t\n:") == std::string::npos && e_arquivo(caminho)) {
            return texto;
        }
    }
    return std::nullopt;
}

const std::optional<std::string>& biblioteca_espera() {
    static const std::optional<std::string> achada = achar_biblioteca();
    return achada;
}

}  // namespace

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
    opcoes = opcoes_sonda(ffprobe, ESPERA_MARCADOR, sonda->ultima_);
    std::string variavel = ESPERA_VARIAVEL "=";
    texto::anexar_numero(variavel, static_cast<std::uint64_t>(numero));
    opcoes.ambiente = {"LD_PRELOAD=" + *biblioteca, std::move(variavel)};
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
    auto info = ler_resposta_sonda(arquivo, {true, std::move(resultado->saida), ultima_.linha()});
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
