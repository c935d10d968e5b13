/*
 * Tests how converted results get their names and reach disk. nome_base and limpar_nome turn a
 * path into a stem fit for a file name; nome_livre and nome_parcial pick the first name not in
 * use, cutting stems to fit LIMITE_NOME; gravar_arquivo_novo creates a file only where no entry
 * exists. A result is written under a hidden partial name, checked, then moved to its final name
 * by dar_nome_final, and publicar_resultado runs that whole path, cleaning up at every failure.
 * OperacoesTrocadas swaps the process-wide link and rename calls so races and refusals can be
 * injected, and a child process shows what apagar_resultados_parciais deletes at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoio.hpp"
#include "conversao/conversor.hpp"
#include "saida.hpp"
#include "saida_passos.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"

namespace conversao {
namespace {

using teste::escrever_arquivo;
using teste::IdiomaNoTeste;
using teste::ler_arquivo;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

// Views the text's bytes as unsigned chars without copying, so the span is valid only as long as
// the text is.
std::span<const unsigned char> bytes_de(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(NomeBase, TroncoDoNome) {
    IdiomaNoTeste idioma("pt-BR");
    // Only the last extension goes; a leading dot belongs to the name, so '..perfil' splits into
    // '.' and 'perfil'. A trailing slash or '.' takes the folder's name; root, empty and '..'
    // leave no name and give the locale's word for file; an invalid UTF-8 byte becomes U+FFFD.
    const struct {
        const char* caminho;
        const char* tronco;
    } casos[] = {
        {"/fotos/foto.jpg", "foto"},
        {"/fotos/foto.tar.gz", "foto.tar"},
        {"clip.final.mp4", "clip.final"},
        {"/docs/leia.", "leia"},
        {"/home/ana/.perfil", ".perfil"},
        {"/home/ana/..perfil", "."},
        {"sem-extensao", "sem-extensao"},
        {"/pasta/sub/", "sub"},
        {"/pasta/sub/.", "sub"},
        {"/", "arquivo"},
        {"", "arquivo"},
        {"/pasta/..", "arquivo"},
        {"/fotos/f\xFFto.png", "f\uFFFDto"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(nome_base(caso.caminho), caso.tronco) << caso.caminho;
    }
}

TEST(NomeBase, SemNomeSegueOIdioma) {
    IdiomaNoTeste idioma("en");
    EXPECT_EQ(nome_base("/"), "file");
}

TEST(LimparNome, Casos) {
    IdiomaNoTeste idioma("pt-BR");
    // Order matters: the characters shown and control characters (tab, DEL, C1) become '_' first,
    // then blanks are trimmed at both ends, then trailing dots. So a leading tab stays as '_capa',
    // and 'capa .' loses only its dot. Bidirectional marks vanish, and a name left empty falls
    // back to the locale's word for file.
    const struct {
        const char* nome;
        const char* limpo;
    } casos[] = {
        {"relatório: final?", "relatório_ final_"},
        {"a\"b*c/d<e>f\\g|h", "a_b_c_d_e_f_g_h"},
        {"linha\nnova\x7F", "linha_nova_"},
        {"\u0085antes", "_antes"},  // a C1 control becomes '_' before trimming
        {"\tcapa", "_capa"},
        {"capa...", "capa"},
        {"  capa  ", "capa"},
        {"\u00A0capa\u3000\u202F", "capa"},
        {"capa .", "capa "},
        {"capa . .", "capa . "},
        {"\u2068nome\u2069 \u200E\u200F", "nome"},
        {" \u2068 \u2069 ", "arquivo"},
        {"...", "arquivo"},
        {"", "arquivo"},
        {"ファイル", "ファイル"},
        {"ruim\xC3", "ruim\uFFFD"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(limpar_nome(caso.nome), caso.limpo) << caso.nome;
    }
    IdiomaNoTeste ingles("en");
    EXPECT_EQ(limpar_nome(" \u2068\u2069 "), "file");
}

// A temporary folder per test; criar fills a name so it counts as taken, and livre gives just the
// file name that nome_livre picks there.
class NomesNaPasta : public testing::Test {
protected:
    PastaTemporaria pasta;

    void criar(std::string_view nome) { escrever_arquivo(pasta / nome, "ocupado"); }
    std::string livre(std::string_view stem, std::string_view ext) {
        return nome_livre(pasta.caminho(), stem, ext).filename().string();
    }
};

// Numbering starts at (2) and takes the lowest free number, not the one after the highest: with
// foto.jpg and foto (3).jpg taken the pick is foto (2).jpg, and only once (2) is taken too does it
// jump to (4). Each extension is counted on its own.
TEST_F(NomesNaPasta, PrimeiroNumeroLivreVence) {
    EXPECT_EQ(livre("foto", "jpg"), "foto.jpg");
    criar("foto.jpg");
    criar("foto (3).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (2).jpg");
    criar("foto (2).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (4).jpg");
    EXPECT_EQ(livre("foto", "png"), "foto.png");
}

// The stem is cleaned as limpar_nome would, and the result lies directly in the folder given.
TEST_F(NomesNaPasta, TroncoLimpoENomeDePasta) {
    EXPECT_EQ(livre("a:b?", "csv"), "a_b_.csv");
    EXPECT_EQ(nome_livre(pasta.caminho(), "x", "tif").parent_path(), pasta.caminho());
}

// A dangling link and a directory both hold their names, so any entry at all makes a name taken.
TEST_F(NomesNaPasta, LinkQuebradoEPastaContamComoOcupados) {
    ASSERT_EQ(::symlink("/nao/existe/alvo", (pasta / "foto.jpg").c_str()), 0);
    fs::create_directory(pasta / "foto (2).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (3).jpg");
}

// Partial names are hidden: a dot, the cleaned stem, SUFIXO_PARCIAL, then the extension, numbered
// like final names when taken; 'r: x.' loses its ':' and its trailing dot as in limpar_nome.
TEST_F(NomesNaPasta, NomeParcial) {
    EXPECT_EQ(nome_parcial(pasta.caminho(), "foto", "png").filename(), ".foto.brivel-convert-parcial.png");
    criar(".foto.brivel-convert-parcial.png");
    EXPECT_EQ(nome_parcial(pasta.caminho(), "foto", "png").filename(),
              ".foto.brivel-convert-parcial (2).png");
    EXPECT_EQ(nome_parcial(pasta.caminho(), "r: x.", "csv").filename(), ".r_ x.brivel-convert-parcial.csv");
}

std::string repetido(std::string_view unidade, std::size_t vezes) {
    std::string r;
    for (std::size_t i = 0; i < vezes; ++i) r += unidade;
    return r;
}

// Long stems: each name chosen is created for real, so the file system itself
// says whether it fits; a shortened stem keeps whole characters only.
TEST_F(NomesNaPasta, NomesLongosCabemNoLimite) {
    const struct {
        const char* unidade;
        std::size_t vezes;
        const char* ext;
    } casos[] = {
        {"a", 250, "jpg"},
        {"é", 125, "jpg"},
        {"\U0001F600", 62, "png"},
        {"ル", 83, "csv"},
    };
    for (const auto& caso : casos) {
        const std::string unidade = caso.unidade;
        const std::string stem = repetido(unidade, caso.vezes);
        const std::string ext = caso.ext;
        SCOPED_TRACE(stem);

        const std::string parcial = nome_parcial(pasta.caminho(), stem, ext).filename().string();
        // Room for the stem is LIMITE_NOME less the leading dot, the suffix, the dot and the
        // extension, in whole units of the repeated character. The webp case below fixes the limit
        // at 255 bytes and the suffix is 23, so for 'a' with jpg 227 characters fit, and for the
        // 2-byte 'é' 113.
        const std::size_t cabem_parcial = (LIMITE_NOME - 1 - SUFIXO_PARCIAL.size() - 1 - ext.size()) / unidade.size();
        EXPECT_EQ(parcial, "." + repetido(unidade, cabem_parcial) + std::string(SUFIXO_PARCIAL) + "." + ext);
        // gravar_arquivo_novo returns an error code, empty on success; creating the file for real
        // lets the file system itself reject a name that is too long.
        EXPECT_FALSE(gravar_arquivo_novo(pasta / parcial, bytes_de("p")));
        // With that name taken, the numbered partial must still fit, so the stem is cut further to
        // make room for ' (2)'.
        const std::string parcial2 = nome_parcial(pasta.caminho(), stem, ext).filename().string();
        EXPECT_TRUE(parcial2.starts_with(".") && parcial2.ends_with(" (2)." + ext)) << parcial2;
        EXPECT_NE(parcial2.find(SUFIXO_PARCIAL), std::string::npos) << parcial2;
        EXPECT_FALSE(gravar_arquivo_novo(pasta / parcial2, bytes_de("p")));

        // Stem plus extension already fits (250 + 4 = 254 bytes for 'a'), so the first final name
        // comes back uncut.
        EXPECT_EQ(livre(stem, ext), stem + "." + ext);
        EXPECT_FALSE(gravar_arquivo_novo(pasta / (stem + "." + ext), bytes_de("1")));
        const std::string sufixo2 = " (2)." + ext;
        // ' (2).' and a 3-letter extension take 8 bytes, leaving 247: 247 'a', 123 'é', or 61
        // four-byte emoji, although 62 emoji fit unnumbered.
        const std::size_t cabem2 = (LIMITE_NOME - sufixo2.size()) / unidade.size();
        EXPECT_EQ(livre(stem, ext), repetido(unidade, cabem2) + sufixo2);
        // Once the cut (2) name is taken too, the next pick moves on to (3).
        EXPECT_FALSE(gravar_arquivo_novo(pasta / livre(stem, ext), bytes_de("2")));
        EXPECT_TRUE(livre(stem, ext).ends_with(" (3)." + ext));
    }
    // A name that fits the source's extension but not the target's.
    EXPECT_EQ(livre(std::string(251, 'b'), "webp"), std::string(250, 'b') + ".webp");
}

// Success is an empty error code; any existing entry, whether file, dangling link or folder, gives
// file_exists and stays as it was.
TEST_F(NomesNaPasta, GravarArquivoNovoNuncaTocaNoQueExiste) {
    const fs::path novo = pasta / "novo.bin";
    EXPECT_FALSE(gravar_arquivo_novo(novo, bytes_de("conteudo")));
    EXPECT_EQ(ler_arquivo(novo), "conteudo");

    // A second write to the same name is refused and leaves the first alone.
    EXPECT_EQ(gravar_arquivo_novo(novo, bytes_de("outro")), std::errc::file_exists);
    EXPECT_EQ(ler_arquivo(novo), "conteudo");

    // A dangling link is neither followed nor replaced: its target stays absent.
    const fs::path alvo = pasta / "alvo-do-link";
    ASSERT_EQ(::symlink(alvo.c_str(), (pasta / "link").c_str()), 0);
    EXPECT_EQ(gravar_arquivo_novo(pasta / "link", bytes_de("x")), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(alvo));
    EXPECT_TRUE(fs::is_symlink(pasta / "link"));

    fs::create_directory(pasta / "pasta");
    EXPECT_EQ(gravar_arquivo_novo(pasta / "pasta", bytes_de("x")), std::errc::file_exists);
    EXPECT_TRUE(fs::is_directory(pasta / "pasta"));
}

// Replaces the link and rename calls for one test.
class OperacoesTrocadas {
public:
    // Saves the current operations before installing the new ones; the destructor puts them back,
    // also when a failed ASSERT leaves the test early, and copying is deleted so that happens
    // once.
    explicit OperacoesTrocadas(so::OperacoesSo novas) : antigas_(so::operacoes()) { so::operacoes() = novas; }
    ~OperacoesTrocadas() { so::operacoes() = antigas_; }
    OperacoesTrocadas(const OperacoesTrocadas&) = delete;
    OperacoesTrocadas& operator=(const OperacoesTrocadas&) = delete;

private:
    so::OperacoesSo antigas_;
};

int link_sem_suporte(const char*, const char*) {
    errno = EPERM;  // what a file system without hard links answers
    return -1;
}

// EACCES, which the error text shows as 'Permission denied (os error 13)'.
int rename_negado(const char*, const char*) {
    errno = EACCES;
    return -1;
}

// Another program takes the final name just before the call goes through.
int link_com_corrida(const char* existente, const char* novo) {
    // Takes the name first, so the real link that follows finds it in use.
    teste::escrever_arquivo(novo, "do outro programa");
    return so::operacoes_reais().ligar(existente, novo);
}

int rename_com_corrida(const char* de, const char* para) {
    teste::escrever_arquivo(para, "do outro programa");
    return so::operacoes_reais().renomear_sem_substituir(de, para);
}

// Each test starts with a partial holding 'resultado' and foto.jpg as the final name, not yet
// created.
class NomeFinal : public NomesNaPasta {
protected:
    fs::path parcial;
    fs::path final;

    void SetUp() override {
        parcial = nome_parcial(pasta.caminho(), "foto", "jpg");
        ASSERT_FALSE(gravar_arquivo_novo(parcial, bytes_de("resultado")));
        final = pasta / "foto.jpg";
    }

    // A lost name gives a Gravacao error on the final path with the try-again message, and the
    // partial is removed in any case.
    void espera_nome_ocupado(const std::expected<void, ErroConversao>& r) {
        ASSERT_FALSE(r.has_value());
        const auto* gravacao = r.error().como<erros::Gravacao>();
        ASSERT_NE(gravacao, nullptr);
        EXPECT_EQ(gravacao->caminho, texto_caminho(final));
        EXPECT_EQ(gravacao->mensagem, "o nome foi ocupado durante a gravação; tente de novo");
        EXPECT_FALSE(so::existe_entrada(parcial));
    }
};

// The partial's content reaches the final name and the partial name is gone.
TEST_F(NomeFinal, PorLink) {
    ASSERT_TRUE(dar_nome_final(parcial, final).has_value());
    EXPECT_EQ(ler_arquivo(final), "resultado");
    EXPECT_FALSE(so::existe_entrada(parcial));
}

TEST_F(NomeFinal, NomeJaTomadoFicaIntacto) {
    criar("foto.jpg");
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_EQ(ler_arquivo(final), "ocupado");
}

// The dangling link counts as taken and its target is never created.
TEST_F(NomeFinal, LinkQuebradoNoNomeFinalNaoESeguido) {
    const fs::path alvo = pasta / "alvo";
    ASSERT_EQ(::symlink(alvo.c_str(), final.c_str()), 0);
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_FALSE(fs::exists(alvo));
}

// A name taken between the choice and the link is reported like one taken beforehand; the other
// program's file is kept.
TEST_F(NomeFinal, CorridaNoLink) {
    OperacoesTrocadas trocadas({&link_com_corrida, so::operacoes_reais().renomear_sem_substituir});
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_EQ(ler_arquivo(final), "do outro programa");
}

// With link refused, dar_nome_final reaches the final name by renaming without replacing.
TEST_F(NomeFinal, SemLinksChegaPorRenomeacao) {
    OperacoesTrocadas trocadas({&link_sem_suporte, so::operacoes_reais().renomear_sem_substituir});
    ASSERT_TRUE(dar_nome_final(parcial, final).has_value());
    EXPECT_EQ(ler_arquivo(final), "resultado");
    EXPECT_FALSE(so::existe_entrada(parcial));
}

TEST_F(NomeFinal, SemLinksENomeTomado) {
    OperacoesTrocadas trocadas({&link_sem_suporte, so::operacoes_reais().renomear_sem_substituir});
    criar("foto.jpg");
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_EQ(ler_arquivo(final), "ocupado");
}

// A race caught by the rename is reported with the system's own text for EEXIST, not the try-again
// message, and the partial is still removed.
TEST_F(NomeFinal, SemLinksECorridaNaRenomeacao) {
    OperacoesTrocadas trocadas({&link_sem_suporte, &rename_com_corrida});
    const auto r = dar_nome_final(parcial, final);
    ASSERT_FALSE(r.has_value());
    const auto* gravacao = r.error().como<erros::Gravacao>();
    ASSERT_NE(gravacao, nullptr);
    EXPECT_EQ(gravacao->mensagem, "File exists (os error 17)");
    EXPECT_EQ(ler_arquivo(final), "do outro programa");
    EXPECT_FALSE(so::existe_entrada(parcial));
}

// Any other rename failure is passed on with its system text; neither the partial nor the final
// name is left behind.
TEST_F(NomeFinal, RenomeacaoRecusada) {
    OperacoesTrocadas trocadas({&link_sem_suporte, &rename_negado});
    const auto r = dar_nome_final(parcial, final);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErroConversao(erros::Gravacao{texto_caminho(final), "Permission denied (os error 13)"}));
    EXPECT_FALSE(so::existe_entrada(parcial));
    EXPECT_FALSE(so::existe_entrada(final));
}

// The time is set to the nanosecond; the returned error code is empty on success and set for a
// missing file.
TEST_F(NomesNaPasta, CopiarData) {
    const fs::path arquivo = pasta / "r.png";
    criar("r.png");
    const timespec quando{1'600'000'000, 123'456'789};
    ASSERT_FALSE(copiar_data(arquivo, quando));
    const auto lida = so::data_modificacao(arquivo);
    ASSERT_TRUE(lida.has_value());
    EXPECT_EQ(lida->tv_sec, quando.tv_sec);
    EXPECT_EQ(lida->tv_nsec, quando.tv_nsec);
    EXPECT_TRUE(copiar_data(pasta / "nao-existe.png", quando));
}

// descartar_parcial deletes the file and hands back the very error it was given, unchanged.
TEST_F(NomesNaPasta, DescartarParcialDevolveOErro) {
    const fs::path parcial = pasta / ".x.brivel-convert-parcial.png";
    criar(parcial.filename().string());
    const ErroConversao erro = erros::Conferencia{"x.png", "motivo"};
    EXPECT_EQ(descartar_parcial(parcial, erro), erro);
    EXPECT_FALSE(so::existe_entrada(parcial));
    // Already gone: still no failure of its own.
    EXPECT_EQ(descartar_parcial(parcial, erro), erro);
}

// publicar_resultado on each of its failure points, and on success: every
// case in a folder of its own, the source elsewhere with an old modification
// time.
class Publicar : public testing::Test {
protected:
    // A fixed old time: a result carrying it shows the date was copied from the source, and the
    // source keeping it shows it was never touched.
    static constexpr timespec DATA_DA_ORIGEM{1'000'000'000, 123'456'789};

    PastaTemporaria fontes;
    // Declared after fontes, so fontes already exists when this path is built from it.
    fs::path origem = fontes / "foto.heic";

    void SetUp() override {
        escrever_arquivo(origem, "fonte");
        ASSERT_FALSE(so::definir_data_modificacao(origem, DATA_DA_ORIGEM));
    }

    // The source is never touched, whatever happened.
    void espera_origem_intacta() const {
        EXPECT_EQ(ler_arquivo(origem), "fonte");
        const auto data = so::data_modificacao(origem);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(data->tv_sec, DATA_DA_ORIGEM.tv_sec);
        EXPECT_EQ(data->tv_nsec, DATA_DA_ORIGEM.tv_nsec);
    }
};

// Turns a write error code into a Gravacao error naming the partial's path.
std::expected<void, ErroConversao> gravar_texto(ArquivoParcial& parcial, std::string_view texto) {
    if (const std::error_code erro = parcial.gravar(bytes_de(texto))) {
        return std::unexpected(erro_gravacao(parcial.caminho(), erro));
    }
    return {};
}

// Everything under `raiz`, by relative path: a file's content, or "<pasta>".
std::map<std::string, std::string> conteudo_de(const fs::path& raiz) {
    std::map<std::string, std::string> conteudo;
    for (const fs::directory_entry& entrada : fs::recursive_directory_iterator(raiz)) {
        // Keys are paths relative to raiz, such as 'a/b', so nested entries are compared too.
        conteudo[fs::relative(entrada.path(), raiz).string()] =
            entrada.is_directory() ? "<pasta>" : ler_arquivo(entrada.path());
    }
    return conteudo;
}

// One publicar_resultado scenario: where to write, the writer and checker to use, the result
// expected, whether the writer (escreve) and the checker (confere) should have been called, and
// the folder's full content afterwards.
struct CasoPublicar {
    const char* nome;
    fs::path pasta;
    std::function<void()> antes;  // puts in the folder what it holds beforehand, when anything
    Escritor escrever;
    Conferidor conferir;
    bool corrida_no_link;  // another program takes the final name just before the link
    std::expected<Saida, ErroConversao> esperado;
    bool escreve;
    bool confere;
    std::map<std::string, std::string> depois;  // everything in the case's folder afterwards
};

// Built for one folder at a time, since the expected errors and contents name paths inside raiz;
// the partial is always raiz/.foto plus the suffix and .png.
std::vector<CasoPublicar> casos_publicar(const fs::path& raiz, const fs::path& origem) {
    const fs::path parcial = raiz / ".foto.brivel-convert-parcial.png";
    const auto escreve_bem = [](ArquivoParcial& p) { return gravar_texto(p, "resultado"); };
    const auto confere_bem = [](const fs::path&) -> std::expected<std::string, ErroConversao> { return "detalhe"; };
    const auto nao_abre = [&origem](const fs::path&) -> std::expected<std::string, ErroConversao> {
        return std::unexpected(erros::Conferencia{texto_caminho(origem), "não abre"});
    };
    const ErroConversao disco_cheio = erros::Gravacao{texto_caminho(parcial), "disco cheio"};
    const auto falha_de_escrita = [disco_cheio]() -> std::expected<void, ErroConversao> {
        return std::unexpected(disco_cheio);
    };
    const std::map<std::string, std::string> vazia;
    return {
        {"pasta que nao se cria", raiz / "arquivo" / "sub", [raiz] { escrever_arquivo(raiz / "arquivo", "x"); },
         escreve_bem, confere_bem, false,
         std::unexpected(erros::Gravacao{texto_caminho(raiz / "arquivo" / "sub"), "Not a directory (os error 20)"}),
         false, false, {{"arquivo", "x"}}},
        {"escritor falha tendo criado o arquivo", raiz, nullptr,
         [=](ArquivoParcial& p) {
             (void)gravar_texto(p, "pela metade");
             // Half the data is on disk when the write fails; the empty folder expected afterwards
             // shows the partial was deleted.
             return falha_de_escrita();
         },
         confere_bem, false, std::unexpected(disco_cheio), true, false, vazia},
        {"escritor cancelado antes de criar", raiz, nullptr,
         [](ArquivoParcial&) -> std::expected<void, ErroConversao> { return std::unexpected(erros::Cancelado{}); },
         confere_bem, false, std::unexpected(erros::Cancelado{}), true, false, vazia},
        {"nome parcial tomado por outro programa", raiz, nullptr,
         [](ArquivoParcial& p) -> std::expected<void, ErroConversao> {
             // Another program creates the partial name first, so criar fails with EEXIST and the
             // writer passes that on; the other file is left as it was.
             escrever_arquivo(p.caminho(), "do outro programa");
             const auto arquivo = p.criar();
             return std::unexpected(erro_gravacao(p.caminho(), arquivo ? std::error_code() : arquivo.error()));
         },
         confere_bem, false, std::unexpected(erros::Gravacao{texto_caminho(parcial), "File exists (os error 17)"}),
         true, false, {{parcial.filename(), "do outro programa"}}},
        {"apagar deixa o arquivo de outro programa", raiz, nullptr,
         [=](ArquivoParcial& p) {
             escrever_arquivo(p.caminho(), "do outro programa");
             // apagar leaves a file our writer did not create, as the content expected afterwards
             // shows.
             p.apagar();
             return falha_de_escrita();
         },
         confere_bem, false, std::unexpected(disco_cheio), true, false, {{parcial.filename(), "do outro programa"}}},
        {"arquivo de outro processo assumido", raiz, nullptr,
         [=](ArquivoParcial& p) {
             escrever_arquivo(p.caminho(), "pela metade");
             // After assumir the file counts as ours, so the failure deletes it and the folder
             // ends empty.
             p.assumir();
             return falha_de_escrita();
         },
         confere_bem, false, std::unexpected(disco_cheio), true, false, vazia},
        {"conferencia recusa", raiz, nullptr, escreve_bem, nao_abre, false,
         std::unexpected(erros::Conferencia{texto_caminho(origem), "não abre"}), true, true, vazia},
        {"conferencia cancelada", raiz, nullptr, escreve_bem,
         [](const fs::path&) -> std::expected<std::string, ErroConversao> {
             // A cancel during the check still deletes the partial.
             return std::unexpected(erros::Cancelado{});
         },
         false, std::unexpected(erros::Cancelado{}), true, true, vazia},
        {"arquivo vazio", raiz, nullptr, [](ArquivoParcial& p) { return gravar_texto(p, ""); }, confere_bem, false,
         std::unexpected(erros::Conferencia{texto_caminho(origem), "o arquivo gerado ficou vazio"}), true, true,
         vazia},
        // The check comes first: its error, not the empty file's, is the one given.
        {"arquivo vazio que a conferencia recusa", raiz, nullptr, [](ArquivoParcial& p) { return gravar_texto(p, ""); },
         nao_abre, false, std::unexpected(erros::Conferencia{texto_caminho(origem), "não abre"}), true, true, vazia},
        {"nome final tomado na hora de nomear", raiz, nullptr, escreve_bem, confere_bem, true,
         std::unexpected(erros::Gravacao{texto_caminho(raiz / "foto.png"),
                                         "o nome foi ocupado durante a gravação; tente de novo"}),
         true, true, {{"foto.png", "do outro programa"}}},
        // A name taken while the file was checked is passed over: the final
        // name is chosen only afterwards.
        {"nome livre escolhido depois da conferencia", raiz, [raiz] { escrever_arquivo(raiz / "foto.png", "ocupado"); },
         escreve_bem,
         [raiz](const fs::path&) -> std::expected<std::string, ErroConversao> {
             // foto.png is taken before and foto (2).png during the check, so the result lands at
             // foto (3).png, with 9 bytes for 'resultado'.
             escrever_arquivo(raiz / "foto (2).png", "tomado durante a conferência");
             return "detalhe";
         },
         false, Saida{texto_caminho(raiz / "foto (3).png"), 9, "detalhe"}, true, true,
         {{"foto.png", "ocupado"}, {"foto (2).png", "tomado durante a conferência"}, {"foto (3).png", "resultado"}}},
        {"pasta que ainda nao existe", raiz / "a" / "b", nullptr, escreve_bem, confere_bem, false,
         Saida{texto_caminho(raiz / "a" / "b" / "foto.png"), 9, "detalhe"}, true, true,
         {{"a", "<pasta>"}, {"a/b", "<pasta>"}, {"a/b/foto.png", "resultado"}}},
    };
}

TEST_F(Publicar, CadaPontoDeFalhaESucesso) {
    IdiomaNoTeste idioma("pt-BR");
    // Each case runs in a folder of its own, the table made for that folder.
    for (std::size_t i = 0;; ++i) {
        // A fresh folder each pass; the last pass only finds i equal to the table's size and
        // stops.
        PastaTemporaria pasta;
        const std::vector<CasoPublicar> casos = casos_publicar(pasta.caminho(), origem);
        if (i == casos.size()) break;
        const CasoPublicar& caso = casos[i];
        SCOPED_TRACE(caso.nome);
        if (caso.antes) caso.antes();
        std::optional<fs::path> entregue;
        bool conferiu = false;
        // The wrappers record which partial path the writer received and check that the checker
        // gets the same one.
        const auto escrever = [&](ArquivoParcial& parcial) {
            entregue = parcial.caminho();
            return caso.escrever(parcial);
        };
        const auto conferir = [&](const fs::path& parcial) {
            conferiu = true;
            EXPECT_EQ(parcial, entregue);
            return caso.conferir(parcial);
        };
        std::expected<Saida, ErroConversao> saida;
        {
            // The scope ends before the checks, so the real link and rename are back in place when
            // the folder is read.
            OperacoesTrocadas trocadas({caso.corrida_no_link ? &link_com_corrida : so::operacoes_reais().ligar,
                                        so::operacoes_reais().renomear_sem_substituir});
            saida = publicar_resultado(origem, caso.pasta, "foto", "png", escrever, conferir);
        }

        ASSERT_EQ(saida.has_value(), caso.esperado.has_value())
            << (saida ? saida->caminho : texto_do_erro(saida.error()));
        if (saida) {
            EXPECT_EQ(saida->caminho, caso.esperado->caminho);
            EXPECT_EQ(saida->bytes, caso.esperado->bytes);
            EXPECT_EQ(saida->detalhe, caso.esperado->detalhe);
            // A published result carries the source's modification time to the nanosecond.
            const auto data = so::data_modificacao(saida->caminho);
            ASSERT_TRUE(data.has_value());
            EXPECT_EQ(data->tv_sec, DATA_DA_ORIGEM.tv_sec);
            EXPECT_EQ(data->tv_nsec, DATA_DA_ORIGEM.tv_nsec);
        } else {
            EXPECT_EQ(saida.error(), caso.esperado.error()) << texto_do_erro(saida.error());
        }
        EXPECT_EQ(entregue.has_value(), caso.escreve);
        if (entregue) {
            EXPECT_EQ(*entregue, caso.pasta / ".foto.brivel-convert-parcial.png");
            // Whatever the outcome, the partial is no longer listed among this process's partials.
            EXPECT_FALSE(parcial_listado(*entregue));
        }
        EXPECT_EQ(conferiu, caso.confere);
        // Nothing beyond what the case lists may remain, partials included.
        EXPECT_EQ(conteudo_de(pasta.caminho()), caso.depois);
        espera_origem_intacta();
    }
}

// An exception from the writer or the check leaves as the errors do: nothing
// partial stays, and no name stays listed.
TEST_F(Publicar, ExcecaoNaoDeixaParcial) {
    // Takes any arguments, so the same lambda serves as the failing checker in both cases.
    const auto falha = [](auto...) -> std::expected<std::string, ErroConversao> {
        throw std::runtime_error("falhou");
    };
    const struct {
        const char* nome;
        Escritor escrever;
        Conferidor conferir;
    } casos[] = {
        {"no escritor",
         [](ArquivoParcial& p) -> std::expected<void, ErroConversao> {
             (void)gravar_texto(p, "pela metade");
             throw std::runtime_error("falhou");
         },
         falha},
        {"na conferencia", [](ArquivoParcial& p) { return gravar_texto(p, "resultado"); }, falha},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        PastaTemporaria pasta;
        std::optional<fs::path> entregue;
        const auto escrever = [&](ArquivoParcial& parcial) {
            entregue = parcial.caminho();
            return caso.escrever(parcial);
        };
        // The exception comes out of publicar_resultado unchanged.
        EXPECT_THROW((void)publicar_resultado(origem, pasta.caminho(), "foto", "png", escrever, caso.conferir),
                     std::runtime_error);
        ASSERT_TRUE(entregue.has_value());
        EXPECT_FALSE(parcial_listado(*entregue));
        // The partial was deleted on the way out, leaving the folder empty.
        EXPECT_TRUE(fs::is_empty(pasta.caminho()));
        espera_origem_intacta();
    }
}

// The program's end deletes the unfinished results of this process, whoever
// writes them, and nothing else; afterwards nothing new can be made. It
// closes the process's list for good, so it runs in a child process, and
// what the child left on disk is checked here.
TEST_F(NomesNaPasta, FimDoProgramaApagaSoOsParciaisDesteProcesso) {
    const fs::path& aqui = pasta.caminho();
    // Runs inside EXPECT_EXIT, whose child process does the end-of-program cleanup; only its exit
    // code and the files it leaves come back here.
    const auto no_filho = [&] {
        // Being written: by our own writer, and by an outside program.
        gravar_arquivo_novo(nome_parcial(aqui, "escrito", "png"), bytes_de("pela metade"));
        // Written by another means at a name nome_parcial gave out, and still deleted, as the
        // listing below shows.
        escrever_arquivo(nome_parcial(aqui, "externo", "mp4"), "pela metade");
        // Named, and discarded: what another program puts at the freed
        // names afterwards is not ours.
        const fs::path nomeado = nome_parcial(aqui, "nomeado", "png");
        gravar_arquivo_novo(nomeado, bytes_de("pronto"));
        (void)dar_nome_final(nomeado, aqui / "nomeado.png");
        escrever_arquivo(nomeado, "do outro programa");
        const fs::path descartado = nome_parcial(aqui, "descartado", "png");
        gravar_arquivo_novo(descartado, bytes_de("ruim"));
        // After dar_nome_final and descartar_parcial the names are free again; what another
        // program then writes there survives the cleanup.
        descartar_parcial(descartado, erros::Cancelado{});
        escrever_arquivo(descartado, "do outro programa");
        // Taken by another program before ours could create it.
        const fs::path tomado = nome_parcial(aqui, "tomado", "png");
        escrever_arquivo(tomado, "do outro programa");
        // The name is already taken, so this write fails and the other program's file is kept.
        gravar_arquivo_novo(tomado, bytes_de("nosso"));
        // An outside program that creates its file only some time after it
        // started, as FFmpeg does: it must not outlive the deletion.
        const fs::path tardio = nome_parcial(aqui, "tardio", "mp4");
        const fs::path comecou = aqui / "comecou";
        std::thread escritor([&] {
            so::OpcoesProcesso opcoes;
            // The paths go in as $1 and $2 with 'sh' as $0, so the script sees them as plain
            // arguments: it makes 'comecou' at once and writes the late file 0.3 s later.
            opcoes.argumentos = {"/bin/sh", "-c", R"(: > "$1"; sleep 0.3; echo tarde > "$2")", "sh", comecou, tardio};
            opcoes.saida = so::Destino::nulo;
            (void)so::executar(opcoes);
        });
        while (!so::existe_entrada(comecou)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        // Runs once 'comecou' exists, so normally within the late writer's 0.3 s sleep.
        apagar_resultados_parciais();
        escritor.join();
        so::OpcoesProcesso outro;
        outro.argumentos = {"/bin/true"};
        const auto iniciado = so::executar(outro);
        // After the cleanup both a new partial and a new process are refused with
        // operation_canceled.
        const bool recusado =
            gravar_arquivo_novo(nome_parcial(aqui, "depois", "png"), bytes_de("x")) == std::errc::operation_canceled &&
            !iniciado && iniciado.error() == std::errc::operation_canceled;
        // Past the moment the late writer would have written.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // _Exit ends the child without running exit handlers, and the code says whether both were
        // refused.
        std::_Exit(recusado ? 0 : 1);
    };
    EXPECT_EXIT(no_filho(), testing::ExitedWithCode(0), "");

    // Left behind: the three files other programs wrote at freed names, the marker 'comecou' and
    // the published result; escrito, externo and tardio are gone.
    std::vector<std::string> nomes;
    for (const fs::directory_entry& entrada : fs::directory_iterator(aqui)) nomes.push_back(entrada.path().filename());
    std::ranges::sort(nomes);
    EXPECT_EQ(nomes, (std::vector<std::string>{".descartado.brivel-convert-parcial.png",
                                               ".nomeado.brivel-convert-parcial.png",
                                               ".tomado.brivel-convert-parcial.png", "comecou", "nomeado.png"}));
    EXPECT_EQ(ler_arquivo(pasta / "nomeado.png"), "pronto");
    for (const char* alheio : {".descartado.brivel-convert-parcial.png", ".nomeado.brivel-convert-parcial.png",
                               ".tomado.brivel-convert-parcial.png"}) {
        EXPECT_EQ(ler_arquivo(pasta / alheio), "do outro programa") << alheio;
    }
}

// A pipe hands over what its writer sends piece by piece: a read waits for
// the pieces until its span is full, and the writer closing the pipe ends a
// read with the bytes that did arrive.
TEST(LerDescritor, JuntaPedacosAteEncherEParaNoFim) {
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    std::thread escritor([fd = tubo[1]] {
        so::escrever_tudo(fd, bytes_de("ab"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        so::escrever_tudo(fd, bytes_de("cde"));
        ::close(fd);
    });
    char destino[4];
    // The first read waits through the 20 ms pause until 'ab' and 'cd' fill all 4 bytes; the
    // second gets only 'e' before the pipe closes, written over the old 'bcd', hence 'ebcd'.
    const auto cheio = so::ler(tubo[0], destino);
    const auto no_fim = so::ler(tubo[0], destino);
    escritor.join();
    ::close(tubo[0]);
    ASSERT_TRUE(cheio && no_fim);
    EXPECT_EQ(*cheio, 4U);
    EXPECT_EQ(*no_fim, 1U);
    EXPECT_EQ(std::string_view(destino, 4), "ebcd");
}

}  // namespace
}  // namespace conversao
