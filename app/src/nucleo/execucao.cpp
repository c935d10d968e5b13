/*
 * Runs the back-end's work off the main thread in two ways. tarefa queues short tasks on a pool of
 * workers made on demand, up to a maximum, while bloqueante gives each long job its own detached
 * thread and counts it so the destructor can wait. One mutex and condition variable guard the
 * queue, the shutdown flag and the job count. FilaBloqueante is a separate guarded queue whose
 * proximo waits for work, with or without a deadline.
 */
#include "nucleo/execucao.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "conversao/erros.hpp"
#include "nucleo/json_leitura.hpp"

namespace brivel {

std::string texto_falha_tarefa(std::uint64_t numero, const std::optional<std::string>& mensagem) {
    // Job 3 that threw something other than a std::exception gives just "task 3 panicked".
    std::string texto = "task " + std::to_string(numero) + " panicked";
    // The path display turns invalid UTF-8 into U+FFFD first.
    if (mensagem) texto += " with message " + entre_aspas(conversao::texto_caminho(std::filesystem::path(*mensagem)));
    return texto;
}

std::string texto_sem_thread_de_tarefa(std::string_view erro_sistema) {
    return "OS can't spawn worker thread: " + std::string(erro_sistema);
}

void FilaBloqueante::postar(std::function<void()> trabalho) {
    {
        std::lock_guard trava(mutex_);
        fila_.push_back(std::move(trabalho));
    }
    // Notified after the lock is released, so the woken thread does not block straight away on a
    // mutex still held.
    chegou_.notify_one();
}

std::function<void()> FilaBloqueante::proximo() {
    std::unique_lock trava(mutex_);
    chegou_.wait(trava, [this] { return !fila_.empty(); });
    return retirar();
}

std::function<void()> FilaBloqueante::proximo(std::chrono::steady_clock::time_point limite) {
    std::unique_lock trava(mutex_);
    // On timeout with nothing queued the result is an empty function, which the caller must test
    // before calling.
    if (!chegou_.wait_until(trava, limite, [this] { return !fila_.empty(); })) return {};
    return retirar();
}

std::function<void()> FilaBloqueante::retirar() {
    std::function<void()> trabalho = std::move(fila_.front());
    fila_.pop_front();
    return trabalho;
}

// A pool of zero would leave every queued task waiting forever, so it is raised to one.
Execucao::Execucao(unsigned trabalhadores) : maximo_trabalhadores_(trabalhadores == 0 ? 1 : trabalhadores) {}

Execucao::~Execucao() {
    {
        std::lock_guard trava(mutex_);
        // Set under the lock, so a worker between its predicate check and its wait cannot miss the
        // change.
        encerrando_ = true;
    }
    mudou_.notify_all();
    // Workers finish the queued tasks first; no job starts after them.
    for (std::thread& trabalhador : trabalhadores_) trabalhador.join();
    std::unique_lock trava(mutex_);
    // Jobs are detached and cannot be joined; their count reaching zero is the only sign that all
    // have ended.
    mudou_.wait(trava, [this] { return jobs_rodando_ == 0; });
}

void Execucao::tarefa(std::function<void()> trabalho) {
    std::unique_lock trava(mutex_);
    fila_.push_back(std::move(trabalho));
    // Tops the pool up on every call; when a thread cannot be made, the workers that already exist
    // carry on.
    while (trabalhadores_.size() < maximo_trabalhadores_) {
        try {
            trabalhadores_.emplace_back([this] { trabalhar(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    if (!trabalhadores_.empty()) {
        trava.unlock();
        mudou_.notify_one();
        return;
    }
    // Not one worker could be made: the task is short (it reads arguments
    // and starts a job), so it runs here rather than never.
    std::function<void()> aqui = std::move(fila_.back());
    fila_.pop_back();
    trava.unlock();
    aqui();
}

void Execucao::trabalhar() {
    for (;;) {
        std::unique_lock trava(mutex_);
        mudou_.wait(trava, [this] { return encerrando_ || !fila_.empty(); });
        // Woken with an empty queue only by shutdown; tasks still queued during shutdown are run
        // before the worker leaves.
        if (fila_.empty()) return;
        std::function<void()> trabalho = std::move(fila_.front());
        fila_.pop_front();
        trava.unlock();
        trabalho();
    }
}

void Execucao::bloqueante(std::function<void()> trabalho, AoFalhar ao_falhar) {
    std::uint64_t numero = 0;
    {
        std::lock_guard trava(mutex_);
        // Numbered from 1 under the lock, so concurrent jobs never share a number.
        numero = ++ultimo_job_;
        ++jobs_rodando_;
    }
    try {
        std::thread([this, numero, trabalho = std::move(trabalho), ao_falhar]() {
            rodar_job(numero, trabalho, ao_falhar);
            terminar_job();
        }).detach();
    } catch (const std::system_error& erro) {
        // The count was raised before the attempt, so it must come down here or the destructor
        // would wait forever.
        terminar_job();
        ao_falhar(texto_sem_thread_de_tarefa(conversao::texto_erro_es(erro.code())));
    }
}

void Execucao::rodar_job(std::uint64_t numero, const std::function<void()>& trabalho, const AoFalhar& ao_falhar) {
    std::optional<std::string> mensagem;
    try {
        trabalho();
        return;
    } catch (const std::exception& erro) {
        mensagem = erro.what();
    } catch (...) {
    }
    // An exception that is not a std::exception leaves mensagem empty, so the text carries no
    // message part.
    ao_falhar(texto_falha_tarefa(numero, mensagem));
}

void Execucao::terminar_job() {
    // Notified under the lock: once it is released the destructor may go on,
    // and this thread touches nothing of the object after that.
    std::lock_guard trava(mutex_);
    --jobs_rodando_;
    mudou_.notify_all();
}

}  // namespace brivel
