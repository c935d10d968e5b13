/*
 * Checks how the ffmpeg and ffprobe pair is found, probed and asked for its encoders. Fake shell
 * programs written by programa_falso into temporary folders stand in for the tools, and
 * PathNoTeste sets the folder that a search by bare name sees. The search is tested from a given
 * folder, then through the order localizar_ferramentas follows: configured folder, an "ffmpeg"
 * folder beside the program, the programs beside it, then by name. The encoder tests show one
 * listing shared by every copy of a Ferramentas. That listing may start early in the background,
 * never retries after a failure, and is stopped when the last copy is destroyed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <thread>

#include "apoio.hpp"
#include "apoio_midia.hpp"
#include "midia/ferramentas.hpp"

namespace conversao {
namespace {

using teste::PastaTemporaria;
using teste::PathNoTeste;
using teste::programa_falso;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls the condition every 10 ms for at most 10 s. It returns false on timeout, so a caller's
// EXPECT fails instead of the test hanging.
bool aguardar_ate(const std::function<bool()>& condicao) {
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() >= limite) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Both tools as programs that exit 0, which is all a folder needs to be accepted here.
void par_falso(const fs::path& pasta) {
    programa_falso(pasta / "ffmpeg", "exit 0");
    programa_falso(pasta / "ffprobe", "exit 0");
}

TEST(Ferramentas, AcharEmUmaPasta) {
    PastaTemporaria raiz;
    par_falso(raiz / "ok");
    const auto achadas = achar_ferramentas_em(raiz / "ok");
    ASSERT_TRUE(achadas.has_value());
    EXPECT_EQ(achadas->ffmpeg(), raiz / "ok" / "ffmpeg");
    EXPECT_EQ(achadas->ffprobe(), raiz / "ok" / "ffprobe");

    // Only ffmpeg in this folder: both programs are required, so nothing is found.
    programa_falso(raiz / "so-um" / "ffmpeg", "exit 0");
    EXPECT_FALSE(achar_ferramentas_em(raiz / "so-um").has_value());

    // A directory named ffmpeg is not taken for the program, even with a real ffprobe beside it.
    fs::create_directories(raiz / "pasta-com-nome" / "ffmpeg");
    programa_falso(raiz / "pasta-com-nome" / "ffprobe", "exit 0");
    EXPECT_FALSE(achar_ferramentas_em(raiz / "pasta-com-nome").has_value());

    // Links to the programs count: Debian's own alternatives are links.
    fs::create_directories(raiz / "links");
    fs::create_symlink(raiz / "ok" / "ffmpeg", raiz / "links" / "ffmpeg");
    fs::create_symlink(raiz / "ok" / "ffprobe", raiz / "links" / "ffprobe");
    EXPECT_TRUE(achar_ferramentas_em(raiz / "links").has_value());
    // This ffprobe link points at a path that does not exist, so the folder is still refused: a
    // link counts only when it reaches a program.
    fs::create_symlink(raiz / "nada", raiz / "so-um" / "ffprobe");
    EXPECT_FALSE(achar_ferramentas_em(raiz / "so-um").has_value());
}

TEST(Ferramentas, OrdemDaBusca) {
    PastaTemporaria raiz;
    // The running program's path; its folder "app" is where the searches beside the program look.
    const fs::path programa = raiz / "app" / "brivel-zeviziz";
    // Without an executable suffix, a folder "ffmpeg" beside the program and
    // the program "ffmpeg" beside it cannot both exist: the folder is tried
    // first, then the programs beside it (below).
    par_falso(raiz / "app" / "ffmpeg");
    par_falso(raiz / "configurada");
    // Only ffmpeg here, so a variable naming this folder must be passed over, not accepted.
    programa_falso(raiz / "incompleta" / "ffmpeg", "exit 0");
    // The by-name search sees an empty folder, so every case below is decided by the variable and
    // the program's neighbourhood alone.
    PathNoTeste path(raiz / "vazio");

    // A null variable means absent. An empty one must act the same, and a leading space is kept,
    // so that path does not exist and the search moves on.
    const struct {
        const char* nome;
        std::optional<std::string> variavel;
        fs::path esperada;
    } casos[] = {
        {"variavel vence", (raiz / "configurada").string(), raiz / "configurada"},
        {"vazia e como ausente", std::string(), raiz / "app" / "ffmpeg"},
        {"ausente", std::nullopt, raiz / "app" / "ffmpeg"},
        {"pasta incompleta segue a busca", (raiz / "incompleta").string(), raiz / "app" / "ffmpeg"},
        {"espacos nao sao aparados", " " + (raiz / "configurada").string(), raiz / "app" / "ffmpeg"},
    };
    for (const auto& caso : casos) {
        const auto achadas = localizar_ferramentas({caso.variavel, programa});
        ASSERT_TRUE(achadas.has_value()) << caso.nome;
        EXPECT_EQ(achadas->ffmpeg(), caso.esperada / "ffmpeg") << caso.nome;
    }

    // Without the "ffmpeg" folder, the next stage is the programs placed directly beside the
    // program.
    fs::remove_all(raiz / "app" / "ffmpeg");
    par_falso(raiz / "app");
    const auto ao_lado = localizar_ferramentas({std::nullopt, programa});
    ASSERT_TRUE(ao_lado.has_value());
    EXPECT_EQ(ao_lado->ffprobe(), raiz / "app" / "ffprobe");

    // Nothing beside this program and nothing by name, so the search fails.
    EXPECT_FALSE(localizar_ferramentas({std::nullopt, raiz / "vazio" / "programa"}).has_value());
    // No variable, no program path and an empty by-name folder leave nowhere to look.
    EXPECT_FALSE(localizar_ferramentas({std::nullopt, std::nullopt}).has_value());
}

// Tools reachable only by name. Each case records whether the pair is accepted and, through a
// marker file that the fake ffprobe touches, whether ffprobe was run at all.
TEST(Ferramentas, NoPath) {
    PastaTemporaria raiz;
    const fs::path marca = raiz / "ffprobe-rodou";
    const struct {
        const char* nome;
        const char* ffmpeg;
        const char* ffprobe;  // null: absent
        bool acha;
        bool ffprobe_roda;
    } casos[] = {
        {"os dois respondem", "exit 0", "/usr/bin/touch '%M'; exit 0", true, true},
        {"ffprobe ausente", "exit 0", nullptr, false, false},
        {"ffmpeg falha e ffprobe nem roda", "exit 1", "/usr/bin/touch '%M'; exit 0", false, false},
        {"ffprobe falha", "exit 0", "/usr/bin/touch '%M'; exit 2", false, true},
    };
    for (const auto& caso : casos) {
        const fs::path pasta = raiz / caso.nome;
        programa_falso(pasta / "ffmpeg", caso.ffmpeg);
        if (caso.ffprobe != nullptr) {
            std::string corpo = caso.ffprobe;
            // %M becomes the marker path. In the third case ffmpeg exiting 1 must stop the check
            // before ffprobe runs.
            corpo.replace(corpo.find("%M"), 2, marca.string());
            programa_falso(pasta / "ffprobe", corpo);
        }
        // Cleared before each case so a marker left by the previous case is not counted.
        fs::remove(marca);
        PathNoTeste path(pasta);
        const auto achadas = localizar_ferramentas({std::nullopt, std::nullopt});
        EXPECT_EQ(achadas.has_value(), caso.acha) << caso.nome;
        EXPECT_EQ(fs::exists(marca), caso.ffprobe_roda) << caso.nome;
        if (achadas) {
            // Found by name, the tools are kept as bare names, not as the paths of the folder.
            EXPECT_EQ(achadas->ffmpeg(), "ffmpeg");
            EXPECT_EQ(achadas->ffprobe(), "ffprobe");
        }
    }
}

TEST(Ferramentas, VersaoQueNaoTerminaNaoPrendeOInicio) {
    PastaTemporaria raiz;
    // exec makes the shell become sleep, so the probe faces one process that stays alive for 60 s.
    programa_falso(raiz / "ffmpeg", "exec sleep 60");
    const auto inicio = std::chrono::steady_clock::now();
    // The 300 ms limit must end the wait; the 30 s bound only catches a probe that waited for the
    // program.
    EXPECT_FALSE(responde_versao(raiz / "ffmpeg", 300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);
    // A program that cannot start answers false with the default limit.
    EXPECT_FALSE(responde_versao(raiz / "nao-existe"));
}

// The cases fix the accepted shape. A flag column of exactly six characters from letters and dots,
// with a name after it, is kept. A digit in the flags, seven characters, a missing name or a
// header gives no name.
TEST(Ferramentas, LinhaDeCodificador) {
    const struct {
        const char* linha;
        std::optional<std::string> nome;
    } casos[] = {
        {" V....D libx264              libx264 H.264 / AVC", "libx264"},
        {" A....D libmp3lame           libmp3lame MP3", "libmp3lame"},
        {"A....D aac", "aac"},
        {" V..... = Video", "="},
        {"Encoders:", std::nullopt},
        {" ------", std::nullopt},
        {" V.S... ", std::nullopt},
        {" V.1... nome", std::nullopt},
        {" VFSXBDD nome", std::nullopt},
        {"", std::nullopt},
        {"\u3000V....D\u00A0\u2003h264_mf\tdescricao", "h264_mf"},
    };
    // The last case uses ideographic, no-break and em spaces and a tab as separators.
    for (const auto& caso : casos) {
        EXPECT_EQ(ler_linha_codificador(caso.linha), caso.nome) << caso.linha;
    }
}

TEST(Ferramentas, CodificadoresListadosUmaVez) {
    PastaTemporaria raiz;
    // Each run of the fake ffmpeg appends one "x" line here.
    const fs::path contador = raiz / "vezes";
    // CR LF lines, the legend, a last line without LF and a failing exit
    // status: whatever was listed counts.
    programa_falso(raiz / "ffmpeg",
                   "echo x >> '" + contador.string() + "'\n"
                   "printf 'Encoders:\\r\\n V..... = Video\\r\\n ------\\r\\n V....D libx264  H.264\\r\\n"
                   " A....D libmp3lame  MP3\\r\\n A....D flac  FLAC'\nexit 1");
    programa_falso(raiz / "ffprobe", "exit 0");
    // This ffmpeg exits 1, yet the pair is found. The counter at the end shows its only run is the
    // encoder listing.
    const auto achadas = achar_ferramentas_em(raiz.caminho());
    ASSERT_TRUE(achadas.has_value());
    // Copied before any listing, so the check below shows original and copy share one result.
    const Ferramentas copia = *achadas;
    // The legend line yields "=", and flac, on the last line without a line feed, still counts.
    const std::vector<std::string> esperados = {"=", "libx264", "libmp3lame", "flac"};
    EXPECT_EQ(achadas->codificadores(), esperados);
    EXPECT_EQ(copia.codificadores(), esperados);
    EXPECT_TRUE(copia.tem_codificador("libx264"));
    EXPECT_FALSE(copia.tem_codificador("LIBX264"));
    EXPECT_EQ(teste::ler_arquivo(contador), "x\n");

    // A listing that cannot start leaves the list empty for good.
    const Ferramentas sem(raiz / "nao-existe", raiz / "nao-existe-probe");
    EXPECT_TRUE(sem.codificadores().empty());
    EXPECT_FALSE(sem.tem_codificador("libx264"));
}

TEST(Ferramentas, ListagemAntecipadaUmaVezParaTodasAsCopias) {
    PastaTemporaria raiz;
    const fs::path vezes = raiz / "vezes";
    const fs::path liberar = raiz / "liberar";
    // The listing holds back (10 s at most) until the test lets it go.
    programa_falso(raiz / "ffmpeg", "echo x >> '" + vezes.string() + "'\ni=0; while [ ! -e '" + liberar.string() +
                                        "' ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                                        "printf ' A....D libmp3lame  MP3\\n V....D libx264  H.264\\n'");
    programa_falso(raiz / "ffprobe", "exit 0");
    const auto achadas = achar_ferramentas_em(raiz.caminho());
    ASSERT_TRUE(achadas.has_value());
    const Ferramentas copia = *achadas;

    const auto inicio = std::chrono::steady_clock::now();
    // Both calls must return at once. The listing then runs on its own, and aguardar_ate confirms
    // it started before it is released.
    achadas->antecipar_codificadores();
    copia.antecipar_codificadores();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s) << "the caller waited for the listing";
    EXPECT_TRUE(aguardar_ate([&] { return fs::exists(vezes); }));
    teste::escrever_arquivo(liberar, "");

    const std::vector<std::string> esperados = {"libmp3lame", "libx264"};
    std::vector<std::vector<std::string>> vistos(4);
    {
        // Four threads each read through their own copy at once; leaving the block joins them
        // before the results are checked.
        std::vector<std::jthread> leitores;
        for (auto& visto : vistos) {
            leitores.emplace_back([&visto, copia] { visto = copia.codificadores(); });
        }
    }
    for (const auto& visto : vistos) EXPECT_EQ(visto, esperados);
    EXPECT_EQ(achadas->codificadores(), esperados);
    // One run served the early requests, all copies and all threads.
    EXPECT_EQ(teste::ler_arquivo(vezes), "x\n");
}

TEST(Ferramentas, ListagemAntecipadaQueFalhaFicaVazia) {
    PastaTemporaria raiz;
    const struct {
        const char* nome;
        const char* corpo;  // null: no program at all
    } casos[] = {
        {"programa ausente", nullptr},
        {"nada listado e erro", "echo 'Unrecognized option' >&2; exit 1"},
        {"morto por um sinal", "kill -9 $$"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const fs::path ffmpeg = raiz / caso.nome / "ffmpeg";
        if (caso.corpo != nullptr) programa_falso(ffmpeg, caso.corpo);
        const Ferramentas ferramentas(ffmpeg, raiz / caso.nome / "ffprobe");
        ferramentas.antecipar_codificadores();
        EXPECT_TRUE(ferramentas.codificadores().empty());
        // A program that would list now changes nothing.
        programa_falso(ffmpeg, "echo ' A....D libmp3lame  MP3'");
        ferramentas.antecipar_codificadores();
        EXPECT_FALSE(ferramentas.tem_codificador("libmp3lame"));
    }
}

TEST(Ferramentas, UltimaCopiaEncerraAListagemQueNaoTermina) {
    PastaTemporaria raiz;
    const fs::path numero = raiz / "pid";
    // The pid goes to a temporary file and is moved into place, so the test never reads half a
    // number. exec keeps that pid for the sleep.
    programa_falso(raiz / "ffmpeg", "echo $$ > '" + numero.string() + ".novo'; mv '" + numero.string() +
                                        ".novo' '" + numero.string() + "'; exec sleep 60");
    const auto inicio = std::chrono::steady_clock::now();
    {
        // The only copy; leaving this block destroys it while the listing is still sleeping.
        const Ferramentas ferramentas(raiz / "ffmpeg", raiz / "ffprobe");
        ferramentas.antecipar_codificadores();
        ASSERT_TRUE(aguardar_ate([&] { return fs::exists(numero); }));
    }
    // Well before the listing's own 30 s limit, and nothing of it is left.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 10s);
    const pid_t pid = std::stoi(teste::ler_arquivo(numero));
    // ESRCH from signal 0 means the listing's process no longer exists.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Runs against the real tools found by name and is skipped when they are not installed.
TEST(Ferramentas, FfmpegDoDebian) {
    const auto achadas = localizar_ferramentas({std::nullopt, std::nullopt});
    if (!achadas) GTEST_SKIP() << "ffmpeg and ffprobe are not on PATH";
    EXPECT_EQ(achadas->ffmpeg(), "ffmpeg");
    EXPECT_TRUE(achadas->tem_codificador("libx264"));
    EXPECT_TRUE(achadas->tem_codificador("libmp3lame"));
    EXPECT_TRUE(achadas->tem_codificador("flac"));
}

}  // namespace
}  // namespace conversao
