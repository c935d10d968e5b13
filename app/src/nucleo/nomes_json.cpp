#include "nucleo/nomes_json.hpp"

#include <array>
#include <utility>

namespace brivel {

namespace {

using conversao::FormatoAlvo;
using conversao::TipoArquivo;
using conversao::TODOS_ALVOS;

// In the order of the targets' codes.
constexpr std::array<std::pair<FormatoAlvo, std::string_view>, TODOS_ALVOS.size()> NOMES_ALVOS = {{
    {FormatoAlvo::jpg, "jpg"},
    {FormatoAlvo::png, "png"},
    {FormatoAlvo::webp, "webp"},
    {FormatoAlvo::tiff, "tiff"},
    {FormatoAlvo::bmp, "bmp"},
    {FormatoAlvo::ico, "ico"},
    {FormatoAlvo::mp3, "mp3"},
    {FormatoAlvo::m4a, "m4a"},
    {FormatoAlvo::wav, "wav"},
    {FormatoAlvo::flac, "flac"},
    {FormatoAlvo::mp4, "mp4"},
    {FormatoAlvo::xlsx, "xlsx"},
    {FormatoAlvo::csv, "csv"},
}};

// Every target named, each in its code's place: a target added to the engine
// stops the build here until it has its name.
constexpr bool cada_alvo_no_seu_codigo() {
    for (std::size_t i = 0; i < NOMES_ALVOS.size(); ++i) {
        if (static_cast<std::size_t>(NOMES_ALVOS[i].first) != i || NOMES_ALVOS[i].second.empty()) return false;
    }
    return true;
}
static_assert(cada_alvo_no_seu_codigo());

}  // namespace

std::string_view nome_json(FormatoAlvo alvo) { return NOMES_ALVOS.at(static_cast<std::size_t>(alvo)).second; }

std::string_view nome_json(TipoArquivo tipo) {
    switch (tipo) {
        case TipoArquivo::imagem: return "imagem";
        case TipoArquivo::audio: return "audio";
        case TipoArquivo::video: return "video";
        case TipoArquivo::planilha: return "planilha";
    }
    return {};
}

std::optional<FormatoAlvo> alvo_de_json(std::string_view nome) {
    for (const auto& [alvo, nome_do_alvo] : NOMES_ALVOS) {
        if (nome_do_alvo == nome) return alvo;
    }
    return std::nullopt;
}

}  // namespace brivel
