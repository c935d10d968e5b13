// Opening a source image as a whole: reading, kind by content, EXIF and
// profile, orientation applied once, and the frame grab through real and
// fake FFmpeg programs for the HEIF and AVIF files libheif cannot decode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include <zlib.h>

#include "apoio_abrir.hpp"
#include "apoio_pixels.hpp"
#include "conversao/idioma.hpp"
#include "imagem/abrir.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/heif.hpp"
#include "imagem/orientacao.hpp"

namespace conversao {
namespace {

using teste::Bytes;

// Writes the bytes to a file named nome in the temporary folder and returns its path, so a test
// can build a file and open it in one expression. Names without an extension, such as "a", leave
// only the content to decide the kind.
std::filesystem::path gravar(const teste::PastaTemporaria& pasta, std::string_view nome, const Bytes& bytes) {
    const auto caminho = pasta / nome;
    teste::escrever_arquivo(caminho, teste::como_texto(bytes));
    return caminho;
}

// The extension does not decide the kind. An empty file named .jpg and CSV text named .png both
// give FormatoDesconhecido with their path. A path that is missing, or that is a folder, fails
// earlier as Leitura, carrying the system's message and its error number.
TEST(AbrirImagem, ConteudoQueNaoEImagemOuArquivoQueNaoSeLe) {
    teste::PastaTemporaria pasta;
    const auto vazio = gravar(pasta, "vazio.jpg", {});
    const auto texto = gravar(pasta, "texto.png", teste::como_bytes("nome;idade\nana;3\n"));
    EXPECT_EQ(abrir_imagem(vazio, nullptr).error(), ErroConversao(erros::FormatoDesconhecido{texto_caminho(vazio)}));
    EXPECT_EQ(abrir_imagem(texto, nullptr).error(), ErroConversao(erros::FormatoDesconhecido{texto_caminho(texto)}));
    const auto falta = pasta / "falta.jpg";
    EXPECT_EQ(abrir_imagem(falta, nullptr).error(),
              ErroConversao(erros::Leitura{texto_caminho(falta), "No such file or directory (os error 2)"}));
    EXPECT_EQ(abrir_imagem(pasta.caminho(), nullptr).error(),
              ErroConversao(erros::Leitura{texto_caminho(pasta.caminho()), "Is a directory (os error 21)"}));
}

TEST(AbrirImagem, DecodificadorQueFalhaDaDanificadoComOTextoDaBiblioteca) {
    teste::PastaTemporaria pasta;
    // These bytes are taken for a JPEG by content, since the result is Danificado and not
    // FormatoDesconhecido, but the decoder cannot finish them. Only a non-empty library message is
    // required, not its wording.
    const auto caminho = gravar(pasta, "ruim.jpg", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x03, 0x00});
    const auto r = abrir_imagem(caminho, nullptr);
    ASSERT_FALSE(r.has_value());
    const auto* d = r.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caminho, texto_caminho(caminho));
    EXPECT_FALSE(d->mensagem.empty());
}

// 40 x 30 stored, orientation 6: opens 30 x 40, the EXIF kept as found (the
// metadata policy rewrites it), the profile kept.
TEST(AbrirImagem, JpegGiradoPelaOrientacaoComExifEPerfil) {
    teste::PastaTemporaria pasta;
    const Imagem guardada = teste::imagem_padrao(40, 30, Layout::rgb8);
    teste::OpcoesJpeg o;
    o.exif = teste::bloco_orientacao(6);
    o.icc = teste::perfil_icc("perfil");
    const Bytes arquivo = teste::escrever_jpeg(o, 40, 30, guardada.dados);
    const auto r = abrir_imagem(gravar(pasta, "foto.jpg", arquivo), nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->pixels.largura, 30U);
    EXPECT_EQ(r->pixels.altura, 40U);
    // The expected pixels are the decoder's own output turned once by orientar. An exact match
    // (difference 0.0) shows that abrir_imagem turns the picture once and changes nothing else.
    const auto decodificada = decodificar(TipoImagem::jpeg, arquivo);
    ASSERT_TRUE(decodificada.has_value());
    EXPECT_EQ(teste::maior_diferenca(r->pixels, orientar(decodificada->imagem, 6)), 0.0);
    ASSERT_TRUE(r->exif.has_value());
    // The EXIF block comes back byte for byte, still declaring orientation 6, even though the
    // pixels are already upright.
    EXPECT_EQ(r->exif->bloco, o.exif);
    EXPECT_EQ(r->icc, o.icc);
}

// The TIFF's own tag is its orientation, and it is applied exactly once
// whichever libtiff reader delivers the rows.
TEST(AbrirImagem, TiffGiradoUmaVezSo) {
    teste::PastaTemporaria pasta;
    const Imagem guardada = teste::imagem_padrao(7, 4, Layout::rgb16);
    // escrever_tiff returns the bytes of the file it wrote, and the test later compares these with
    // the EXIF block.
    const Bytes arquivo = teste::escrever_tiff(pasta / "t.tif", [&](TIFF* t) {
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
        teste::gravar_tiff(t, guardada, PHOTOMETRIC_RGB);
    });
    const auto r = abrir_imagem(pasta / "t.tif", nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(teste::maior_diferenca(r->pixels, orientar(guardada, 6)), 0.0);
    ASSERT_TRUE(r->exif.has_value());
    // For a TIFF the reported EXIF block is the whole file, as this equality with arquivo shows.
    EXPECT_EQ(r->exif->bloco, arquivo);
}

// nome becomes the suffix of the test's name. arquivo builds the file's bytes only when the test
// runs.
struct CasoSemExif {
    const char* nome;
    std::function<Bytes()> arquivo;
};

class SemExif : public ::testing::TestWithParam<CasoSemExif> {};

TEST_P(SemExif, AbreSemExif) {
    teste::PastaTemporaria pasta;
    // The file is saved as "a" with no extension, so the decoder is chosen by content alone.
    const auto r = abrir_imagem(gravar(pasta, "a", GetParam().arquivo()), nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->exif.has_value());
    // A positive width is enough to show the picture was decoded. The point of the test is the
    // missing EXIF.
    EXPECT_GT(r->pixels.largura, 0U);
}

// Each lambda builds a minimal file of its kind with the teste helpers. The last argument of the
// macro names each case after its nome field.
INSTANTIATE_TEST_SUITE_P(
    Abrir, SemExif,
    ::testing::Values(
        CasoSemExif{"png", [] { return teste::png_de(teste::imagem_padrao(3, 3, Layout::rgb8)); }},
        CasoSemExif{"gif", [] { return teste::escrever_gif(2, 1, {{0, 0, 2, 1, false, {1, 2}, -1}}); }},
        CasoSemExif{"bmp", [] { return teste::montar_bmp(40, 1, 1, 24, 0, {}, {1, 2, 3, 0}); }},
        CasoSemExif{"ico", [] { return teste::montar_ico({{1, 1, 32, teste::dib_de_icone(1, 1, 32, {}, {1, 2, 3, 4}, Bytes(4, 0))}}); }}),
    [](const auto& info) { return std::string(info.param.nome); });

// ---- Sizes past the memory limit ----

void chunk_png(Bytes& b, std::string_view tipo, const Bytes& dados) {
    // Appends one PNG chunk: the data's length as big-endian, the type, the data, then a CRC-32
    // over the type and data only. That is why inicio is taken after the length is written.
    const auto be32 = [&](std::uint32_t v) {
        // Pushes the most significant byte first, so for v = 13 it appends 00 00 00 0D.
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
    };
    be32(static_cast<std::uint32_t>(dados.size()));
    const std::size_t inicio = b.size();
    b.insert(b.end(), tipo.begin(), tipo.end());
    b.insert(b.end(), dados.begin(), dados.end());
    be32(static_cast<std::uint32_t>(crc32(0, b.data() + inicio, static_cast<uInt>(b.size() - inicio))));
}

// 66 bytes: an IHDR of 2147483647 x 2147483647 RGB, one tiny IDAT, IEND.
Bytes png_enorme() {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk_png(b, "IHDR", {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 8, 2, 0, 0, 0});
    chunk_png(b, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    chunk_png(b, "IEND", {});
    return b;
}

struct CasoEnorme {
    const char* nome;
    std::function<Bytes()> arquivo;
};

class TamanhoAlemDoLimite : public ::testing::TestWithParam<CasoEnorme> {};

// Refused from the header, before the decoder or its library allocates a row
// for the declared width.
TEST_P(TamanhoAlemDoLimite, DanificadoAntesDeAlocar) {
    teste::PastaTemporaria pasta;
    // The message is matched as a substring and printed when the check fails. This keeps the rest
    // of the decoder's wording free to change.
    const auto r = abrir_imagem(gravar(pasta, "a", GetParam().arquivo()), nullptr);
    ASSERT_FALSE(r.has_value());
    const auto* d = r.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->mensagem.find("exceeds the memory limit"), std::string::npos) << d->mensagem;
}

// The png_no_ico case puts the same oversized PNG inside an ICO, so the limit must also hold on
// the nested path. The GIF and BMP builders receive large declared dimensions.
INSTANTIATE_TEST_SUITE_P(
    Abrir, TamanhoAlemDoLimite,
    ::testing::Values(
        CasoEnorme{"png", png_enorme},
        CasoEnorme{"png_no_ico", [] { return teste::montar_ico({{0, 0, 32, png_enorme()}}); }},
        CasoEnorme{"gif", [] { return teste::escrever_gif(65535, 65535, {{0, 0, 1, 1, false, {1}, -1}}); }},
        CasoEnorme{"bmp_rle", [] { return teste::montar_bmp(40, 60000, 60000, 8, 1, Bytes(8, 0), {0, 1}); }}),
    [](const auto& info) { return std::string(info.param.nome); });

// ---- HEIF and AVIF that libheif cannot decode ----

// A file-type box alone: HEIF by its brands, with nothing libheif can read.
Bytes heic_falso() {
    // The box's four-byte size is 0x18, that is 24: the size itself plus the 20 bytes that follow.
    // The explicit length of 20 keeps the embedded NUL bytes, which a string_view built from the
    // literal alone would stop at.
    Bytes b{0, 0, 0, 0x18};
    for (const char c : std::string_view("ftypheic\0\0\0\0mif1heic", 20)) b.push_back(static_cast<unsigned char>(c));
    return b;
}

TEST(AbrirImagem, HeifQueOLibheifNaoLeSemFerramentasESemFfmpeg) {
    teste::PastaTemporaria pasta;
    // With no Ferramentas, a HEIF that libheif cannot read ends in SemFfmpeg rather than
    // Danificado, because the frame grab is the only remaining way to open it.
    EXPECT_EQ(abrir_imagem(gravar(pasta, "a.heic", heic_falso()), nullptr).error(), ErroConversao(erros::SemFfmpeg{}));
}

// A stand-in for ffmpeg: a shell script in its own folder.
Ferramentas ffmpeg_falso(const teste::PastaTemporaria& pasta, std::string_view corpo) {
    // Writes a shell script named ffmpeg whose body is corpo and makes it executable (mode 0755).
    // The ffprobe path beside it is never created.
    const auto caminho = pasta / "ffmpeg";
    teste::escrever_arquivo(caminho, "#!/bin/sh\n" + std::string(corpo) + "\n");
    ::chmod(caminho.c_str(), 0755);
    return Ferramentas(caminho, pasta / "ffprobe");
}

// script is the body of the ffmpeg script. mensagem is the text extrair_quadro must report for it.
struct CasoFfmpegFalho {
    const char* nome;
    const char* script;
    const char* mensagem;
};

class FfmpegFalho : public ::testing::TestWithParam<CasoFfmpegFalho> {};

TEST_P(FfmpegFalho, DanificadoComAUltimaLinhaDeErros) {
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, GetParam().script);
    // Calling extrair_quadro directly lets FFmpeg's own failure text reach the result, so each
    // case's mensagem can be checked.
    const auto r = extrair_quadro(imagem, f);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErroConversao(erros::Danificado{texto_caminho(imagem), GetParam().mensagem}));
}

// When FFmpeg cannot decode the file either, the message is libheif's
// account of what is wrong with it, not FFmpeg's.
TEST_P(FfmpegFalho, NaAberturaFicaOTextoDoLibheif) {
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, GetParam().script);
    // abrir_imagem tries libheif first. When the frame grab also fails, the result keeps libheif's
    // text, so the expected message is recomputed by calling ler_heif on the same bytes.
    const auto r = abrir_imagem(imagem, &f);
    ASSERT_FALSE(r.has_value());
    const auto* d = r.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caminho, texto_caminho(imagem));
    EXPECT_EQ(d->mensagem, ler_heif(teste::como_bytes(teste::ler_arquivo(imagem))).error().texto);
    EXPECT_NE(d->mensagem, GetParam().mensagem);
}

// The CRLF case reports the last line without its CR. An exit status of 0 with no output still
// fails, with its stderr line. A shell killed by signal 9 keeps what it wrote to stderr before
// dying. Output "xyz" is read as a PNG and fails with the reader's message.
INSTANTIATE_TEST_SUITE_P(
    Abrir, FfmpegFalho,
    ::testing::Values(CasoFfmpegFalho{"duas_linhas_crlf", "printf 'primeira\\r\\nsegunda\\r\\n' >&2; exit 1", "segunda"},
                      CasoFfmpegFalho{"sucesso_sem_saida_com_erros", "echo 'so isto' >&2; exit 0", "so isto"},
                      CasoFfmpegFalho{"morto_por_sinal", "echo 'antes' >&2; kill -9 $$", "antes"},
                      CasoFfmpegFalho{"saida_que_nao_e_png", "printf 'xyz'; exit 0",
                                      "Read Error: the file ends too soon"}),
    [](const auto& info) { return std::string(info.param.nome); });

// erros is FFmpeg's raw stderr. mensagem is the line expected from mensagem_do_ffmpeg.
struct CasoMensagem {
    const char* nome;
    std::string_view erros;
    std::string_view mensagem;
};

class MensagemDoFfmpeg : public ::testing::TestWithParam<CasoMensagem> {};

TEST_P(MensagemDoFfmpeg, UltimaLinha) { EXPECT_EQ(mensagem_do_ffmpeg(GetParam().erros), GetParam().mensagem); }

// Only the final line break is dropped: "um\n\n" leaves "um\n", whose last line is empty. A CR is
// removed only as part of CRLF, so "um\rdois\r" stays whole. Spaces are kept. The invalid byte
// 0xFF becomes U+FFFD, encoded as EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Abrir, MensagemDoFfmpeg,
    ::testing::Values(CasoMensagem{"crlf", "um\r\ndois\r\n", "dois"},
                      CasoMensagem{"sem_quebra_no_fim", "um\ndois", "dois"},
                      CasoMensagem{"linha_vazia_no_fim", "um\n\n", ""},
                      CasoMensagem{"crlf_vazia_no_fim", "um\r\n\r\n", ""},
                      CasoMensagem{"so_quebra", "\n", ""},
                      CasoMensagem{"cr_solto_fica", "um\rdois\r", "um\rdois\r"},
                      CasoMensagem{"espacos_ficam", "  fim  \n", "  fim  "},
                      CasoMensagem{"utf8_invalido", "x\xff\n", "x\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The script exits 0 with neither output nor stderr, so there is no line to report. The message is
// then the key danif-nao-abriu translated into the current language. The NE check proves English
// and pt-BR differ, so a wrong language would be caught.
TEST(AbrirImagem, FfmpegMudoDaAMensagemNoIdiomaAtual) {
    teste::IdiomaNoTeste idioma("en");
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, "exit 0");
    const auto r = extrair_quadro(imagem, f);
    ASSERT_FALSE(r.has_value());
    const std::string esperado = traduzir("danif-nao-abriu");
    EXPECT_NE(esperado, traduzir_em("pt-BR", "danif-nao-abriu"));
    EXPECT_EQ(r.error(), ErroConversao(erros::Danificado{texto_caminho(imagem), esperado}));
}

// Every argument exactly as given, the image's path absolute behind "file:"
// even when it is relative and looks like an option.
TEST(AbrirImagem, LinhaDeComandoDoQuadro) {
    teste::PastaTemporaria pasta;
    // The name begins with '-', so a bare relative path would look to FFmpeg like an option.
    const auto imagem = gravar(pasta, "-i.heic", heic_falso());
    const auto argumentos = pasta / "argumentos";
    // The script writes each argument it receives on its own line into argumentos, then fails.
    // This lets the exact command line be compared afterwards.
    const Ferramentas f =
        ffmpeg_falso(pasta, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argumentos.string() + "'; exit 1");
    const auto relativo = std::filesystem::relative(imagem);
    ASSERT_TRUE(relativo.is_relative());
    // The failure itself is expected; only the recorded arguments are checked.
    EXPECT_FALSE(abrir_imagem(relativo, &f).has_value());
    // Absolute by the working folder, not normalised: ".." after a linked
    // folder is the kernel's to resolve.
    const auto absoluto = std::filesystem::current_path() / relativo;
    // -f mov forces the container. -protocol_whitelist file limits input to the file protocol. One
    // frame is encoded as PNG and piped to standard output ("-").
    EXPECT_EQ(teste::ler_arquivo(argumentos), "-hide_banner\n-nostdin\n-v\nerror\n-protocol_whitelist\nfile\n-f\nmov\n-i\nfile:" +
                                                  absoluto.string() +
                                                  "\n-frames:v\n1\n-c:v\npng\n-f\nimage2pipe\n-\n");
}

// The script's output is a PNG carrying orientation 6 and an ICC profile. The result equals the
// unturned 5 x 2 frame and reports no profile, so metadata inside the frame is ignored.
TEST(AbrirImagem, QuadroUsadoComoEntregueSemPerfilNemGiro) {
    teste::PastaTemporaria pasta;
    teste::OpcoesPng o;
    o.exif = teste::bloco_orientacao(6);
    o.icc = teste::perfil_icc("do quadro");
    const Imagem quadro = teste::imagem_padrao(5, 2, Layout::rgb8);
    const auto png = gravar(pasta, "quadro.png", teste::escrever_png(o, 5, 2, Bytes(quadro.dados.begin(), quadro.dados.end())));
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, "cat '" + png.string() + "'");
    const auto r = abrir_imagem(imagem, &f);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(teste::maior_diferenca(r->pixels, quadro), 0.0);
    EXPECT_FALSE(r->icc.has_value());
}

// Neither tool path exists. Failing to start ffmpeg gives Leitura with the image's path, not the
// tool's.
TEST(AbrirImagem, FfmpegQueNaoExisteDaLeituraComOCaminhoDaImagem) {
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.avif", heic_falso());
    const Ferramentas f(pasta / "nao-ha", pasta / "nem-este");
    const auto r = abrir_imagem(imagem, &f);
    ASSERT_FALSE(r.has_value());
    const auto* l = r.error().como<erros::Leitura>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->caminho, texto_caminho(imagem));
}

// cancelar is already set before the call. exec makes sleep the script's own process, so getting
// Cancelado back, instead of waiting 600 seconds, shows the child is stopped.
TEST(AbrirImagem, CancelarEncerraOQuadro) {
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, "exec sleep 600");
    const std::atomic<bool> cancelar{true};
    EXPECT_EQ(abrir_imagem(imagem, &f, &cancelar).error(), ErroConversao(erros::Cancelado{}));
}

// 600000000 zero bytes on stdout must end in a Danificado that names the memory limit, not in a
// PNG read error.
TEST(AbrirImagem, SaidaDoFfmpegLimitada) {
    teste::PastaTemporaria pasta;
    const auto imagem = gravar(pasta, "a.heic", heic_falso());
    const Ferramentas f = ffmpeg_falso(pasta, "exec head -c 600000000 /dev/zero");
    const auto r = extrair_quadro(imagem, f);
    ASSERT_FALSE(r.has_value());
    const auto* d = r.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->mensagem.find("memory limit"), std::string::npos);
}

// Asks the real ffmpeg for its encoder list. It gives false when ffmpeg cannot run or lacks
// libaom-av1, so the real-AVIF test skips instead of failing.
bool tem_codificador_av1() {
    const auto lista = teste::executar({"ffmpeg", "-hide_banner", "-encoders"});
    return lista && lista->find("libaom-av1") != std::string::npos;
}

// A real AVIF, read by the real FFmpeg, under a plain name and under one
// FFmpeg could take for a pattern ("%d"): that one reads the photo itself,
// never the other files the pattern would match.
TEST(AbrirImagem, QuadroDeAvifPeloFfmpegDeVerdade) {
    if (!teste::tem_ffmpeg() || !tem_codificador_av1()) GTEST_SKIP() << "ffmpeg with libaom not available";
    const auto ferramentas = localizar_ferramentas();
    ASSERT_TRUE(ferramentas.has_value());
    const struct {
        const char* nome;
        const char* vizinha;  // a PNG beside it, or nothing
    } casos[] = {{"teste.avif", nullptr}, {"foto%d.png", "foto1.png"}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        teste::PastaTemporaria pasta;
        const auto imagem = pasta / caso.nome;
        // Makes a one-frame 64 x 48 AVIF still picture from FFmpeg's test pattern, at the path
        // under test.
        ASSERT_TRUE(teste::executar({"ffmpeg", "-hide_banner", "-v", "error", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48", "-frames:v", "1", "-c:v", "libaom-av1", "-still-picture",
                                     "1", "-f", "avif", imagem.string()}));
        if (caso.vizinha != nullptr) {
            const Imagem vizinha = teste::imagem_padrao(5, 2, Layout::rgb8);
            gravar(pasta, caso.vizinha, teste::escrever_png({}, 5, 2, Bytes(vizinha.dados.begin(), vizinha.dados.end())));
        }
        const auto r = extrair_quadro(imagem, *ferramentas);
        ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
        EXPECT_EQ(r->largura, 64U);
        EXPECT_EQ(r->altura, 48U);
    }
}

}  // namespace
}  // namespace conversao
