// Start-up of the back-end: the language of the engine's messages, the search
// for FFmpeg and ffprobe, the managed state, and the ways start-up can fail.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "nucleo/estado.hpp"

namespace brivel {

// What start-up reads from the process, apart so that tests can give their
// own. Only the variables start-up looks at are kept.
struct Ambiente {
    std::map<std::string, std::string, std::less<>> variaveis;
    std::optional<std::filesystem::path> executavel;  // the running program
};

// BRIVEL_CONVERT_IDIOMA, BRIVEL_FFMPEG, the locale variables and
// /proc/self/exe of this process.
Ambiente ambiente_do_processo();

// The language text start-up begins with: BRIVEL_CONVERT_IDIOMA as it is
// when it holds more than white space, else the user's preferred language
// ("pt_BR" from LANG=pt_BR.UTF-8), else the empty text. Values that are not
// valid UTF-8 count as unset.
std::string idioma_de_partida(const Ambiente& ambiente);

// Resolves the start-up language text and makes it the engine's current
// language; returns the code stored.
std::string_view aplicar_idioma_de_partida(const Ambiente& ambiente);

// The search for FFmpeg and ffprobe with this environment's BRIVEL_FFMPEG
// and program path; the PATH searched is the process's own.
std::optional<conversao::Ferramentas> localizar_ferramentas(const Ambiente& ambiente);

// The back-end's part of start-up, in order: the limit of open files raised
// (elevar_limite_de_arquivos), the engine's language, the tools, the cancel
// flag.
EstadoGerenciado iniciar_nucleo(const Ambiente& ambiente);

// Runs `tarefa` on a new thread with an 8 MiB stack and waits for it. The
// error is the thread's creation failure.
std::error_code rodar_em_pilha_grande(std::function<void()> tarefa);

inline constexpr std::size_t PILHA_DO_CONTEXTO = 8U << 20U;
inline constexpr int SAIDA_FALHA_INICIO = 101;

// The texts of the three start-up failures.
std::string texto_sem_thread(const std::error_code& erro);
std::string texto_falha_contexto(std::string_view detalhe);
std::string texto_falha_app(std::string_view erro_janela);

// Writes the text and a line end to standard error and ends the process with
// SAIDA_FALHA_INICIO.
[[noreturn]] void encerrar_inicio(std::string_view texto);

}  // namespace brivel
