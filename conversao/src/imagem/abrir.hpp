// Opening a source image: its bytes read once, its kind told by content, its
// pixels decoded and turned upright, its EXIF and ICC profile kept.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "imagem/imagem.hpp"
#include "imagem/linhas_prontas.hpp"

namespace conversao {

// Work that uses a JPEG source's rows while the rest is still being decoded,
// on a thread of its own: the two run side by side.
struct Antecipacao {
    // Asked once the header is read, with the pixels as stored and the
    // orientation that turns them upright (one that keeps rows rows,
    // mantem_linhas): whether to start the work on them.
    std::function<bool(const VistaImagem& pixels, std::uint16_t orientacao)> aceitar;
    // The work. Stored rows [0, n) may be read once prontas.esperar(n) is
    // true, and none after it returns false; it must not throw. True when
    // it needs nothing more of the pixels: abrir_imagem then leaves them out
    // of its result (an empty Imagem) instead of turning them upright. It
    // has ended when abrir_imagem returns.
    std::function<bool(const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas)> trabalhar;
};

// Every kind is decoded here, HEIF and AVIF through libheif. A HEIF or AVIF
// file libheif cannot decode goes to FFmpeg (extrair_quadro), which needs
// `ferramentas` (no tools: `sem_ffmpeg`); one that declares a picture over
// the memory limit is refused without it. Errors: `leitura` when the file
// cannot be read (or does not fit in memory), `formato_desconhecido`,
// `danificado` with the decoder's text (libheif's when FFmpeg fails too),
// and for the frame grab its `leitura` and `cancelado`. A cancel flag set
// while FFmpeg runs ends the grab with `cancelado`. When `antecipar` is
// given, a JPEG is offered to it (on a machine with more than one core).
std::expected<ImagemAberta, ErroConversao> abrir_imagem(const std::filesystem::path& caminho,
                                                       const Ferramentas* ferramentas,
                                                       const std::atomic<bool>* cancelar = nullptr,
                                                       const Antecipacao* antecipar = nullptr);

// The first frame of a HEIF or AVIF file as FFmpeg decodes it to PNG, taken
// as delivered (no orientation applied, no profile): the way in for the
// files libheif cannot decode. FFmpeg's output is capped at
// LIMITE_MEMORIA_IMAGEM. Errors: `leitura` when FFmpeg does not
// start; `danificado` with the last line of FFmpeg's error output (or
// danif-nao-abriu when it wrote none) when it fails or writes nothing, or
// with the PNG decoder's text; `cancelado` when the flag was set.
std::expected<Imagem, ErroConversao> extrair_quadro(const std::filesystem::path& caminho,
                                                    const Ferramentas& ferramentas,
                                                    const std::atomic<bool>* cancelar = nullptr);

// The message of a failed frame grab from FFmpeg's error output: its last
// line (a final line break opens no further line; CR before LF dropped),
// invalid UTF-8 shown as U+FFFD; danif-nao-abriu when it is empty.
std::string mensagem_do_ffmpeg(std::string_view erros);

}  // namespace conversao
