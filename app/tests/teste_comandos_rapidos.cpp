/*
 * Unit tests for the quick commands, which answer without starting a job: the convertible-file
 * listing of a folder, the about reply, setting the engine's language, the cancel flag, opening a
 * file or a folder, and the two process launchers. Each test builds its entries in a
 * PastaTemporaria and compares the reply's JSON text or the rejection string exactly. The open
 * commands get a LancadorGravado instead of a real launcher, so the tests record the argv that
 * would be started without starting anything. Only the launcher tests start real processes, and
 * where they need the child's output they read it through a named pipe. Tests that change the
 * working directory or the process-wide language restore it through NaPasta or the
 * ComandosRapidosIdioma fixture.
 */
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apoio.hpp"
#include "conversao/idioma.hpp"
#include "nucleo/comandos_rapidos.hpp"

namespace brivel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using conversao::definir_idioma_atual;
using conversao::Ferramentas;
using conversao::idioma_atual;
using conversao::teste::PastaTemporaria;

// The content does not matter; only the entry's name and its being a regular file are checked by
// the commands.
void arquivo(const fs::path& caminho) { std::ofstream(caminho) << "x"; }

// Builds the {"caminho": ...} arguments object that listar_pasta, abrir_arquivo and abrir_pasta
// read.
ArgumentosChamada com_caminho(const std::string& caminho) { return json{{"caminho", caminho}}; }

// The listing of `pasta` as the file names it holds, in the reply's order.
std::vector<std::string> nomes_listados(const PastaTemporaria& pasta) {
    const RespostaRapida resposta = listar_pasta(com_caminho(pasta.caminho().string()));
    EXPECT_TRUE(resposta.has_value()) << (resposta ? "" : resposta.error());
    std::vector<std::string> nomes;
    // Every listed entry must be the folder's path, one "/", then the name, so a reply with a
    // doubled separator or a relative path fails the starts_with check below.
    const std::string prefixo = pasta.caminho().string() + "/";
    // value_or("[]") lets a rejected listing still parse, so the failure is reported by the EXPECT
    // above instead of by a parse exception.
    for (const std::string& caminho : json::parse(resposta.value_or("[]")).get<std::vector<std::string>>()) {
        EXPECT_TRUE(caminho.starts_with(prefixo)) << caminho;
        nomes.push_back(caminho.substr(prefixo.size()));
    }
    return nomes;
}

// The folder mixes entries that must be skipped with entries that must be listed. Skipped: a
// directory with an image extension, a dangling link, a link to a directory, a FIFO, names with no
// extension or ending in a dot, a bare ".png", extensions that are not listable, and names
// carrying the lowercase partial-output marker. Listed: regular files, and links to regular files,
// whose extension matches in any case. The link is listed by its own name. The uppercase marker
// spelling is expected to be listed.
TEST(ComandosRapidos, ListaSoArquivosComunsDeExtensaoListavel) {
    PastaTemporaria pasta;
    for (const char* nome : {"Foto.JPG", "a.tar.gz", ".png", "b.", "notas.txt", "x.brivel-convert-parcial.png",
                             "X.BRIVEL-CONVERT-PARCIAL.png", "Video.MkV", "planilha.xlsX", "..png", "semponto",
                             "documento.pdf", "caf\xE9.flac", "antes.brivel-convert-parcial"}) {
        arquivo(pasta / nome);
    }
    // A directory named like an image, holding an image, must be neither listed nor descended
    // into.
    fs::create_directory(pasta / "c.png");
    arquivo(pasta / "c.png" / "dentro.png");
    fs::create_symlink("notas.txt", pasta / "d.mp3");
    fs::create_symlink("nada.png", pasta / "e.png");
    fs::create_symlink("c.png", pasta / "y.png");
    // A FIFO with a listable extension is expected to be left out, like the directory above.
    ASSERT_EQ(::mkfifo((pasta / "x.mp3").c_str(), 0600), 0);

    // The Latin-1 byte in the "caf" name is not valid UTF-8 and comes back as U+FFFD (EF BF BD) in
    // the JSON. The list is ordered by the lowercased name: "..png" < "caf" < "d" < "foto" <
    // "planilha" < "video" < "x.brivel".
    const std::vector<std::string> esperados = {"..png",     "caf\xEF\xBF\xBD.flac", "d.mp3", "Foto.JPG",
                                                "planilha.xlsX", "Video.MkV",        "X.BRIVEL-CONVERT-PARCIAL.png"};
    EXPECT_EQ(nomes_listados(pasta), esperados);
}

// The comparison is on the bytes of the full Unicode lowercase. "\xC3\x81" lowers to C3 A1, which
// is above 'z' (0x7A). In the sigma case, "ΑΣ Β" lowers to "ας β", and "ας β.png" sorts before
// "ας.png" because space (0x20) is below '.' (0x2E). A plain sigma (CF 83) would have sorted it
// after the CF 82 of the second name. In the last case, "İb" lowers to "i" CC 87 "b", which sorts
// after "ic" (0xCC > 'c'). A simple mapping to "ib" would have put it first.
TEST(ComandosRapidos, OrdenaPeloNomeEmMinusculasUnicode) {
    const struct {
        const char* caso;
        std::vector<std::string> ordem;
    } casos[] = {
        {"maiusculas e minusculas se misturam", {"A.png", "b.png", "C.png"}},
        {"os bytes UTF-8 decidem, nao o alfabeto", {"abc.png", "zebra.png", "\xC3\x81" "baco.png"}},
        // A capital sigma ending a word lowers to the final sigma, which sorts
        // before the sigma inside a word.
        {"sigma final", {"\xCE\x91\xCE\xA3 \xCE\x92.png", "\xCE\xB1\xCF\x82.png"}},
        // The full mapping lowers a dotted capital I to "i" and a combining dot.
        {"mapeamento completo", {"ic.png", "\xC4\xB0" "b.png"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        PastaTemporaria pasta;
        // Files are created in the reverse of the expected order, so matching the expectation does
        // not follow from creation order.
        for (auto nome = caso.ordem.rbegin(); nome != caso.ordem.rend(); ++nome) arquivo(pasta / *nome);
        EXPECT_EQ(nomes_listados(pasta), caso.ordem);
    }
}

// Names that are equal once lowered keep the order in which the directory is read, so the sort
// must be stable. The expectation reads that order with directory_iterator, takes "a.png" and
// "A.png" as it gives them, and puts "b.png" last. The test therefore holds whichever order the
// filesystem returns, as long as two reads of the unchanged folder agree.
TEST(ComandosRapidos, NomesIguaisEmMinusculasGuardamAOrdemDoSistema) {
    PastaTemporaria pasta;
    for (const char* nome : {"b.png", "a.png", "A.png"}) arquivo(pasta / nome);
    std::vector<std::string> ordem_do_sistema;
    for (const fs::directory_entry& entrada : fs::directory_iterator(pasta.caminho())) {
        if (entrada.path().filename() != "b.png") ordem_do_sistema.push_back(entrada.path().filename());
    }
    ordem_do_sistema.push_back("b.png");
    EXPECT_EQ(nomes_listados(pasta), ordem_do_sistema);
}

// An empty folder gives "[]". The quote and the backslash in the file name come back as the JSON
// escapes \" and \\.
TEST(ComandosRapidos, RespostaDaListagem) {
    PastaTemporaria pasta;
    fs::create_directory(pasta / "vazia");
    fs::create_directory(pasta / "com");
    arquivo(pasta / "com" / "a\"b\\.png");
    const std::string base = pasta.caminho().string();
    const struct {
        std::string caminho;
        std::string resposta;
    } casos[] = {
        {base + "/vazia", "[]"},
        // The folder's own separator is not doubled, and the name is escaped.
        {base + "/com/", "[\"" + base + "/com/a\\\"b\\\\.png\"]"},
        {base + "/com", "[\"" + base + "/com/a\\\"b\\\\.png\"]"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        EXPECT_EQ(listar_pasta(com_caminho(caso.caminho)), RespostaRapida(caso.resposta));
    }
}

// System failures are rejected as the OS message followed by "(os error N)". Argument failures
// name the key and the command.
TEST(ComandosRapidos, ListagemRecusada) {
    PastaTemporaria pasta;
    arquivo(pasta / "foto.png");
    const std::string base = pasta.caminho().string();
    const struct {
        ArgumentosChamada argumentos;
        std::string recusa;
    } casos[] = {
        {com_caminho(base + "/nada"), "No such file or directory (os error 2)"},
        {com_caminho(base + "/foto.png"), "Not a directory (os error 20)"},
        // Cut at the NUL, the path would name the parent folder and list it.
        {com_caminho(base + std::string("\0/nada", 6)), "Invalid argument (os error 22)"},
        {json::object(), "invalid args `caminho` for command `listar_pasta`: "
                         "command listar_pasta missing required key caminho"},
        {json{{"caminho", 5}}, "invalid args `caminho` for command `listar_pasta`: "
                               "invalid type: integer `5`, expected a string"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.recusa);
        EXPECT_EQ(listar_pasta(caso.argumentos), RespostaRapida(std::unexpected(caso.recusa)));
    }
}

// tem_ffmpeg follows only whether the state was created with tools; the version text is the same
// in both cases.
TEST(ComandosRapidos, Sobre) {
    const struct {
        std::optional<Ferramentas> ferramentas;
        const char* resposta;
    } casos[] = {
        {Ferramentas("ffmpeg", "ffprobe"), R"({"versao":"0.1.1","tem_ffmpeg":true})"},
        {std::nullopt, R"({"versao":"0.1.1","tem_ffmpeg":false})"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.resposta);
        EXPECT_EQ(sobre(criar_estado(caso.ferramentas).conversor), caso.resposta);
    }
}

// The language is the engine's, shared by the whole process.
class ComandosRapidosIdioma : public ::testing::Test {
protected:
    // Reset both before and after each test, so each test starts in pt-BR, the language the
    // rejection texts here are written in, whatever the previous test left.
    void SetUp() override { definir_idioma_atual("pt-BR"); }
    void TearDown() override { definir_idioma_atual("pt-BR"); }
};

// Each case first sets "ja", so the language read afterwards shows whether the call changed it.
// The reply is the code that was applied, as a JSON string. "pt_BR" becomes "pt-BR", an empty code
// gives "pt-BR", an unknown "zz" gives "en", and "fr-CA" gives "fr" while the extra key is
// ignored. Invalid arguments are rejected and leave "ja" in place.
TEST_F(ComandosRapidosIdioma, DefinirIdioma) {
    const struct {
        ArgumentosChamada argumentos;
        RespostaRapida resposta;
        const char* idioma;  // the engine's language afterwards
    } casos[] = {
        {json{{"codigo", "pt_BR"}}, "\"pt-BR\"", "pt-BR"},
        {json{{"codigo", ""}}, "\"pt-BR\"", "pt-BR"},
        {json{{"codigo", "zz"}}, "\"en\"", "en"},
        {json{{"codigo", "fr-CA"}, {"outro", 1}}, "\"fr\"", "fr"},
        {json::object(), std::unexpected("invalid args `codigo` for command `definir_idioma`: "
                                         "command definir_idioma missing required key codigo"),
         "ja"},
        {json{{"codigo", nullptr}}, std::unexpected("invalid args `codigo` for command `definir_idioma`: "
                                                    "invalid type: null, expected a string"),
         "ja"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.idioma);
        definir_idioma_atual("ja");
        EXPECT_EQ(definir_idioma(caso.argumentos), caso.resposta);
        EXPECT_EQ(idioma_atual(), caso.idioma);
    }
}

// cancelar only raises the shared flag and replies with JSON null.
TEST(ComandosRapidos, CancelarLigaOSinal) {
    const EstadoGerenciado estado = criar_estado(std::nullopt);
    EXPECT_EQ(cancelar(*estado.cancelar), "null");
    EXPECT_TRUE(estado.cancelar->load());
}

// Runs the test in `pasta`, so that relative paths are taken from there.
class NaPasta {
public:
    // The working directory is process-wide. The destructor puts the previous one back, and
    // copying is deleted so that restore runs exactly once.
    explicit NaPasta(const fs::path& pasta) : anterior_(fs::current_path()) { fs::current_path(pasta); }
    ~NaPasta() { fs::current_path(anterior_); }
    NaPasta(const NaPasta&) = delete;
    NaPasta& operator=(const NaPasta&) = delete;

private:
    fs::path anterior_;
};

// Launcher that starts nothing: it records each argv with its alternative and returns the preset
// error code. The default-constructed code counts as success.
struct LancadorGravado {
    std::error_code resposta;
    std::vector<std::vector<std::string>> chamadas;
    std::vector<std::vector<std::string>> alternativas;

    Lancador lancador() {
        // Captures this, so the recorder must outlive every call through the launcher it hands
        // out.
        return [this](const std::vector<std::string>& argv, const std::vector<std::string>& alternativa) {
            chamadas.push_back(argv);
            alternativas.push_back(alternativa);
            return resposta;
        };
    }
};

// A relative path is made absolute by prefixing the current directory, without normalising "./"
// and without resolving links. The result is passed to xdg-open as its only argument.
TEST_F(ComandosRapidosIdioma, AbrirArquivoAbreComCaminhoAbsoluto) {
    PastaTemporaria pasta;
    NaPasta na_pasta(pasta.caminho());
    for (const char* nome : {"x.JPEG", "-x.png", "planilha.xlsx"}) arquivo(pasta / nome);
    fs::create_symlink("x.JPEG", pasta / "ligado.mp4");
    const std::string aqui = fs::current_path().string();
    const std::string base = pasta.caminho().string();
    const struct {
        std::string caminho;
        std::string aberto;
    } casos[] = {
        {base + "/x.JPEG", base + "/x.JPEG"},
        {"x.JPEG", aqui + "/x.JPEG"},
        // Never an option of the program started: it begins with "/".
        {"-x.png", aqui + "/-x.png"},
        {"./planilha.xlsx", aqui + "/./planilha.xlsx"},
        // The link is followed for the check, but opened by its own name.
        {"ligado.mp4", aqui + "/ligado.mp4"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        LancadorGravado gravado;
        // The reply on success is JSON null, and exactly one launch is expected.
        EXPECT_EQ(abrir_arquivo(com_caminho(caso.caminho), gravado.lancador()), RespostaRapida("null"));
        const std::vector<std::vector<std::string>> esperadas = {{"xdg-open", caso.aberto}};
        EXPECT_EQ(gravado.chamadas, esperadas);
    }
}

// Each case must be refused with "não é um arquivo convertido: " followed by the path exactly as
// given, and without any launch. This holds for an extension that is not a conversion target, a
// missing file, a directory, a dangling link, a link to a directory, a FIFO, a name without an
// extension, an empty path, blanks around the extension, and an embedded NUL.
TEST_F(ComandosRapidosIdioma, AbrirArquivoRecusaOQueNaoEConvertido) {
    PastaTemporaria pasta;
    NaPasta na_pasta(pasta.caminho());
    for (const char* nome : {"x.gif", "programa", "espaco. png", "final.png ", ".png", "semponto"}) {
        arquivo(pasta / nome);
    }
    // Making "programa" executable gives the NUL case below a real program behind the cut-off
    // path.
    ASSERT_EQ(::chmod((pasta / "programa").c_str(), 0700), 0);
    fs::create_directory(pasta / "y.png");
    fs::create_symlink("nada.png", pasta / "z.png");
    fs::create_symlink("y.png", pasta / "pasta.png");
    ASSERT_EQ(::mkfifo((pasta / "fila.mp3").c_str(), 0600), 0);
    const std::string base = pasta.caminho().string();
    const std::string nao_convertido = "n\xC3\xA3o \xC3\xA9 um arquivo convertido: ";
    const struct {
        ArgumentosChamada argumentos;
        std::string recusa;
    } casos[] = {
        {com_caminho("x.gif"), nao_convertido + "x.gif"},
        {com_caminho(base + "/x.png"), nao_convertido + base + "/x.png"},
        {com_caminho("y.png"), nao_convertido + "y.png"},
        {com_caminho("z.png"), nao_convertido + "z.png"},
        {com_caminho("pasta.png"), nao_convertido + "pasta.png"},
        {com_caminho("fila.mp3"), nao_convertido + "fila.mp3"},
        {com_caminho(".png"), nao_convertido + ".png"},
        {com_caminho("semponto"), nao_convertido + "semponto"},
        {com_caminho(""), nao_convertido},
        // The target lookup would forgive the blanks; the desktop would not
        // see an image in these names.
        {com_caminho("espaco. png"), nao_convertido + "espaco. png"},
        {com_caminho("final.png "), nao_convertido + "final.png "},
        // Cut at the NUL, the check would pass on the program itself.
        {com_caminho(std::string("programa\0.png", 13)), nao_convertido + std::string("programa\0.png", 13)},
        {json::object(), "invalid args `caminho` for command `abrir_arquivo`: "
                         "command abrir_arquivo missing required key caminho"},
        {json{{"caminho", json::array()}}, "invalid args `caminho` for command `abrir_arquivo`: "
                                           "invalid type: sequence, expected a string"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.recusa);
        LancadorGravado gravado;
        EXPECT_EQ(abrir_arquivo(caso.argumentos, gravado.lancador()), RespostaRapida(std::unexpected(caso.recusa)));
        // No launch may happen for any rejected path.
        EXPECT_TRUE(gravado.chamadas.empty());
    }
}

// A launcher error is turned into the OS text for that errno, here ENOENT as "(os error 2)", after
// exactly one attempt.
TEST(ComandosRapidos, AbrirArquivoSemLancarDaOTextoDoSistema) {
    PastaTemporaria pasta;
    arquivo(pasta / "x.png");
    LancadorGravado gravado{std::error_code(ENOENT, std::system_category()), {}, {}};
    EXPECT_EQ(abrir_arquivo(com_caminho((pasta / "x.png").string()), gravado.lancador()),
              RespostaRapida(std::unexpected("No such file or directory (os error 2)")));
    EXPECT_EQ(gravado.chamadas.size(), 1U);
}

// The file manager's call as it must be started for `uri`.
std::vector<std::string> mostrar(const std::string& uri) {
    // gdbus calls ShowItems on the session bus with a 5-second timeout. The URI goes in a
    // one-element array literal between single quotes, followed by an empty string as the second
    // argument.
    return {"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
            "--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
            "['" + uri + "']", "\"\""};
}

// Directories, including a link to one opened by its own name, go to xdg-open with no alternative.
// Anything else is shown in its folder through the file manager, with "xdg-open <folder>" as the
// alternative. In the URI, space, quote and ']' become %20, %27 and %5D, so the name cannot close
// the quoted array literal built by mostrar.
TEST_F(ComandosRapidosIdioma, AbrirPastaAbreSoPastasEMostraORestoNaSuaPasta) {
    PastaTemporaria pasta;
    NaPasta na_pasta(pasta.caminho());
    fs::create_directory(pasta / "sub");
    for (const char* nome : {"a b'c].png", "-x.txt", "programa.sh"}) arquivo(pasta / nome);
    fs::create_symlink("sub", pasta / "ligada");
    ASSERT_EQ(::mkfifo((pasta / "fila").c_str(), 0600), 0);
    const std::string aqui = fs::current_path().string();
    const std::string uri_aqui = "file://" + aqui;  // the scratch folder's name needs no escaping
    const std::vector<std::string> abrir_aqui = {"xdg-open", aqui};
    const struct {
        std::string caminho;
        std::vector<std::string> chamada;
        std::vector<std::string> alternativa;
    } casos[] = {
        {aqui + "/sub", {"xdg-open", aqui + "/sub"}, {}},
        {"sub", {"xdg-open", aqui + "/sub"}, {}},
        // Opened by the name it was given, as a folder.
        {"ligada", {"xdg-open", aqui + "/ligada"}, {}},
        // Files are never handed to xdg-open, which would run a program file.
        {"programa.sh", mostrar(uri_aqui + "/programa.sh"), abrir_aqui},
        {"a b'c].png", mostrar(uri_aqui + "/a%20b%27c%5D.png"), abrir_aqui},
        {"-x.txt", mostrar(uri_aqui + "/-x.txt"), abrir_aqui},
        {"fila", mostrar(uri_aqui + "/fila"), abrir_aqui},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        LancadorGravado gravado;
        EXPECT_EQ(abrir_pasta(com_caminho(caso.caminho), gravado.lancador()), RespostaRapida("null"));
        EXPECT_EQ(gravado.chamadas, std::vector<std::vector<std::string>>{caso.chamada});
        EXPECT_EQ(gravado.alternativas, std::vector<std::vector<std::string>>{caso.alternativa});
    }
}

// A missing path, a dangling link, a file named with a trailing "/", an empty path and an embedded
// NUL are all refused with "não encontrado: " followed by the path as given. Nothing is launched.
TEST_F(ComandosRapidosIdioma, AbrirPastaRecusaOQueNaoExiste) {
    PastaTemporaria pasta;
    NaPasta na_pasta(pasta.caminho());
    fs::create_symlink("nada", pasta / "quebrada");
    arquivo(pasta / "arquivo.png");
    const std::string nao_encontrado = "n\xC3\xA3o encontrado: ";
    const struct {
        ArgumentosChamada argumentos;
        std::string recusa;
    } casos[] = {
        {com_caminho("nada"), nao_encontrado + "nada"},
        {com_caminho("quebrada"), nao_encontrado + "quebrada"},
        {com_caminho("arquivo.png/"), nao_encontrado + "arquivo.png/"},
        {com_caminho(""), nao_encontrado},
        // Cut at the NUL, the path would name the folder itself.
        {com_caminho(std::string(".\0nada", 6)), nao_encontrado + std::string(".\0nada", 6)},
        {json::object(), "invalid args `caminho` for command `abrir_pasta`: "
                         "command abrir_pasta missing required key caminho"},
        {json{{"caminho", 5}}, "invalid args `caminho` for command `abrir_pasta`: "
                               "invalid type: integer `5`, expected a string"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.recusa);
        LancadorGravado gravado;
        EXPECT_EQ(abrir_pasta(caso.argumentos, gravado.lancador()), RespostaRapida(std::unexpected(caso.recusa)));
        EXPECT_TRUE(gravado.chamadas.empty());
    }
    // A folder that exists but whose opener cannot be started gets the OS text of the launcher's
    // error.
    LancadorGravado sem_programa{std::error_code(ENOENT, std::system_category()), {}, {}};
    EXPECT_EQ(abrir_pasta(com_caminho("."), sem_programa.lancador()),
              RespostaRapida(std::unexpected("No such file or directory (os error 2)")));
}

// The program that runs writes its name into a named pipe; reading it waits
// for the writer, so the test needs no sleeping.
TEST(ComandosRapidos, LancarComAlternativaQuandoOPrimeiroFalha) {
    PastaTemporaria pasta;
    const fs::path fila = pasta / "fila";
    ASSERT_EQ(::mkfifo(fila.c_str(), 0600), 0);
    // The target pipe is passed as $1, so its path needs no quoting inside the script. Each
    // program writes its own word, which shows which one ran.
    const auto escrever = [&](const char* nome) {
        return std::vector<std::string>{"/bin/sh", "-c", "echo " + std::string(nome) + " > \"$1\"", "sh", fila.string()};
    };
    const struct {
        const char* caso;
        std::vector<std::string> argv;
        std::vector<std::string> alternativa;
        const char* escrito;
    } casos[] = {
        {"o primeiro funciona", escrever("primeiro"), escrever("alternativa"), "primeiro\n"},
        {"o primeiro sai com falha", {"/bin/false"}, escrever("alternativa"), "alternativa\n"},
        {"o primeiro nao existe", {"brivel-programa-que-nao-existe"}, escrever("alternativa"), "alternativa\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // An empty error code means success. Opening the FIFO for reading waits for the child to
        // open it for writing, and reading ends when the child closes it. The "/bin/false" case
        // shows the alternative also runs when the first program starts but exits with a failure
        // status.
        ASSERT_FALSE(lancar_com_alternativa(caso.argv, caso.alternativa));
        std::ifstream leitura(fila);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(leitura)), std::istreambuf_iterator<char>()),
                  caso.escrito);
    }
    // When both programs cannot be started, or there is no alternative, the reported condition is
    // no_such_file_or_directory.
    const std::error_condition nao_existe = std::errc::no_such_file_or_directory;
    EXPECT_EQ(lancar_com_alternativa({"brivel-programa-que-nao-existe"}, {}), nao_existe);
    EXPECT_EQ(lancar_com_alternativa({"brivel-programa-que-nao-existe"}, {"brivel-outro-que-nao-existe"}), nao_existe);
}

// "true" is found through the search path, and "--" and "-x" are passed through unchanged. A
// missing program gives ENOENT. An empty argv, or an argument with an embedded NUL, gives EINVAL
// instead of a launch with a cut-off argument.
TEST(ComandosRapidos, LancarSemEsperar) {
    const struct {
        std::vector<std::string> argv;
        std::error_condition erro;
    } casos[] = {
        {{"/bin/true"}, {}},
        {{"true", "--", "-x"}, {}},
        {{"brivel-programa-que-nao-existe"}, std::errc::no_such_file_or_directory},
        {{}, std::errc::invalid_argument},
        {{"/bin/true", std::string("a\0b", 3)}, std::errc::invalid_argument},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.argv.empty() ? "" : caso.argv.front());
        EXPECT_EQ(lancar_sem_esperar(caso.argv), caso.erro);
    }
}

// The child reports through a named pipe, whose reading ends when the child
// closes it: the test needs no waiting.
TEST(ComandosRapidos, LancarSemEsperarNaoPassaOsDescritoresDoPrograma) {
    PastaTemporaria pasta;
    const fs::path fila = pasta / "fila";
    ASSERT_EQ(::mkfifo(fila.c_str(), 0600), 0);
    // An open descriptor in the test process; its number is what the child checks for inheritance.
    const int aberto = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(aberto, 0);
    std::array<char, 16> numero{};
    // to_chars writes no terminator, so the number is taken as the range from the buffer's start
    // to the returned ptr.
    char* fim_numero = std::to_chars(numero.begin(), numero.end(), aberto).ptr;
    // The script sends its output to the pipe, reports whether descriptor N exists in its own
    // /proc entry, and prints where fd 0 and fd 2 point.
    const std::string roteiro = "exec >\"$1\"; [ -e /proc/$$/fd/" + std::string(numero.data(), fim_numero) +
                                " ] && echo herdado || echo fechado; readlink /proc/$$/fd/0 /proc/$$/fd/2";
    const std::error_code erro = lancar_sem_esperar({"/bin/sh", "-c", roteiro, "sh", fila.string()});
    ::close(aberto);
    ASSERT_FALSE(erro) << erro.message();
    std::ifstream leitura(fila);
    const std::string relato((std::istreambuf_iterator<char>(leitura)), std::istreambuf_iterator<char>());
    // Expected: the test's descriptor is not in the child, and its stdin and stderr are both
    // /dev/null.
    EXPECT_EQ(relato, "fechado\n/dev/null\n/dev/null\n");
}

}  // namespace
}  // namespace brivel
