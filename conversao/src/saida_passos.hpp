// The single steps publicar_resultado takes, for saida.cpp and the tests of
// saida only: a converter publishes its results through publicar_resultado,
// which alone calls these in the order that keeps its promise.
#pragma once

#include <ctime>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "conversao/erros.hpp"

namespace conversao {

// The first of "stem.ext", "stem (2).ext", "stem (3).ext"... with no entry in
// the folder, the stem sanitised by limpar_nome. Where a candidate would pass
// LIMITE_NOME, its stem is cut short at a character boundary so that the
// counter and the extension stay whole. Creates and reserves nothing.
std::filesystem::path nome_livre(const std::filesystem::path& pasta, std::string_view stem,
                                 std::string_view ext);

// The free partial name for a result: ".stem.brivel-convert-parcial.ext",
// numbered as nome_livre numbers. A long stem is cut short as there, so the
// leading dot and the suffix always stay in the name. The name joins the
// process's list of partial files before anything can be written at it.
std::filesystem::path nome_parcial(const std::filesystem::path& pasta, std::string_view stem,
                                   std::string_view ext);

// Creates `caminho` as a new file holding `bytes`. A name that already exists
// is refused and left alone; a file this call created is removed again when
// writing it fails. Either way a partial name leaves the list on failure.
std::error_code gravar_arquivo_novo(const std::filesystem::path& caminho,
                                    std::span<const unsigned char> bytes);

// Gives the verified partial file its final name without replacing anything.
// In every outcome the partial name is gone afterwards, and off the list.
// Once the program is ending the partial file is already deleted, and the
// result is `cancelado`.
std::expected<void, ErroConversao> dar_nome_final(const std::filesystem::path& parcial,
                                                  const std::filesystem::path& final);

// Sets the result's modification time to the source's.
std::error_code copiar_data(const std::filesystem::path& resultado, timespec quando);

// Removes the partial file (a failure to do so is ignored), takes its name
// off the list and hands the error back.
ErroConversao descartar_parcial(const std::filesystem::path& parcial, ErroConversao erro);

// Takes a partial name off the list and leaves the file system alone: the
// name was taken by someone else first, or nothing of ours was ever there.
void soltar_parcial(const std::filesystem::path& parcial);

// Whether the name is on the process's list of partial files.
bool parcial_listado(const std::filesystem::path& parcial);

}  // namespace conversao
