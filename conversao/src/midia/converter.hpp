// One audio or video file becomes one verified MP3, M4A, WAV, FLAC or H.264
// MP4 file, written by FFmpeg under a partial name while its progress is
// reported and the cancel flag is watched.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "midia/sondar.hpp"
#include "trabalho.hpp"

namespace conversao {

// Takes `fonte` as what the source holds (the driver's analysis probed the
// same file just before), runs FFmpeg into a partial file in the job's folder
// with the options' audio quality and video size, verifies the result by
// probing it and gives it the first free final name with the source's
// modification time (publicar_resultado). Progress goes to the job's
// callback; `cancelado` (the job's flag was seen while FFmpeg ran or when it
// ended) tells the caller to stop the whole run. `sem_ffmpeg` when the job
// has no tools. Every failure leaves no partial file behind, and a file this
// call did not create is never deleted.
std::expected<Saida, ErroConversao> converter_midia(const Trabalho& trabalho, const InfoMidia& fonte);

// The same, probing the source first.
std::expected<Saida, ErroConversao> converter_midia(const Trabalho& trabalho);

// The fraction of the source written so far, from one line of FFmpeg's
// "-progress" output ("out_time_us=..." or "out_time_ms=...", both in
// microseconds): 0 to 1. None for other lines, values that are not numbers,
// or an unknown source duration.
std::optional<float> fracao_progresso(std::string_view linha, std::optional<double> duracao);

// A duration as shown in results and messages: "0:05", "59:59", "1:00:00".
std::string texto_duracao(double segundos);

}  // namespace conversao
