// The quick commands that answer at once on the calling thread: the
// program's version and tool status, the folder listing behind the screens'
// whole-folder choice, opening a result, the engine's language and the
// cancel request.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "nucleo/estado.hpp"
#include "nucleo/json_leitura.hpp"

namespace brivel {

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

// `sobre`: {"versao":...,"tem_ffmpeg":...}; it never rejects.
std::string sobre(const Conversor& conversor);

// `listar_pasta` {caminho}: the regular files of the folder (links followed)
// whose extension is listable and whose name is no partial result, as a JSON
// array of path texts sorted by their lower-cased file names. Rejects with
// the argument reader's text, or with the system's text when the folder
// cannot be opened.
RespostaRapida listar_pasta(const ArgumentosChamada& argumentos);

// Starts a program from its argument list (the first names the program);
// when that program cannot be started or ends with a failure, starts
// `alternativa` instead, if it is not empty. Answers whether the first
// program that was tried could be started. Injected so that tests start
// nothing.
using Lancador = std::function<std::error_code(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& alternativa)>;

// Starts argv[0], searched on PATH, with argv exactly as given and no shell,
// its standard streams on /dev/null and no other descriptor inherited, in a
// session of its own. Does not wait for it; a detached thread reaps it.
// An empty list or an argument holding a NUL is an invalid argument.
std::error_code lancar_sem_esperar(const std::vector<std::string>& argv);

// The program's Lancador: argv as lancar_sem_esperar does; a detached thread
// waits for it and starts `alternativa` when it fails. When argv cannot be
// started at all, `alternativa` is started at once and its error answered.
std::error_code lancar_com_alternativa(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& alternativa);

// `abrir_pasta` {caminho}: a folder (links followed) is opened in the file
// manager with {"xdg-open", absolute path}; anything else that exists is
// shown selected in its folder through the file manager's D-Bus call, whose
// failure falls back to opening the folder that holds it. A path whose
// status cannot be read rejects with `erro-nao-existe` and the path as sent;
// a failed start with the system's text; else the reply is null.
RespostaRapida abrir_pasta(const ArgumentosChamada& argumentos, const Lancador& lancador = lancar_com_alternativa);

// `abrir_arquivo` {caminho}: opens a regular file (links followed) whose
// extension names a conversion target with its default program, by
// starting {"xdg-open", absolute path}. Anything else rejects with
// `erro-nao-e-convertido` and the path as sent; a failed start rejects with
// the system's text; else the reply is null.
RespostaRapida abrir_arquivo(const ArgumentosChamada& argumentos, const Lancador& lancador = lancar_com_alternativa);

// `definir_idioma` {codigo}: makes the resolved code the engine's language
// and replies with it as a JSON string.
RespostaRapida definir_idioma(const ArgumentosChamada& argumentos);

// `cancelar`: sets the flag, whether or not a conversion runs; replies null.
std::string cancelar(conversao::Cancelar& cancelado);

}  // namespace brivel
