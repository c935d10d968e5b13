// The quick commands that answer at once on the calling thread: the
// program's version and tool status, and the folder listing behind the
// screens' whole-folder choice.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "nucleo/estado.hpp"
#include "nucleo/json_leitura.hpp"

namespace conversao {

// The reply of a quick command as JSON text, or its rejection as a finished
// plain text (the caller sends it to the page as a JSON string).
using RespostaRapida = std::expected<std::string, std::string>;

// The program's version text: the project version the build passes in.
inline constexpr std::string_view VERSAO_PROGRAMA = BRIVEL_VERSAO;

// The lower-case extensions a folder listing keeps: the page's file dialog
// offers the same, plus "txt", which only a single file choice may bring in.
inline constexpr std::array<std::string_view, 45> EXTENSOES_LISTAVEIS = {
    "heic", "heif", "avif", "webp", "png", "jpg", "jpeg", "jfif", "tif", "tiff", "bmp", "gif", "ico",
    "mp3", "wav", "ogg", "oga", "opus", "flac", "aac", "m4a", "wma", "amr", "aif", "aiff",
    "mp4", "m4v", "mov", "mkv", "avi", "wmv", "flv", "webm", "3gp", "mts", "m2ts", "mpg", "mpeg", "vob",
    "csv", "tsv", "xls", "xlsx", "xlsm", "ods"};

// Every file name holding this text is a conversion's unfinished result.
inline constexpr std::string_view MARCA_PARCIAL = ".brivel-convert-parcial";

// `sobre`: {"versao":...,"tem_ffmpeg":...}; it never rejects.
std::string sobre(const Conversor& conversor);

// `listar_pasta` {caminho}: the regular files of the folder (links followed)
// whose extension is listable and whose name is no partial result, as a JSON
// array of path texts sorted by their lower-cased file names. Rejects with
// the argument reader's text, or with the system's text when the folder
// cannot be opened.
RespostaRapida listar_pasta(const ArgumentosChamada& argumentos);

}  // namespace conversao
