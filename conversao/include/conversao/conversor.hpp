// Converts every file of one request, one after the other.
#pragma once

#include <expected>

#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/registros.hpp"

namespace conversao {

// Converts the request's files in order. A file that fails carries its error
// in its own item and the run goes on; a cancellation (the flag read before
// each file, or a media job stopped by it) ends the run with `cancelado`.
// Progress goes to `avisar`: 0 and 1 around each file, fractions between for
// media. Fails only with `nada_escolhido`, for a request without files.
std::expected<Relatorio, ErroConversao> converter_pedido(const Pedido& pedido, const Ferramentas* ferramentas,
                                                         RelatorProgresso& avisar, const Cancelar& cancelar);

// For the program's start, before anything else runs: lets the process
// hold as many open files as its hard limit allows, for the pipes of the
// FFmpeg and ffprobe runs of many files at once. The programs it starts get
// the limit it was started with.
void elevar_limite_de_arquivos();

// For the program's end, from any thread, before the process exits without
// waiting for the conversion under way: deletes every unfinished result file
// this process made and has not yet given its final name, after killing the
// FFmpeg or ffprobe still running so that none writes one afterwards. From
// then on no new result file and no new child process can be made, so a
// conversion still running fails without leaving anything; call it once,
// right before exiting. A name another program took first is never touched.
void apagar_resultados_parciais();

}  // namespace conversao
