#include "nucleo/inicio.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "conversao/conversor.hpp"
#include "conversao/erros.hpp"
#include "conversao/idioma.hpp"

namespace brivel {

using conversao::definir_idioma_atual;
using conversao::Ferramentas;
using conversao::OrigemFerramentas;
using conversao::texto_erro_es;

namespace {

constexpr std::string_view IDIOMA_DO_APP = "BRIVEL_CONVERT_IDIOMA";
constexpr std::string_view PASTA_FFMPEG = "BRIVEL_FFMPEG";
// The user's message locale, strongest first, as gettext reads it.
constexpr std::array<std::string_view, 4> VARIAVEIS_DE_LOCALE = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Valid UTF-8 holding at least one character that is not white space.
bool tem_conteudo(std::string_view texto) {
    bool conteudo = false;
    const auto tamanho = static_cast<std::int32_t>(texto.size());
    for (std::int32_t pos = 0; pos < tamanho;) {
        UChar32 c = 0;
        U8_NEXT(texto.data(), pos, tamanho, c);
        if (c < 0) return false;
        conteudo = conteudo || !u_isUWhiteSpace(c);
    }
    return conteudo;
}

std::optional<std::string_view> variavel_com_conteudo(const Ambiente& ambiente, std::string_view nome) {
    const auto achada = ambiente.variaveis.find(nome);
    if (achada == ambiente.variaveis.end() || !tem_conteudo(achada->second)) return std::nullopt;
    return achada->second;
}

// LANGUAGE is a list of languages by preference; empty entries are skipped.
std::string_view primeira_entrada(std::string_view lista) {
    while (!lista.empty()) {
        const std::size_t fim = lista.find(':');
        const std::string_view entrada = lista.substr(0, fim);
        if (tem_conteudo(entrada)) return entrada;
        lista = fim == std::string_view::npos ? std::string_view{} : lista.substr(fim + 1);
    }
    return {};
}

// "de_DE.UTF-8@euro" -> "de_DE"; the C locale names no language at all.
std::string_view idioma_do_locale(std::string_view locale) {
    const std::string_view idioma = locale.substr(0, locale.find_first_of(".@"));
    return idioma == "C" || idioma == "POSIX" ? std::string_view{} : idioma;
}

// The first variable that is set decides, as it does for the process's own
// locale: LC_ALL=C means untranslated messages even when LANG names one.
std::string idioma_preferido(const Ambiente& ambiente) {
    for (const std::string_view nome : VARIAVEIS_DE_LOCALE) {
        const auto valor = variavel_com_conteudo(ambiente, nome);
        const std::string_view locale = !valor ? std::string_view{}
                                        : nome == "LANGUAGE" ? primeira_entrada(*valor)
                                                             : *valor;
        if (!locale.empty()) return std::string(idioma_do_locale(locale));
    }
    return {};
}

std::optional<std::filesystem::path> executavel_atual() {
    std::error_code erro;
    auto caminho = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro) return std::nullopt;
    return caminho;
}

void* rodar_tarefa(void* tarefa) {
    (*static_cast<std::function<void()>*>(tarefa))();
    return nullptr;
}

}  // namespace

Ambiente ambiente_do_processo() {
    Ambiente ambiente;
    const auto ler = [&ambiente](std::string_view nome) {
        if (const char* valor = std::getenv(std::string(nome).c_str())) ambiente.variaveis.emplace(nome, valor);
    };
    ler(IDIOMA_DO_APP);
    ler(PASTA_FFMPEG);
    std::ranges::for_each(VARIAVEIS_DE_LOCALE, ler);
    ambiente.executavel = executavel_atual();
    return ambiente;
}

std::string idioma_de_partida(const Ambiente& ambiente) {
    // Kept untrimmed: the engine's resolver trims.
    if (const auto valor = variavel_com_conteudo(ambiente, IDIOMA_DO_APP)) return std::string(*valor);
    return idioma_preferido(ambiente);
}

std::string_view aplicar_idioma_de_partida(const Ambiente& ambiente) {
    return definir_idioma_atual(idioma_de_partida(ambiente));
}

std::optional<Ferramentas> localizar_ferramentas(const Ambiente& ambiente) {
    OrigemFerramentas origem;
    if (const auto pasta = ambiente.variaveis.find(PASTA_FFMPEG); pasta != ambiente.variaveis.end()) {
        origem.brivel_ffmpeg = pasta->second;
    }
    origem.executavel = ambiente.executavel;
    return conversao::localizar_ferramentas(origem);
}

EstadoGerenciado iniciar_nucleo(const Ambiente& ambiente) {
    // Before any FFmpeg or ffprobe starts: each analysis and conversion holds
    // pipes of its own, and the screens may ask for hundreds at once.
    conversao::elevar_limite_de_arquivos();
    aplicar_idioma_de_partida(ambiente);
    auto ferramentas = localizar_ferramentas(ambiente);
    // Listed while the window starts, the encoders are known before the first
    // conversion needs them; a probe held ready spares the first analysis
    // ffprobe's start-up.
    if (ferramentas) {
        ferramentas->antecipar_codificadores();
        ferramentas->antecipar_sonda();
    }
    return criar_estado(std::move(ferramentas));
}

std::error_code rodar_em_pilha_grande(std::function<void()> tarefa) {
    pthread_attr_t atributos;
    if (const int erro = pthread_attr_init(&atributos); erro != 0) return {erro, std::system_category()};
    int erro = pthread_attr_setstacksize(&atributos, PILHA_DO_CONTEXTO);
    pthread_t thread{};
    if (erro == 0) {
        // The function outlives the thread: the join below waits for it.
        erro = pthread_create(&thread, &atributos, rodar_tarefa, &tarefa);
    }
    pthread_attr_destroy(&atributos);
    if (erro != 0) return {erro, std::system_category()};
    pthread_join(thread, nullptr);
    return {};
}

std::string texto_sem_thread(const std::error_code& erro) {
    return "unable to create thread with 8MiB stack: " + texto_erro_es(erro);
}

std::string texto_falha_contexto(std::string_view detalhe) {
    return "the generated application context failed while it was being created: " + std::string(detalhe);
}

std::string texto_falha_app(std::string_view erro_janela) {
    return "erro ao iniciar o Brivel Zeviziz: " + std::string(erro_janela);
}

void encerrar_inicio(std::string_view texto) {
    std::string linha(texto);
    linha += '\n';
    // One write, unbuffered; then out without running static destructors,
    // since the toolkit may still own threads and nothing is saved anyway.
    [[maybe_unused]] const auto escrito = ::write(STDERR_FILENO, linha.data(), linha.size());
    std::_Exit(SAIDA_FALHA_INICIO);
}

}  // namespace brivel
