// An ffprobe started ahead and held, fully loaded, at the door until it is
// told which file to read: its start-up (a couple of hundred shared
// libraries) is paid while other work goes on, such as FFmpeg writing the
// very file it will verify.
//
// It runs with the door library (midia/espera/espera.c) preloaded and a
// placeholder as its last argument, which that library replaces with the
// real one when the probe is released. A probe that was not held (the library
// not loaded) fails on the placeholder, which names no file that can exist:
// it never reports on anything. Whenever the held probe gives no usable
// report, the caller probes as usual, so results and errors stay the
// ordinary probe's.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "midia/linhas.hpp"
#include "midia/sondar.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"

namespace conversao {

class SondaRetida {
public:
    // Starts `ffprobe` held at the door. None when the door library is not to
    // be found (beside the running program, or where this build made it),
    // when LD_PRELOAD is set already, or when it cannot be started.
    static std::unique_ptr<SondaRetida> iniciar(const std::filesystem::path& ffprobe);

    // A probe never released is ended and waited for: nothing is left behind.
    ~SondaRetida();
    SondaRetida(const SondaRetida&) = delete;
    SondaRetida& operator=(const SondaRetida&) = delete;

    // Lets it read `arquivo`, under the same argument an ordinary probe gets,
    // and waits for its report; `cancelar` ends it. Only once. The report
    // when it gave a usable one; none on any failure or a cancel.
    std::optional<InfoMidia> soltar(const std::filesystem::path& arquivo, const Cancelar* cancelar);

private:
    SondaRetida(so::Descritor porta, so::Descritor ponta_do_filho, so::Descritor despertador);
    // Ends the probe, held or running, at once.
    void abandonar();

    so::Descritor porta_;           // our end of the socket it waits on
    so::Descritor ponta_do_filho_;  // the end it inherits
    UltimaLinha ultima_{false};
    so::OpcoesProcesso opcoes_;
    std::atomic<bool> abandonar_{false};
    // Readable once abandonar_ is set: while the probe is held, the thread
    // that waits for it sleeps until then, however long it is held.
    so::Descritor despertador_;
    std::future<std::expected<so::ResultadoProcesso, std::error_code>> execucao_;
};

// The report on `arquivo` of `retida` when there is one and it gives one,
// else of an ordinary probe (sondar_midia), whose errors are the result's.
std::expected<InfoMidia, ErroConversao> sondar_retida_ou_nao(std::unique_ptr<SondaRetida> retida,
                                                            const std::filesystem::path& ffprobe,
                                                            const std::filesystem::path& arquivo,
                                                            const Cancelar* cancelar = nullptr);

}  // namespace conversao
