/*
 * Tests the program's start-up: which language code is picked from the locale variables, what
 * snapshot of the process environment is taken, where ffmpeg and ffprobe are looked for, and what
 * the started core state holds. Most tests build an Ambiente, a map of variables plus an optional
 * executable path, and pass it straight to the function under test. Only ambiente_do_processo and
 * the tool lookup through PATH read real process variables, which VariavelNoTeste sets and then
 * restores. Further tests check that the start-up context runs on another thread with a large
 * stack, and that start-up failures print a fixed text and exit with 101.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <thread>

#include "apoio.hpp"
#include "conversao/idioma.hpp"
#include "nucleo/inicio.hpp"

namespace brivel {
namespace {

namespace fs = std::filesystem;

using conversao::definir_idioma_atual;
using conversao::idioma_atual;
using conversao::teste::PastaTemporaria;

using conversao::teste::programa_falso;

// Writes a fake ffmpeg and ffprobe pair into pasta. ffmpeg always exits 0, while ffprobe's script
// body can be swapped, for example for "exit 1" to make probing that folder fail.
void par_falso(const fs::path& pasta, std::string_view corpo_ffprobe = "exit 0") {
    programa_falso(pasta / "ffmpeg", "exit 0");
    programa_falso(pasta / "ffprobe", corpo_ffprobe);
}

// One environment variable of this process for the length of a test.
class VariavelNoTeste {
public:
    // Saves the previous value, if there was one, before overwriting it, so the destructor can put
    // back exactly what was there.
    VariavelNoTeste(const char* nome, const std::string& valor) : nome_(nome) {
        if (const char* atual = std::getenv(nome)) antigo_ = atual;
        ::setenv(nome, valor.c_str(), 1);
    }
    // Restores the saved value, or removes the variable when it did not exist before, so one
    // test's PATH or locale does not leak into later tests.
    ~VariavelNoTeste() {
        if (antigo_) {
            ::setenv(nome_, antigo_->c_str(), 1);
        } else {
            ::unsetenv(nome_);
        }
    }
    // Copying is deleted because each copy would restore the variable again on destruction.
    VariavelNoTeste(const VariavelNoTeste&) = delete;
    VariavelNoTeste& operator=(const VariavelNoTeste&) = delete;

private:
    // Holds the caller's pointer, not a copy, so the name must outlive this object; every use here
    // passes a string literal.
    const char* nome_;
    // Empty when the variable was unset at construction, which makes the destructor unset it.
    std::optional<std::string> antigo_;
};

// Start-up changes the engine's language for the whole process; the other
// suites expect the default.
class Inicio : public ::testing::Test {
protected:
    void TearDown() override { definir_idioma_atual("pt-BR"); }
};

// The cases trace the priority order. BRIVEL_CONVERT_IDIOMA comes first and is trimmed, including
// Unicode spaces, but it is skipped when blank, empty or not valid UTF-8. Next comes the first
// non-empty LANGUAGE entry, then LC_ALL, LC_MESSAGES and LANG. pt keeps its region while fr-CA
// drops to fr, an unsupported language gives en, and C or POSIX gives the pt-BR default. Other LC_
// categories are ignored.
TEST_F(Inicio, IdiomaDoAmbiente) {
    const struct {
        const char* nome;
        std::map<std::string, std::string, std::less<>> variaveis;
        std::string_view codigo;
    } casos[] = {
        {"nada definido", {}, "pt-BR"},
        {"variavel do programa aparada pelo resolvedor", {{"BRIVEL_CONVERT_IDIOMA", " ja "}}, "ja"},
        {"sublinhado", {{"BRIVEL_CONVERT_IDIOMA", "pt_PT"}}, "pt-PT"},
        {"regiao ignorada", {{"BRIVEL_CONVERT_IDIOMA", "fr-CA"}}, "fr"},
        {"idioma fora dos nove", {{"BRIVEL_CONVERT_IDIOMA", "xx"}}, "en"},
        {"variavel do programa vence", {{"BRIVEL_CONVERT_IDIOMA", "es"}, {"LANGUAGE", "de"}, {"LANG", "it_IT"}}, "es"},
        {"variavel do programa em branco", {{"BRIVEL_CONVERT_IDIOMA", " \t\n"}, {"LANG", "de_DE.UTF-8"}}, "de"},
        {"branco unicode", {{"BRIVEL_CONVERT_IDIOMA", "\u3000\u00A0"}, {"LANG", "it_IT.UTF-8"}}, "it"},
        {"variavel do programa vazia", {{"BRIVEL_CONVERT_IDIOMA", ""}, {"LANG", "ja_JP.UTF-8"}}, "ja"},
        {"variavel do programa fora do UTF-8", {{"BRIVEL_CONVERT_IDIOMA", "ja\xff"}, {"LANG", "es_ES"}}, "es"},
        {"LANGUAGE primeiro da lista", {{"LANGUAGE", "de_DE:en_US"}, {"LC_ALL", "fr_FR.UTF-8"}}, "de"},
        {"LANGUAGE entradas vazias", {{"LANGUAGE", "::ja:en"}, {"LANG", "de_DE"}}, "ja"},
        {"LANGUAGE vazia", {{"LANGUAGE", ""}, {"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE"}}, "fr"},
        {"LANGUAGE so separadores", {{"LANGUAGE", ":"}, {"LC_MESSAGES", "ar_EG.UTF-8"}}, "ar"},
        {"LC_ALL antes de LC_MESSAGES", {{"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "it_IT"}}, "fr"},
        {"LC_MESSAGES antes de LANG", {{"LC_ALL", ""}, {"LC_MESSAGES", "it_IT@euro"}, {"LANG", "de_DE"}}, "it"},
        {"LANG", {{"LANG", "pt_BR.UTF-8"}}, "pt-BR"},
        {"codeset e modificador", {{"LANG", "pt_PT.ISO-8859-15@euro"}}, "pt-PT"},
        {"so modificador", {{"LANG", "ca_ES@valencia"}}, "en"},
        {"idioma sem suporte", {{"LANG", "zh_CN.UTF-8"}}, "en"},
        {"locale C", {{"LANG", "C.UTF-8"}}, "pt-BR"},
        {"locale POSIX", {{"LC_MESSAGES", "POSIX"}, {"LANG", "de_DE"}}, "pt-BR"},
        {"C em LC_ALL decide", {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}, "pt-BR"},
        {"outras categorias nao contam", {{"LC_CTYPE", "de_DE.UTF-8"}, {"LC_TIME", "fr_FR"}}, "pt-BR"},
    };
    for (const auto& caso : casos) {
        // Reset before each case, so the check on idioma_atual reflects only what this case's call
        // set.
        definir_idioma_atual("pt-BR");
        // No executable path is given, since the language choice reads only variables.
        const Ambiente ambiente{caso.variaveis, std::nullopt};
        EXPECT_EQ(aplicar_idioma_de_partida(ambiente), caso.codigo) << caso.nome;
        EXPECT_EQ(idioma_atual(), caso.codigo) << caso.nome;
    }
}

// idioma_de_partida returns the chosen text before normalising. The program's own variable comes
// back untrimmed, and pt_BR.UTF-8 loses its codeset to give pt_BR. For LANGUAGE only the first
// entry is kept, without its @modifier, so sr@latin:de gives sr. POSIX, or no variable at all,
// gives "".
TEST_F(Inicio, TextoDeLocaleSemCodeset) {
    const struct {
        std::map<std::string, std::string, std::less<>> variaveis;
        std::string texto;
    } casos[] = {
        {{{"BRIVEL_CONVERT_IDIOMA", " ja "}}, " ja "},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt_BR"},
        {{{"LANGUAGE", "sr@latin:de"}}, "sr"},
        {{{"LANG", "POSIX"}}, ""},
        {{}, ""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(idioma_de_partida({caso.variaveis, std::nullopt}), caso.texto);
    }
}

// The snapshot keeps BRIVEL_FFMPEG and LC_MESSAGES but leaves out LC_CTYPE. Its executable path is
// absolute and names this test binary.
TEST_F(Inicio, AmbienteDoProcesso) {
    VariavelNoTeste pasta("BRIVEL_FFMPEG", "/opt/ffmpeg");
    VariavelNoTeste idioma("LC_MESSAGES", "de_DE.UTF-8");
    VariavelNoTeste outra("LC_CTYPE", "fr_FR.UTF-8");
    const Ambiente ambiente = ambiente_do_processo();
    EXPECT_EQ(ambiente.variaveis.at("BRIVEL_FFMPEG"), "/opt/ffmpeg");
    EXPECT_EQ(ambiente.variaveis.at("LC_MESSAGES"), "de_DE.UTF-8");
    EXPECT_FALSE(ambiente.variaveis.contains("LC_CTYPE"));
    ASSERT_TRUE(ambiente.executavel.has_value());
    EXPECT_EQ(ambiente.executavel->filename(), "app_testes");
    EXPECT_TRUE(ambiente.executavel->is_absolute());
}

// The cases trace the lookup. A BRIVEL_FFMPEG folder holding both tools wins. An empty variable,
// or a folder with only ffmpeg, falls through to the ffmpeg subfolder beside the executable or to
// the executable's own folder. Failing those, the bare name "ffmpeg" is used, but only when the
// ffprobe found through PATH succeeds. Otherwise the result is empty.
TEST_F(Inicio, FerramentasPeloAmbiente) {
    PastaTemporaria raiz;
    // The executable file itself is never created; only its folder matters to the lookup.
    const fs::path programa = raiz / "app" / "brivel-zeviziz";
    par_falso(raiz / "configurada");
    // This folder has ffmpeg but no ffprobe, so it must be passed over.
    programa_falso(raiz / "incompleta" / "ffmpeg", "exit 0");
    par_falso(raiz / "app" / "ffmpeg");
    par_falso(raiz / "ao-lado");
    par_falso(raiz / "path");
    par_falso(raiz / "path-ffprobe-falha", "exit 1");
    fs::create_directories(raiz / "vazio");

    const struct {
        const char* nome;
        std::optional<std::string> brivel_ffmpeg;
        std::optional<fs::path> executavel;
        fs::path path;
        std::optional<fs::path> ffmpeg;  // none: nothing found
    } casos[] = {
        {"pasta da variavel", (raiz / "configurada").string(), programa, raiz / "path", raiz / "configurada" / "ffmpeg"},
        {"variavel vazia", std::string(), programa, raiz / "path", raiz / "app" / "ffmpeg" / "ffmpeg"},
        {"pasta incompleta", (raiz / "incompleta").string(), programa, raiz / "path", raiz / "app" / "ffmpeg" / "ffmpeg"},
        {"ao lado do programa", std::nullopt, raiz / "ao-lado" / "brivel-zeviziz", raiz / "path",
         raiz / "ao-lado" / "ffmpeg"},
        {"so no PATH", std::nullopt, raiz / "vazio" / "brivel-zeviziz", raiz / "path", fs::path("ffmpeg")},
        {"sem programa conhecido", std::nullopt, std::nullopt, raiz / "path", fs::path("ffmpeg")},
        {"ffprobe do PATH falha", std::nullopt, raiz / "vazio" / "brivel-zeviziz", raiz / "path-ffprobe-falha",
         std::nullopt},
        {"nada em lugar nenhum", (raiz / "vazio").string(), raiz / "vazio" / "brivel-zeviziz", raiz / "vazio",
         std::nullopt},
    };
    for (const auto& caso : casos) {
        // PATH is replaced for this case only and restored when the iteration ends.
        VariavelNoTeste path("PATH", caso.path.string());
        Ambiente ambiente{{{"LANG", "de_DE.UTF-8"}}, caso.executavel};
        if (caso.brivel_ffmpeg) ambiente.variaveis.emplace("BRIVEL_FFMPEG", *caso.brivel_ffmpeg);
        const auto achadas = localizar_ferramentas(ambiente);
        // ASSERT stops the case before *caso.ffmpeg is read when a result was found but none was
        // expected.
        ASSERT_EQ(achadas.has_value(), caso.ffmpeg.has_value()) << caso.nome;
        if (achadas) {
            EXPECT_EQ(achadas->ffmpeg(), *caso.ffmpeg) << caso.nome;
        }
    }
}

// iniciar_nucleo applies the language, finds the tools and builds the state. conversor holds an
// optional set of tools, and cancelar is a flag shared between copies that starts false.
TEST_F(Inicio, NucleoIniciadoComIdiomaFerramentasECancelar) {
    PastaTemporaria raiz;
    par_falso(raiz / "ferramentas");
    const Ambiente ambiente{{{"BRIVEL_CONVERT_IDIOMA", "ja"}, {"BRIVEL_FFMPEG", (raiz / "ferramentas").string()}},
                            std::nullopt};
    const EstadoGerenciado estado = iniciar_nucleo(ambiente);
    EXPECT_EQ(idioma_atual(), "ja");
    ASSERT_TRUE(estado.conversor && estado.conversor->has_value());
    EXPECT_EQ((*estado.conversor)->ffprobe(), raiz / "ferramentas" / "ffprobe");
    ASSERT_TRUE(estado.cancelar);
    EXPECT_FALSE(estado.cancelar->load());

    // A command's copy shares the flag with the one the dispatcher keeps.
    const EstadoGerenciado copia = estado;
    // A store through the copy is seen through the original, so both refer to one flag.
    copia.cancelar->store(true);
    EXPECT_TRUE(estado.cancelar->load());
}

// With no tools anywhere, the core still starts: conversor exists but holds nothing. With no
// language variables, the language stays pt-BR.
TEST_F(Inicio, SemFerramentasOConversorNaoTemNenhuma) {
    PastaTemporaria raiz;
    fs::create_directories(raiz / "vazio");
    VariavelNoTeste path("PATH", (raiz / "vazio").string());
    const EstadoGerenciado estado = iniciar_nucleo({{}, raiz / "vazio" / "brivel-zeviziz"});
    ASSERT_TRUE(estado.conversor);
    EXPECT_FALSE(estado.conversor->has_value());
    EXPECT_EQ(idioma_atual(), "pt-BR");
}

// rodar_em_pilha_grande runs the callback on another thread and returns an error code. The
// callback reads its own stack size through the pthread attributes. 8388608 bytes is 8 MiB (8 ×
// 1024 × 1024).
TEST(InicioThread, ContextoRodaNumaPilhaDe8MiB) {
    std::size_t pilha = 0;
    std::thread::id onde;
    const std::error_code erro = rodar_em_pilha_grande([&] {
        onde = std::this_thread::get_id();
        pthread_attr_t atributos;
        // If the attributes cannot be read, pilha stays 0 and the size check below fails.
        if (pthread_getattr_np(pthread_self(), &atributos) != 0) return;
        pthread_attr_getstacksize(&atributos, &pilha);
        pthread_attr_destroy(&atributos);
    });
    EXPECT_FALSE(erro);
    EXPECT_NE(onde, std::this_thread::get_id());
    EXPECT_GE(pilha, std::size_t{8388608});
}

// As the EAGAIN case shows, texto_sem_thread appends the system's message and the error number in
// parentheses.
TEST(InicioFalhas, Textos) {
    const struct {
        std::string texto;
        std::string esperado;
    } casos[] = {
        {texto_sem_thread(std::error_code(EAGAIN, std::system_category())),
         "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)"},
        {texto_falha_contexto("asset /index.html missing"),
         "the generated application context failed while it was being created: asset /index.html missing"},
        {texto_falha_app("no display"), "erro ao iniciar o Brivel Zeviziz: no display"},
    };
    for (const auto& caso : casos) EXPECT_EQ(caso.texto, caso.esperado);
}

TEST(InicioFalhas, EncerraComCodigo101EOTextoNoErroPadrao) {
    // The threadsafe style re-runs the test binary for the death test instead of forking the
    // current, possibly multi-threaded, process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // encerrar_inicio must write the text plus one newline to standard error and exit with 101.
    // The anchored regex requires that to be the whole of stderr.
    EXPECT_EXIT(encerrar_inicio(texto_falha_app("no display")), ::testing::ExitedWithCode(101),
                "^erro ao iniciar o Brivel Zeviziz: no display\n$");
}

}  // namespace
}  // namespace brivel
