// The metadata policy on any block the reader accepts: every block it hands
// on must read back, and the one without location must hold no GPS field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "exif/exif.hpp"
#include "exif/politica.hpp"

namespace {

using conversao::Metadados;

void conferir_sem_gps(const std::optional<std::vector<unsigned char>>& bloco) {
    if (!bloco) return;
    const auto relido = conversao::ler_bloco_exif(*bloco);
    if (!relido) __builtin_trap();
    const bool gps = std::ranges::any_of(relido->campos, [](const auto& c) { return c.ifd == conversao::TipoIfd::gps; });
    if (gps || conversao::orientacao_exif(*bloco) != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    auto lido = conversao::ler_bloco_exif({dados, dados + tamanho});
    if (!lido) return 0;
    for (const bool arquivo_tiff : {false, true}) {
        lido->arquivo_tiff = arquivo_tiff;
        const auto mantido = conversao::reescrever_exif(*lido, Metadados::manter);
        if (arquivo_tiff && mantido && !conversao::ler_bloco_exif(*mantido)) __builtin_trap();
        conferir_sem_gps(conversao::reescrever_exif(*lido, Metadados::sem_localizacao));
        if (conversao::reescrever_exif(*lido, Metadados::nenhum)) __builtin_trap();
    }
    return 0;
}
