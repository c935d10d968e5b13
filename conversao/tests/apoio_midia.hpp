// Helpers of the audio and video suites: stand-ins for FFmpeg and ffprobe,
// and media files made by the real FFmpeg from its own test sources.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "apoio.hpp"
#include "conversao/ferramentas.hpp"
#include "so/processo.hpp"

namespace conversao::teste {

// An FFmpeg whose "-encoders" listing names exactly these encoders, with
// the real ffprobe beside it.
inline Ferramentas ferramentas_com_codificadores(const std::filesystem::path& pasta,
                                                 std::initializer_list<std::string_view> nomes) {
    std::filesystem::create_directories(pasta);
    std::string listagem = "Encoders:\n V..... = Video\n A..... = Audio\n ------\n";
    for (const std::string_view nome : nomes) listagem += " V....D " + std::string(nome) + "   descricao\n";
    escrever_arquivo(pasta / "listagem", listagem);
    programa_falso(pasta / "ffmpeg", "exec cat '" + (pasta / "listagem").string() + "'");
    return Ferramentas(pasta / "ffmpeg", "/usr/bin/ffprobe");
}

inline Ferramentas ferramentas_reais() { return Ferramentas("/usr/bin/ffmpeg", "/usr/bin/ffprobe"); }

// The real FFmpeg, and the real ffprobe behind a script in `pasta` that
// first adds the file it was asked about (its last argument) as a line of
// the file `sondas`.
inline Ferramentas ferramentas_que_anotam_sondas(const std::filesystem::path& pasta,
                                                 const std::filesystem::path& sondas) {
    programa_falso(pasta / "ffprobe", R"(for a; do f=$a; done; printf '%s\n' "$f" >> ')" + sondas.string() +
                                          R"('; exec /usr/bin/ffprobe "$@")");
    return Ferramentas("/usr/bin/ffmpeg", pasta / "ffprobe");
}

// The lines of a text file, none when it is missing.
inline std::vector<std::string> linhas_do_arquivo(const std::filesystem::path& caminho) {
    std::vector<std::string> linhas;
    const std::string texto = ler_arquivo(caminho);
    std::string_view resto = texto;
    while (!resto.empty()) {
        const std::size_t fim = resto.find('\n');
        linhas.emplace_back(resto.substr(0, fim));
        resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
    }
    return linhas;
}

// Runs the real FFmpeg with these arguments after the fixed head; true when
// it succeeded.
inline bool gerar_midia(std::vector<std::string> argumentos) {
    so::OpcoesProcesso opcoes;
    opcoes.argumentos = {"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-y"};
    opcoes.argumentos.insert(opcoes.argumentos.end(), argumentos.begin(), argumentos.end());
    opcoes.saida = so::Destino::nulo;
    const auto r = so::executar(opcoes);
    return r && r->sucesso();
}

}  // namespace conversao::teste
