// The steps of the search for FFmpeg and ffprobe and the encoder listing,
// apart so that tests can run each one alone.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversao/ferramentas.hpp"

namespace conversao {

// A "-version" run is bounded: a program that hangs must not hang start-up.
inline constexpr std::chrono::seconds LIMITE_VERSAO{10};

// Present only when the folder holds both programs (links followed; a folder
// named like a program does not count).
std::optional<Ferramentas> achar_ferramentas_em(const std::filesystem::path& pasta);

// True when the program starts with "-version" and exits with status 0
// within the time limit.
bool responde_versao(const std::filesystem::path& programa,
                     std::chrono::milliseconds limite = LIMITE_VERSAO);

// The encoder names of an FFmpeg's "-encoders" listing, in its order; none
// when it cannot start or `abandonar` ends it.
std::vector<std::string> listar_codificadores(const std::filesystem::path& ffmpeg,
                                              const std::atomic<bool>* abandonar = nullptr);

// The encoder name of one line of that listing: the field after six flag
// characters (ASCII letters or '.').
std::optional<std::string> ler_linha_codificador(std::string_view linha);

}  // namespace conversao
