#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "apoio_midia.hpp"
#include "conversao/ferramentas.hpp"
#include "midia/converter.hpp"
#include "midia/espera/espera.h"
#include "midia/sonda_retida.hpp"
#include "midia/sondar.hpp"
#include "trabalho.hpp"

namespace conversao {
namespace {

namespace fs = std::filesystem;
using teste::PastaTemporaria;
using namespace std::chrono_literals;

// This process's children, zombies included, as the command lines they
// run (empty for a zombie).
std::vector<std::string> filhos_vivos() {
    std::vector<std::string> linhas;
    const std::string eu = std::to_string(::getpid());
    for (const auto& item : fs::directory_iterator("/proc")) {
        std::ifstream estado(item.path() / "stat");
        std::string texto;
        if (!std::getline(estado, texto)) continue;
        // pid (name) state ppid ...: the name may hold anything, so the
        // fields are read after its last parenthesis.
        const std::size_t fim = texto.rfind(')');
        if (fim == std::string::npos) continue;
        std::istringstream resto(texto.substr(fim + 1));
        std::string situacao;
        std::string pai;
        resto >> situacao >> pai;
        if (pai == eu) linhas.push_back(teste::ler_arquivo(item.path() / "cmdline"));
    }
    return linhas;
}

// Until a child of ours runs with the placeholder, for a few seconds at most.
bool apareceu_retida() {
    for (int i = 0; i < 500; ++i) {
        for (const std::string& linha : filhos_vivos()) {
            if (linha.find(ESPERA_MARCADOR) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The real FFmpeg's test sources, each file made once for the suite.
class SondaRetidaReal : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete entradas_;
        entradas_ = nullptr;
    }

    static fs::path entrada(const std::string& nome, const std::vector<std::string>& argumentos) {
        if (entradas_ == nullptr) entradas_ = new PastaTemporaria;
        const fs::path caminho = *entradas_ / nome;
        if (!fs::exists(caminho)) {
            std::vector<std::string> todos = argumentos;
            todos.push_back("file:" + caminho.string());
            EXPECT_TRUE(teste::gerar_midia(todos)) << nome;
        }
        return caminho;
    }

    static fs::path som() { return entrada("som.wav", {"-f", "lavfi", "-i", "sine=duration=2"}); }

    static inline PastaTemporaria* entradas_ = nullptr;
    Ferramentas reais_ = teste::ferramentas_reais();
};

TEST_F(SondaRetidaReal, MesmoRelatorioQueASondaComum) {
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2",
                                            "-f", "lavfi", "-i", "sine=duration=2", "-c:v", "libx264",
                                            "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=duration=2", "-ac", "2"};
    const struct {
        const char* nome;
        std::vector<std::string> argumentos;
    } casos[] = {
        {"som.wav", audio},
        {"som.mp3", audio},
        {"video.mp4", video},
        {"mudo.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-c:v", "mpeg4"}},
        // The name's extension steers ffprobe's detection: it must see this one.
        {"sem extensao", {"-f", "lavfi", "-i", "sine=duration=1", "-f", "wav"}},
        {"-parece opcao.wav", audio},
        {"concat:a|b ç 'x'.wav", audio},
    };
    for (const auto& caso : casos) {
        const fs::path arquivo = entrada(caso.nome, caso.argumentos);
        const auto comum = sondar_midia(reais_.ffprobe(), arquivo);
        ASSERT_TRUE(comum.has_value()) << caso.nome;
        auto retida = SondaRetida::iniciar(reais_.ffprobe());
        ASSERT_NE(retida, nullptr) << "the door library is built with the engine";
        const auto info = retida->soltar(arquivo, nullptr);
        ASSERT_TRUE(info.has_value()) << caso.nome;
        EXPECT_EQ(*info, *comum) << caso.nome;
    }
}

// A stand-in ffprobe (held like the real one) notes the argument it was given.
TEST_F(SondaRetidaReal, ArgumentoChegaInalterado) {
    PastaTemporaria pasta;
    const fs::path sondas = pasta / "sondas";
    const Ferramentas anotadas = teste::ferramentas_que_anotam_sondas(pasta.caminho(), sondas);
    const fs::path original = som();
    for (const char* nome : {"-x.wav", "a b.wav", "file:c.wav", "concat:d|e.wav", "ü\xff.wav"}) {
        const fs::path arquivo = pasta / nome;
        fs::copy_file(original, arquivo);
        auto retida = SondaRetida::iniciar(anotadas.ffprobe());
        ASSERT_NE(retida, nullptr);
        EXPECT_TRUE(retida->soltar(arquivo, nullptr).has_value()) << nome;
        EXPECT_EQ(teste::linhas_do_arquivo(sondas).back(), argumento_arquivo(arquivo)) << nome;
    }
}

TEST_F(SondaRetidaReal, NuncaSoltaNaoDeixaProcesso) {
    const std::size_t antes = filhos_vivos().size();
    {
        auto retida = SondaRetida::iniciar(reais_.ffprobe());
        ASSERT_NE(retida, nullptr);
        ASSERT_TRUE(apareceu_retida());
    }
    EXPECT_EQ(filhos_vivos().size(), antes);

    // Held by the tools: ready after a take, gone with the last copy.
    {
        const Ferramentas ferramentas = teste::ferramentas_reais();
        EXPECT_EQ(ferramentas.tomar_sonda(), nullptr) << "nothing is held before it is asked for";
        const Ferramentas copia = ferramentas;
        copia.antecipar_sonda();
        ASSERT_TRUE(apareceu_retida());
        const auto tomada = ferramentas.tomar_sonda();
        ASSERT_NE(tomada, nullptr);
        EXPECT_EQ(tomada->soltar(som(), nullptr), *sondar_midia(reais_.ffprobe(), som()));
        ASSERT_TRUE(apareceu_retida()) << "another takes its place";
    }
    EXPECT_EQ(filhos_vivos().size(), antes);
}

TEST_F(SondaRetidaReal, CanceladaNaoDeixaProcesso) {
    const std::size_t antes = filhos_vivos().size();
    PastaTemporaria pasta;
    teste::programa_falso(pasta / "ffprobe", "exec sleep 30");
    auto retida = SondaRetida::iniciar(pasta / "ffprobe");
    ASSERT_NE(retida, nullptr);
    const Cancelar cancelar{true};
    const auto inicio = std::chrono::steady_clock::now();
    const auto info = sondar_retida_ou_nao(std::move(retida), pasta / "ffprobe", som(), &cancelar);
    ASSERT_FALSE(info.has_value());
    EXPECT_TRUE(info.error().e<erros::Cancelado>());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
    EXPECT_EQ(filhos_vivos().size(), antes);
}

// Without the door, ffprobe gets the placeholder itself: it must fail and
// report nothing, whatever the system holds.
TEST_F(SondaRetidaReal, MarcadorSemAPortaNaoDaRelatorio) {
    UltimaLinha ultima(false);
    const auto resultado = so::executar(opcoes_sonda(reais_.ffprobe(), ESPERA_MARCADOR, ultima));
    ASSERT_TRUE(resultado.has_value());
    EXPECT_FALSE(resultado->sucesso());
    EXPECT_FALSE(ler_resposta_sonda("marcador", {resultado->sucesso(), resultado->saida, ultima.linha()}).has_value());
}

TEST_F(SondaRetidaReal, FalhaDaRetidaCaiNaSondaComum) {
    const std::size_t antes = filhos_vivos().size();
    PastaTemporaria pasta;
    // Fails the first time it runs, then is the real ffprobe.
    const fs::path vezes = pasta / "vezes";
    const std::string anotar = "echo x >> '" + vezes.string() + "'; ";
    const std::string primeira = "[ $(wc -l < '" + vezes.string() + "') -gt 1 ]";
    teste::programa_falso(pasta / "ffprobe",
                          anotar + primeira + " || { echo quebrou >&2; exit 1; }; exec /usr/bin/ffprobe \"$@\"");
    const Ferramentas falhas("/usr/bin/ffmpeg", pasta / "ffprobe");
    const auto esperado = sondar_midia(reais_.ffprobe(), som());
    ASSERT_TRUE(esperado.has_value());

    const auto sondado = sondar_retida_ou_nao(SondaRetida::iniciar(falhas.ffprobe()), falhas.ffprobe(), som());
    ASSERT_TRUE(sondado.has_value());
    EXPECT_EQ(*sondado, *esperado);
    EXPECT_EQ(teste::linhas_do_arquivo(vezes).size(), 2U) << "the held probe, then an ordinary one";

    // A whole conversion, whose result's held probe fails first.
    fs::remove(vezes);
    const Cancelar cancelar{false};
    const Trabalho trabalho{.origem = som(), .alvo = FormatoAlvo::flac, .pasta = pasta.caminho(),
                            .ferramentas = &falhas, .cancelar = &cancelar};
    const auto saida = converter_midia(trabalho, *esperado);
    ASSERT_TRUE(saida.has_value()) << texto_do_erro(saida.error());
    EXPECT_EQ(teste::linhas_do_arquivo(vezes).size(), 2U);
    EXPECT_EQ(filhos_vivos().size(), antes);

    // LD_PRELOAD already set: no held probe, the ordinary one as before.
    ::setenv("LD_PRELOAD", "", 1);
    EXPECT_EQ(SondaRetida::iniciar(reais_.ffprobe()), nullptr);
    ::unsetenv("LD_PRELOAD");
    const auto comum = sondar_retida_ou_nao(nullptr, reais_.ffprobe(), som());
    ASSERT_TRUE(comum.has_value());
    EXPECT_EQ(*comum, *esperado);
}

}  // namespace
}  // namespace conversao
