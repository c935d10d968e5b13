// The records the engine and the back-end exchange: the request and its
// options, the report of a run, and the progress of each file.
//
// Fields are declared in the order in which the back-end writes them as JSON.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversao/erros.hpp"
#include "conversao/formatos.hpp"

namespace conversao {

// What to do with a photo's metadata.
enum class Metadados : std::uint8_t { manter, sem_localizacao, nenhum };
enum class QualidadeAudio : std::uint8_t { menor, normal, alta };
enum class TamanhoVideo : std::uint8_t { original, ate1080, ate720 };
// CSV output dialect: ';' with a decimal comma, or ',' with a decimal point.
enum class Separador : std::uint8_t { ponto_e_virgula, virgula };

// The conversion options, each with its default.
struct Opcoes {
    // JPG and WebP quality; the engine reads 0 as 1 and anything above 100 as 100.
    std::uint8_t qualidade = 90;
    // Longest side in pixels; it only shrinks. Absent or 0: no limit.
    std::optional<std::uint32_t> lado_maximo;
    Metadados metadados = Metadados::manter;
    QualidadeAudio qualidade_audio = QualidadeAudio::normal;
    TamanhoVideo tamanho_video = TamanhoVideo::original;
    Separador separador = Separador::ponto_e_virgula;
    // Read every field of a text table as text, recognising no numbers.
    bool tudo_texto = false;

    bool operator==(const Opcoes&) const = default;
};

// One conversion request.
struct Pedido {
    std::vector<std::filesystem::path> arquivos;
    FormatoAlvo alvo = FormatoAlvo::jpg;
    Opcoes opcoes;
    // Output folder; absent or empty: each result beside its source.
    std::optional<std::filesystem::path> pasta;
};

// One written result file.
struct Saida {
    std::string caminho;  // display text of the final path
    std::uint64_t bytes = 0;
    std::string detalhe;  // "1920 × 1080", a row count, a duration
};

// One processed file: either its results or its error.
struct ResultadoArquivo {
    std::string origem;  // display text of the source path
    std::uint64_t bytes_antes = 0;
    std::vector<Saida> saidas;
    std::optional<ErroConversao> erro;
};

// The report of one request.
struct Relatorio {
    std::vector<ResultadoArquivo> itens;
    bool cancelado = false;
};

// One progress report, and the payload of the `progresso` event.
struct Progresso {
    std::uint64_t indice = 0;  // 0-based position of the current file
    std::uint64_t total = 0;
    std::string arquivo;  // the current source's file name
    float fracao = 0.0F;  // 0 when a file starts, 1 when it ends
};

// Called on the conversion thread with each report; it returns before the
// engine goes on and cannot fail.
using RelatorProgresso = std::function<void(Progresso)>;

// The shared cancel flag: set by the `cancelar` command, cleared when a
// conversion starts, only read by the engine.
using Cancelar = std::atomic<bool>;

}  // namespace conversao
