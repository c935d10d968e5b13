// One image file becomes one verified JPG, PNG, WebP, TIFF, BMP or ICO file.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"

namespace conversao {

// Opens the source, shrinks it to fit a lado_maximo × lado_maximo box when
// it is larger (absent or 0: no limit), prepares and encodes it for `alvo`
// at `qualidade` (1..100, for JPG and WebP), puts in the EXIF and ICC
// profile that `metadados` keeps (JPG, PNG and WebP only; a profile only when
// its colour space is that of the written pixels), writes it under a partial
// name in `pasta` (created when missing), reopens and decodes it in full, and
// gives it the first free final name with the source's modification time.
//
// Errors: those of abrir_imagem; `gravacao` naming the source for an encoder
// or metadata failure, naming the folder or the partial file for a file
// system failure; `conferencia` when the written file does not read back as
// the image encoded; those of dar_nome_final. No partial file outlives a
// failure.
std::expected<Saida, ErroConversao> converter_imagem(const std::filesystem::path& origem, FormatoAlvo alvo,
                                                     int qualidade, std::optional<std::uint32_t> lado_maximo,
                                                     Metadados metadados, const std::filesystem::path& pasta,
                                                     const Ferramentas* ferramentas,
                                                     const std::atomic<bool>* cancelar = nullptr);

}  // namespace conversao
