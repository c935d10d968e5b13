#include "conversao/formatos.hpp"

#include <string>

#include "texto.hpp"

namespace conversao {

namespace {

struct DadosAlvo {
    std::string_view json;
    std::string_view exibicao;
    std::string_view extensao;
    GrupoAlvo grupo;
};

// Indexed by the target's code.
constexpr std::array<DadosAlvo, 13> ALVOS = {{
    {"jpg", "JPG", "jpg", GrupoAlvo::imagem},
    {"png", "PNG", "png", GrupoAlvo::imagem},
    {"webp", "WebP", "webp", GrupoAlvo::imagem},
    {"tiff", "TIFF", "tif", GrupoAlvo::imagem},
    {"bmp", "BMP", "bmp", GrupoAlvo::imagem},
    {"ico", "ICO", "ico", GrupoAlvo::imagem},
    {"mp3", "MP3", "mp3", GrupoAlvo::audio},
    {"m4a", "M4A", "m4a", GrupoAlvo::audio},
    {"wav", "WAV", "wav", GrupoAlvo::audio},
    {"flac", "FLAC", "flac", GrupoAlvo::audio},
    {"mp4", "MP4", "mp4", GrupoAlvo::video},
    {"xlsx", "XLSX", "xlsx", GrupoAlvo::planilha},
    {"csv", "CSV", "csv", GrupoAlvo::planilha},
}};

const DadosAlvo& dados(FormatoAlvo alvo) { return ALVOS.at(static_cast<std::size_t>(alvo)); }

}  // namespace

std::string_view nome_json(FormatoAlvo alvo) { return dados(alvo).json; }
std::string_view nome_exibicao(FormatoAlvo alvo) { return dados(alvo).exibicao; }
std::string_view extensao(FormatoAlvo alvo) { return dados(alvo).extensao; }
GrupoAlvo grupo(FormatoAlvo alvo) { return dados(alvo).grupo; }

std::optional<FormatoAlvo> alvo_de_json(std::string_view nome) {
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        if (nome_json(alvo) == nome) return alvo;
    }
    return std::nullopt;
}

std::optional<FormatoAlvo> alvo_de_nome(std::string_view nome) {
    std::string_view sem_pontos = texto::aparar(nome);
    while (!sem_pontos.empty() && sem_pontos.front() == '.') sem_pontos.remove_prefix(1);
    const std::string chave = texto::minusculas_ascii(sem_pontos);
    if (chave == "jpeg") return FormatoAlvo::jpg;
    if (chave == "tif") return FormatoAlvo::tiff;
    if (chave == "aac") return FormatoAlvo::m4a;
    return alvo_de_json(chave);
}

}  // namespace conversao
