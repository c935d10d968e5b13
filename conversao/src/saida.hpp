// Result files: every file the engine writes goes through these steps.
//
//   nome_base(source) -> create the folder -> nome_parcial -> write it
//   (gravar_arquivo_novo) and verify it, or descartar_parcial on any failure
//   -> nome_livre for the final name -> dar_nome_final -> copiar_data.
//
// The final name is chosen only after verification, and nothing that exists
// is ever replaced: the link, and the rename that stands in for it, are
// refused by the file system when the name is taken.
//
// Every partial name handed out is kept in a list of this process until the
// file is named, discarded, or found to be someone else's (soltar_parcial),
// whoever writes it (our own writers or FFmpeg): when the program ends,
// apagar_resultados_parciais deletes what is left at those names.
#pragma once

#include <cstddef>
#include <ctime>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "conversao/erros.hpp"

namespace conversao {

// What marks a name as an unfinished result; folder listings skip such names.
inline constexpr std::string_view SUFIXO_PARCIAL = ".brivel-convert-parcial";

// The longest file name, in bytes, that the file systems take. A result name
// that would be longer is made to fit by shortening its stem.
inline constexpr std::size_t LIMITE_NOME = 255;

// The stem of a path's file name ("foto.tar.gz" -> "foto.tar", ".perfil"
// stays); a path without a file name gives the "nome-arquivo" message.
std::string nome_base(const std::filesystem::path& caminho);

// A text made safe as a file name: characters no file system takes become
// '_', direction marks go, white space is trimmed at both ends and trailing
// dots removed. Nothing left gives the "nome-arquivo" message.
std::string limpar_nome(std::string_view nome);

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
// off the list and hands the error back, so a failing step can
// `return descartar_parcial(p, erro);`.
ErroConversao descartar_parcial(const std::filesystem::path& parcial, ErroConversao erro);

// Takes a partial name off the list and leaves the file system alone: the
// name was taken by someone else first, or nothing of ours was ever there.
void soltar_parcial(const std::filesystem::path& parcial);

}  // namespace conversao
