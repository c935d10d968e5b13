/*
 * Drives converter_pedido end to end over real files in a temporary folder, checking per-file
 * results, progress reports and output names. Each run takes a Pedido, optional tools, a report
 * callback and a cancel flag. Relatos records every report, and its hook can act during a run,
 * which the cancellation test uses to set the flag mid-run. Image and spreadsheet cases run
 * without tools. The media cases generate audio and video with the real tools, or with tools that
 * log each probe run. The last tests cover name collisions near the file name limit and texts in
 * the current language.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "apoio.hpp"
#include "apoio_imagem.hpp"
#include "apoio_midia.hpp"
#include "conversao/conversor.hpp"

namespace conversao {
namespace {

namespace fs = std::filesystem;

// Collects every report of a run.
struct Relatos {
    // Reports in the order they came, for checks on count, index, fraction and file name.
    std::vector<Progresso> recebidos;
    // Optional hook run on each report before it is stored, so it can react while the run is still
    // going.
    std::function<void(const Progresso&)> ao_receber;
    // Captures this, so a Relatos must stay where it was built; a copy would still report into the
    // original's members.
    RelatorProgresso relator = [this](Progresso p) {
        if (ao_receber) ao_receber(p);
        recebidos.push_back(std::move(p));
    };

    // Reduces each report to (file index, fraction) for one comparison against the expected
    // sequence.
    std::vector<std::pair<std::uint64_t, float>> pares() const {
        std::vector<std::pair<std::uint64_t, float>> r;
        for (const auto& p : recebidos) r.emplace_back(p.indice, p.fracao);
        return r;
    }
};

class Conversor : public testing::Test {
protected:
    teste::PastaTemporaria pasta;
    Cancelar cancelar{false};
    Relatos relatos;

    // Writes a test PNG of the given size under the temporary folder and returns its path; writing
    // the same name again overwrites it.
    fs::path png(std::string_view nome, int largura = 40, int altura = 30) {
        const auto bytes = teste::png_de_teste(largura, altura, false);
        teste::escrever_arquivo(pasta / nome, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return pasta / nome;
    }
};

TEST_F(Conversor, PedidoVazio) {
    // A Pedido with no files is an error of its own, not an empty success, and nothing is
    // reported.
    const auto r = converter_pedido(Pedido{}, nullptr, relatos.relator, cancelar);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().e<erros::NadaEscolhido>());
    EXPECT_TRUE(relatos.recebidos.empty());
}

TEST_F(Conversor, CanceladoAntesDeComecar) {
    // Set before the call, the flag gives a successful result marked cancelled with no items.
    cancelar = true;
    Pedido pedido{{png("a.png")}, FormatoAlvo::jpg, {}, std::nullopt};
    const auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->cancelado);
    EXPECT_TRUE(r->itens.empty());
    EXPECT_TRUE(relatos.recebidos.empty());
}

TEST_F(Conversor, CadaArquivoComSeuResultado) {
    const fs::path foto = png("foto.png", 400, 300);
    Pedido pedido;
    // The list mixes a missing file, the same file three times and a name with an invalid UTF-8
    // byte, so one run covers success, failure, collisions and name repair.
    pedido.arquivos = {foto, pasta / "sumiu.png", foto, foto, pasta / "f\xFFo.png"};
    pedido.alvo = FormatoAlvo::jpg;
    pedido.opcoes.qualidade = 0;      // read as 1
    pedido.opcoes.lado_maximo = 0;    // no limit
    pedido.pasta = fs::path();        // empty: beside each source
    // Created after the list is filled but before the conversion, which is all the run needs.
    png("f\xFFo.png");
    const auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->cancelado);
    ASSERT_EQ(r->itens.size(), 5U);

    EXPECT_FALSE(r->itens[0].erro.has_value());
    ASSERT_EQ(r->itens[0].saidas.size(), 1U);
    EXPECT_EQ(r->itens[0].saidas[0].caminho, texto_caminho(pasta / "foto.jpg"));
    // The image's detail is its size, width × height.
    EXPECT_EQ(r->itens[0].saidas[0].detalhe, "400 × 300");
    EXPECT_EQ(r->itens[0].bytes_antes, fs::file_size(foto));

    // A missing file counts zero bytes and gets NaoExiste with its path.
    EXPECT_EQ(r->itens[1].bytes_antes, 0U);
    EXPECT_EQ(r->itens[1].erro, ErroConversao(erros::NaoExiste{texto_caminho(pasta / "sumiu.png")}));
    EXPECT_TRUE(r->itens[1].saidas.empty());

    // The same file again gets the next free names.
    EXPECT_EQ(r->itens[2].saidas.at(0).caminho, texto_caminho(pasta / "foto (2).jpg"));
    EXPECT_EQ(r->itens[3].saidas.at(0).caminho, texto_caminho(pasta / "foto (3).jpg"));

    // The invalid byte comes back as U+FFFD in the text form of the path.
    EXPECT_EQ(r->itens[4].origem, (pasta / "f\uFFFDo.png").string());
    EXPECT_FALSE(r->itens[4].erro.has_value());

    // Two reports a file, failures included.
    const std::vector<std::pair<std::uint64_t, float>> esperados = {
        {0, 0.0F}, {0, 1.0F}, {1, 0.0F}, {1, 1.0F}, {2, 0.0F}, {2, 1.0F}, {3, 0.0F}, {3, 1.0F}, {4, 0.0F}, {4, 1.0F}};
    EXPECT_EQ(relatos.pares(), esperados);
    // Index 9 is the closing report of the fifth file, which also carries the repaired name.
    EXPECT_EQ(relatos.recebidos[9].arquivo, "f\uFFFDo.png");
    // Every report carries the number of files in the request.
    EXPECT_EQ(relatos.recebidos[0].total, 5U);
}

TEST_F(Conversor, AlvoQueOArquivoNaoAceita) {
    Pedido pedido{{png("foto.png")}, FormatoAlvo::xlsx, {}, pasta / "saida"};
    const auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->itens.at(0).erro,
              ErroConversao(erros::NaoConverte{texto_caminho(pasta / "foto.png"), "PNG", "XLSX"}));
    // The chosen folder is not created when no file can be converted into it.
    EXPECT_FALSE(fs::exists(pasta / "saida"));
}

TEST_F(Conversor, PastaEscolhidaENomeSemPasta) {
    png("foto.png");
    Pedido pedido{{pasta / "foto.png"}, FormatoAlvo::bmp, {}, pasta / "nova" / "sub"};
    auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    // Missing folders on the chosen path are created, nested ones included.
    EXPECT_TRUE(fs::exists(pasta / "nova" / "sub" / "foto.bmp"));

    // A bare file name is converted in the current folder.
    const fs::path antes = fs::current_path();
    fs::current_path(pasta.caminho());
    pedido = Pedido{{"foto.png"}, FormatoAlvo::webp, {}, std::nullopt};
    r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    // Restored before any assertion, since a failed ASSERT returns at once and would leave later
    // tests in the wrong folder.
    fs::current_path(antes);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->itens.at(0).erro.has_value()) << texto_do_erro(*r->itens.at(0).erro);
    EXPECT_TRUE(fs::exists(pasta / "foto.webp"));
}

class ConversorDeMidia : public Conversor {
protected:
    // Real external tools, unlike the nullptr passed in the image tests.
    const Ferramentas ferramentas = teste::ferramentas_reais();

    fs::path midia(std::string_view nome, std::vector<std::string> argumentos) {
        // The output path goes last among the generator's arguments. EXPECT is used because
        // gtest's ASSERT cannot return from a function that returns a value.
        argumentos.push_back((pasta / nome).string());
        EXPECT_TRUE(teste::gerar_midia(std::move(argumentos))) << nome;
        return pasta / nome;
    }
};

TEST_F(ConversorDeMidia, SemSomESemFerramentas) {
    const fs::path mudo = midia("mudo.mp4", {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=1:rate=10",
                                             "-c:v", "libx264"});
    Pedido pedido{{mudo}, FormatoAlvo::mp3, {}, std::nullopt};
    auto r = converter_pedido(pedido, &ferramentas, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    // A video with no audio track cannot become MP3 and gets SemAudio.
    EXPECT_EQ(r->itens.at(0).erro, ErroConversao(erros::SemAudio{texto_caminho(mudo)}));

    r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    // Without tools, the same media request fails with SemFfmpeg.
    EXPECT_TRUE(r->itens.at(0).erro->e<erros::SemFfmpeg>());
}

TEST_F(ConversorDeMidia, CancelarDuranteOSegundoArquivo) {
    const fs::path som = midia("som.wav", {"-f", "lavfi", "-i", "sine=duration=2"});
    Pedido pedido{{som, som, som}, FormatoAlvo::flac, {}, pasta / "saida"};
    // The user presses Cancel as the second file starts.
    relatos.ao_receber = [&](const Progresso& p) {
        // The first report of file index 1 sets the flag, so the run stops inside that file.
        if (p.indice == 1) cancelar = true;
    };
    const auto r = converter_pedido(pedido, &ferramentas, relatos.relator, cancelar);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->cancelado);
    // The third file is never started and gets no item.
    ASSERT_EQ(r->itens.size(), 2U);
    EXPECT_FALSE(r->itens[0].erro.has_value());
    EXPECT_TRUE(r->itens[1].erro && r->itens[1].erro->e<erros::Cancelado>());
    EXPECT_TRUE(r->itens[1].saidas.empty());
    // No closing report for the cancelled file, nothing for the third.
    EXPECT_EQ(relatos.recebidos.back().indice, 1U);
    // The cancelled file gets its opening report but never the closing one at 1.0.
    EXPECT_LT(relatos.recebidos.back().fracao, 1.0F);
    for (const auto& p : relatos.recebidos) EXPECT_NE(p.indice, 2U);
    // Only the first result is left in the folder.
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(pasta / "saida")) nomes.push_back(e.path().filename().string());
    // The second file's unfinished output is removed, so only the first file's result stays in the
    // folder.
    EXPECT_EQ(nomes, std::vector<std::string>{"som.flac"});
}


// One audio or video file costs one ffprobe run on the source (the
// analysis's, which the conversion takes over) and one on the result before
// it is named.
TEST_F(ConversorDeMidia, UmaSondaDaOrigemEUmaDoResultado) {
    const fs::path sondas = pasta / "sondas";
    // Tools that append each probe's input, one line per run, to the sondas file.
    const Ferramentas anotam = teste::ferramentas_que_anotam_sondas(pasta / "ferramentas", sondas);
    const struct {
        fs::path origem;
        FormatoAlvo alvo;
        const char* parcial;
        const char* final;
    } casos[] = {
        {midia("som.wav", {"-f", "lavfi", "-i", "sine=duration=1"}), FormatoAlvo::flac,
         ".som.brivel-convert-parcial.flac", "som.flac"},
        {midia("clipe.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1:rate=10", "-f", "lavfi", "-i",
                             "sine=duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest"}),
         FormatoAlvo::mp4, ".clipe.brivel-convert-parcial.mp4", "clipe.mp4"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.final);
        // Cleared before each case so the file lists only that case's probes.
        fs::remove(sondas);
        Pedido pedido{{caso.origem}, caso.alvo, {}, pasta / "saida"};
        const auto r = converter_pedido(pedido, &anotam, relatos.relator, cancelar);
        ASSERT_TRUE(r.has_value());
        const ResultadoArquivo& item = r->itens.at(0);
        ASSERT_FALSE(item.erro.has_value()) << texto_do_erro(*item.erro);
        EXPECT_EQ(item.saidas.at(0).caminho, texto_caminho(pasta / "saida" / caso.final));
        // First the source, then the partial result, a hidden name with a leading dot in the
        // output folder, probed before it gets its final name.
        EXPECT_EQ(teste::linhas_do_arquivo(sondas),
                  (std::vector<std::string>{"file:" + caso.origem.string(),
                                            "file:" + (pasta / "saida" / caso.parcial).string()}));
    }
}

// One source of every kind to every target it accepts, and what each offers.
TEST_F(ConversorDeMidia, CadaTipoParaCadaAlvo) {
    // Semicolon-separated with a decimal comma and CRLF line ends.
    teste::escrever_arquivo(pasta / "tabela.csv", "nome;valor\r\nana;1,5\r\nbia;2\r\n");
    const auto jpeg = teste::jpeg_de_teste(64, 48);
    teste::escrever_arquivo(pasta / "foto.jpg", {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()});
    const struct {
        fs::path origem;
        std::vector<FormatoAlvo> alvos;
    } casos[] = {
        {pasta / "foto.jpg", {FormatoAlvo::jpg, FormatoAlvo::png, FormatoAlvo::webp, FormatoAlvo::tiff,
                              FormatoAlvo::bmp, FormatoAlvo::ico}},
        {png("desenho.png"), {FormatoAlvo::jpg, FormatoAlvo::ico}},
        {pasta / "tabela.csv", {FormatoAlvo::xlsx, FormatoAlvo::csv}},
        {midia("som.wav", {"-f", "lavfi", "-i", "sine=duration=1"}),
         {FormatoAlvo::mp3, FormatoAlvo::m4a, FormatoAlvo::wav, FormatoAlvo::flac}},
        {midia("clipe.mkv", {"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1:rate=10", "-f", "lavfi", "-i",
                             "sine=duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest"}),
         {FormatoAlvo::mp4, FormatoAlvo::mp3, FormatoAlvo::flac}},
    };
    for (const auto& caso : casos) {
        for (const FormatoAlvo alvo : caso.alvos) {
            // Every conversion writes to the same folder, so repeated stems get numbered names;
            // the extension check still holds.
            Pedido pedido{{caso.origem}, alvo, {}, pasta / "saida"};
            const auto r = converter_pedido(pedido, &ferramentas, relatos.relator, cancelar);
            ASSERT_TRUE(r.has_value());
            const ResultadoArquivo& item = r->itens.at(0);
            ASSERT_FALSE(item.erro.has_value()) << caso.origem << " -> " << extensao(alvo) << ": "
                                                << texto_do_erro(*item.erro);
            ASSERT_EQ(item.saidas.size(), 1U);
            EXPECT_TRUE(item.saidas[0].caminho.ends_with("." + std::string(extensao(alvo))));
            EXPECT_GT(item.saidas[0].bytes, 0U);
            // Every result carries a non-empty detail text, whatever its kind.
            EXPECT_FALSE(item.saidas[0].detalhe.empty());
        }
    }
    // Nothing unfinished is left behind.
    for (const auto& e : fs::directory_iterator(pasta / "saida")) {
        // No partial name may remain after any successful conversion.
        EXPECT_EQ(e.path().filename().string().find(".brivel-convert-parcial"), std::string::npos) << e.path();
    }
}

// Source names near the file system's limit still convert; a second result
// gets its counter on a stem shortened at a character boundary.
TEST_F(Conversor, NomesLongosConvertem) {
    std::string japones;
    // Each ル is 3 bytes in UTF-8, so the stem is 249 bytes and the source name with .png is 253.
    for (int i = 0; i < 83; ++i) japones += "ル";
    const struct {
        std::string stem;
        FormatoAlvo alvo;
        std::string segundo;
    } casos[] = {
        {std::string(250, 'a'), FormatoAlvo::webp, std::string(246, 'a') + " (2).webp"},
        {japones, FormatoAlvo::jpg, japones.substr(0, 246) + " (2).jpg"},
    };
    for (const auto& caso : casos) {
        const fs::path origem = png(caso.stem + ".png");
        // A separate folder per target keeps the two cases from colliding.
        const fs::path saida = pasta / ("saida-" + std::string(extensao(caso.alvo)));
        Pedido pedido{{origem, origem}, caso.alvo, {}, saida};
        const auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->itens.size(), 2U);
        for (const ResultadoArquivo& item : r->itens) {
            ASSERT_FALSE(item.erro.has_value()) << texto_do_erro(*item.erro);
            ASSERT_EQ(item.saidas.size(), 1U);
        }
        const std::string primeiro = caso.stem + "." + std::string(extensao(caso.alvo));
        EXPECT_EQ(r->itens[0].saidas[0].caminho, texto_caminho(saida / primeiro));
        EXPECT_EQ(r->itens[1].saidas[0].caminho, texto_caminho(saida / caso.segundo));
        std::vector<std::string> nomes;
        for (const auto& e : fs::directory_iterator(saida)) nomes.push_back(e.path().filename().string());
        // After sorting, the numbered name comes first, since the space before the counter sorts
        // below both 'a' and the first byte of ル.
        std::sort(nomes.begin(), nomes.end());
        EXPECT_EQ(nomes, (std::vector<std::string>{caso.segundo, primeiro}));
    }
}

// Texts made during a run follow the language current when they are made.
TEST_F(Conversor, TextosNoIdiomaAtual) {
    teste::escrever_arquivo(pasta / "tabela.csv", "a;b\r\n1;2\r\n3;4\r\n");
    const struct {
        const char* idioma;
        const char* detalhe_csv;
        const char* frase_erro;
    } casos[] = {
        {"pt-BR", "3 linhas · lido como UTF-8, separado por ponto e vírgula", "não encontrado: "},
        {"en", "3 rows · read as UTF-8, separated by semicolons", "not found: "},
        {"ja", "3 行 · UTF-8・セミコロン区切りとして読み込み", "見つかりません："},
    };
    for (const auto& caso : casos) {
        // Sets the language for this loop pass only; texts made inside the run must follow it.
        teste::IdiomaNoTeste idioma(caso.idioma);
        // Each language writes to its own folder, so outputs never collide and get no counter.
        Pedido pedido{{pasta / "tabela.csv", pasta / "sumiu.csv"}, FormatoAlvo::xlsx, {}, pasta / caso.idioma};
        const auto r = converter_pedido(pedido, nullptr, relatos.relator, cancelar);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->itens.size(), 2U);
        ASSERT_FALSE(r->itens[0].erro.has_value());
        EXPECT_EQ(r->itens[0].saidas.at(0).detalhe, caso.detalhe_csv) << caso.idioma;
        // The missing file's error text is the localised phrase followed by the path.
        EXPECT_EQ(texto_do_erro(*r->itens[1].erro), caso.frase_erro + texto_caminho(pasta / "sumiu.csv"));
    }
}

}  // namespace
}  // namespace conversao
