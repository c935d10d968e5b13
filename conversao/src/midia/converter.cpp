#include "midia/converter.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <locale.h>  // newlocale, strerror_l: POSIX, not in <clocale>
#include <vector>

#include "conversao/idioma.hpp"
#include "midia/comandos.hpp"
#include "midia/linhas.hpp"
#include "midia/sonda_retida.hpp"
#include "midia/sondar.hpp"
#include "saida.hpp"
#include "so/processo.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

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

// A field of a duration: minutes and seconds after a larger field take two digits.
void anexar_campo_duracao(std::string& destino, std::uint64_t n, bool dois_digitos) {
    if (dois_digitos && n < 10) destino += '0';
    texto::anexar_numero(destino, n);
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
// source's. A name taken meanwhile by someone else gives no verdict. The
// byte written is ours, and goes with the partial file.
std::error_code destino_recusa(ArquivoParcial& parcial) {
    static constexpr unsigned char UM_BYTE[1] = {0};
    const std::error_code erro = parcial.gravar(UM_BYTE);
    return erro == std::errc::file_exists ? std::error_code() : erro;
}

ErroConversao danificado(const std::filesystem::path& origem, const std::optional<std::string>& ultima_linha) {
    std::string mensagem = ultima_linha ? std::string(texto::aparar(*ultima_linha)) : traduzir("danif-conversor-parou");
    return erros::Danificado{texto_caminho(origem), std::move(mensagem)};
}

// FFmpeg failed on its own, not over the name, so what it left there is its
// own: the destination's failure when it said so or when the destination
// refuses a new file, else the source's.
ErroConversao falha_ffmpeg(const std::filesystem::path& origem, ArquivoParcial& parcial,
                           const std::optional<std::string>& ultima_linha,
                           std::optional<std::error_code> na_escrita) {
    parcial.assumir();
    if (na_escrita) return erro_gravacao(parcial.caminho(), *na_escrita);
    // The probe writes at the partial name, which FFmpeg's file leaves first.
    parcial.apagar();
    if (const std::error_code recusa = destino_recusa(parcial)) return erro_gravacao(parcial.caminho(), recusa);
    return danificado(origem, ultima_linha);
}

// Runs FFmpeg into the partial file, reporting its progress and watching the
// job's cancel flag.
std::expected<void, ErroConversao> rodar_ffmpeg(const Trabalho& trabalho, ArquivoParcial& parcial,
                                                std::vector<std::string> linha, std::optional<double> duracao) {
    DivisorLinhas progresso;
    // The flag is read after every progress line; the runner also reads it
    // while FFmpeg is silent (such as during an MP4's final rewrite).
    const auto ler_linha = [&](std::string_view l) {
        if (const auto fracao = fracao_progresso(l, duracao); fracao && trabalho.progresso) {
            trabalho.progresso(*fracao);
        }
        return !trabalho.cancelado();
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
    opcoes.cancelar = trabalho.cancelar;
    const auto resultado = so::executar(opcoes);
    if (!resultado) return std::unexpected(erro_leitura(opcoes.argumentos.front(), resultado.error()));
    if (const auto resto = progresso.terminar()) ler_linha(*resto);
    if (const auto resto = linhas_de_erro.terminar()) ler_erro(*resto);

    // The flag was clear when FFmpeg started, and a person's cancel comes long
    // after FFmpeg got past its "-n" check: the file at the partial name is
    // FFmpeg's.
    if (resultado->fim == so::FimProcesso::cancelado || trabalho.cancelado()) {
        parcial.assumir();
        return std::unexpected(erros::Cancelado{});
    }
    if (resultado->sucesso()) return {};
    const auto ultima = erros_ffmpeg.linha();
    // Not ours: someone else's file stays.
    if (recusou_nome(ultima, parcial.caminho())) {
        return std::unexpected(erro_gravacao_texto(parcial.caminho(), traduzir("erro-nome-ocupado")));
    }
    return std::unexpected(falha_ffmpeg(trabalho.origem, parcial, ultima, na_escrita));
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
    texto::anexar_numero(tamanho, resultado.video->largura);
    tamanho += " × ";
    texto::anexar_numero(tamanho, resultado.video->altura);
    return tamanho + " · " + texto;
}

// Probes the new file (through `retida` when there is one) and checks it
// against the source. Gives the result's detail.
std::expected<std::string, ErroConversao> conferir(const Trabalho& trabalho, const InfoMidia& fonte,
                                                   const std::filesystem::path& parcial,
                                                   std::unique_ptr<SondaRetida> retida) {
    const auto resultado =
        sondar_retida_ou_nao(std::move(retida), trabalho.ferramentas->ffprobe(), parcial, trabalho.cancelar);
    if (!resultado && resultado.error().e<erros::Cancelado>()) return std::unexpected(resultado.error());
    if (!resultado) {
        ArgumentosFluent args;
        args.definir("erro", texto_do_erro(resultado.error()));
        return std::unexpected(conferencia(trabalho.origem, traduzir("conf-midia-nao-abre", args)));
    }
    if (auto falha = conferir_conteudo(trabalho.origem, trabalho.alvo, fonte, *resultado)) {
        return std::unexpected(std::move(*falha));
    }
    return detalhe(trabalho.alvo, fonte, *resultado);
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
        anexar_campo_duracao(texto, s / 3600, false);
        texto += ':';
    }
    anexar_campo_duracao(texto, s % 3600 / 60, s >= 3600);
    texto += ':';
    anexar_campo_duracao(texto, s % 60, true);
    return texto;
}

std::expected<Saida, ErroConversao> converter_midia(const Trabalho& trabalho, const InfoMidia& fonte) {
    if (trabalho.ferramentas == nullptr) return std::unexpected(erros::SemFfmpeg{});
    const Ferramentas& ferramentas = *trabalho.ferramentas;
    const std::filesystem::path& origem = trabalho.origem;
    if (auto falta = falta_fluxo(origem, trabalho.alvo, fonte)) return std::unexpected(std::move(*falta));
    const auto argumentos = montar_argumentos(trabalho.alvo, trabalho.opcoes.qualidade_audio,
                                              trabalho.opcoes.tamanho_video, fonte, ferramentas);
    if (!argumentos) return std::unexpected(argumentos.error());

    // The result's probe loads while FFmpeg works, and is let in only once
    // FFmpeg has written the whole file.
    std::unique_ptr<SondaRetida> retida;
    const auto escrever = [&](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        // A cancel before FFmpeg starts: nothing was written at the name.
        if (trabalho.cancelado()) return std::unexpected(erros::Cancelado{});
        retida = SondaRetida::iniciar(ferramentas.ffprobe());
        auto linha = linha_de_comando(ferramentas, origem, *argumentos, parcial.caminho());
        auto escrito = rodar_ffmpeg(trabalho, parcial, std::move(linha), fonte.duracao);
        if (!escrito) retida.reset();
        return escrito;
    };
    const auto conferir_midia = [&](const std::filesystem::path& parcial) {
        return conferir(trabalho, fonte, parcial, std::move(retida));
    };
    return publicar_resultado(origem, trabalho.pasta, nome_base(origem), extensao(trabalho.alvo), escrever,
                              conferir_midia);
}

std::expected<Saida, ErroConversao> converter_midia(const Trabalho& trabalho) {
    if (trabalho.ferramentas == nullptr) return std::unexpected(erros::SemFfmpeg{});
    const auto fonte = sondar_midia(trabalho.ferramentas->ffprobe(), trabalho.origem, trabalho.cancelar);
    if (!fonte) return std::unexpected(fonte.error());
    return converter_midia(trabalho, *fonte);
}

}  // namespace conversao
