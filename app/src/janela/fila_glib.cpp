/*
 * Collects posted work under a mutex and schedules at most one idle callback at a time, which
 * swaps the whole batch out and runs it outside the lock.
 */
#include "janela/fila_glib.hpp"

#include <glib.h>

namespace brivel::janela {

void FilaGlib::postar(std::function<void()> trabalho) {
    const std::lock_guard trava(mutex_);
    pendentes_.push_back(std::move(trabalho));
    if (!agendada_) {
        agendada_ = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, &FilaGlib::rodar, this, nullptr);
    }
}

int FilaGlib::rodar(void* dados) {
    auto& fila = *static_cast<FilaGlib*>(dados);
    std::deque<std::function<void()>> lote;
    {
        const std::lock_guard trava(fila.mutex_);
        lote.swap(fila.pendentes_);
        fila.agendada_ = false;
    }
    // Running outside the lock lets work post more work, which lands in a new batch with its own
    // idle source.
    for (auto& trabalho : lote) trabalho();
    return G_SOURCE_REMOVE;
}

}  // namespace brivel::janela
