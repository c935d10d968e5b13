// What a file is and what it can become.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversao/erros.hpp"
#include "conversao/ferramentas.hpp"
#include "conversao/formatos.hpp"

namespace conversao {

enum class TipoArquivo : std::uint8_t { imagem, audio, video, planilha };

// The analysis of one file. Fields are declared in the order the back-end
// writes them; an absent value is written as null.
struct ResultadoAnalise {
    std::string caminho;  // display text of the path as given
    std::uint64_t bytes = 0;
    TipoArquivo tipo = TipoArquivo::imagem;
    // "JPG", "HEIC"... for an image; the extension in capitals otherwise.
    std::string formato;
    std::optional<std::uint32_t> largura;
    std::optional<std::uint32_t> altura;
    std::optional<double> duracao;  // seconds, media only
    bool tem_audio = false;
    // Display label of the video codec, else of the audio codec; media only.
    std::optional<std::string> codec;
    std::vector<std::string> abas;  // sheet names of a spreadsheet
    std::vector<FormatoAlvo> alvos;
};

// Looks at one file without changing it: images by content, spreadsheets by
// extension and content, audio and video by extension or an ISO media box
// (asking ffprobe, which needs the tools).
std::expected<ResultadoAnalise, ErroConversao> analisar_arquivo(const std::filesystem::path& caminho,
                                                                const Ferramentas* ferramentas);

}  // namespace conversao
