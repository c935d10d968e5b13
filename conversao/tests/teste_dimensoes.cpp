// Sizes read from headers alone: the same as the decoders deliver, through
// memory and through a file, without reading the file through.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "apoio_abrir.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {
namespace {

using teste::Bytes;

// A JPEG with application segments of `tamanho` bytes each before its frame
// header, as cameras write long maker notes and previews.
Bytes jpeg_com_segmentos(int quantos, std::size_t tamanho, bool progressivo = false) {
    // Builds a 21x13 JPEG, then splices `quantos` APP15 segments in so that the frame header sits
    // behind all of them.
    teste::OpcoesJpeg o;
    o.progressivo = progressivo;
    Bytes arquivo = teste::escrever_jpeg(o, 21, 13, teste::imagem_padrao(21, 13, Layout::rgb8).dados);
    Bytes segmentos;
    for (int i = 0; i < quantos; ++i) {
        // The big-endian length field counts its own two bytes, hence tamanho + 2. For example,
        // 20000 gives 20002 = 0x4E22, written as 0x4E, 0x22; the value must fit in 16 bits.
        segmentos.insert(segmentos.end(), {0xFF, 0xEF, static_cast<unsigned char>((tamanho + 2) >> 8U),
                                           static_cast<unsigned char>(tamanho + 2)});
        segmentos.insert(segmentos.end(), tamanho, 0xFF);  // fill bytes inside a segment are data
    }
    // The segments go in at offset 2, right after the start-of-image marker and before everything
    // the encoder wrote.
    arquivo.insert(arquivo.begin() + 2, segmentos.begin(), segmentos.end());
    return arquivo;
}

struct CasoDimensoes {
    const char* nome;
    TipoImagem tipo;
    // The builder gets the temporary folder because the TIFF cases go through libtiff, which
    // writes a real file.
    std::function<Bytes(const teste::PastaTemporaria&)> arquivo;
};

class DimensoesComoODecodificador : public ::testing::TestWithParam<CasoDimensoes> {};

// Sizes are not hard-coded. The full decoder supplies the expected width and height, and
// ler_dimensoes must agree with it both on a memory source and on a file holding the same bytes.
TEST_P(DimensoesComoODecodificador, NaMemoriaENoArquivo) {
    const auto& caso = GetParam();
    teste::PastaTemporaria pasta;
    const Bytes arquivo = caso.arquivo(pasta);
    const auto decodificado = decodificar(caso.tipo, arquivo);
    // ASSERT stops the case here, because the expected size cannot be built from a failed decode.
    ASSERT_TRUE(decodificado.has_value()) << decodificado.error();
    const Dimensoes esperado{decodificado->imagem.largura, decodificado->imagem.altura};

    FonteMemoria memoria(arquivo);
    EXPECT_EQ(ler_dimensoes(caso.tipo, memoria), esperado);
    const auto caminho = pasta / "imagem";
    teste::escrever_arquivo(caminho, teste::como_texto(arquivo));
    auto fonte = FonteArquivo::abrir(caminho);
    ASSERT_TRUE(fonte.has_value());
    EXPECT_EQ(ler_dimensoes(caso.tipo, *fonte), esperado);
}

Bytes tiff_de(const teste::PastaTemporaria& pasta, const char* modo) {
    const auto caminho = pasta / "t.tif";
    // Mode "wl" writes little-endian (II) and "wb" big-endian (MM), so one helper yields both byte
    // orders.
    TIFF* t = TIFFOpen(caminho.c_str(), modo);
    // 70000 / 300 truncates to 233 rows, giving a 300x233 image.
    teste::gravar_tiff(t, teste::imagem_padrao(300, 70000 / 300, Layout::rgb8), PHOTOMETRIC_RGB);
    TIFFClose(t);
    return teste::como_bytes(teste::ler_arquivo(caminho));
}

INSTANTIATE_TEST_SUITE_P(
    Dimensoes, DimensoesComoODecodificador,
    ::testing::Values(
        CasoDimensoes{"jpeg_segmentos_longos", TipoImagem::jpeg, [](auto&) { return jpeg_com_segmentos(3, 20000); }},
        CasoDimensoes{"jpeg_progressivo", TipoImagem::jpeg, [](auto&) { return jpeg_com_segmentos(0, 0, true); }},
        CasoDimensoes{"png", TipoImagem::png, [](auto&) { return teste::png_de(teste::imagem_padrao(300, 2, Layout::rgba16)); }},
        CasoDimensoes{"gif", TipoImagem::gif,
                      [](auto&) { return teste::escrever_gif(7, 3, {{0, 0, 7, 3, false, Bytes(21, 1), -1}}); }},
        CasoDimensoes{"gif_tela_zero", TipoImagem::gif,
                      [](auto&) { return teste::escrever_gif(0, 0, {{2, 1, 3, 2, false, Bytes(6, 1), -1}}); }},
        CasoDimensoes{"bmp_de_cima_para_baixo", TipoImagem::bmp,
                      [](auto&) { return teste::montar_bmp(40, 3, -2, 24, 0, {}, Bytes(24)); }},
        CasoDimensoes{"bmp_os2", TipoImagem::bmp, [](auto&) { return teste::montar_bmp(12, 3, 2, 24, 0, {}, Bytes(24)); }},
        CasoDimensoes{"tiff_ii", TipoImagem::tiff, [](auto& p) { return tiff_de(p, "wl"); }},
        CasoDimensoes{"tiff_mm", TipoImagem::tiff, [](auto& p) { return tiff_de(p, "wb"); }},
        CasoDimensoes{"webp_vp8", TipoImagem::webp,
                      [](auto&) { return teste::webp_com_perda(teste::imagem_padrao(33, 17, Layout::rgb8)); }},
        CasoDimensoes{"webp_vp8l", TipoImagem::webp,
                      [](auto&) { return teste::webp_sem_perda(teste::imagem_padrao(31, 5, Layout::rgba8)); }},
        CasoDimensoes{"webp_vp8x", TipoImagem::webp,
                      [](auto&) {
                          std::string fourcc;
                          // Takes the lossless image chunk and its fourcc out of a plain WebP,
                          // then rewraps it in an extended container that declares 9x4 with the
                          // flags value shown.
                          const Bytes imagem = teste::pedaco_imagem_webp(teste::webp_sem_perda(teste::imagem_padrao(9, 4, Layout::rgba8)), &fourcc);
                          return teste::montar_webp(9, 4, 0x10, {{fourcc, imagem}});
                      }},
        CasoDimensoes{"ico_png", TipoImagem::ico, [](auto&) {
                          // The ICO directory's width and height bytes are 0, so the size must
                          // match what the decoder reports for the embedded 300x1 PNG.
                          return teste::montar_ico({{0, 0, 32, teste::png_de(teste::imagem_padrao(300, 1, Layout::rgba8))}});
                      }}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoCabecalhoRuim {
    const char* nome;
    TipoImagem tipo;
    Bytes arquivo;
};

class CabecalhoRuim : public ::testing::TestWithParam<CasoCabecalhoRuim> {};

// A malformed header must produce an error with a non-empty message, never a size.
TEST_P(CabecalhoRuim, FalhaComTexto) {
    FonteMemoria fonte(GetParam().arquivo);
    const auto r = ler_dimensoes(GetParam().tipo, fonte);
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

Bytes png_cabecalho(std::uint32_t largura, std::uint32_t altura) {
    // This is only the signature and the IHDR length and type. Width and height follow as
    // big-endian 32-bit values, with no bit depth, colour type or CRC.
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (const std::uint32_t v : {largura, altura}) {
        // The shift runs 24, 16, 8, 0, writing each value most significant byte first.
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
    }
    return b;
}

Bytes cortado(Bytes b, std::size_t menos) {
    // Drops the last `menos` bytes; the caller must not ask for more than the buffer holds.
    b.resize(b.size() - menos);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Dimensoes, CabecalhoRuim,
    ::testing::Values(CasoCabecalhoRuim{"jpeg_sem_quadro", TipoImagem::jpeg, {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9}},
                      CasoCabecalhoRuim{"jpeg_cortado", TipoImagem::jpeg, {0xFF, 0xD8, 0xFF, 0xE0, 0x10, 0}},
                      CasoCabecalhoRuim{"jpeg_altura_zero", TipoImagem::jpeg,
                                        {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 9, 1, 1, 0x11, 0}},
                      CasoCabecalhoRuim{"png_cortado", TipoImagem::png, cortado(png_cabecalho(1, 1), 2)},
                      CasoCabecalhoRuim{"png_largura_zero", TipoImagem::png, png_cabecalho(0, 5)},
                      CasoCabecalhoRuim{"gif_sem_imagem", TipoImagem::gif,
                                        {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}},
                      CasoCabecalhoRuim{"tiff_sem_largura", TipoImagem::tiff,
                                        {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 1, 1, 3, 0, 1, 0, 0, 0, 5, 0, 0, 0}},
                      CasoCabecalhoRuim{"webp_sem_imagem", TipoImagem::webp,
                                        {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'A', 'L', 'P', 'H',
                                         2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                      CasoCabecalhoRuim{"ico_vazio", TipoImagem::ico, {0, 0, 1, 0, 0, 0}},
                      CasoCabecalhoRuim{"heif_sem_caixas", TipoImagem::heif, Bytes(64, 0)}),
    [](const auto& info) { return std::string(info.param.nome); });

// Bytes this process has read through read(2) and pread(2) so far.
std::uint64_t bytes_lidos() {
    // rchar counts every byte passed through read-like system calls, cached or not. If the file
    // cannot be read or has no such key, the function returns 0.
    std::ifstream io("/proc/self/io");
    std::string chave;
    std::uint64_t valor = 0;
    while (io >> chave >> valor) {
        if (chave == "rchar:") return valor;
    }
    return 0;
}

// 300 segments of 64 KiB before the frame header: the reader seeks from
// segment to segment and reads a few KiB of each, not the 19 MB file.
TEST(FonteArquivo, SegmentosSaltadosNaoSaoLidos) {
    teste::PastaTemporaria pasta;
    // 300 segments of 65000 bytes make a file of about 19.5 MB, of which less than a quarter may
    // be read.
    const Bytes arquivo = jpeg_com_segmentos(300, 65000);
    const auto caminho = pasta / "grande.jpg";
    teste::escrever_arquivo(caminho, teste::como_texto(arquivo));
    auto fonte = FonteArquivo::abrir(caminho);
    ASSERT_TRUE(fonte.has_value());
    // Only the difference across the call is measured, so reads made elsewhere by the process at
    // that moment would also count.
    const std::uint64_t antes = bytes_lidos();
    EXPECT_EQ(ler_dimensoes(TipoImagem::jpeg, *fonte), (Dimensoes{21, 13}));
    const std::uint64_t lidos = bytes_lidos() - antes;
    // A positive count also confirms the counter works; if /proc were unreadable, both readings
    // would be 0 and this check would fail.
    EXPECT_GT(lidos, 0U);
    EXPECT_LT(lidos, arquivo.size() / 4);
}

TEST(FonteArquivo, ErroDeLeituraComOTextoDoSistema) {
    teste::PastaTemporaria pasta;
    // A missing file fails at open, carrying ENOENT as a system error_code.
    EXPECT_EQ(FonteArquivo::abrir(pasta / "falta").error(), std::error_code(ENOENT, std::system_category()));
    // Opening a directory succeeds. The failure shows up only when reading, as the system text
    // followed by the errno in parentheses.
    auto pasta_aberta = FonteArquivo::abrir(pasta.caminho());
    ASSERT_TRUE(pasta_aberta.has_value());
    EXPECT_EQ(ler_dimensoes(TipoImagem::png, *pasta_aberta), std::unexpected(std::string("Is a directory (os error 21)")));
}

}  // namespace
}  // namespace conversao
