// One image file becomes one verified JPG, PNG, WebP, TIFF, BMP or ICO file.
#pragma once

#include <expected>

#include "conversao/erros.hpp"
#include "conversao/registros.hpp"
#include "trabalho.hpp"

namespace conversao {

// Opens the source, shrinks it to fit a lado_maximo × lado_maximo box when
// it is larger (absent or 0: no limit), prepares and encodes it for the
// target at the options' qualidade (1..100, for JPG and WebP), puts in the
// EXIF and ICC profile that the options' metadados keeps (JPG, PNG and WebP
// only; a profile only when its colour space is that of the written pixels),
// and publishes it in the job's folder (publicar_resultado): written under a
// partial name, reopened and decoded in full, given the first free final
// name and the source's modification time. FFmpeg, when the job has it, and
// the cancel flag serve the opening of HEIF and AVIF frames.
//
// Errors: those of abrir_imagem; `gravacao` naming the source for an encoder
// or metadata failure, naming the folder or the partial file for a file
// system failure; `conferencia` when the written file does not read back as
// the image encoded; those of publicar_resultado. No partial file outlives a
// failure.
std::expected<Saida, ErroConversao> converter_imagem(const Trabalho& trabalho);

}  // namespace conversao
