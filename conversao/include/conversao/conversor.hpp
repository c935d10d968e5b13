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

}  // namespace conversao
