// The still-image decoders: one per format, each over the whole file held in
// memory. A decoder returns the pixels as stored (top row first, orientation
// not applied), the orientation the file asks for and its ICC profile, or the
// library's own text of what went wrong.
//
// Every decoder checks the size its header declares against
// LIMITE_MEMORIA_IMAGEM (decodificacao::conferir_tamanho) before it or its
// library allocates a row or the pixels, and a width or height of 0 is a
// failure.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "deteccao.hpp"
#include "imagem/imagem.hpp"
#include "imagem/linhas_prontas.hpp"

namespace conversao {

// How much damage a decode tolerates. A source photo that lost its last few
// bytes still opens; a result the engine has just written must be whole, so
// verification refuses any warning (libjpeg's "premature end of data",
// libpng's benign errors, a GIF or WebP cut short).
enum class Rigor : std::uint8_t { tolerante, estrito };

struct Decodificado {
    Imagem imagem;
    // 1-8 with EXIF semantics; 1 for the formats that carry none.
    std::uint16_t orientacao = 1;
    std::optional<std::vector<unsigned char>> icc;
};

using ResultadoDecodificacao = std::expected<Decodificado, std::string>;

ResultadoDecodificacao decodificar_jpeg(std::span<const unsigned char> arquivo, Rigor rigor);
// A JPEG decoded at oitavos/8 of each side (1..8, rounded up as libjpeg
// does) through libjpeg's scaled IDCT; 8 is decodificar_jpeg. Every coded
// block is still read and entropy-decoded, so damaged data fails or warns
// as it does at full size. The memory limit judges the declared size.
ResultadoDecodificacao decodificar_jpeg_reduzido(std::span<const unsigned char> arquivo, Rigor rigor,
                                                 unsigned oitavos);

// Lets other work use a JPEG's rows while the rest is still being decoded:
// told, once the pixels are allocated and before any row is decoded, where
// they will be, the orientation the file asks for and where each batch of
// final rows will be announced; returns the thread of the work it started,
// or none. However the decode ends, it announces the end and joins that
// thread before the pixels can go.
using AcompanharJpeg =
    std::function<std::jthread(const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas)>;
ResultadoDecodificacao decodificar_jpeg_acompanhado(std::span<const unsigned char> arquivo, Rigor rigor,
                                                   unsigned oitavos, const AcompanharJpeg& acompanhar);

ResultadoDecodificacao decodificar_png(std::span<const unsigned char> arquivo, Rigor rigor);
// What decodificar_png with Rigor::estrito checks, every row decoded, with
// one row in memory instead of the whole picture.
std::expected<void, std::string> conferir_png(std::span<const unsigned char> arquivo);
ResultadoDecodificacao decodificar_gif(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_bmp(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_tiff(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_webp(std::span<const unsigned char> arquivo, Rigor rigor);
ResultadoDecodificacao decodificar_ico(std::span<const unsigned char> arquivo, Rigor rigor);
// HEIF and AVIF through libheif (heif.hpp): orientation 1, since libheif
// applies the file's own transformations; no profile.
ResultadoDecodificacao decodificar_heif(std::span<const unsigned char> arquivo, Rigor rigor);

// The decoder of the kind given, as the image-format table holds it; the
// bytes are never sniffed again. `nenhum` has no decoder and fails.
ResultadoDecodificacao decodificar(TipoImagem tipo, std::span<const unsigned char> arquivo,
                                   Rigor rigor = Rigor::tolerante);

// Whether a file the engine has just written reads back whole: decoded by
// the kind's decoder with Rigor::estrito. A JPEG is decoded at 1/8 of its
// size, which reads and checks every coded block at a fraction of the cost;
// a PNG row by row, into one row.
std::expected<void, std::string> conferir_decodificacao(TipoImagem tipo, std::span<const unsigned char> arquivo);

}  // namespace conversao
