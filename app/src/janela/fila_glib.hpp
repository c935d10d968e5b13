// The main thread's queue on GLib's loop: work posted from any thread runs
// on the loop's thread, in the order it was posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "nucleo/execucao.hpp"

namespace brivel::janela {

class FilaGlib final : public FilaPrincipal {
public:
    void postar(std::function<void()> trabalho) override;

private:
    static int rodar(void* fila);

    std::mutex mutex_;
    std::deque<std::function<void()>> pendentes_;
    bool agendada_ = false;  // one idle source drains the whole queue
};

}  // namespace brivel::janela
