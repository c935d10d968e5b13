#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoio.hpp"
#include "conversao/conversor.hpp"
#include "saida.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"

namespace conversao {
namespace {

using teste::escrever_arquivo;
using teste::IdiomaNoTeste;
using teste::ler_arquivo;
using teste::PastaTemporaria;
namespace fs = std::filesystem;

std::span<const unsigned char> bytes_de(std::string_view s) {
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(NomeBase, TroncoDoNome) {
    IdiomaNoTeste idioma("pt-BR");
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

class NomesNaPasta : public testing::Test {
protected:
    PastaTemporaria pasta;

    void criar(std::string_view nome) { escrever_arquivo(pasta / nome, "ocupado"); }
    std::string livre(std::string_view stem, std::string_view ext) {
        return nome_livre(pasta.caminho(), stem, ext).filename().string();
    }
};

TEST_F(NomesNaPasta, PrimeiroNumeroLivreVence) {
    EXPECT_EQ(livre("foto", "jpg"), "foto.jpg");
    criar("foto.jpg");
    criar("foto (3).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (2).jpg");
    criar("foto (2).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (4).jpg");
    EXPECT_EQ(livre("foto", "png"), "foto.png");
}

TEST_F(NomesNaPasta, TroncoLimpoENomeDePasta) {
    EXPECT_EQ(livre("a:b?", "csv"), "a_b_.csv");
    EXPECT_EQ(nome_livre(pasta.caminho(), "x", "tif").parent_path(), pasta.caminho());
}

TEST_F(NomesNaPasta, LinkQuebradoEPastaContamComoOcupados) {
    ASSERT_EQ(::symlink("/nao/existe/alvo", (pasta / "foto.jpg").c_str()), 0);
    fs::create_directory(pasta / "foto (2).jpg");
    EXPECT_EQ(livre("foto", "jpg"), "foto (3).jpg");
}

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
        const std::size_t cabem_parcial = (LIMITE_NOME - 1 - SUFIXO_PARCIAL.size() - 1 - ext.size()) / unidade.size();
        EXPECT_EQ(parcial, "." + repetido(unidade, cabem_parcial) + std::string(SUFIXO_PARCIAL) + "." + ext);
        EXPECT_FALSE(gravar_arquivo_novo(pasta / parcial, bytes_de("p")));
        const std::string parcial2 = nome_parcial(pasta.caminho(), stem, ext).filename().string();
        EXPECT_TRUE(parcial2.starts_with(".") && parcial2.ends_with(" (2)." + ext)) << parcial2;
        EXPECT_NE(parcial2.find(SUFIXO_PARCIAL), std::string::npos) << parcial2;
        EXPECT_FALSE(gravar_arquivo_novo(pasta / parcial2, bytes_de("p")));

        EXPECT_EQ(livre(stem, ext), stem + "." + ext);
        EXPECT_FALSE(gravar_arquivo_novo(pasta / (stem + "." + ext), bytes_de("1")));
        const std::string sufixo2 = " (2)." + ext;
        const std::size_t cabem2 = (LIMITE_NOME - sufixo2.size()) / unidade.size();
        EXPECT_EQ(livre(stem, ext), repetido(unidade, cabem2) + sufixo2);
        EXPECT_FALSE(gravar_arquivo_novo(pasta / livre(stem, ext), bytes_de("2")));
        EXPECT_TRUE(livre(stem, ext).ends_with(" (3)." + ext));
    }
    // A name that fits the source's extension but not the target's.
    EXPECT_EQ(livre(std::string(251, 'b'), "webp"), std::string(250, 'b') + ".webp");
}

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

int rename_negado(const char*, const char*) {
    errno = EACCES;
    return -1;
}

// Another program takes the final name just before the call goes through.
int link_com_corrida(const char* existente, const char* novo) {
    teste::escrever_arquivo(novo, "do outro programa");
    return so::operacoes_reais().ligar(existente, novo);
}

int rename_com_corrida(const char* de, const char* para) {
    teste::escrever_arquivo(para, "do outro programa");
    return so::operacoes_reais().renomear_sem_substituir(de, para);
}

class NomeFinal : public NomesNaPasta {
protected:
    fs::path parcial;
    fs::path final;

    void SetUp() override {
        parcial = nome_parcial(pasta.caminho(), "foto", "jpg");
        ASSERT_FALSE(gravar_arquivo_novo(parcial, bytes_de("resultado")));
        final = pasta / "foto.jpg";
    }

    void espera_nome_ocupado(const std::expected<void, ErroConversao>& r) {
        ASSERT_FALSE(r.has_value());
        const auto* gravacao = r.error().como<erros::Gravacao>();
        ASSERT_NE(gravacao, nullptr);
        EXPECT_EQ(gravacao->caminho, texto_caminho(final));
        EXPECT_EQ(gravacao->mensagem, "o nome foi ocupado durante a gravação; tente de novo");
        EXPECT_FALSE(so::existe_entrada(parcial));
    }
};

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

TEST_F(NomeFinal, LinkQuebradoNoNomeFinalNaoESeguido) {
    const fs::path alvo = pasta / "alvo";
    ASSERT_EQ(::symlink(alvo.c_str(), final.c_str()), 0);
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_FALSE(fs::exists(alvo));
}

TEST_F(NomeFinal, CorridaNoLink) {
    OperacoesTrocadas trocadas({&link_com_corrida, so::operacoes_reais().renomear_sem_substituir});
    espera_nome_ocupado(dar_nome_final(parcial, final));
    EXPECT_EQ(ler_arquivo(final), "do outro programa");
}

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

TEST_F(NomeFinal, RenomeacaoRecusada) {
    OperacoesTrocadas trocadas({&link_sem_suporte, &rename_negado});
    const auto r = dar_nome_final(parcial, final);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErroConversao(erros::Gravacao{texto_caminho(final), "Permission denied (os error 13)"}));
    EXPECT_FALSE(so::existe_entrada(parcial));
    EXPECT_FALSE(so::existe_entrada(final));
}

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

TEST_F(NomesNaPasta, DescartarParcialDevolveOErro) {
    const fs::path parcial = pasta / ".x.brivel-convert-parcial.png";
    criar(parcial.filename().string());
    const ErroConversao erro = erros::Conferencia{"x.png", "motivo"};
    EXPECT_EQ(descartar_parcial(parcial, erro), erro);
    EXPECT_FALSE(so::existe_entrada(parcial));
    // Already gone: still no failure of its own.
    EXPECT_EQ(descartar_parcial(parcial, erro), erro);
}

// The program's end deletes the unfinished results of this process, whoever
// writes them, and nothing else; afterwards nothing new can be made. It
// closes the process's list for good, so it runs in a child process, and
// what the child left on disk is checked here.
TEST_F(NomesNaPasta, FimDoProgramaApagaSoOsParciaisDesteProcesso) {
    const fs::path& aqui = pasta.caminho();
    const auto no_filho = [&] {
        // Being written: by our own writer, and by an outside program.
        gravar_arquivo_novo(nome_parcial(aqui, "escrito", "png"), bytes_de("pela metade"));
        escrever_arquivo(nome_parcial(aqui, "externo", "mp4"), "pela metade");
        // Named, and discarded: what another program puts at the freed
        // names afterwards is not ours.
        const fs::path nomeado = nome_parcial(aqui, "nomeado", "png");
        gravar_arquivo_novo(nomeado, bytes_de("pronto"));
        (void)dar_nome_final(nomeado, aqui / "nomeado.png");
        escrever_arquivo(nomeado, "do outro programa");
        const fs::path descartado = nome_parcial(aqui, "descartado", "png");
        gravar_arquivo_novo(descartado, bytes_de("ruim"));
        descartar_parcial(descartado, erros::Cancelado{});
        escrever_arquivo(descartado, "do outro programa");
        // Taken by another program before ours could create it.
        const fs::path tomado = nome_parcial(aqui, "tomado", "png");
        escrever_arquivo(tomado, "do outro programa");
        gravar_arquivo_novo(tomado, bytes_de("nosso"));
        // An outside program that creates its file only some time after it
        // started, as FFmpeg does: it must not outlive the deletion.
        const fs::path tardio = nome_parcial(aqui, "tardio", "mp4");
        const fs::path comecou = aqui / "comecou";
        std::thread escritor([&] {
            so::OpcoesProcesso opcoes;
            opcoes.argumentos = {"/bin/sh", "-c", R"(: > "$1"; sleep 0.3; echo tarde > "$2")", "sh", comecou, tardio};
            opcoes.saida = so::Destino::nulo;
            (void)so::executar(opcoes);
        });
        while (!so::existe_entrada(comecou)) std::this_thread::sleep_for(std::chrono::milliseconds(1));

        apagar_resultados_parciais();
        escritor.join();
        so::OpcoesProcesso outro;
        outro.argumentos = {"/bin/true"};
        const auto iniciado = so::executar(outro);
        const bool recusado =
            gravar_arquivo_novo(nome_parcial(aqui, "depois", "png"), bytes_de("x")) == std::errc::operation_canceled &&
            !iniciado && iniciado.error() == std::errc::operation_canceled;
        // Past the moment the late writer would have written.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::_Exit(recusado ? 0 : 1);
    };
    EXPECT_EXIT(no_filho(), testing::ExitedWithCode(0), "");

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

}  // namespace
}  // namespace conversao
