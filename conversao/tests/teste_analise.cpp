/*
 * Tests how a file is judged before conversion. extensao_de and classificar choose a branch from
 * the lowercased extension and the first bytes, which ler_cabeca reads. analisar_arquivo then
 * builds the full result (kind, format label, size, duration, codec, sheets, targets) or an error
 * with a tag. The fixture writes files into a temporary folder and makes real media with the real
 * FFmpeg. The last tests check two things: lists FFmpeg would follow are refused by both the
 * analysis and converter_pedido, and analisar_com_sonda keeps the probe only for audio and video.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "analise.hpp"
#include "apoio.hpp"
#include "apoio_imagem.hpp"
#include "apoio_midia.hpp"
#include "conversao/conversor.hpp"

namespace conversao {
namespace {

// Copies the characters into a byte vector. Embedded NUL bytes survive, because std::string
// carries its own size.
std::vector<unsigned char> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Only the last dot of the file name counts, so "arquivo.tar.GZ" gives "gz". A name that begins or
// ends with its only dot has no extension, and a dot in a folder name is ignored. The invalid byte
// 0xFF becomes U+FFFD.
TEST(Analise, Extensao) {
    const struct {
        const char* caminho;
        const char* ext;
    } casos[] = {
        {"/a/foto.JPG", "jpg"}, {"/a/arquivo.tar.GZ", "gz"}, {"/a/.mp3", ""},   {"/a/..", ""},
        {"/a/sem", ""},         {"/a/leia.", ""},            {"data.TXT", "txt"}, {"/a/x.m\xFF", "m\uFFFD"},
        {"/a/b.c/d", ""},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(extensao_de(caso.caminho), caso.ext) << caso.caminho;
    }
}

// Content beats the extension for images: a PNG named csv is an image. "BM" followed by a DIB size
// of 40 is an image even as txt, while "BMW;..." stays a spreadsheet. A NUL byte makes a csv
// unknown. ZIP counts only as xlsx or ods. An OLE file is an xls spreadsheet, but under xlsx or
// xlsb it is protected. A media extension decides even for junk content.
TEST(Analise, Classificacao) {
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(24, '\0');
    const std::string zip = std::string("PK\3\4", 4) + std::string(30, '\0');
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0');
    // An ftyp box with isom brands: recognised as media by content, even under dat or with no
    // extension.
    std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(4, '\0') + "isommp42";
    std::string bmp_texto = "BM" + std::string(12, 'x');
    bmp_texto += std::string("\x28\0\0\0", 4) + std::string(12, 'y');  // a DIB size of 40 at 14
    const struct {
        const char* nome;
        std::string cabeca;
        const char* ext;
        Ramo ramo;
    } casos[] = {
        {"png chamado csv", png, "csv", Ramo::imagem},
        {"texto com cara de bmp", bmp_texto, "txt", Ramo::imagem},
        {"tabela que comeca com BM", "BMW;2024;Serie 3;45000\r\n", "csv", Ramo::planilha},
        {"csv vazio", "", "csv", Ramo::planilha},
        {"txt em maiusculas", "a;b\r\n", "txt", Ramo::planilha},
        {"csv com zero", std::string("a;b\0c", 5), "csv", Ramo::desconhecido},
        {"csv utf16", std::string("\xFF\xFE" "a\0;\0", 6), "csv", Ramo::planilha},
        {"texto chamado xlsx", "isto nao e um livro", "xlsx", Ramo::desconhecido},
        {"zip xlsx", zip, "xlsx", Ramo::planilha},
        {"zip ods", zip, "ods", Ramo::planilha},
        {"zip docx", zip, "docx", Ramo::desconhecido},
        {"ole xls", ole, "xls", Ramo::planilha},
        {"ole xlsx criptografado", ole, "xlsx", Ramo::protegido},
        {"ole xlsb criptografado", ole, "xlsb", Ramo::protegido},
        {"ole doc", ole, "doc", Ramo::desconhecido},
        {"mp3 vazio", "", "mp3", Ramo::midia},
        {"extensao de midia decide", "qualquer coisa", "mkv", Ramo::midia},
        {"mp4 chamado dat", mp4, "dat", Ramo::midia},
        {"mp4 sem extensao", mp4, "", Ramo::midia},
        {"nada", "nada", "", Ramo::desconhecido},
    };
    for (const auto& caso : casos) {
        const auto b = bytes(caso.cabeca);
        EXPECT_EQ(classificar(b, caso.ext), caso.ramo) << caso.nome;
    }
}

// Video targets put mp4 first and add the audio targets only when there is sound. The codec table
// shows the "pcm_" prefix mapping to PCM, "mp3float" to MP3, an empty name to empty, and an
// unknown name such as "pcmx" coming back in capitals.
TEST(Analise, AlvosECodecs) {
    using enum FormatoAlvo;
    EXPECT_EQ(alvos_de(TipoArquivo::audio, false), (std::vector{mp3, m4a, wav, flac}));
    EXPECT_EQ(alvos_de(TipoArquivo::video, true), (std::vector{mp4, mp3, m4a, wav, flac}));
    EXPECT_EQ(alvos_de(TipoArquivo::video, false), (std::vector{mp4}));
    EXPECT_EQ(alvos_de(TipoArquivo::planilha, true), (std::vector{xlsx, csv}));

    const std::pair<const char*, const char*> codecs[] = {
        {"h264", "H.264"},      {"hevc", "H.265 (HEVC)"}, {"msmpeg4v3", "MPEG-4 (DivX)"},
        {"wmav2", "WMA"},       {"eac3", "Dolby Digital"}, {"pcm_s16le", "PCM"},
        {"pcm_", "PCM"},        {"vp9", "VP9"},            {"av1", "AV1"},
        {"aac", "AAC"},         {"alac", "ALAC"},          {"", ""},
        {"pcmx", "PCMX"},       {"mp3float", "MP3"},       {"amr_nb", "AMR"},
    };
    for (const auto& [codec, rotulo] : codecs) {
        EXPECT_EQ(nome_codec(codec), rotulo) << codec;
    }
}

// ler_cabeca returns at most TAMANHO_CABECA bytes, which the 2000-byte file reaches, and fewer
// when the file is shorter. A missing path gives the errno as a std::errc.
TEST(Analise, CabecaLeAteOLimiteOuOFim) {
    teste::PastaTemporaria pasta;
    teste::escrever_arquivo(pasta / "curto.csv", "a;b");
    teste::escrever_arquivo(pasta / "longo.bin", std::string(2000, 'x'));
    EXPECT_EQ(ler_cabeca(pasta / "curto.csv")->size(), 3U);
    EXPECT_EQ(ler_cabeca(pasta / "longo.bin")->size(), TAMANHO_CABECA);
    EXPECT_EQ(ler_cabeca(pasta / "nao-existe").error(), std::errc::no_such_file_or_directory);
    // A pipe standing where a file was expected does not block the read.
    ASSERT_EQ(::mkfifo((pasta / "cano.mp3").c_str(), 0600), 0);
    const auto cano = ler_cabeca(pasta / "cano.mp3");
    ASSERT_TRUE(cano.has_value());
    // The FIFO has no writer, so its head comes back empty rather than as an error.
    EXPECT_TRUE(cano->empty());
}


// Files of every kind, made by the real libraries and the real FFmpeg.
class AnaliseDeArquivos : public testing::Test {
protected:
    // Each test gets its own temporary folder. The tools are the real FFmpeg and ffprobe from
    // teste::ferramentas_reais.
    teste::PastaTemporaria pasta;
    const Ferramentas ferramentas = teste::ferramentas_reais();

    std::filesystem::path escrever(std::string_view nome, const std::vector<unsigned char>& bytes) {
        teste::escrever_arquivo(pasta / nome, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        return pasta / nome;
    }
    std::filesystem::path escrever(std::string_view nome, std::string_view texto) {
        teste::escrever_arquivo(pasta / nome, texto);
        return pasta / nome;
    }
    // Appends the output path as ffmpeg's last argument. When generation fails, the failure is
    // recorded but the path is still returned, so the test goes on and fails again where the file
    // is used.
    std::filesystem::path midia(std::string_view nome, std::vector<std::string> argumentos) {
        argumentos.push_back((pasta / nome).string());
        if (!teste::gerar_midia(std::move(argumentos))) ADD_FAILURE() << "ffmpeg could not make " << nome;
        return pasta / nome;
    }
};

// A folder is reported as nao_existe, like a missing path. An empty mp3 gives sem_ffmpeg without
// tools but danificado with them, so the tool check comes before reading the media. A ZIP
// signature followed by junk under xlsx is danificado.
TEST_F(AnaliseDeArquivos, ErrosDeAnalise) {
    std::filesystem::create_directory(pasta / "pasta.csv");
    std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0');
    const struct {
        std::filesystem::path caminho;
        const Ferramentas* ferramentas;
        const char* tag;
    } casos[] = {
        {pasta / "nao-existe.png", &ferramentas, "nao_existe"},
        {pasta / "pasta.csv", &ferramentas, "nao_existe"},
        {escrever("zero.csv", std::string_view("a;b\0c", 5)), &ferramentas, "formato_desconhecido"},
        {escrever("relatorio.xlsx", "isto e texto"), &ferramentas, "formato_desconhecido"},
        {escrever("cifrado.xlsx", ole), &ferramentas, "protegido"},
        {escrever("quebrado.xlsx", std::string("PK\3\4", 4) + std::string(60, 'x')), &ferramentas, "danificado"},
        {escrever("musica.mp3", ""), nullptr, "sem_ffmpeg"},
        {escrever("vazia.mp3", ""), &ferramentas, "danificado"},
        {escrever("nada.xyz", "nada"), &ferramentas, "formato_desconhecido"},
    };
    for (const auto& caso : casos) {
        const auto r = analisar_arquivo(caso.caminho, caso.ferramentas);
        ASSERT_FALSE(r.has_value()) << caso.caminho;
        EXPECT_EQ(r.error().tag(), caso.tag) << caso.caminho;
    }
}

TEST_F(AnaliseDeArquivos, ImagensPeloConteudo) {
    const auto png = analisar_arquivo(escrever("foto.csv", teste::png_de_teste(40, 30, true)), &ferramentas);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->tipo, TipoArquivo::imagem);
    EXPECT_EQ(png->formato, "PNG");
    EXPECT_EQ(png->largura, 40U);
    EXPECT_EQ(png->altura, 30U);
    // Six conversion targets for an image. No duration or codec is reported.
    EXPECT_EQ(png->alvos.size(), 6U);
    EXPECT_FALSE(png->duracao.has_value());
    EXPECT_FALSE(png->codec.has_value());

    // A broken header is still an image, only without its size.
    auto jpeg = teste::jpeg_de_teste(64, 48);
    // Cut to 20 bytes: still judged a JPG by its first bytes, but no size can be read.
    jpeg.resize(20);
    const auto quebrado = analisar_arquivo(escrever("quebrado.jpg", jpeg), &ferramentas);
    ASSERT_TRUE(quebrado.has_value());
    EXPECT_EQ(quebrado->formato, "JPG");
    EXPECT_FALSE(quebrado->largura.has_value());

    // A HEIC whose boxes libheif cannot read (a file-type box alone), without
    // the tools: an image of unknown size.
    std::string heic = std::string("\0\0\0\x18", 4) + "ftypheic" + std::string(4, '\0') + "mif1heic";
    const auto sem_ferramentas = analisar_arquivo(escrever("foto.heic", heic), nullptr);
    ASSERT_TRUE(sem_ferramentas.has_value());
    EXPECT_EQ(sem_ferramentas->formato, "HEIC");
    EXPECT_FALSE(sem_ferramentas->largura.has_value());
}

TEST_F(AnaliseDeArquivos, JpegDeLadoInformaOTamanhoGuardado) {
    const std::filesystem::path foto = std::filesystem::path(BRIVEL_CORPUS) / "photos" / "orientation" ;
    if (!std::filesystem::exists(foto)) GTEST_SKIP() << "no camera photos here";
    for (const auto& entrada : std::filesystem::directory_iterator(foto)) {
        const auto r = analisar_arquivo(entrada.path(), &ferramentas);
        ASSERT_TRUE(r.has_value()) << entrada.path();
        ASSERT_TRUE(r->largura && r->altura);
        // Orientations 5 to 8 turn the picture by a quarter: such a landscape
        // photo is stored tall, and the analysis reports it as stored.
        const std::string nome = entrada.path().stem().string();
        const bool paisagem = nome.starts_with("landscape");
        // The last character of the stem is the orientation digit; 5 to 8 are the quarter turns.
        const bool virada = nome.back() >= '5';
        // Width is greater than height exactly when the photo is a landscape that was not turned,
        // or a portrait that was, since both are then stored wide.
        EXPECT_EQ(*r->largura > *r->altura, paisagem != virada) << entrada.path();
    }
}

TEST_F(AnaliseDeArquivos, Planilhas) {
    const auto vazia = analisar_arquivo(escrever("lista.csv", ""), &ferramentas);
    ASSERT_TRUE(vazia.has_value());
    EXPECT_EQ(vazia->tipo, TipoArquivo::planilha);
    EXPECT_EQ(vazia->formato, "CSV");
    // An empty CSV still has one sheet, named after the file's stem.
    EXPECT_EQ(vazia->abas, std::vector<std::string>{"lista"});
    EXPECT_EQ(vazia->alvos, (std::vector{FormatoAlvo::xlsx, FormatoAlvo::csv}));

    const auto txt = analisar_arquivo(escrever("dados.TXT", "a\tb\r\n1\t2\r\n"), &ferramentas);
    ASSERT_TRUE(txt.has_value());
    EXPECT_EQ(txt->formato, "TXT");

    const std::filesystem::path livros = std::filesystem::path(BRIVEL_CORPUS) / "workbooks";
    // The workbook corpus is optional. Without it the remaining checks end silently rather than
    // being skipped.
    if (!std::filesystem::exists(livros)) return;
    for (const char* nome : {"any_sheets.xlsx", "any_sheets.xls", "any_sheets.xlsb", "any_sheets.ods"}) {
        const auto livro = analisar_arquivo(livros / nome, &ferramentas);
        ASSERT_TRUE(livro.has_value()) << nome;
        EXPECT_GE(livro->abas.size(), 4U) << nome;  // hidden and chart sheets included
    }
    const auto protegido = analisar_arquivo(livros / "pass_protected.xlsx", &ferramentas);
    ASSERT_FALSE(protegido.has_value());
    EXPECT_EQ(protegido.error().tag(), "protegido");
}

TEST_F(AnaliseDeArquivos, AudioEVideo) {
    const auto com_som = midia("clipe.dat", {"-f", "lavfi", "-i", "testsrc=size=64x48:duration=1:rate=10", "-f",
                                             "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac",
                                             "-shortest", "-f", "mp4"});
    const auto sem_som = midia("mudo.mp4", {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=1:rate=10", "-c:v",
                                            "libx264"});
    const auto sem_extensao = midia("filme", {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=1:rate=10",
                                              "-c:v", "mpeg4", "-f", "mov"});
    const auto capa = escrever("capa.png", teste::png_de_teste(16, 16, false));
    const auto cancao = midia("cancao.mp3", {"-f", "lavfi", "-i", "sine=duration=1", "-i", capa.string(), "-map",
                                             "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "png",
                                             "-disposition:v", "attached_pic"});

    const auto video = analisar_arquivo(com_som, &ferramentas);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->tipo, TipoArquivo::video);
    // The format label comes from the extension when there is one ("DAT"). The codec label comes
    // from the stream.
    EXPECT_EQ(video->formato, "DAT");
    EXPECT_EQ(video->codec, "H.264");
    EXPECT_EQ(video->largura, 64U);
    EXPECT_TRUE(video->tem_audio);
    EXPECT_NEAR(video->duracao.value_or(0), 1.0, 0.2);
    EXPECT_EQ(video->alvos, alvos_de(TipoArquivo::video, true));

    const auto mudo = analisar_arquivo(sem_som, &ferramentas);
    ASSERT_TRUE(mudo.has_value());
    EXPECT_FALSE(mudo->tem_audio);
    EXPECT_EQ(mudo->alvos, std::vector{FormatoAlvo::mp4});

    const auto mov = analisar_arquivo(sem_extensao, &ferramentas);
    ASSERT_TRUE(mov.has_value());
    // With no extension, the label is taken from the container FFmpeg found, MOV.
    EXPECT_EQ(mov->formato, "MOV");
    EXPECT_EQ(mov->codec, "MPEG-4");

    const auto audio = analisar_arquivo(cancao, &ferramentas);
    ASSERT_TRUE(audio.has_value());
    // The cover is written with the attached_pic disposition, so it does not make the file a
    // video.
    EXPECT_EQ(audio->tipo, TipoArquivo::audio);  // the cover is no video stream
    EXPECT_EQ(audio->codec, "MP3");
    EXPECT_FALSE(audio->largura.has_value());
    EXPECT_EQ(audio->alvos, alvos_de(TipoArquivo::audio, true));
}

// Text files FFmpeg would read as lists of other files or addresses, under
// names that make them media, beside the files they name: a concat list, an
// HLS playlist, a DASH manifest, an image sequence's name pattern (holding
// an MP4), an SDP session, and a concat list whose entry is refused. None is
// media, and converting them writes nothing, so no other file's sound or
// picture can end up in a result.
TEST_F(AnaliseDeArquivos, ListasNaoSaoMidia) {
    // Creates the files the lists below refer to, so FFmpeg really could follow them.
    midia("parte.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    midia("parte.ts", {"-f", "lavfi", "-i", "sine=frequency=880:duration=1", "-c:a", "aac"});
    const auto clipe = midia("clipe.mp4", {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=1:rate=10", "-f",
                                           "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-c:a", "aac",
                                           "-shortest"});
    midia("quadro1.jpg", {"-f", "lavfi", "-i", "testsrc=size=32x24", "-frames:v", "1"});
    // quadro%d.jpg holds the bytes of clipe.mp4 beside quadro1.jpg. inseguro.mp3 names parte.wav
    // by absolute path.
    const std::vector<std::filesystem::path> listas = {
        escrever("lista.wav", "ffconcat version 1.0\nfile parte.wav\n"),
        escrever("playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nparte.ts\n#EXT-X-ENDLIST\n"),
        escrever("manifesto.mp4",
                 R"(<?xml version="1.0"?><MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" )"
                 R"(mediaPresentationDuration="PT1S" minBufferTime="PT1S" )"
                 R"(profiles="urn:mpeg:dash:profile:isoff-on-demand:2011"><Period><AdaptationSet )"
                 R"(mimeType="video/mp4"><Representation id="v" bandwidth="100000"><BaseURL>clipe.mp4</BaseURL>)"
                 R"(</Representation></AdaptationSet></Period></MPD>)"),
        escrever("quadro%d.jpg", teste::ler_arquivo(clipe)),
        escrever("sessao.wav", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
                               "m=audio 5004 RTP/AVP 0\n"),
        escrever("inseguro.mp3", "ffconcat version 1.0\nfile " + (pasta / "parte.wav").string() + "\n"),
    };
    Pedido pedido;
    pedido.alvo = FormatoAlvo::mp3;
    pedido.pasta = pasta / "saida";
    for (const auto& lista : listas) {
        SCOPED_TRACE(lista.filename().string());
        const auto r = analisar_arquivo(lista, &ferramentas);
        if (r.has_value()) {
            ADD_FAILURE() << "analysed as " << r->formato << " with targets";
        } else {
            EXPECT_EQ(r.error(), ErroConversao(erros::FormatoDesconhecido{lista.string()})) << texto_do_erro(r.error());
        }
        pedido.arquivos.push_back(lista);
    }

    RelatorProgresso avisar = [](Progresso) {};
    const Cancelar cancelar{false};
    // The whole batch is converted to mp3. The report has one item per input, in the order given.
    const auto relatorio = converter_pedido(pedido, &ferramentas, avisar, cancelar);
    ASSERT_TRUE(relatorio.has_value());
    ASSERT_EQ(relatorio->itens.size(), listas.size());
    for (std::size_t i = 0; i < listas.size(); ++i) {
        EXPECT_EQ(relatorio->itens[i].erro, ErroConversao(erros::FormatoDesconhecido{listas[i].string()}))
            << listas[i];
        for (const Saida& saida : relatorio->itens[i].saidas) ADD_FAILURE() << "converted into " << saida.caminho;
    }
    // The output folder is never created, since no item produced anything.
    EXPECT_FALSE(std::filesystem::exists(pasta / "saida"));
}

// What the analysis keeps for the conversion: the probe it was made from,
// for audio and video only.
TEST_F(AnaliseDeArquivos, SondagemGuardadaParaAConversao) {
    const struct {
        std::filesystem::path caminho;
        TipoArquivo tipo;
        bool sondado;
    } casos[] = {
        {midia("som.wav", {"-f", "lavfi", "-i", "sine=duration=1"}), TipoArquivo::audio, true},
        {midia("clipe.mkv", {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=1:rate=10", "-c:v", "mpeg4"}),
         TipoArquivo::video, true},
        {escrever("foto.png", teste::png_de_teste(8, 6, false)), TipoArquivo::imagem, false},
        {escrever("lista.csv", "a;b\r\n"), TipoArquivo::planilha, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caminho.filename().string());
        // analisar_com_sonda returns the usual result plus the ffprobe data when the file is audio
        // or video.
        const auto r = analisar_com_sonda(caso.caminho, &ferramentas);
        ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
        EXPECT_EQ(r->resultado.tipo, caso.tipo);
        ASSERT_EQ(r->midia.has_value(), caso.sondado);
        if (caso.sondado) {
            // The kept probe equals a fresh sondar_midia on the same file, and the result's
            // duration is taken from it.
            EXPECT_EQ(*r->midia, sondar_midia(ferramentas.ffprobe(), caso.caminho));
            EXPECT_EQ(r->resultado.duracao, r->midia->duracao);
        }
    }
}

}  // namespace
}  // namespace conversao
