/*
 * Holds the display name, extension and group of every output target in a table built at compile
 * time and indexed by the target's code. The image targets come from the writable rows of the
 * image-format table, and the rest come from ALVOS_NAO_IMAGEM. A static_assert checks that every
 * code is covered, and the lookups and the name parser all read this table.
 */
#include "conversao/formatos.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "imagem/formatos_imagem.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

struct DadosAlvo {
    std::string_view exibicao;
    std::string_view extensao;
    GrupoAlvo grupo;
};

// The audio, video and spreadsheet targets. The image targets are the rows
// of the image-format table that can be written: their label is their
// display name.
constexpr std::array<std::pair<FormatoAlvo, DadosAlvo>, 7> ALVOS_NAO_IMAGEM = {{
    {FormatoAlvo::mp3, {"MP3", "mp3", GrupoAlvo::audio}},
    {FormatoAlvo::m4a, {"M4A", "m4a", GrupoAlvo::audio}},
    {FormatoAlvo::wav, {"WAV", "wav", GrupoAlvo::audio}},
    {FormatoAlvo::flac, {"FLAC", "flac", GrupoAlvo::audio}},
    {FormatoAlvo::mp4, {"MP4", "mp4", GrupoAlvo::video}},
    {FormatoAlvo::xlsx, {"XLSX", "xlsx", GrupoAlvo::planilha}},
    {FormatoAlvo::csv, {"CSV", "csv", GrupoAlvo::planilha}},
}};

constexpr std::size_t codigo(FormatoAlvo alvo) { return static_cast<std::size_t>(alvo); }

// Inside constant evaluation, an out-of-range code in `at` stops compilation instead of being
// written. Non-image rows are written last.
constexpr std::array<DadosAlvo, TODOS_ALVOS.size()> montar_alvos() {
    std::array<DadosAlvo, TODOS_ALVOS.size()> alvos{};
    for (const FormatoImagem& formato : FORMATOS_IMAGEM) {
        if (!formato.gravacao) continue;
        const Gravacao& g = *formato.gravacao;
        alvos.at(codigo(g.alvo)) = {formato.rotulo, g.extensao, GrupoAlvo::imagem};
    }
    for (const auto& [alvo, dados] : ALVOS_NAO_IMAGEM) alvos.at(codigo(alvo)) = dados;
    return alvos;
}

// Indexed by the target's code.
constexpr std::array<DadosAlvo, TODOS_ALVOS.size()> ALVOS = montar_alvos();

// Every code filled, by as many rows as there are codes: no target is
// described twice, nor left out.
constexpr bool cada_alvo_uma_vez() {
    const auto imagens =
        std::ranges::count_if(FORMATOS_IMAGEM, [](const FormatoImagem& f) { return f.gravacao.has_value(); });
    // The count alone is not enough: if two rows shared a code, the total would still match, but
    // another code would be left with an empty extension, which the second test catches.
    return static_cast<std::size_t>(imagens) + ALVOS_NAO_IMAGEM.size() == ALVOS.size() &&
           std::ranges::none_of(ALVOS, [](const DadosAlvo& d) { return d.extensao.empty(); });
}
static_assert(cada_alvo_uma_vez());

const DadosAlvo& dados(FormatoAlvo alvo) { return ALVOS.at(codigo(alvo)); }

}  // namespace

std::string_view nome_exibicao(FormatoAlvo alvo) { return dados(alvo).exibicao; }
std::string_view extensao(FormatoAlvo alvo) { return dados(alvo).extensao; }
GrupoAlvo grupo(FormatoAlvo alvo) { return dados(alvo).grupo; }

std::optional<FormatoAlvo> alvo_de_nome(std::string_view nome) {
    std::string_view sem_pontos = texto::aparar(nome);
    while (!sem_pontos.empty() && sem_pontos.front() == '.') sem_pontos.remove_prefix(1);
    const std::string chave = texto::minusculas_ascii(sem_pontos);
    if (chave == "jpeg") return FormatoAlvo::jpg;
    if (chave == "tiff") return FormatoAlvo::tiff;
    if (chave == "aac") return FormatoAlvo::m4a;
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        if (extensao(alvo) == chave) return alvo;
    }
    return std::nullopt;
}

}  // namespace conversao
