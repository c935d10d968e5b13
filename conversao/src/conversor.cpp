#include "conversao/conversor.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include "analise.hpp"
#include "imagem/converter.hpp"
#include "midia/comandos.hpp"
#include "midia/converter.hpp"
#include "planilha/planilha.hpp"
#include "progresso.hpp"
#include "so/processo.hpp"
#include "texto.hpp"
#include "trabalho.hpp"

namespace conversao {

namespace {

using Saidas = std::expected<std::vector<Saida>, ErroConversao>;

// The options as the converters take them, settled once per request.
struct Ajustes {
    Opcoes opcoes;  // the quality within 1..100; a longest side of 0 as none
    std::optional<std::filesystem::path> pasta;
};

Ajustes ajustes_de(const Pedido& pedido) {
    Ajustes a{pedido.opcoes, pedido.pasta};
    a.opcoes.qualidade = static_cast<std::uint8_t>(std::clamp<int>(a.opcoes.qualidade, 1, 100));
    if (a.opcoes.lado_maximo == 0U) a.opcoes.lado_maximo.reset();
    if (a.pasta && a.pasta->empty()) a.pasta.reset();
    return a;
}

// The file name for progress reports; the whole path when it has none.
std::string nome_para_progresso(const std::filesystem::path& caminho) {
    const std::filesystem::path nome = caminho.filename();
    return texto::utf8_com_substituicao(nome.empty() ? caminho.native() : nome.native());
}

std::uint64_t tamanho_ou_zero(const std::filesystem::path& caminho) {
    std::error_code erro;
    const auto bytes = std::filesystem::file_size(caminho, erro);
    return erro ? 0 : bytes;
}

// Where the results go: the chosen folder, else beside the source, else the
// current folder for a bare file name. The converters create it.
std::filesystem::path pasta_destino(const std::filesystem::path& origem, const Ajustes& ajustes) {
    if (ajustes.pasta) return *ajustes.pasta;
    if (!origem.parent_path().empty()) return origem.parent_path();
    return ".";
}

bool e_alvo_de_audio(FormatoAlvo alvo) { return grupo(alvo) == GrupoAlvo::audio; }

template <typename T>
Saidas uma(std::expected<T, ErroConversao> resultado) {
    if (!resultado) return std::unexpected(std::move(resultado.error()));
    return std::vector<Saida>{std::move(*resultado)};
}

// Analysis, target check and dispatch for one file.
Saidas converter_um(const std::filesystem::path& origem, const Pedido& pedido, const Ajustes& ajustes,
                    const Ferramentas* ferramentas, const AvisoProgresso& aviso, const Cancelar& cancelar) {
    // The encoder listing runs while the analysis probes the source; a
    // cancel ends that probe too.
    if (ferramentas != nullptr && usa_codificadores(pedido.alvo)) ferramentas->antecipar_codificadores();
    auto sondada = analisar_com_sonda(origem, ferramentas, &cancelar);
    if (!sondada) return std::unexpected(std::move(sondada.error()));
    const ResultadoAnalise& analise = sondada->resultado;
    if (std::ranges::find(analise.alvos, pedido.alvo) == analise.alvos.end()) {
        // A video without sound offers only mp4: asking it for audio is
        // "no sound", not "cannot become".
        if (e_alvo_de_audio(pedido.alvo) && analise.tipo == TipoArquivo::video) {
            return std::unexpected(erros::SemAudio{texto_caminho(origem)});
        }
        return std::unexpected(erros::NaoConverte{texto_caminho(origem), analise.formato,
                                                  std::string(nome_exibicao(pedido.alvo))});
    }
    const Trabalho trabalho{.origem = origem,
                            .alvo = pedido.alvo,
                            .opcoes = ajustes.opcoes,
                            .pasta = pasta_destino(origem, ajustes),
                            .ferramentas = ferramentas,
                            .cancelar = &cancelar,
                            .progresso = aviso};
    switch (analise.tipo) {
        case TipoArquivo::audio:
        case TipoArquivo::video:
            // The analysis's probe of this very file stands for the source's.
            return uma(sondada->midia ? converter_midia(trabalho, *sondada->midia) : converter_midia(trabalho));
        case TipoArquivo::planilha:
            return planilha::converter_planilha(trabalho);
        case TipoArquivo::imagem:
            return uma(converter_imagem(trabalho));
    }
    return std::unexpected(erros::FormatoDesconhecido{texto_caminho(origem)});
}

// Whatever escapes one file's conversion (memory running out, a library
// throwing) is that file's error; the run goes on with the next.
Saidas converter_protegido(const std::filesystem::path& origem, const Pedido& pedido, const Ajustes& ajustes,
                           const Ferramentas* ferramentas, const AvisoProgresso& aviso, const Cancelar& cancelar) {
    try {
        return converter_um(origem, pedido, ajustes, ferramentas, aviso, cancelar);
    } catch (const std::bad_alloc&) {
        return std::unexpected(erro_leitura(origem, std::make_error_code(std::errc::not_enough_memory)));
    } catch (const std::exception& e) {
        return std::unexpected(erros::Leitura{texto_caminho(origem), texto::utf8_com_substituicao(e.what())});
    }
}

}  // namespace

void elevar_limite_de_arquivos() { so::elevar_limite_de_arquivos(); }

std::expected<Relatorio, ErroConversao> converter_pedido(const Pedido& pedido, const Ferramentas* ferramentas,
                                                         RelatorProgresso& avisar, const Cancelar& cancelar) {
    if (pedido.arquivos.empty()) return std::unexpected(erros::NadaEscolhido{});
    const Ajustes ajustes = ajustes_de(pedido);
    const std::uint64_t total = pedido.arquivos.size();
    Relatorio relatorio;
    relatorio.itens.reserve(pedido.arquivos.size());

    for (std::uint64_t i = 0; i < total; ++i) {
        if (cancelar.load(std::memory_order_relaxed)) {
            relatorio.cancelado = true;
            break;
        }
        const std::filesystem::path& origem = pedido.arquivos[i];
        const std::string arquivo = nome_para_progresso(origem);
        avisar(Progresso{i, total, arquivo, 0.0F});

        ResultadoArquivo item{texto_caminho(origem), tamanho_ou_zero(origem), {}, std::nullopt};
        const AvisoProgresso aviso{avisar, i, total, arquivo};
        auto saidas = converter_protegido(origem, pedido, ajustes, ferramentas, aviso, cancelar);
        if (saidas) {
            item.saidas = std::move(*saidas);
        } else {
            item.erro = std::move(saidas.error());
        }
        // Only a job that ran FFmpeg or ffprobe (media, or a HEIF or AVIF
        // frame) returns `cancelado`: its item is the last one and gets no
        // closing report.
        const bool cancelado = item.erro && item.erro->e<erros::Cancelado>();
        relatorio.itens.push_back(std::move(item));
        if (cancelado) {
            relatorio.cancelado = true;
            break;
        }
        avisar(Progresso{i, total, arquivo, 1.0F});
    }
    return relatorio;
}

}  // namespace conversao
