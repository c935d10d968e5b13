// Runs an outside program (FFmpeg, ffprobe) as a child process: never through
// a shell, its arguments passed one by one, both outputs drained together so
// that neither can fill up and stall it, and always waited for. The child is
// killed when this process dies, however it dies.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace conversao::so {

enum class Destino : unsigned char {
    nulo,      // the null device
    herdado,   // this process's own stream
    capturado  // a pipe read by the runner
};

struct OpcoesProcesso {
    // argv: the first is the program, a path or a bare name looked up on PATH.
    std::vector<std::string> argumentos;
    // Standard input is never captured: the null device or this process's.
    Destino entrada = Destino::nulo;
    Destino saida = Destino::capturado;
    Destino erros = Destino::nulo;
    // Captured bytes kept per stream; the rest is read and dropped, so the
    // child never blocks on a full pipe.
    std::size_t limite_captura = 1U << 20U;
    // Each block of standard output as it arrives, instead of keeping it.
    // Returning false ends the child, as a cancellation does.
    std::function<bool(std::string_view)> ao_receber_saida;
    // The same for standard error, when it is captured.
    std::function<bool(std::string_view)> ao_receber_erros;
    // Read whenever the child writes and at least every few milliseconds
    // otherwise, so a silent child is still ended promptly.
    const std::atomic<bool>* cancelar = nullptr;
    // The child is killed when it runs longer than this.
    std::optional<std::chrono::milliseconds> limite_tempo;
    // Variables "NAME=value" set in the child's environment over this
    // process's own.
    std::vector<std::string> ambiente;
    // One descriptor of ours, above the standard streams, that the child
    // keeps open at the same number (all others are closed in it).
    int herdado = -1;
    // A descriptor that turns readable once the cancel flag is set (an
    // eventfd, say): the flag is then looked at when it does, not every few
    // milliseconds, so that a child which may wait long costs no wake-ups
    // meanwhile. Only without a time limit.
    int despertador = -1;
};

enum class FimProcesso : unsigned char {
    saiu,       // exited by itself; `codigo` holds its exit status
    sinal,      // ended by a signal it did not get from us; `codigo` holds it
    cancelado,  // killed because of the cancel flag or the output callback
    esgotado    // killed because it ran past the time limit
};

struct ResultadoProcesso {
    FimProcesso fim = FimProcesso::saiu;
    int codigo = 0;
    std::string saida;
    std::string erros;
    bool saida_cortada = false;
    bool erros_cortados = false;

    bool sucesso() const { return fim == FimProcesso::saiu && codigo == 0; }
};

// Starts the program, feeds its outputs as asked and waits for it to end.
// Fails only when the program cannot be started (or the pipes made), and
// with ECANCELED once encerrar_processos has been called.
std::expected<ResultadoProcesso, std::error_code> executar(const OpcoesProcesso& opcoes);

// For the program's start, before it starts any child: raises this
// process's soft limit of open files to its hard limit, as every FFmpeg or
// ffprobe it runs holds pipes and descriptors of its own here, and many may
// run at once. The programs started afterwards get the limit back as it
// was: some still use select(), which cannot take descriptors above 1024.
void elevar_limite_de_arquivos();

// The program is ending: kills every child still running, with its process
// group, and returns once each is gone (a second at most, for a child the
// kernel holds in an uninterruptible wait), so that none writes anything
// afterwards; from now on `executar` starts nothing.
void encerrar_processos();

}  // namespace conversao::so
