// Rows of an image handed from the thread that makes them to one that uses
// them meanwhile, top row first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace conversao {

class LinhasProntas {
public:
    // The maker: rows [0, linhas) are final and will not be written again.
    void avancar(std::uint32_t linhas) {
        {
            const std::lock_guard trava(mutex_);
            prontas_ = linhas;
        }
        mudou_.notify_all();
    }

    // The maker: no more rows will come, whether all were made or it failed.
    void encerrar() {
        {
            const std::lock_guard trava(mutex_);
            encerrado_ = true;
        }
        mudou_.notify_all();
    }

    // The user: waits until rows [0, linhas) are final. False when the maker
    // ended before making them.
    bool esperar(std::uint32_t linhas) {
        std::unique_lock trava(mutex_);
        mudou_.wait(trava, [&] { return prontas_ >= linhas || encerrado_; });
        return prontas_ >= linhas;
    }

private:
    std::mutex mutex_;
    std::condition_variable mudou_;
    std::uint32_t prontas_ = 0;
    bool encerrado_ = false;
};

}  // namespace conversao
