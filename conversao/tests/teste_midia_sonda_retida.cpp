/*
 * Tests a held ffprobe probe against the ordinary one, using real FFmpeg binaries and small shell
 * scripts written as fake programs. Media sources are generated once into a suite-wide temporary
 * folder and reused by later tests. Tests compare held-probe reports with sondar_midia's, count
 * this process's children through /proc before and after to show no probe process outlives its
 * owner, or run a prefix copy of the program to see which door library its probe loads.
 * apareceu_retida polls for a child running with ESPERA_MARCADOR. The last test preloads the door
 * library into unrelated programs and checks that their output and exit code are unchanged.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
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
    // The parent pid is read from stat as text, so it is compared with this pid as a string.
    const std::string eu = std::to_string(::getpid());
    for (const auto& item : fs::directory_iterator("/proc")) {
        std::ifstream estado(item.path() / "stat");
        std::string texto;
        // Entries of /proc that are not processes, and processes that exit before their stat is
        // opened, give no line and are skipped.
        if (!std::getline(estado, texto)) continue;
        // pid (name) state ppid ...: the name may hold anything, so the
        // fields are read after its last parenthesis.
        const std::size_t fim = texto.rfind(')');
        if (fim == std::string::npos) continue;
        std::istringstream resto(texto.substr(fim + 1));
        std::string situacao;
        std::string pai;
        // The state field is read only to reach the parent pid after it. Example: "12 (a) b) S 34
        // ..." has its last ")" after b, which leaves " S 34", so pai is "34".
        resto >> situacao >> pai;
        // cmdline holds the arguments separated by NULs, and a search for the marker works across
        // the joined text.
        if (pai == eu) linhas.push_back(teste::ler_arquivo(item.path() / "cmdline"));
    }
    return linhas;
}

// Until a child of ours runs with the placeholder, for a few seconds at most.
bool apareceu_retida() {
    // 500 rounds with a 10 ms sleep give about five seconds, plus the time each /proc scan takes.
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
    // entradas_ is created lazily by entrada and freed once after the whole suite, so files
    // generated in one test serve the later ones.
    static void TearDownTestSuite() {
        delete entradas_;
        entradas_ = nullptr;
    }

    // A file is generated only if none exists under that name yet, so the first arguments given
    // for a name win. A failed generation is a non-fatal failure, and the path is still returned.
    // The "file:" prefix makes ffmpeg write names such as "-parece opcao.wav" or "concat:a|b ..."
    // as plain files.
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
    // Each case gets a fresh held probe, released with no cancel flag, and its report must equal
    // the ordinary probe's for the same file.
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
    // For each awkward name, the last line the script notes must be exactly what argumento_arquivo
    // gives for the path, so the held probe passes the file as the ordinary probe would.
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
    // Children already present, zombies included, form the baseline, so only processes made here
    // are counted.
    const std::size_t antes = filhos_vivos().size();
    {
        auto retida = SondaRetida::iniciar(reais_.ffprobe());
        ASSERT_NE(retida, nullptr);
        // The held probe is dropped without being released. Because zombies count, leaving the
        // scope must both end and reap its child.
        ASSERT_TRUE(apareceu_retida());
    }
    EXPECT_EQ(filhos_vivos().size(), antes);

    // Held by the tools: ready after a take, gone with the last copy.
    {
        const Ferramentas ferramentas = teste::ferramentas_reais();
        EXPECT_EQ(ferramentas.tomar_sonda(), nullptr) << "nothing is held before it is asked for";
        // antecipar_sonda is called on a copy and the take is made on the original, so the two
        // copies share one held probe.
        const Ferramentas copia = ferramentas;
        copia.antecipar_sonda();
        ASSERT_TRUE(apareceu_retida());
        const auto tomada = ferramentas.tomar_sonda();
        ASSERT_NE(tomada, nullptr);
        EXPECT_EQ(tomada->soltar(som(), nullptr), *sondar_midia(reais_.ffprobe(), som()));
        ASSERT_TRUE(apareceu_retida()) << "another takes its place";
    }
    // Once both copies are gone, the replacement started after the take must be gone as well.
    EXPECT_EQ(filhos_vivos().size(), antes);
}

TEST_F(SondaRetidaReal, CanceladaNaoDeixaProcesso) {
    const std::size_t antes = filhos_vivos().size();
    PastaTemporaria pasta;
    // This ffprobe sleeps 30 seconds and never answers. With cancelar already true, the probe must
    // end with Cancelado in under 5 s and leave no child behind.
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
    ErrosSonda erros;
    // ESPERA_MARCADOR is passed as the file name to an ffprobe run without the door library.
    const auto resultado = so::executar(opcoes_sonda(reais_.ffprobe(), ESPERA_MARCADOR, erros));
    ASSERT_TRUE(resultado.has_value());
    EXPECT_FALSE(resultado->sucesso());
    // Even the output of that failed run must not be read as a report.
    EXPECT_FALSE(ler_resposta_sonda("marcador", erros.resposta(resultado->sucesso(), resultado->saida)).has_value());
}

TEST_F(SondaRetidaReal, FalhaDaRetidaCaiNaSondaComum) {
    const std::size_t antes = filhos_vivos().size();
    PastaTemporaria pasta;
    // Fails the first time it runs, then is the real ffprobe.
    const fs::path vezes = pasta / "vezes";
    // Each run appends a line to vezes before wc counts it. On the first run the count is 1, the
    // test fails and the script exits 1. From the second run on, the count is at least 2 and the
    // real ffprobe runs.
    const std::string anotar = "echo x >> '" + vezes.string() + "'; ";
    const std::string primeira = "[ $(wc -l < '" + vezes.string() + "') -gt 1 ]";
    teste::programa_falso(pasta / "ffprobe",
                          anotar + primeira + " || { echo quebrou >&2; exit 1; }; exec /usr/bin/ffprobe \"$@\"");
    const Ferramentas falhas("/usr/bin/ffmpeg", pasta / "ffprobe");
    const auto esperado = sondar_midia(reais_.ffprobe(), som());
    ASSERT_TRUE(esperado.has_value());

    // The held probe is the first run and fails, so the ordinary probe that follows is the second,
    // which makes two lines.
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

// The program's own copy in a prefix laid out as `cmake --install` lays one
// out, with a door library placed, or planted, around it: only the library
// its installation puts there, owned by this user (or root) and writable by
// no one else, in a folder that is the same, may be loaded into its probe.
TEST_F(SondaRetidaReal, SoPreCarregaABibliotecaInstaladaESegura) {
    using P = fs::perms;
    // Handing a file to another user needs chown, so those cases are printed and skipped without
    // root.
    const bool root = ::geteuid() == 0;
    PastaTemporaria raiz;
    const fs::path bin = raiz / "prefixo" / "bin";
    fs::create_directories(bin);
    // The program runs from this copy, and the library's expected place is built from its bin
    // folder. lexically_normal removes ".." so the expected path compares as text with what the
    // probe's maps lists.
    fs::copy_file(PROGRAMA_SONDA, bin / "programa_sonda");
    fs::permissions(bin / "programa_sonda", P::owner_all | P::group_read | P::group_exec);
    const fs::path instalada = (bin / BRIVEL_ESPERA_PASTA / "libbrivel-espera.so").lexically_normal();
    const fs::path ao_lado = bin / instalada.filename();
    // A sound copy elsewhere, for a link planted at the installed name.
    const fs::path outra = raiz / "outra" / instalada.filename();
    fs::create_directories(outra.parent_path());
    fs::copy_file(BRIVEL_ESPERA_CONSTRUIDA, outra);
    fs::permissions(outra, P::owner_read | P::owner_write | P::group_read | P::others_read);

    // The stand-in ffprobe notes which door library it runs with.
    const fs::path carregada = raiz / "carregada";
    // grep runs in the shell before exec, so carregada lists the door libraries preloaded into the
    // probe's process.
    teste::programa_falso(raiz / "ffprobe", "grep -o '/[^ ]*brivel-espera[^ ]*' /proc/$$/maps | sort -u > '" +
                                                carregada.string() + "'; exec /usr/bin/ffprobe \"$@\"");
    fs::permissions(raiz / "ffprobe", P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);

    // nenhuma places nothing, arquivo copies the built library, ligacao links to outra, and pasta
    // makes a folder with the library's name.
    enum class Forma : unsigned char { nenhuma, arquivo, ligacao, pasta };
    constexpr P PASTA = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    constexpr P ARQUIVO = P::owner_read | P::owner_write | P::group_read | P::others_read;
    const struct {
        const char* nome;
        fs::path lugar;
        Forma forma;
        P pasta;
        P arquivo;
        bool pasta_alheia;    // owned by another user (needs root)
        bool arquivo_alheio;  // the same
        bool aceita;
    } casos[] = {
        {"none installed, the build's copy is no place", instalada, Forma::nenhuma, PASTA, ARQUIVO, false, false, false},
        {"installed", instalada, Forma::arquivo, PASTA, ARQUIVO, false, false, true},
        {"installed read-only", instalada, Forma::arquivo, P::owner_read | P::owner_exec, P::owner_read, false, false,
         true},
        {"beside the program, ours", ao_lado, Forma::arquivo, PASTA, ARQUIVO, false, false, false},
        {"planted beside the program by another", ao_lado, Forma::arquivo, P::all, ARQUIVO, false, true, false},
        {"group may write it", instalada, Forma::arquivo, PASTA, ARQUIVO | P::group_write, false, false, false},
        {"others may write it", instalada, Forma::arquivo, PASTA, ARQUIVO | P::others_write, false, false, false},
        {"group may write its folder", instalada, Forma::arquivo, PASTA | P::group_write, ARQUIVO, false, false,
         false},
        {"its folder open to all", instalada, Forma::arquivo, P::all | P::sticky_bit, ARQUIVO, false, false, false},
        {"another user's", instalada, Forma::arquivo, PASTA, ARQUIVO, false, true, false},
        {"in another user's folder", instalada, Forma::arquivo, PASTA, ARQUIVO, true, false, false},
        {"a link to a sound copy", instalada, Forma::ligacao, PASTA, ARQUIVO, false, false, false},
        {"a folder by its name", instalada, Forma::pasta, PASTA, PASTA, false, false, false},
    };
    constexpr uid_t NINGUEM = 65534;
    for (const auto& caso : casos) {
        if ((caso.pasta_alheia || caso.arquivo_alheio) && !root) {
            std::printf("skipped without root: %s\n", caso.nome);
            continue;
        }
        SCOPED_TRACE(caso.nome);
        const fs::path pasta = caso.lugar.parent_path();
        // create_directories also makes the installed folder's parents under the prefix.
        fs::create_directories(pasta);
        switch (caso.forma) {
            case Forma::nenhuma: break;
            case Forma::arquivo:
                fs::copy_file(BRIVEL_ESPERA_CONSTRUIDA, caso.lugar);
                fs::permissions(caso.lugar, caso.arquivo);
                break;
            case Forma::ligacao: fs::create_symlink(outra, caso.lugar); break;
            case Forma::pasta: fs::create_directory(caso.lugar); break;
        }
        if (caso.arquivo_alheio) {
            ASSERT_EQ(::lchown(caso.lugar.c_str(), NINGUEM, NINGUEM), 0);
        }
        if (caso.pasta_alheia) {
            ASSERT_EQ(::chown(pasta.c_str(), NINGUEM, NINGUEM), 0);
        }
        // The folder's mode is set last, so a read-only folder does not block placing the library
        // or changing its owner.
        fs::permissions(pasta, caso.pasta);
        // The previous case's record is removed, so it cannot pass for this one.
        fs::remove(carregada);

        so::OpcoesProcesso opcoes;
        // The program prints "retida" or "comum" to show which probe it used on the sound.
        opcoes.argumentos = {(bin / "programa_sonda").string(), (raiz / "ffprobe").string(), som().string()};
        const auto r = so::executar(opcoes);
        ASSERT_TRUE(r && r->sucesso());
        if (caso.aceita) {
            EXPECT_EQ(r->saida, "retida\n");
            // Only the case's own path, once and exactly, may appear as loaded.
            EXPECT_EQ(teste::ler_arquivo(carregada), caso.lugar.string() + "\n");
        } else {
            EXPECT_EQ(r->saida, "comum\n");
            EXPECT_FALSE(fs::exists(carregada)) << teste::ler_arquivo(carregada);
        }

        // bin is made writable again. The installed folder gets owner_all so the lib tree,
        // including a read-only or chowned folder, can be removed before the next case. Beside the
        // program, only the copied file is removed.
        fs::permissions(bin, PASTA);
        if (pasta != bin) {
            fs::permissions(pasta, P::owner_all);
            fs::remove_all(raiz / "prefixo" / "lib");
        } else {
            fs::remove(ao_lado);
        }
    }
}

// Anywhere but in the probe it holds, the door library does nothing: a
// process that carries its variable by accident (a shell, say) runs as it
// would without it, and keeps its environment.
TEST(PortaDaSonda, OutrosProcessosSeguemComoSempre) {
    // The pipe and the two socket pairs are all made close-on-exec. Each case names one of them in
    // the variable and passes it as herdado, and -1 passes none.
    std::array<int, 2> cano{};
    ASSERT_EQ(::pipe2(cano.data(), O_CLOEXEC), 0);
    const so::Descritor leitura(cano[0]);
    const so::Descritor escrita(cano[1]);
    std::array<int, 2> fluxo{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fluxo.data()), 0);
    const so::Descritor fluxo_a(fluxo[0]);
    const so::Descritor fluxo_b(fluxo[1]);
    std::array<int, 2> pacotes{};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pacotes.data()), 0);
    const so::Descritor pacotes_a(pacotes[0]);
    const so::Descritor pacotes_b(pacotes[1]);

    // The shell prints the variable and exits 3, so both its environment and its exit status show
    // whether the library changed anything.
    const std::string sair = R"(printf '%s' "$BRIVEL_ESPERA_FD"; exit 3)";
    // The cases cover a descriptor that does not exist, a value that is not a number, a pipe, and
    // both socket kinds. ESPERA_MARCADOR goes to the shell as its first positional argument, after
    // "sh" as its name. Each expected output equals the value, so the variable stays in the
    // environment.
    const struct {
        const char* nome;
        std::string valor;
        int herdado;
        std::vector<std::string> argumentos;
        std::string saida;
        int codigo;
    } casos[] = {
        {"a shell, no such descriptor", "9", -1, {"/bin/sh", "-c", sair}, "9", 3},
        {"true, not a number", "x", -1, {"/bin/true"}, "", 0},
        {"a shell, a pipe", std::to_string(leitura.fd()), leitura.fd(), {"/bin/sh", "-c", sair},
         std::to_string(leitura.fd()), 3},
        {"the placeholder, a pipe", std::to_string(leitura.fd()), leitura.fd(),
         {"/bin/sh", "-c", sair, "sh", ESPERA_MARCADOR}, std::to_string(leitura.fd()), 3},
        {"the placeholder, a stream socket", std::to_string(fluxo_b.fd()), fluxo_b.fd(),
         {"/bin/sh", "-c", sair, "sh", ESPERA_MARCADOR}, std::to_string(fluxo_b.fd()), 3},
        {"a packet socket, no placeholder", std::to_string(pacotes_b.fd()), pacotes_b.fd(),
         {"/bin/sh", "-c", sair, "sh", "outro"}, std::to_string(pacotes_b.fd()), 3},
    };
    for (const auto& caso : casos) {
        so::OpcoesProcesso opcoes;
        opcoes.argumentos = caso.argumentos;
        // The built library is preloaded directly, without the program's installation checks,
        // together with the door variable.
        opcoes.ambiente = {std::string("LD_PRELOAD=") + BRIVEL_ESPERA_CONSTRUIDA, ESPERA_VARIAVEL "=" + caso.valor};
        opcoes.herdado = caso.herdado;
        const auto r = so::executar(opcoes);
        ASSERT_TRUE(r.has_value()) << caso.nome;
        EXPECT_EQ(r->fim, so::FimProcesso::saiu) << caso.nome;
        EXPECT_EQ(r->codigo, caso.codigo) << caso.nome;
        EXPECT_EQ(r->saida, caso.saida) << caso.nome;
    }
}

}  // namespace
}  // namespace conversao
