// One file's conversion, as the driver hands it to the converter of its kind
// (images, spreadsheets, audio and video).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>

#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"
#include "conversao/registros.hpp"

namespace conversao {

struct Trabalho {
    std::filesystem::path origem{};
    FormatoAlvo alvo = FormatoAlvo::jpg;
    // The request's options, the quality within 1..100 (the driver settles
    // it); each converter reads those of its kind.
    Opcoes opcoes{};
    // Where the results go; created when missing.
    std::filesystem::path pasta{};
    // FFmpeg and ffprobe when found: audio and video need them, photos use
    // them for the frames libheif cannot decode.
    const Ferramentas* ferramentas = nullptr;
    // Read while the work runs; none: nothing cancels it.
    const Cancelar* cancelar = nullptr;
    // The fraction of this file done so far, 0 to 1; empty: not reported.
    std::function<void(float)> progresso{};

    bool cancelado() const { return cancelar != nullptr && cancelar->load(std::memory_order_relaxed); }
};

}  // namespace conversao
