#include "midia/ferramentas.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

#include "midia/sonda_retida.hpp"
#include "so/processo.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

// The listing is read once and is a few tens of kilobytes; neither a huge nor
// an endless one may hold up the first conversion that needs it.
constexpr std::size_t LIMITE_LISTAGEM = 4U << 20U;
constexpr std::chrono::seconds TEMPO_LISTAGEM{30};

// stat(2) follows links, so a link to the real program counts; a folder
// named like the program does not.
bool e_programa(const std::filesystem::path& caminho) {
    struct stat info {};
    return ::stat(caminho.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool e_bandeira(char c) { return c == '.' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The fields of a line split at runs of Unicode white space.
std::vector<std::string_view> campos(std::string_view linha) {
    std::vector<std::string_view> saida;
    std::size_t inicio = std::string_view::npos;
    for (std::size_t pos = 0; pos < linha.size();) {
        char32_t c = 0;
        std::size_t n = 0;
        const bool espaco = texto::decodificar_utf8(linha, pos, c, n) && texto::e_espaco(c);
        if (espaco && inicio != std::string_view::npos) {
            saida.push_back(linha.substr(inicio, pos - inicio));
            inicio = std::string_view::npos;
        } else if (!espaco && inicio == std::string_view::npos) {
            inicio = pos;
        }
        pos += n;
    }
    if (inicio != std::string_view::npos) saida.push_back(linha.substr(inicio));
    return saida;
}

std::optional<std::filesystem::path> executavel_atual() {
    std::error_code erro;
    auto caminho = std::filesystem::read_symlink("/proc/self/exe", erro);
    if (erro) return std::nullopt;
    return caminho;
}

}  // namespace

// The listing runs at most once for all the copies: on a thread of its own
// from the first `antecipar_codificadores`, else in the first caller of
// `codificadores`.
struct Ferramentas::ListaCodificadores {
    std::once_flag iniciada;
    std::future<std::vector<std::string>> em_curso;  // invalid when no thread could start
    std::atomic<bool> abandonada{false};
    std::once_flag pronta;
    std::vector<std::string> nomes;

    ListaCodificadores() = default;
    ListaCodificadores(const ListaCodificadores&) = delete;
    ListaCodificadores& operator=(const ListaCodificadores&) = delete;
    // No copy is left to read the list: a listing still running is ended,
    // and its thread is waited for, so none outlives the list it serves.
    ~ListaCodificadores() {
        abandonada = true;
        if (em_curso.valid()) em_curso.wait();
    }
};

// The held probe all the copies share; going with the last copy, it ends the
// probe still held and waits for it.
struct Ferramentas::SondaPronta {
    std::mutex mutex;
    bool antecipada = false;
    std::unique_ptr<SondaRetida> pronta;
};

Ferramentas::Ferramentas(std::filesystem::path ffmpeg, std::filesystem::path ffprobe)
    : ffmpeg_(std::move(ffmpeg)),
      ffprobe_(std::move(ffprobe)),
      lista_(std::make_shared<ListaCodificadores>()),
      sonda_(std::make_shared<SondaPronta>()) {}

void Ferramentas::antecipar_sonda() const {
    std::lock_guard trava(sonda_->mutex);
    if (sonda_->antecipada) return;
    sonda_->antecipada = true;
    sonda_->pronta = SondaRetida::iniciar(ffprobe_);
}

std::unique_ptr<SondaRetida> Ferramentas::tomar_sonda() const {
    std::lock_guard trava(sonda_->mutex);
    if (!sonda_->antecipada) return nullptr;
    auto pronta = std::move(sonda_->pronta);
    sonda_->pronta = SondaRetida::iniciar(ffprobe_);
    return pronta;
}

void Ferramentas::antecipar_codificadores() const {
    std::call_once(lista_->iniciada, [this] {
        try {
            lista_->em_curso = std::async(std::launch::async, listar_codificadores, ffmpeg_, &lista_->abandonada);
        } catch (const std::system_error&) {
            // No thread to be had: the first caller of `codificadores` lists.
        }
    });
}

const std::vector<std::string>& Ferramentas::codificadores() const {
    antecipar_codificadores();
    std::call_once(lista_->pronta, [this] {
        lista_->nomes = lista_->em_curso.valid() ? lista_->em_curso.get() : listar_codificadores(ffmpeg_);
    });
    return lista_->nomes;
}

bool Ferramentas::tem_codificador(std::string_view nome) const {
    return std::ranges::find(codificadores(), nome) != codificadores().end();
}

std::optional<Ferramentas> achar_ferramentas_em(const std::filesystem::path& pasta) {
    const std::filesystem::path ffmpeg = pasta / "ffmpeg";
    const std::filesystem::path ffprobe = pasta / "ffprobe";
    if (!e_programa(ffmpeg) || !e_programa(ffprobe)) return std::nullopt;
    return Ferramentas(ffmpeg, ffprobe);
}

bool responde_versao(const std::filesystem::path& programa, std::chrono::milliseconds limite) {
    so::OpcoesProcesso opcoes;
    opcoes.argumentos = {programa.string(), "-version"};
    opcoes.entrada = so::Destino::herdado;
    opcoes.saida = so::Destino::nulo;
    opcoes.erros = so::Destino::nulo;
    opcoes.limite_tempo = limite;
    const auto resultado = so::executar(opcoes);
    return resultado && resultado->sucesso();
}

std::vector<std::string> listar_codificadores(const std::filesystem::path& ffmpeg,
                                              const std::atomic<bool>* abandonar) {
    so::OpcoesProcesso opcoes;
    opcoes.argumentos = {ffmpeg.string(), "-hide_banner", "-encoders"};
    opcoes.limite_captura = LIMITE_LISTAGEM;
    opcoes.limite_tempo = TEMPO_LISTAGEM;
    opcoes.cancelar = abandonar;
    const auto resultado = so::executar(opcoes);
    if (!resultado || resultado->fim == so::FimProcesso::cancelado) return {};
    // The exit status is not looked at: whatever was listed counts.
    const std::string texto = texto::utf8_com_substituicao(resultado->saida);
    std::vector<std::string> nomes;
    std::string_view resto = texto;
    while (!resto.empty()) {
        const std::size_t fim = resto.find('\n');
        std::string_view linha = resto.substr(0, fim);
        resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
        if (fim != std::string_view::npos && linha.ends_with('\r')) linha.remove_suffix(1);
        if (auto nome = ler_linha_codificador(linha)) nomes.push_back(std::move(*nome));
    }
    return nomes;
}

std::optional<std::string> ler_linha_codificador(std::string_view linha) {
    const auto partes = campos(linha);
    if (partes.size() < 2 || partes[0].size() != 6 || !std::ranges::all_of(partes[0], e_bandeira)) {
        return std::nullopt;
    }
    return std::string(partes[1]);
}

std::optional<Ferramentas> localizar_ferramentas(const OrigemFerramentas& origem) {
    // Taken as it is, spaces and all: only an empty value means "not set".
    if (origem.brivel_ffmpeg && !origem.brivel_ffmpeg->empty()) {
        if (auto achadas = achar_ferramentas_em(*origem.brivel_ffmpeg)) return achadas;
    }
    if (origem.executavel && origem.executavel->has_parent_path()) {
        const std::filesystem::path pasta = origem.executavel->parent_path();
        for (const auto& candidata : {pasta / "ffmpeg", pasta}) {
            if (auto achadas = achar_ferramentas_em(candidata)) return achadas;
        }
    }
    if (responde_versao("ffmpeg") && responde_versao("ffprobe")) return Ferramentas("ffmpeg", "ffprobe");
    return std::nullopt;
}

std::optional<Ferramentas> localizar_ferramentas() {
    OrigemFerramentas origem;
    if (const char* valor = std::getenv("BRIVEL_FFMPEG")) origem.brivel_ffmpeg = valor;
    origem.executavel = executavel_atual();
    return localizar_ferramentas(origem);
}

}  // namespace conversao
