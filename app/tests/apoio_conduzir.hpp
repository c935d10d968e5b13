// Drives the back-end's headless harness as a child process: calls go in as
// JSON lines on its standard input, replies and events come out as JSON lines
// on its standard output. The harness sees only the environment a test gives
// it, so PATH, the locale variables and BRIVEL_* are exactly the test's.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "so/arquivos.hpp"

extern char** environ;

namespace brivel::teste {

// Generous: a wait only guards against a hung harness, it measures nothing.
inline constexpr std::chrono::seconds PRAZO_PADRAO{120};

// Every variable the child sees, by name.
using VariaveisAmbiente = std::map<std::string, std::string>;

inline std::string decimal(long long n) {
    char buf[24];
    return {buf, std::to_chars(buf, buf + sizeof buf, n).ptr};
}

namespace detalhe {

struct Cano {
    conversao::so::Descritor leitura;
    conversao::so::Descritor escrita;
};

inline Cano novo_cano() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2: " << std::strerror(errno);
    return {conversao::so::Descritor(fds[0]), conversao::so::Descritor(fds[1])};
}

// The sanitizers' settings of the test run reach every child, so that a
// report in the harness ends it the same way it would end the tests.
inline void herdar_sanitizadores(VariaveisAmbiente& ambiente) {
    for (const char* nome : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* valor = std::getenv(nome)) ambiente.emplace(nome, valor);
    }
}

// Where each of the child's standard streams comes from: a descriptor of
// ours, or -1 for /dev/null (stdin) or this process's own stream (the others).
struct Fluxos {
    int entrada = -1;
    int saida = -1;
};

// Starts argv[0] (a path, no search, no shell) in `pasta` with exactly this
// environment. The child starts with every signal at its default and none
// blocked, as a program started from a desktop does.
inline pid_t iniciar(const std::vector<std::string>& argv, char* const* ambiente, const std::filesystem::path& pasta,
                     Fluxos fluxos) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (fluxos.entrada >= 0) {
        posix_spawn_file_actions_adddup2(&acoes, fluxos.entrada, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (fluxos.saida >= 0) posix_spawn_file_actions_adddup2(&acoes, fluxos.saida, STDOUT_FILENO);
    if (!pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t vazio;
    sigset_t todos;
    sigemptyset(&vazio);
    sigfillset(&todos);
    posix_spawnattr_setsigmask(&atributos, &vazio);
    posix_spawnattr_setsigdefault(&atributos, &todos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argumentos;
    for (const std::string& a : argv) argumentos.push_back(const_cast<char*>(a.c_str()));
    argumentos.push_back(nullptr);
    pid_t filho = -1;
    const int erro = ::posix_spawn(&filho, argumentos.front(), &acoes, &atributos, argumentos.data(), ambiente);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) {
        ADD_FAILURE() << "cannot start " << argv.front() << ": " << std::strerror(erro);
        return -1;
    }
    return filho;
}

// The exit code, or 128 + the signal that ended it, as a shell reports it.
inline int situacao_de_saida(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

inline int esperar_processo(pid_t filho) {
    int status = 0;
    while (::waitpid(filho, &status, 0) == -1) {
        if (errno != EINTR) return -1;
    }
    return situacao_de_saida(status);
}

}  // namespace detalhe

// One line of the harness's output: its bytes as read (without the line
// end) and the same parsed, a discarded value when it is no JSON.
struct LinhaSaida {
    std::string texto;
    nlohmann::json json;

    bool e_evento() const { return json.is_object() && json.contains("event"); }
};

// The answer to one call, as the harness wrote it.
struct Resposta {
    std::string linha;       // the whole line, "" when none came
    bool resolvida = false;  // "ok" rather than "err"
    std::string valor;       // the reply or the rejection exactly as written
    nlohmann::json json;     // the same, parsed
    std::size_t posicao = 0;  // its index among the lines read
};

// The harness running with one environment, from its start to its exit.
class NucleoConduzido {
public:
    explicit NucleoConduzido(VariaveisAmbiente ambiente, const std::filesystem::path& pasta_de_trabalho = {},
                             std::filesystem::path programa = CONDUZIR_NUCLEO) {
        // A harness that died must fail the test, not end the test program
        // at our next write; the child gets the default back.
        std::signal(SIGPIPE, SIG_IGN);
        detalhe::herdar_sanitizadores(ambiente);
        std::vector<std::string> pares;
        for (const auto& [nome, valor] : ambiente) pares.push_back(nome + "=" + valor);
        std::vector<char*> ambiente_c;
        for (std::string& par : pares) ambiente_c.push_back(par.data());
        ambiente_c.push_back(nullptr);

        detalhe::Cano entrada = detalhe::novo_cano();
        detalhe::Cano saida = detalhe::novo_cano();
        filho_ = detalhe::iniciar({programa.string()}, ambiente_c.data(), pasta_de_trabalho,
                                  {entrada.leitura.fd(), saida.escrita.fd()});
        entrada_ = std::move(entrada.escrita);
        saida_ = std::move(saida.leitura);
    }

    ~NucleoConduzido() {
        if (filho_ > 0) encerrar();
    }
    NucleoConduzido(const NucleoConduzido&) = delete;
    NucleoConduzido& operator=(const NucleoConduzido&) = delete;

    // Sends {"id":N,"cmd":...,"args":...} with the next id and returns it.
    int chamar(std::string_view comando, const nlohmann::json& argumentos = nlohmann::json::object()) {
        const int id = proximo_id_++;
        enviar_linha(nlohmann::json{{"id", id}, {"cmd", comando}, {"args", argumentos}}.dump());
        return id;
    }

    // Sends {"id":N,"cmd":...,"raw":TEXT}: the arguments as the page's
    // bytes, whether or not they are a JSON object.
    int chamar_bruto(std::string_view comando, std::string_view bruto) {
        const int id = proximo_id_++;
        enviar_linha(nlohmann::json{{"id", id}, {"cmd", comando}, {"raw", bruto}}.dump());
        return id;
    }

    void enviar_linha(std::string_view linha) {
        std::string texto(linha);
        texto += '\n';
        std::string_view resto = texto;
        while (!resto.empty()) {
            const ssize_t n = ::write(entrada_.fd(), resto.data(), resto.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ADD_FAILURE() << "the harness no longer reads its input: " << std::strerror(errno);
                return;
            }
            resto.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The index of the first line from `desde` on that satisfies the
    // predicate, reading more as needed; none when the output ends or the
    // deadline passes first.
    std::optional<std::size_t> esperar(const std::function<bool(const LinhaSaida&)>& predicado,
                                       std::size_t desde = 0, std::chrono::seconds prazo = PRAZO_PADRAO) {
        const auto limite = std::chrono::steady_clock::now() + prazo;
        for (std::size_t i = desde;; ++i) {
            while (i >= linhas_.size()) {
                if (!ler_mais(limite)) {
                    ADD_FAILURE() << "the awaited line never came; lines read:\n" << historico();
                    return std::nullopt;
                }
            }
            if (predicado(linhas_[i])) return i;
        }
    }

    // The reply to call `id`, wherever it is among the lines.
    Resposta resposta(int id, std::chrono::seconds prazo = PRAZO_PADRAO) {
        const auto posicao = esperar(
            [id](const LinhaSaida& l) { return l.json.is_object() && l.json.contains("id") && l.json["id"] == id; },
            0, prazo);
        if (!posicao) return {};
        return desmontar(*posicao, id);
    }

    // Closes the harness's input, reads what it still writes and waits for
    // it to end: its exit code, 128 + signal, or -1 when it had to be killed
    // past the deadline.
    int encerrar(std::chrono::seconds prazo = PRAZO_PADRAO) {
        entrada_.fechar();
        const auto limite = std::chrono::steady_clock::now() + prazo;
        while (ler_mais(limite)) {
        }
        if (!fim_da_saida_) {
            ADD_FAILURE() << "the harness did not end after its input closed";
            ::kill(filho_, SIGKILL);
            detalhe::esperar_processo(std::exchange(filho_, -1));
            return -1;
        }
        return detalhe::esperar_processo(std::exchange(filho_, -1));
    }

    // Sends `sinal` to the harness, reads what it still writes and waits for
    // it to end: its raw wait status, or none when it had to be killed past
    // the deadline.
    std::optional<int> sinalizar(int sinal, std::chrono::seconds prazo = PRAZO_PADRAO) {
        ::kill(filho_, sinal);
        const auto limite = std::chrono::steady_clock::now() + prazo;
        while (ler_mais(limite)) {
        }
        if (!fim_da_saida_) {
            ADD_FAILURE() << "the harness did not end after signal " << sinal;
            ::kill(filho_, SIGKILL);
            detalhe::esperar_processo(std::exchange(filho_, -1));
            return std::nullopt;
        }
        int status = 0;
        while (::waitpid(filho_, &status, 0) == -1 && errno == EINTR) {
        }
        filho_ = -1;
        return status;
    }

    pid_t pid() const { return filho_; }
    const std::vector<LinhaSaida>& linhas() const { return linhas_; }
    std::size_t lidas() const { return linhas_.size(); }

    // Every line read, for failure messages.
    std::string historico() const {
        std::string texto;
        for (const LinhaSaida& l : linhas_) texto += "  " + l.texto + "\n";
        return texto;
    }

private:
    // Appends what the harness wrote; false when its output has ended or the
    // deadline passed.
    bool ler_mais(std::chrono::steady_clock::time_point limite) {
        if (fim_da_saida_) return false;
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        if (resta.count() <= 0) return false;
        pollfd espera{saida_.fd(), POLLIN, 0};
        const int prontos = ::poll(&espera, 1, static_cast<int>(resta.count()));
        if (prontos < 0 && errno == EINTR) return true;
        if (prontos <= 0) return false;
        char bloco[65536];
        const ssize_t n = ::read(saida_.fd(), bloco, sizeof bloco);
        if (n < 0 && errno == EINTR) return true;
        if (n <= 0) {
            fim_da_saida_ = true;
            return false;
        }
        pendente_.append(bloco, static_cast<std::size_t>(n));
        for (std::size_t fim = pendente_.find('\n'); fim != std::string::npos; fim = pendente_.find('\n')) {
            std::string texto = pendente_.substr(0, fim);
            pendente_.erase(0, fim + 1);
            nlohmann::json json = nlohmann::json::parse(texto, nullptr, false);
            linhas_.push_back({std::move(texto), std::move(json)});
        }
        return true;
    }

    // Splits {"id":N,"ok":VALUE} or {"id":N,"err":VALUE} into its parts,
    // keeping VALUE's own bytes.
    Resposta desmontar(std::size_t posicao, int id) const {
        Resposta r;
        r.linha = linhas_[posicao].texto;
        r.posicao = posicao;
        const std::string cabeca = "{\"id\":" + decimal(id) + ",";
        for (const auto& [chave, resolvida] : {std::pair{"\"ok\":", true}, std::pair{"\"err\":", false}}) {
            const std::string inicio = cabeca + chave;
            if (r.linha.starts_with(inicio) && r.linha.ends_with('}')) {
                r.resolvida = resolvida;
                r.valor = r.linha.substr(inicio.size(), r.linha.size() - inicio.size() - 1);
                r.json = nlohmann::json::parse(r.valor, nullptr, false);
                return r;
            }
        }
        ADD_FAILURE() << "not a reply line: " << r.linha;
        return r;
    }

    pid_t filho_ = -1;
    conversao::so::Descritor entrada_{-1};
    conversao::so::Descritor saida_{-1};
    std::string pendente_;
    bool fim_da_saida_ = false;
    std::vector<LinhaSaida> linhas_;
    int proximo_id_ = 1;
};

// Polls until `condicao` holds (a stand-in program's log, written by a child
// the harness does not wait for); false when the deadline passes first.
inline bool aguardar_ate(const std::function<bool()>& condicao, std::chrono::seconds prazo = PRAZO_PADRAO) {
    const auto limite = std::chrono::steady_clock::now() + prazo;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace brivel::teste
