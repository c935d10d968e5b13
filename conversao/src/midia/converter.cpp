#include "midia/converter.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale.h>  // newlocale, strerror_l: POSIX, not in <clocale>
#include <vector>

#include "conversao/idioma.hpp"
#include "midia/comandos.hpp"
#include "midia/linhas.hpp"
#include "midia/sondar.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

// What verification measured of a good result.
struct Conferido {
    std::uint64_t bytes = 0;
    std::string detalhe;
};

std::optional<ErroConversao> falta_fluxo(const std::filesystem::path& origem, FormatoAlvo alvo,
                                         const InfoMidia& info) {
    switch (grupo(alvo)) {
        case GrupoAlvo::audio:
            if (!info.audio) return erros::SemAudio{texto_caminho(origem)};
            return std::nullopt;
        case GrupoAlvo::video:
            if (!info.video) return erros::SemVideo{texto_caminho(origem)};
            return std::nullopt;
        default:
            return erros::NaoConverte{texto_caminho(origem), info.formato, std::string(nome_exibicao(alvo))};
    }
}

void anexar_numero(std::string& texto, std::uint64_t n, bool dois_digitos) {
    char numero[24];
    const auto fim = std::to_chars(numero, numero + sizeof numero, n).ptr;
    if (dois_digitos && fim - numero < 2) texto += '0';
    texto.append(numero, fim);
}

// FFmpeg's "-n" refusal: the partial name was taken by someone else between
// choosing it and FFmpeg's start, so the file there is not ours to delete.
bool recusou_nome(const std::optional<std::string>& ultima_linha, const std::filesystem::path& parcial) {
    return ultima_linha &&
           *ultima_linha == "File '" + texto::utf8_com_substituicao(argumento_arquivo(parcial)) +
                                "' already exists. Exiting.";
}

// A write failure that only a destination gives (a full disk, a quota, a
// file size limit): reading the source never ends in one, so FFmpeg
// reporting it ("...: No space left on device") means the destination
// failed. FFmpeg sets no locale: its texts are the C locale's.
std::optional<std::error_code> falha_de_escrita(std::string_view linha) {
    static const locale_t local_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (local_c == static_cast<locale_t>(nullptr)) return std::nullopt;
    linha = texto::aparar(linha);
    for (const int codigo : {ENOSPC, EDQUOT, EFBIG}) {
        const std::string_view texto = strerror_l(codigo, local_c);
        if (linha.ends_with(texto) && linha.substr(0, linha.size() - texto.size()).ends_with(": ")) {
            return std::error_code(codigo, std::system_category());
        }
    }
    return std::nullopt;
}

// Whether the destination refuses a new file at the partial name (a folder
// gone or read-only): FFmpeg's failure is then the destination's, not the
// source's. A name taken meanwhile by someone else gives no verdict.
std::error_code destino_recusa(const std::filesystem::path& parcial) {
    static constexpr unsigned char UM_BYTE[1] = {0};
    auto arquivo = so::criar_novo(parcial);
    if (!arquivo) return arquivo.error() == std::errc::file_exists ? std::error_code() : arquivo.error();
    std::error_code erro = so::escrever_tudo(arquivo->fd(), UM_BYTE);
    const std::error_code ao_fechar = arquivo->fechar();
    if (!erro) erro = ao_fechar;
    so::apagar(parcial);
    return erro;
}

ErroConversao danificado(const std::filesystem::path& origem, const std::optional<std::string>& ultima_linha) {
    std::string mensagem = ultima_linha ? std::string(texto::aparar(*ultima_linha)) : traduzir("danif-conversor-parou");
    return erros::Danificado{texto_caminho(origem), std::move(mensagem)};
}

// FFmpeg failed on its own: the destination's failure when it said so or
// when the destination refuses a new file, else the source's. The partial
// file is gone afterwards, and its name off the list.
ErroConversao falha_ffmpeg(const std::filesystem::path& origem, const std::filesystem::path& parcial,
                           const std::optional<std::string>& ultima_linha,
                           std::optional<std::error_code> na_escrita) {
    if (na_escrita) return descartar_parcial(parcial, erro_gravacao(parcial, *na_escrita));
    // The probe writes at the partial name: the name stays on the list until
    // the probe's file is gone too.
    so::apagar(parcial);
    const std::error_code recusa = destino_recusa(parcial);
    soltar_parcial(parcial);
    if (recusa) return erro_gravacao(parcial, recusa);
    return danificado(origem, ultima_linha);
}

// Runs FFmpeg into the partial file. On failure the partial file is gone,
// unless someone else took its name first, and the name is off the list.
std::expected<void, ErroConversao> rodar_ffmpeg(const std::filesystem::path& origem,
                                                const std::filesystem::path& parcial,
                                                std::vector<std::string> linha, std::optional<double> duracao,
                                                const AvisoProgresso& aviso, const Cancelar& cancelar) {
    DivisorLinhas progresso;
    // The flag is read after every progress line; the runner also reads it
    // while FFmpeg is silent (such as during an MP4's final rewrite).
    const auto ler_linha = [&](std::string_view l) {
        if (const auto fracao = fracao_progresso(l, duracao)) aviso(*fracao);
        return !cancelar.load(std::memory_order_relaxed);
    };
    UltimaLinha erros_ffmpeg(true);
    DivisorLinhas linhas_de_erro;
    std::optional<std::error_code> na_escrita;
    const auto ler_erro = [&](std::string_view l) {
        if (!na_escrita) na_escrita = falha_de_escrita(l);
        return true;
    };
    so::OpcoesProcesso opcoes;
    opcoes.argumentos = std::move(linha);
    opcoes.erros = so::Destino::capturado;
    opcoes.ao_receber_saida = [&](std::string_view bloco) { return progresso.receber(bloco, ler_linha); };
    opcoes.ao_receber_erros = [&](std::string_view bloco) {
        linhas_de_erro.receber(bloco, ler_erro);
        return erros_ffmpeg.receber(bloco);
    };
    opcoes.cancelar = &cancelar;
    const auto resultado = so::executar(opcoes);
    if (!resultado) {
        soltar_parcial(parcial);
        return std::unexpected(erro_leitura(opcoes.argumentos.front(), resultado.error()));
    }
    if (const auto resto = progresso.terminar()) ler_linha(*resto);
    if (const auto resto = linhas_de_erro.terminar()) ler_erro(*resto);

    // The flag was clear when FFmpeg started, and a person's cancel comes long
    // after FFmpeg got past its "-n" check: the file at the partial name is
    // FFmpeg's.
    if (resultado->fim == so::FimProcesso::cancelado || cancelar.load(std::memory_order_relaxed)) {
        return std::unexpected(descartar_parcial(parcial, erros::Cancelado{}));
    }
    if (resultado->sucesso()) return {};
    const auto ultima = erros_ffmpeg.linha();
    if (recusou_nome(ultima, parcial)) {
        soltar_parcial(parcial);
        return std::unexpected(erro_gravacao_texto(parcial, traduzir("erro-nome-ocupado")));
    }
    return std::unexpected(falha_ffmpeg(origem, parcial, ultima, na_escrita));
}

ErroConversao conferencia(const std::filesystem::path& origem, std::string motivo) {
    return erros::Conferencia{texto_caminho(origem), std::move(motivo)};
}

std::optional<ErroConversao> conferir_conteudo(const std::filesystem::path& origem, FormatoAlvo alvo,
                                               const InfoMidia& fonte, const InfoMidia& resultado) {
    const bool precisa_som = grupo(alvo) == GrupoAlvo::audio || fonte.audio.has_value();
    if (precisa_som && !resultado.audio) return conferencia(origem, traduzir("conf-sem-som"));
    if (alvo == FormatoAlvo::mp4 && (!resultado.video || resultado.video->codec != "h264")) {
        return conferencia(origem, traduzir("conf-nao-h264"));
    }
    if (fonte.duracao && resultado.duracao &&
        std::fabs(*fonte.duracao - *resultado.duracao) > std::max(0.03 * *fonte.duracao, 2.0)) {
        ArgumentosFluent args;
        args.definir("tem", texto_duracao(*resultado.duracao)).definir("esperado", texto_duracao(*fonte.duracao));
        return conferencia(origem, traduzir("conf-duracao", args));
    }
    return std::nullopt;
}

std::string detalhe(FormatoAlvo alvo, const InfoMidia& fonte, const InfoMidia& resultado) {
    const std::optional<double> duracao = resultado.duracao ? resultado.duracao : fonte.duracao;
    const std::string texto = duracao ? texto_duracao(*duracao) : std::string();
    if (alvo != FormatoAlvo::mp4 || !resultado.video) return texto;
    std::string tamanho;
    anexar_numero(tamanho, resultado.video->largura, false);
    tamanho += " × ";
    anexar_numero(tamanho, resultado.video->altura, false);
    return tamanho + " · " + texto;
}

// Probes the new file and checks it against the source; a failure deletes it.
std::expected<Conferido, ErroConversao> conferir(const std::filesystem::path& origem, FormatoAlvo alvo,
                                                 const InfoMidia& fonte, const std::filesystem::path& parcial,
                                                 const Ferramentas& ferramentas, const Cancelar& cancelar) {
    const auto resultado = sondar_midia(ferramentas.ffprobe(), parcial, &cancelar);
    if (!resultado && resultado.error().e<erros::Cancelado>()) {
        return std::unexpected(descartar_parcial(parcial, resultado.error()));
    }
    if (!resultado) {
        ArgumentosFluent args;
        args.definir("erro", texto_do_erro(resultado.error()));
        return std::unexpected(descartar_parcial(parcial, conferencia(origem, traduzir("conf-midia-nao-abre", args))));
    }
    if (auto falha = conferir_conteudo(origem, alvo, fonte, *resultado)) {
        return std::unexpected(descartar_parcial(parcial, std::move(*falha)));
    }
    std::error_code erro;
    const std::uint64_t bytes = std::filesystem::file_size(parcial, erro);
    if (erro) return std::unexpected(descartar_parcial(parcial, erro_leitura(parcial, erro)));
    if (bytes == 0) return std::unexpected(descartar_parcial(parcial, conferencia(origem, traduzir("conf-vazio"))));
    return Conferido{bytes, detalhe(alvo, fonte, *resultado)};
}

}  // namespace

std::optional<float> fracao_progresso(std::string_view linha, std::optional<double> duracao) {
    if (!duracao || !(linha.starts_with("out_time_us=") || linha.starts_with("out_time_ms="))) {
        return std::nullopt;
    }
    const auto microssegundos = ler_decimal(texto::aparar(linha.substr(linha.find('=') + 1)));
    if (!microssegundos || !std::isfinite(*microssegundos)) return std::nullopt;
    return std::clamp(static_cast<float>(*microssegundos / 1'000'000.0 / *duracao), 0.0F, 1.0F);
}

std::string texto_duracao(double segundos) {
    // Far beyond any real duration, and within what llround can hold.
    constexpr double MAXIMO = 1e15;
    const auto s = static_cast<std::uint64_t>(std::llround(segundos > 0.0 ? std::min(segundos, MAXIMO) : 0.0));
    std::string texto;
    if (s >= 3600) {
        anexar_numero(texto, s / 3600, false);
        texto += ':';
    }
    anexar_numero(texto, s % 3600 / 60, s >= 3600);
    texto += ':';
    anexar_numero(texto, s % 60, true);
    return texto;
}

std::expected<Saida, ErroConversao> converter_midia(const std::filesystem::path& origem, FormatoAlvo alvo,
                                                    QualidadeAudio qualidade_audio, TamanhoVideo tamanho_video,
                                                    const std::filesystem::path& pasta,
                                                    const Ferramentas& ferramentas, const AvisoProgresso& aviso,
                                                    const Cancelar& cancelar) {
    const auto fonte = sondar_midia(ferramentas.ffprobe(), origem, &cancelar);
    if (!fonte) return std::unexpected(fonte.error());
    if (auto falta = falta_fluxo(origem, alvo, *fonte)) return std::unexpected(std::move(*falta));
    const auto argumentos = montar_argumentos(alvo, qualidade_audio, tamanho_video, *fonte, ferramentas);
    if (!argumentos) return std::unexpected(argumentos.error());

    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    if (erro) return std::unexpected(erro_gravacao(pasta, erro));
    const std::string stem = nome_base(origem);
    const std::string_view ext = extensao(alvo);
    const std::filesystem::path parcial = nome_parcial(pasta, stem, ext);
    if (cancelar.load(std::memory_order_relaxed)) {
        soltar_parcial(parcial);
        return std::unexpected(erros::Cancelado{});
    }

    auto escrito = rodar_ffmpeg(origem, parcial, linha_de_comando(ferramentas, origem, *argumentos, parcial),
                                fonte->duracao, aviso, cancelar);
    if (!escrito) return std::unexpected(std::move(escrito.error()));
    auto conferido = conferir(origem, alvo, *fonte, parcial, ferramentas, cancelar);
    if (!conferido) return std::unexpected(std::move(conferido.error()));

    const std::filesystem::path final = nome_livre(pasta, stem, ext);
    if (auto nomeado = dar_nome_final(parcial, final); !nomeado) return std::unexpected(nomeado.error());
    if (const auto data = so::data_modificacao(origem)) copiar_data(final, *data);
    return Saida{texto_caminho(final), conferido->bytes, std::move(conferido->detalhe)};
}

}  // namespace conversao
