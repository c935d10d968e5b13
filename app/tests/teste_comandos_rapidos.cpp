#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "nucleo/comandos_rapidos.hpp"

namespace conversao {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PastaTemporaria {
public:
    PastaTemporaria() {
        std::string modelo = (fs::temp_directory_path() / "brivel-rapidos-XXXXXX").string();
        caminho_ = ::mkdtemp(modelo.data());
    }
    ~PastaTemporaria() {
        std::error_code ignorado;
        fs::remove_all(caminho_, ignorado);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const fs::path& caminho() const { return caminho_; }
    fs::path operator/(std::string_view nome) const { return caminho_ / nome; }

private:
    fs::path caminho_;
};

void arquivo(const fs::path& caminho) { std::ofstream(caminho) << "x"; }

ArgumentosChamada com_caminho(const std::string& caminho) { return json{{"caminho", caminho}}; }

// The listing of `pasta` as the file names it holds, in the reply's order.
std::vector<std::string> nomes_listados(const PastaTemporaria& pasta) {
    const RespostaRapida resposta = listar_pasta(com_caminho(pasta.caminho().string()));
    EXPECT_TRUE(resposta.has_value()) << (resposta ? "" : resposta.error());
    std::vector<std::string> nomes;
    const std::string prefixo = pasta.caminho().string() + "/";
    for (const std::string& caminho : json::parse(resposta.value_or("[]")).get<std::vector<std::string>>()) {
        EXPECT_TRUE(caminho.starts_with(prefixo)) << caminho;
        nomes.push_back(caminho.substr(prefixo.size()));
    }
    return nomes;
}

TEST(ComandosRapidos, ListaSoArquivosComunsDeExtensaoListavel) {
    PastaTemporaria pasta;
    for (const char* nome : {"Foto.JPG", "a.tar.gz", ".png", "b.", "notas.txt", "x.brivel-convert-parcial.png",
                             "X.BRIVEL-CONVERT-PARCIAL.png", "Video.MkV", "planilha.xlsX", "..png", "semponto",
                             "documento.pdf", "caf\xE9.flac", "antes.brivel-convert-parcial"}) {
        arquivo(pasta / nome);
    }
    fs::create_directory(pasta / "c.png");
    arquivo(pasta / "c.png" / "dentro.png");
    fs::create_symlink("notas.txt", pasta / "d.mp3");
    fs::create_symlink("nada.png", pasta / "e.png");
    fs::create_symlink("c.png", pasta / "y.png");
    ASSERT_EQ(::mkfifo((pasta / "x.mp3").c_str(), 0600), 0);

    const std::vector<std::string> esperados = {"..png",     "caf\xEF\xBF\xBD.flac", "d.mp3", "Foto.JPG",
                                                "planilha.xlsX", "Video.MkV",        "X.BRIVEL-CONVERT-PARCIAL.png"};
    EXPECT_EQ(nomes_listados(pasta), esperados);
}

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
        for (auto nome = caso.ordem.rbegin(); nome != caso.ordem.rend(); ++nome) arquivo(pasta / *nome);
        EXPECT_EQ(nomes_listados(pasta), caso.ordem);
    }
}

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

}  // namespace
}  // namespace conversao
