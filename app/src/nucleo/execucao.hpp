// Where the back-end's work runs: the main thread (the window's event loop,
// or the test harness's loop), a few worker threads for the commands' short
// tasks, and one thread of its own for each job that touches files.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brivel {

// Work handed to the main thread: every reply and every event reaches the
// page from there, in the order it was posted.
class FilaPrincipal {
public:
    virtual ~FilaPrincipal() = default;
    // Callable from any thread; never runs `trabalho` on the calling one.
    virtual void postar(std::function<void()> trabalho) = 0;
};

// The main thread's queue for a host without an event loop of its own: the
// host's loop takes each piece of work and runs it.
class FilaBloqueante final : public FilaPrincipal {
public:
    void postar(std::function<void()> trabalho) override;
    // The next piece of work, waiting for one as long as it takes.
    std::function<void()> proximo();
    // The same, waiting until `limite`; empty when none came by then.
    std::function<void()> proximo(std::chrono::steady_clock::time_point limite);

private:
    // With the lock held and the queue not empty.
    std::function<void()> retirar();

    std::mutex mutex_;
    std::condition_variable chegou_;
    std::deque<std::function<void()>> fila_;
};

// The text of a job that ended without a result: "task 3 panicked with
// message \"...\"", or "task 3 panicked" when the failure says nothing.
std::string texto_falha_tarefa(std::uint64_t numero, const std::optional<std::string>& mensagem);

// The text when no thread could be made for a job.
std::string texto_sem_thread_de_tarefa(std::string_view erro_sistema);

class Execucao {
public:
    // What a job's failure is reported to: the finished failure text.
    using AoFalhar = std::function<void(std::string texto)>;

    explicit Execucao(unsigned trabalhadores = 2);
    // Waits for every task and every job to end.
    ~Execucao();
    Execucao(const Execucao&) = delete;
    Execucao& operator=(const Execucao&) = delete;

    // Runs a short task on a worker thread, in the order given. The workers
    // start on first use.
    void tarefa(std::function<void()> trabalho);

    // Runs `trabalho` on a new thread of its own, so that a job that waits
    // on files never holds a worker. When it throws, or no thread can be
    // made, `ao_falhar` gets the failure text instead, on the job's thread or
    // on the calling one.
    void bloqueante(std::function<void()> trabalho, AoFalhar ao_falhar);

private:
    void trabalhar();
    void rodar_job(std::uint64_t numero, const std::function<void()>& trabalho, const AoFalhar& ao_falhar);
    void terminar_job();

    unsigned maximo_trabalhadores_;
    std::mutex mutex_;
    std::condition_variable mudou_;
    std::deque<std::function<void()>> fila_;
    std::vector<std::thread> trabalhadores_;
    bool encerrando_ = false;
    std::uint64_t jobs_rodando_ = 0;
    std::uint64_t ultimo_job_ = 0;
};

}  // namespace brivel
