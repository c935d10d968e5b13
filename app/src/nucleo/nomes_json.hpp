// The texts under which the engine's enumerations cross the command
// interface. The page sends and receives exactly these, so they are fixed.
#pragma once

#include <optional>
#include <string_view>

#include "conversao/analise.hpp"
#include "conversao/formatos.hpp"

namespace brivel {

// A target's name in requests and replies: "jpg", "tiff", "m4a", ...
std::string_view nome_json(conversao::FormatoAlvo alvo);

// A file kind's name in analyses: "imagem", "audio", "video", "planilha".
std::string_view nome_json(conversao::TipoArquivo tipo);

// The target of a JSON name, exactly as written (no aliases, case-sensitive).
std::optional<conversao::FormatoAlvo> alvo_de_json(std::string_view nome);

}  // namespace brivel
