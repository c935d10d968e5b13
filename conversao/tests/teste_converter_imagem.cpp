/*
 * Drives converter_imagem end to end on files written into a temporary folder, then checks each
 * result with a decoder of its own format (libjpeg, libpng, libwebp, libtiff or ffmpeg) or with
 * exiftool. Each test builds its source through fonte, which stamps a fixed modification time so
 * that its copy onto the output can be seen. The test then calls the converter wrapper, which
 * writes into the source's own folder. The checks cover the name chosen beside files already
 * there, that nothing else is left behind, the reported size and dimensions, scaling by
 * lado_maximo, alpha flattening and bit depth. They also cover refused targets and sources, and
 * which EXIF data and ICC profiles reach the output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>

#include <png.h>

#include "apoio.hpp"
#include "apoio_abrir.hpp"
#include "apoio_imagem.hpp"
#include "apoio_pixels.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/converter.hpp"
#include "imagem/metadados.hpp"

namespace conversao {
namespace {

using teste::Bytes;
using teste::PastaTemporaria;

// Collects the file names of one folder level, so a test can compare the whole content of the
// folder and see that no temporary or partial file was left behind.
std::set<std::string> nomes_na_pasta(const std::filesystem::path& pasta) {
    std::set<std::string> nomes;
    for (const auto& e : std::filesystem::directory_iterator(pasta)) nomes.insert(e.path().filename().string());
    return nomes;
}

// Reads a whole file back as the byte vector that the encoders and decoders take.
Bytes ler_bytes(const std::filesystem::path& caminho) { return teste::como_bytes(teste::ler_arquivo(caminho)); }

void gravar(const std::filesystem::path& caminho, const Bytes& bytes) {
    teste::escrever_arquivo(caminho, teste::como_texto(bytes));
}

// Modification time with nanoseconds. The result of stat is not checked, so a missing file reads
// as the zero-initialised time, which fails every comparison made with it.
timespec mtime(const std::filesystem::path& caminho) {
    struct stat st{};
    ::stat(caminho.c_str(), &st);
    return st.st_mtim;
}

// A source file of a fixed old modification time, so that copying it shows.
std::filesystem::path fonte(const PastaTemporaria& pasta, std::string_view nome, const Bytes& bytes) {
    const auto caminho = pasta / nome;
    gravar(caminho, bytes);
    // Both the access and the modification time become 1,000,000,000 s plus 123,456,789 ns. The
    // nonzero nanoseconds show whether the converter carried the full precision or only whole
    // seconds.
    const timespec vezes[2] = {{1'000'000'000, 123'456'789}, {1'000'000'000, 123'456'789}};
    ::utimensat(AT_FDCWD, caminho.c_str(), vezes, 0);
    return caminho;
}

// Runs the real converter at quality 90 and writes into the source's own folder, so results land
// beside the source and name collisions with it are exercised. By default there is no size limit
// and metadata is kept.
std::expected<Saida, ErroConversao> converter(const std::filesystem::path& origem, FormatoAlvo alvo,
                                              std::optional<std::uint32_t> lado = std::nullopt,
                                              Metadados metadados = Metadados::manter) {
    return converter_imagem({.origem = origem,
                             .alvo = alvo,
                             .opcoes = {.qualidade = 90, .lado_maximo = lado, .metadados = metadados},
                             .pasta = origem.parent_path()});
}

// The size an independent library reads from the result.
std::optional<std::pair<std::uint32_t, std::uint32_t>> tamanho_lido(const std::filesystem::path& arquivo, FormatoAlvo alvo) {
    const Bytes b = ler_bytes(arquivo);
    std::optional<teste::Amostras> a;
    // Each target is read back by the library of its format. BMP, ICO and any other target fall
    // through to ffmpeg. A file no reader opens gives nullopt, which never equals an expected
    // size.
    switch (alvo) {
        case FormatoAlvo::jpg: a = teste::ler_jpeg_libjpeg(b); break;
        case FormatoAlvo::png: a = teste::ler_png_libpng(b); break;
        case FormatoAlvo::webp: a = teste::ler_webp_libwebp(b); break;
        case FormatoAlvo::tiff: a = teste::ler_tiff_libtiff(b); break;
        default: a = teste::ler_com_ffmpeg(arquivo); break;
    }
    if (!a) return std::nullopt;
    return std::pair{a->largura, a->altura};
}

// One target of the parametrised test: the file name expected in the folder, and the dimensions
// expected both in the report and in the decoded file.
struct CasoAlvo {
    FormatoAlvo alvo;
    const char* nome_final;
    std::uint32_t largura;
    std::uint32_t altura;
};

class ConverterImagem : public ::testing::TestWithParam<CasoAlvo> {};

TEST_P(ConverterImagem, ArquivoFinalVerificadoSozinhoComDataDaOrigem) {
    const auto c = GetParam();
    // BMP and ICO output can only be read back through ffmpeg, so without it those cases are
    // skipped rather than failed.
    if ((c.alvo == FormatoAlvo::bmp || c.alvo == FormatoAlvo::ico) && !teste::tem_ffmpeg()) GTEST_SKIP();
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "foto.png", teste::png_de_teste(300, 200, true));
    const auto r = converter(origem, c.alvo);
    // The message after << is built only when the assertion fails, so r.error() is never read on a
    // successful result.
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    const auto final = pasta / c.nome_final;
    EXPECT_EQ(r->caminho, final.string());
    // Exactly two names: the untouched source and the final file. Any leftover temporary file
    // would show up here.
    EXPECT_EQ(nomes_na_pasta(pasta.caminho()), (std::set<std::string>{"foto.png", c.nome_final}));
    // The reported byte count must be the size of the file on disk.
    EXPECT_EQ(r->bytes, std::filesystem::file_size(final));
    // detalhe is the text "width × height", with the multiplication sign between spaces.
    EXPECT_EQ(r->detalhe, std::to_string(c.largura) + " × " + std::to_string(c.altura));
    EXPECT_EQ(tamanho_lido(final, c.alvo), (std::pair{c.largura, c.altura}));
    // The output keeps the source's modification time down to the nanosecond.
    EXPECT_EQ(mtime(final).tv_sec, 1'000'000'000);
    EXPECT_EQ(mtime(final).tv_nsec, 123'456'789);
}

// The ICO case expects 256 × 171: 300 × 200 scaled so the longer side is 256, giving 200 × 256 /
// 300 = 170.67, rounded to 171.
INSTANTIATE_TEST_SUITE_P(Alvos, ConverterImagem,
                         ::testing::Values(CasoAlvo{FormatoAlvo::jpg, "foto.jpg", 300, 200},
                                           CasoAlvo{FormatoAlvo::png, "foto (2).png", 300, 200},  // its source is foto.png
                                           CasoAlvo{FormatoAlvo::webp, "foto.webp", 300, 200},
                                           CasoAlvo{FormatoAlvo::tiff, "foto.tif", 300, 200},
                                           CasoAlvo{FormatoAlvo::bmp, "foto.bmp", 300, 200},
                                           CasoAlvo{FormatoAlvo::ico, "foto.ico", 256, 171}));

struct CasoLado {
    int largura;
    int altura;
    std::optional<std::uint32_t> lado;
    std::string detalhe;
};

class LadoMaximo : public ::testing::TestWithParam<CasoLado> {};

TEST_P(LadoMaximo, TamanhoExatoDoArredondamento) {
    const auto c = GetParam();
    const PastaTemporaria pasta;
    // A JPEG source converted to PNG, so only the lado of each case changes the outcome.
    const auto origem = fonte(pasta, "a.jpg", teste::jpeg_de_teste(c.largura, c.altura));
    const auto r = converter(origem, FormatoAlvo::png, c.lado);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->detalhe, c.detalhe);
}

// Worked cases. 400 × 300 with side 100 scales by 1/4 to 100 × 75. Side 500 exceeds both sides,
// and 0 or none means no limit, so the size is kept and never enlarged. 3 × 1000 with side 10
// gives a width of 0.03, kept at 1 rather than 0. 10 × 5 with side 5 gives 5 × 2.5, rounded to 3.
INSTANTIATE_TEST_SUITE_P(Casos, LadoMaximo,
                         ::testing::Values(CasoLado{400, 300, 100, "100 × 75"}, CasoLado{400, 300, 500, "400 × 300"},
                                           CasoLado{400, 300, 0, "400 × 300"},
                                           CasoLado{400, 300, std::nullopt, "400 × 300"},
                                           CasoLado{3, 1000, 10, "1 × 10"}, CasoLado{10, 5, 5, "5 × 3"}));

TEST(ConverterImagemJpg, TransparenteViraBrancoEMeioTransparenteMistura) {
    const PastaTemporaria pasta;
    // Every pixel starts as fully transparent black; the loop below gives the right half (x 8 to
    // 15) alpha 128.
    Imagem rgba = teste::imagem_lisa(16, 16, Layout::rgba8, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 8; x < 16; ++x) teste::definir_amostra(rgba, x, y, 3, 128);
    }
    const auto origem = fonte(pasta, "t.png", *codificar_png(rgba));
    ASSERT_TRUE(converter(origem, FormatoAlvo::jpg).has_value());
    const auto lido = teste::ler_jpeg_libjpeg(ler_bytes(pasta / "t.jpg"));
    ASSERT_TRUE(lido.has_value());
    // em takes x, y and channel. x = 2 lies in the fully transparent half and x = 13 in the half
    // with alpha 128, where white shows through with weight 127/255, about 127.
    EXPECT_NEAR(lido->em(2, 8, 0), 255, 3);  // transparent black: white
    EXPECT_NEAR(lido->em(13, 8, 0), 127, 3);  // half-transparent black: grey
}

TEST(ConverterImagemPng, CinzaDezesseisBitsFicaEJpgViraRgbOitoBits) {
    const PastaTemporaria pasta;
    // A 5 × 4 single-channel 16-bit image with every sample 0xABCD.
    const auto origem = fonte(pasta, "g.png", *codificar_png(teste::imagem_lisa(5, 4, Layout::cinza16, {0xABCD})));
    // The PNG target keeps 16-bit grey. The source already holds g.png, so the output is named g
    // (2).png.
    ASSERT_TRUE(converter(origem, FormatoAlvo::png, std::nullopt).has_value());
    const auto png = teste::ler_png_libpng(ler_bytes(pasta / "g (2).png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->bits, 16U);
    EXPECT_EQ(png->canais, 1U);
    EXPECT_EQ(png->em(4, 3, 0), 0xABCD);
    // JPEG holds 8 bits per sample and the output has three channels, so each sample should be
    // close to the high byte 0xAB of 0xABCD.
    ASSERT_TRUE(converter(origem, FormatoAlvo::jpg).has_value());
    const auto jpg = teste::ler_jpeg_libjpeg(ler_bytes(pasta / "g.jpg"));
    ASSERT_TRUE(jpg.has_value());
    EXPECT_EQ(jpg->canais, 3U);
    EXPECT_NEAR(jpg->em(0, 0, 0), 0xAB, 2);
}

TEST(ConverterImagemFloat, PngRecusaOsOutrosConvertem) {
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "f.tif", teste::tiff_float_de_teste(20, 10));
    const auto png = converter(origem, FormatoAlvo::png);
    // PNG refuses the floating-point source with a write error that names the source path, and no
    // output file is left in the folder.
    ASSERT_FALSE(png.has_value());
    const auto* gravacao = png.error().como<erros::Gravacao>();
    ASSERT_NE(gravacao, nullptr);
    EXPECT_EQ(gravacao->caminho, origem.string());
    EXPECT_EQ(nomes_na_pasta(pasta.caminho()), (std::set<std::string>{"f.tif"}));
    // Each other listed target converts the same source. The TIFF output becomes f (2).tif because
    // f.tif is the source itself.
    for (const FormatoAlvo alvo : {FormatoAlvo::tiff, FormatoAlvo::bmp, FormatoAlvo::jpg, FormatoAlvo::webp}) {
        const auto r = converter(origem, alvo);
        // As above, r.error() is read only when has_value() failed.
        EXPECT_TRUE(r.has_value()) << nome_exibicao(alvo) << ": " << texto_do_erro(r.error());
    }
    const auto tiff = teste::ler_tiff_libtiff(ler_bytes(pasta / "f (2).tif"));
    ASSERT_TRUE(tiff.has_value());
    EXPECT_EQ(tiff->em(0, 0, 1), 255);  // 1.5 clamped
    EXPECT_EQ(tiff->em(0, 0, 2), 0);    // -0.25 clamped
}

TEST(ConverterImagem, NuncaSubstituiUmArquivoExistente) {
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "foto.png", teste::png_de_teste(8, 8, false));
    // A file the converter did not write already holds the first-choice name.
    teste::escrever_arquivo(pasta / "foto.jpg", "não é meu");
    const auto r = converter(origem, FormatoAlvo::jpg);
    ASSERT_TRUE(r.has_value());
    // The converter takes the next free name with " (2)" and leaves the existing file's bytes
    // unchanged.
    EXPECT_EQ(r->caminho, (pasta / "foto (2).jpg").string());
    EXPECT_EQ(teste::ler_arquivo(pasta / "foto.jpg"), "não é meu");
}

TEST(ConverterImagem, PastaDentroDeUmArquivoFalhaNomeandoAPasta) {
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "foto.png", teste::png_de_teste(8, 8, false));
    // The destination lies beneath a regular file, so the folder cannot be created.
    const auto destino = origem / "sub";
    // Called without opcoes, which keep their default values.
    const auto r = converter_imagem({.origem = origem, .alvo = FormatoAlvo::jpg, .pasta = destino});
    ASSERT_FALSE(r.has_value());
    const auto* gravacao = r.error().como<erros::Gravacao>();
    ASSERT_NE(gravacao, nullptr);
    // The error names the folder that could not be made, not the source, and the temporary folder
    // still holds only the source.
    EXPECT_EQ(gravacao->caminho, destino.string());
    EXPECT_EQ(nomes_na_pasta(pasta.caminho()), (std::set<std::string>{"foto.png"}));
}

TEST(ConverterImagem, PastaQueNaoExisteECriada) {
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "foto.png", teste::png_de_teste(8, 8, false));
    // Neither level exists yet; the converter must create both before writing.
    const auto destino = pasta / "a" / "b";
    ASSERT_TRUE(converter_imagem({.origem = origem, .alvo = FormatoAlvo::bmp, .pasta = destino}));
    EXPECT_EQ(nomes_na_pasta(destino), (std::set<std::string>{"foto.bmp"}));
}

TEST(ConverterImagem, AlvoQueNaoEImagem) {
    // Fixes the message language to English so that the error text can be compared word for word.
    const teste::IdiomaNoTeste idioma("en");
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, "foto.png", teste::png_de_teste(8, 8, false));
    const auto r = converter(origem, FormatoAlvo::mp3);
    ASSERT_FALSE(r.has_value());
    // A target that is not an image is refused before anything is written, as a write error that
    // names the source.
    EXPECT_EQ(r.error(), ErroConversao(erros::Gravacao{origem.string(), "MP3 is not an image format"}));
    EXPECT_EQ(nomes_na_pasta(pasta.caminho()), (std::set<std::string>{"foto.png"}));
}

TEST(ConverterImagem, OrigemQueNaoEImagem) {
    const PastaTemporaria pasta;
    // Text under a .png name: the format is judged from the bytes, so the result is an
    // unknown-format error and not a PNG decoding error.
    teste::escrever_arquivo(pasta / "nada.png", "texto qualquer");
    const auto r = converter(pasta / "nada.png", FormatoAlvo::jpg);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().e<erros::FormatoDesconhecido>());
    EXPECT_EQ(nomes_na_pasta(pasta.caminho()), (std::set<std::string>{"nada.png"}));
}

// --- Metadata ---

// libpng drops an iCCP chunk shorter than 92 bytes, so the profile gets
// some bytes that do not compress.
Bytes perfil_com_espaco(std::string_view espaco) {
    // The four colour-space bytes go to offset 16, where an ICC header keeps its data colour
    // space. The 64 appended bytes come from a linear congruential generator with a fixed seed, so
    // every run gets the same profile.
    Bytes p = teste::perfil_icc("teste");
    std::copy(espaco.begin(), espaco.end(), p.begin() + 16);
    std::uint32_t semente = 12345;
    for (int i = 0; i < 64; ++i) {
        semente = semente * 1103515245U + 12345U;
        p.push_back(static_cast<unsigned char>(semente >> 24));
    }
    // An ICC profile's first four bytes hold its total size big-endian, so they are rewritten
    // after the profile has grown.
    const auto n = static_cast<std::uint32_t>(p.size());
    p[0] = static_cast<unsigned char>(n >> 24);
    p[1] = static_cast<unsigned char>(n >> 16);
    p[2] = static_cast<unsigned char>(n >> 8);
    p[3] = static_cast<unsigned char>(n);
    return p;
}

// exif and icc: whether the output should still carry the camera's Make tag and the test profile's
// description.
struct CasoMetadados {
    FormatoAlvo alvo;
    Metadados metadados;
    bool exif;
    bool icc;
};

class MetadadosNoResultado : public ::testing::TestWithParam<CasoMetadados> {};

TEST_P(MetadadosNoResultado, ExifEPerfilConformeAEscolha) {
    // Tags are read back with exiftool; without it the test is skipped.
    if (!teste::tem_exiftool()) GTEST_SKIP() << "sem exiftool";
    const auto c = GetParam();
    const PastaTemporaria pasta;
    const auto com_exif = teste::foto_com_exif(pasta, teste::Recipiente::jpeg, false);
    ASSERT_TRUE(com_exif.has_value());
    // The source is a JPEG with EXIF, plus an RGB profile added by gravar_metadados.
    const auto origem = fonte(pasta, "origem.jpg", *gravar_metadados(*com_exif, std::nullopt, perfil_com_espaco("RGB ")));
    const auto r = converter(origem, c.alvo, std::nullopt, c.metadados);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    const std::filesystem::path final = r->caminho;
    // Make stands for the EXIF block as a whole. When it is kept, Orientation must read 1, because
    // the pixels were already turned.
    EXPECT_EQ(!teste::exiftool_valor(final, "Make").empty(), c.exif);
    if (c.exif) {
        EXPECT_EQ(teste::exiftool_valor(final, "Orientation"), "1");
    }
    // The profile counts as kept only when its description reads "teste".
    EXPECT_EQ(teste::exiftool_valor(final, "ProfileDescription") == "teste", c.icc);
    EXPECT_EQ(r->detalhe, "30 × 40");  // orientation 6 applied once
}

// nenhum strips both EXIF and the profile from JPEG, while sem_localizacao keeps both. TIFF with
// manter is expected to carry neither.
INSTANTIATE_TEST_SUITE_P(Escolhas, MetadadosNoResultado,
                         ::testing::Values(CasoMetadados{FormatoAlvo::jpg, Metadados::manter, true, true},
                                           CasoMetadados{FormatoAlvo::jpg, Metadados::sem_localizacao, true, true},
                                           CasoMetadados{FormatoAlvo::jpg, Metadados::nenhum, false, false},
                                           CasoMetadados{FormatoAlvo::png, Metadados::manter, true, true},
                                           CasoMetadados{FormatoAlvo::webp, Metadados::manter, true, true},
                                           CasoMetadados{FormatoAlvo::tiff, Metadados::manter, false, false}));

TEST(MetadadosNoResultado, SemLocalizacaoTiraOGps) {
    if (!teste::tem_exiftool()) GTEST_SKIP() << "sem exiftool";
    const PastaTemporaria pasta;
    const auto com_exif = teste::foto_com_exif(pasta, teste::Recipiente::jpeg, false);
    ASSERT_TRUE(com_exif.has_value());
    const auto origem = fonte(pasta, "origem.jpg", *com_exif);
    const auto manter = converter(origem, FormatoAlvo::jpg, std::nullopt, Metadados::manter);
    // Both outputs come from the same source; only the GPS latitude must differ between them.
    const auto sem = converter(origem, FormatoAlvo::jpg, std::nullopt, Metadados::sem_localizacao);
    ASSERT_TRUE(manter.has_value() && sem.has_value());
    EXPECT_FALSE(teste::exiftool_valor(manter->caminho, "GPSLatitude").empty());
    EXPECT_TRUE(teste::exiftool_valor(sem->caminho, "GPSLatitude").empty());
}

struct CasoPerfil {
    // espaco is the four-character ICC colour space written into the profile; fica is whether the
    // PNG output should still embed it.
    const char* espaco;
    Layout layout;
    bool fica;
};

class PerfilDeCor : public ::testing::TestWithParam<CasoPerfil> {};

// A profile is only embedded over pixels of its own colour space.
TEST_P(PerfilDeCor, SoQuandoOEspacoDeCorCombina) {
    const auto c = GetParam();
    const PastaTemporaria pasta;
    const Bytes png = *codificar_png(teste::imagem_gradiente(12, 9, c.layout));
    // PNG data carrying the profile, saved under a .bmp name, so the source is identified from its
    // bytes.
    const auto origem = fonte(pasta, "p.bmp", *gravar_metadados(png, std::nullopt, perfil_com_espaco(c.espaco)));
    const auto r = converter(origem, FormatoAlvo::png);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(teste::ler_com_libpng(ler_bytes(r->caminho)).icc.has_value(), c.fica);
}

// An RGB profile stays only over RGB pixels and a GRAY profile only over grey ones; CMYK matches
// neither layout here.
INSTANTIATE_TEST_SUITE_P(Espacos, PerfilDeCor,
                         ::testing::Values(CasoPerfil{"RGB ", Layout::rgb8, true}, CasoPerfil{"GRAY", Layout::rgb8, false},
                                           CasoPerfil{"CMYK", Layout::rgb8, false},
                                           CasoPerfil{"GRAY", Layout::cinza8, true},
                                           CasoPerfil{"RGB ", Layout::cinza8, false}));

TEST(PerfilDeCor, PerfilCinzaNaoVaiParaJpgColorido) {
    const PastaTemporaria pasta;
    const Bytes png = *codificar_png(teste::imagem_gradiente(12, 9, Layout::cinza8));
    const auto origem = fonte(pasta, "p.png", *gravar_metadados(png, std::nullopt, perfil_com_espaco("GRAY")));
    // The JPEG output has three channels, as the 16-bit grey test shows, so the grey profile no
    // longer matches and is left out.
    const auto r = converter(origem, FormatoAlvo::jpg);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(teste::ler_com_libjpeg(ler_bytes(r->caminho)).icc.has_value());
}

// --- The sRGB profile of older cameras ---

// The 1998 "sRGB IEC61966-2.1" profile that many Canon, Nikon and Pentax
// bodies embed, as they embed it. libpng knows it by its checksums and calls
// it incorrect (its media white point is D65's, not the D50 of the header).
Bytes perfil_srgb_das_cameras() {
    // The fixture is found through __FILE__, in the dados folder next to this source file.
    return ler_bytes(std::filesystem::path(__FILE__).parent_path() / "dados" / "perfil_srgb_hp_1998.icc");
}

// Read cursor for ler_da_memoria: the whole file, and how many bytes have been handed to libpng so
// far.
struct LeituraPng {
    const Bytes* arquivo;
    std::size_t pos;
};

// The libpng read callback over memory. Running past the end calls png_error, which jumps back to
// the setjmp in abre_com_libpng_estrito. pos grows only after the check, so size minus pos never
// underflows.
void ler_da_memoria(png_structp png, png_bytep destino, png_size_t n) {
    auto* l = static_cast<LeituraPng*>(png_get_io_ptr(png));
    if (l->arquivo->size() - l->pos < n) png_error(png, "the file ends too soon");
    std::memcpy(destino, l->arquivo->data() + l->pos, n);
    l->pos += n;
}

// A warning handler that discards warnings. Errors still use libpng's default handler, which jumps
// back to the setjmp.
void calar(png_structp, png_const_charp) {}

// libpng at its strictest (every benign error and bad CRC fatal, the file
// read to its end), judging known sRGB profiles or not. Whether the whole
// file decoded; its profile and sRGB chunk when it did.
bool abre_com_libpng_estrito(const Bytes& arquivo, bool julgar_perfil_srgb, Bytes* icc, bool* srgb) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, calar);
    png_infop info = png_create_info_struct(png);
    // Every libpng failure below lands here: both structures are freed and the file counts as not
    // decoded. The setjmp has to be in place before the first call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    LeituraPng leitura{&arquivo, 0};
    png_set_read_fn(png, &leitura, ler_da_memoria);
    // Benign errors become fatal, and a bad CRC stops the read in any chunk, critical or
    // ancillary.
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Without judging, libpng does not compare a profile with the sRGB profiles it knows, so a
    // camera profile is read as an ordinary iCCP.
    if (!julgar_perfil_srgb) png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_charp nome = nullptr;
    int compressao = 0;
    png_bytep perfil = nullptr;
    png_uint_32 tamanho = 0;
    // icc is written only when an iCCP chunk was read; otherwise the caller's vector keeps what it
    // held. Both output pointers must be valid.
    if (png_get_iCCP(png, info, &nome, &compressao, &perfil, &tamanho) != 0) icc->assign(perfil, perfil + tamanho);
    *srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The colour of a converted PNG: the source's profile byte for byte, or an
// sRGB chunk in place of a profile that is sRGB.
void cor_viajou(const Bytes& png, const Bytes& perfil) {
    Bytes icc;
    bool srgb = false;
    ASSERT_TRUE(abre_com_libpng_estrito(png, false, &icc, &srgb));
    // Passes if the profile came back byte for byte, or if there is no profile and an sRGB chunk
    // stands in its place.
    EXPECT_TRUE(icc == perfil || (icc.empty() && srgb));
}

struct CasoIntencao {
    const char* nome;
    unsigned char intencao;  // the header's rendering intent: the profile exists in two
};

class PerfilSrgbDasCameras : public ::testing::TestWithParam<CasoIntencao> {};

TEST_P(PerfilSrgbDasCameras, JpegViraPngComACor) {
    Bytes perfil = perfil_srgb_das_cameras();
    // The size check confirms the fixture file is the expected profile before the test depends on
    // it.
    ASSERT_EQ(perfil.size(), 3144U);
    // The rendering intent is a big-endian field at header offset 64, so byte 67 is its low byte.
    // Both variants are built from one file.
    perfil[67] = GetParam().intencao;
    const PastaTemporaria pasta;
    teste::OpcoesJpeg opcoes;
    opcoes.icc = perfil;
    const Imagem pixels = teste::imagem_gradiente(24, 16, Layout::rgb8);
    // A 24 × 16 JPEG with the camera profile embedded, as a camera would write it.
    const auto origem = fonte(pasta, "camera.jpg", teste::escrever_jpeg(opcoes, 24, 16, pixels.dados));
    const auto r = converter(origem, FormatoAlvo::png);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    const Bytes png = ler_bytes(r->caminho);
    cor_viajou(png, perfil);
    // libpng still judges the profile when asked: the fixture is the one it calls incorrect.
    Bytes icc;
    bool srgb = false;
    // With the check on, the read must either fail or not return the profile unchanged, which
    // confirms that libpng judges this fixture.
    EXPECT_FALSE(abre_com_libpng_estrito(png, true, &icc, &srgb) && icc == perfil);
}

INSTANTIATE_TEST_SUITE_P(Intencoes, PerfilSrgbDasCameras,
                         ::testing::Values(CasoIntencao{"perceptual", 0}, CasoIntencao{"relativa", 1}),
                         [](const auto& info) { return std::string(info.param.nome); });

struct CasoCamera {
    const char* arquivo;
    bool tem_perfil;
};

class FotoDeCameraParaPng : public ::testing::TestWithParam<CasoCamera> {};

TEST_P(FotoDeCameraParaPng, ConverteELevaOPerfil) {
    // BRIVEL_CORPUS is a path fixed at build time; photos that are missing skip the case rather
    // than fail it.
    const auto foto = std::filesystem::path(BRIVEL_CORPUS) / "photos" / GetParam().arquivo;
    if (!std::filesystem::is_regular_file(foto)) GTEST_SKIP() << "no corpus at " << foto;
    const PastaTemporaria pasta;
    const auto origem = fonte(pasta, GetParam().arquivo, ler_bytes(foto));
    const auto perfil = teste::ler_com_libjpeg(ler_bytes(origem)).icc;
    // Confirms the photo has, or lacks, a profile as the case says, before converting it.
    ASSERT_EQ(perfil.has_value(), GetParam().tem_perfil);
    const auto r = converter(origem, FormatoAlvo::png);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    // With no source profile an empty vector is passed, so only an output without any iCCP chunk
    // passes.
    cor_viajou(ler_bytes(r->caminho), perfil.value_or(Bytes{}));
}

// Test names come from the file stem, for example Canon_40D.
INSTANTIATE_TEST_SUITE_P(Corpus, FotoDeCameraParaPng,
                         ::testing::Values(CasoCamera{"Canon_40D.jpg", true}, CasoCamera{"Nikon_D70.jpg", true},
                                           CasoCamera{"BlueSquare.jpg", true}, CasoCamera{"DSCN0010.jpg", false}),
                         [](const auto& info) { return std::filesystem::path(info.param.arquivo).stem().string(); });

}  // namespace
}  // namespace conversao
