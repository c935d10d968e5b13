// What FFmpeg is told to do for each audio and video target.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"
#include "midia/sondar.hpp"

namespace conversao {

// The part of the command line that depends on the target, and the muxer
// handed to "-f".
struct ArgumentosAlvo {
    std::vector<std::string> lista;
    std::string muxer;
};

// The arguments for turning a source described by `info` into `alvo`.
// `sem_ffmpeg` when the encoder it needs is missing (MP3 without libmp3lame,
// a re-encoded MP4 without any H.264 encoder); a target that is neither
// audio nor video gives `nao_converte`. The caller has made sure an audio
// target has a source with sound and MP4 a source with a picture.
std::expected<ArgumentosAlvo, ErroConversao> montar_argumentos(FormatoAlvo alvo, QualidadeAudio qualidade,
                                                               TamanhoVideo tamanho, const InfoMidia& info,
                                                               const Ferramentas& ferramentas);

// Whether the arguments for `alvo` may depend on the encoder listing: MP3
// (libmp3lame) and a re-encoded MP4 (an H.264 encoder). No other target asks.
bool usa_codificadores(FormatoAlvo alvo);

// The whole command line: FFmpeg, the fixed head with the source, the target's
// part, and the progress options with the partial file.
std::vector<std::string> linha_de_comando(const Ferramentas& ferramentas, const std::filesystem::path& origem,
                                          const ArgumentosAlvo& argumentos,
                                          const std::filesystem::path& parcial);

// Sound an MP4 can carry as it is: AAC or MP3.
bool audio_copiavel(std::string_view codec);

// The H.264 bit rate in kbit/s for encoders that need one, from the picture
// size after scaling and the frame rate: 1000 to 16000.
std::uint32_t taxa_video(const InfoVideo& video, TamanhoVideo tamanho);

}  // namespace conversao
