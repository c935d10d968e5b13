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
    // Starts `ffprobe` held at the door. None when the door library is not
    // to be trusted where it is looked for, when LD_PRELOAD is set already,
    // or when it cannot be started.
    //
    // It is looked for in one place only, the one the program's installation
    // puts it in: brivel-zeviziz/libbrivel-espera.so in the install's library
    // folder (lib/ under the prefix by default), found from the running
    // program's own folder, so ../lib/brivel-zeviziz/ from bin/; the build
    // compiles in that way from one to the other. Never beside the program,
    // never in the build tree (a program run from the build tree finds the
    // copy the build puts in that same place). It is used only when it is a
    // regular file, not a link, and it and its folder are both owned by this
    // user or by root and writable by no one else; otherwise every probe is
    // an ordinary one.
    static std::unique_ptr<SondaRetida> iniciar(const std::filesystem::path& ffprobe);

    // Names the door library to use instead, under the same checks, before
    // the first probe is held: for the tests, which run from the build tree
    // where nothing puts it. The program never calls this.
    static void usar_biblioteca(std::filesystem::path arquivo);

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
    ErrosSonda erros_;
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
