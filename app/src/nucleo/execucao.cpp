#include "nucleo/execucao.hpp"

#include <array>
#include <exception>
#include <filesystem>
#include <system_error>

#include "conversao/erros.hpp"

namespace conversao {

namespace {

// The message in double quotes, its quotes, backslashes and control
// characters escaped, so that the text reads unambiguously in one line.
std::string entre_aspas_escapado(const std::string& mensagem) {
    // The path display already turns invalid UTF-8 into U+FFFD.
    const std::string texto = texto_caminho(std::filesystem::path(mensagem));
    std::string saida = "\"";
    for (const char c : texto) {
        switch (c) {
            case '"': saida += "\\\""; break;
            case '\\': saida += "\\\\"; break;
            case '\n': saida += "\\n"; break;
            case '\r': saida += "\\r"; break;
            case '\t': saida += "\\t"; break;
            case '\0': saida += "\\0"; break;
            default: {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20U || byte == 0x7FU) {
                    constexpr std::array<char, 16> hexa = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
                    saida += "\\u{";
                    if (byte >= 0x10U) saida += hexa[byte >> 4U];
                    saida += hexa[byte & 0x0FU];
                    saida += '}';
                } else {
                    saida += c;
                }
            }
        }
    }
    saida += '"';
    return saida;
}

}  // namespace

std::string texto_falha_tarefa(std::uint64_t numero, const std::optional<std::string>& mensagem) {
    std::string texto = "task " + std::to_string(numero) + " panicked";
    if (mensagem) texto += " with message " + entre_aspas_escapado(*mensagem);
    return texto;
}

std::string texto_sem_thread_de_tarefa(std::string_view erro_sistema) {
    return "OS can't spawn worker thread: " + std::string(erro_sistema);
}

Execucao::Execucao(unsigned trabalhadores) : maximo_trabalhadores_(trabalhadores == 0 ? 1 : trabalhadores) {}

Execucao::~Execucao() {
    {
        std::lock_guard trava(mutex_);
        encerrando_ = true;
    }
    mudou_.notify_all();
    // Workers finish the queued tasks first; no job starts after them.
    for (std::thread& trabalhador : trabalhadores_) trabalhador.join();
    std::unique_lock trava(mutex_);
    mudou_.wait(trava, [this] { return jobs_rodando_ == 0; });
}

void Execucao::tarefa(std::function<void()> trabalho) {
    std::unique_lock trava(mutex_);
    fila_.push_back(std::move(trabalho));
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
        numero = ++ultimo_job_;
        ++jobs_rodando_;
    }
    try {
        std::thread([this, numero, trabalho = std::move(trabalho), ao_falhar]() {
            rodar_job(numero, trabalho, ao_falhar);
            terminar_job();
        }).detach();
    } catch (const std::system_error& erro) {
        terminar_job();
        ao_falhar(texto_sem_thread_de_tarefa(texto_erro_es(erro.code())));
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
    ao_falhar(texto_falha_tarefa(numero, mensagem));
}

void Execucao::terminar_job() {
    // Notified under the lock: once it is released the destructor may go on,
    // and this thread touches nothing of the object after that.
    std::lock_guard trava(mutex_);
    --jobs_rodando_;
    mudou_.notify_all();
}

}  // namespace conversao
