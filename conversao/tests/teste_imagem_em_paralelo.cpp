// The work an image conversion spreads over threads and the cheaper checks:
// each must give exactly the bytes the plain way gives.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "apoio_abrir.hpp"
#include "apoio_pixels.hpp"
#include "imagem/abrir.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/converter.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/orientacao.hpp"
#include "imagem/redimensionar.hpp"

namespace conversao {
namespace {

using teste::Bytes;

// A photo-like picture: smooth shapes under fine grain, so that every block
// carries real entropy-coded data.
Bytes pixels_de_foto(std::uint32_t largura, std::uint32_t altura, unsigned canais) {
    std::vector<float> ondas(std::size_t{largura} * canais);
    for (std::size_t i = 0; i < ondas.size(); ++i) {
        ondas[i] = 90.0F * std::sin(static_cast<float>((i / canais) * (i % canais + 1)) / 300.0F);
    }
    std::uint32_t semente = 7;
    Bytes pixels(std::size_t{largura} * altura * canais);
    for (std::uint32_t y = 0; y < altura; ++y) {
        const float v = std::cos(static_cast<float>(y) / 211.0F);
        unsigned char* linha = pixels.data() + std::size_t{y} * ondas.size();
        for (std::size_t i = 0; i < ondas.size(); ++i) {
            semente = semente * 1664525U + 1013904223U;
            const float grao = static_cast<float>(semente >> 27U) - 16.0F;
            linha[i] = static_cast<unsigned char>(std::clamp(128.0F + ondas[i] * v + grao, 0.0F, 255.0F));
        }
    }
    return pixels;
}

struct Amostragem {
    const char* nome;
    int h;  // the luma's sampling factors; chroma is 1 x 1
    int v;
    bool cinza;
};

// A baseline JPEG at quality 92 with the luma sampled h x v.
Bytes jpeg_amostrado(const Amostragem& a, std::uint32_t largura, std::uint32_t altura) {
    const unsigned canais = a.cinza ? 1 : 3;
    teste::OpcoesJpeg opcoes;
    opcoes.qualidade = 92;
    opcoes.luma_h = a.h;
    opcoes.luma_v = a.v;
    if (a.cinza) opcoes.entrada = opcoes.gravado = JCS_GRAYSCALE;
    return teste::escrever_jpeg(opcoes, largura, altura, pixels_de_foto(largura, altura, canais));
}

// ---- JPEG decoded in bands ----

class DecodificacaoEmFaixas : public ::testing::TestWithParam<Amostragem> {};

// The grey samples of libjpeg's reading, which gives RGB.
Bytes so_um_canal(const teste::Lido& lido) {
    if (lido.canais == 1) return lido.pixels;
    Bytes cinza;
    for (std::size_t i = 0; i < lido.pixels.size(); i += lido.canais) cinza.push_back(lido.pixels[i]);
    return cinza;
}

// 4096 x 2060 is large enough for two bands (on two cores or more), and its
// last row of blocks is cut short. The rows must be libjpeg's own, whole
// and with a quarter of the file missing.
TEST_P(DecodificacaoEmFaixas, MesmasLinhasQueOLibjpegSozinho) {
    const Bytes arquivo = jpeg_amostrado(GetParam(), 4096, 2060);
    for (const std::size_t tamanho : {arquivo.size(), arquivo.size() * 3 / 4}) {
        const std::span<const unsigned char> parte(arquivo.data(), tamanho);
        const teste::Lido esperado = teste::ler_com_libjpeg(parte);
        ASSERT_TRUE(esperado.decodificou);
        const auto lido = decodificar(TipoImagem::jpeg, parte, Rigor::tolerante);
        ASSERT_TRUE(lido.has_value()) << lido.error();
        ASSERT_EQ(lido->imagem.altura, 2060U);
        const Bytes pixels = GetParam().cinza ? so_um_canal(esperado) : esperado.pixels;
        EXPECT_TRUE(lido->imagem.dados == pixels) << "bytes " << tamanho;
    }
}

INSTANTIATE_TEST_SUITE_P(Amostragens, DecodificacaoEmFaixas,
                         ::testing::Values(Amostragem{"y444", 1, 1, false}, Amostragem{"y420", 2, 2, false},
                                           Amostragem{"y422", 2, 1, false}, Amostragem{"y440", 1, 2, false},
                                           Amostragem{"cinza", 1, 1, true}),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---- JPG encoded while the source is decoded ----

// An Antecipacao that encodes the rows as they come, as the conversion does.
struct CodificarEmChegada {
    std::optional<Codificado> codificado;
    bool perguntado = false;

    Antecipacao antecipacao() {
        return {.aceitar = [this](const VistaImagem&, std::uint16_t) { return perguntado = true; },
                .trabalhar = [this](const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas) {
                    codificado = codificar_jpeg_em_chegada(pixels, orientacao, 90, &prontas);
                    return true;
                }};
    }
};

class JpgEmChegada : public ::testing::TestWithParam<std::uint16_t> {};

// Every orientation: those that keep rows rows are encoded on the way, the
// others are left to the caller with their pixels turned; either way the
// file is the one the plain encoder writes from the upright pixels.
TEST_P(JpgEmChegada, MesmoArquivoQueOCodificadorDepois) {
    const std::uint16_t orientacao = GetParam();
    teste::OpcoesJpeg o;
    o.qualidade = 92;
    o.exif = teste::bloco_orientacao(orientacao);
    const teste::PastaTemporaria pasta;
    const auto caminho = pasta.caminho() / "foto.jpg";
    teste::escrever_arquivo(caminho, teste::como_texto(teste::escrever_jpeg(o, 600, 400, pixels_de_foto(600, 400, 3))));

    const auto plano = abrir_imagem(caminho, nullptr);
    ASSERT_TRUE(plano.has_value());
    const auto esperado = codificar_jpeg(plano->pixels, 90);
    ASSERT_TRUE(esperado.has_value()) << esperado.error();

    CodificarEmChegada em_chegada;
    const Antecipacao antecipar = em_chegada.antecipacao();
    const auto aberta = abrir_imagem(caminho, nullptr, nullptr, &antecipar);
    ASSERT_TRUE(aberta.has_value());
    if (!mantem_linhas(orientacao) || std::thread::hardware_concurrency() < 2) {
        EXPECT_FALSE(em_chegada.codificado.has_value());
        EXPECT_EQ(aberta->pixels.dados, plano->pixels.dados);
        return;
    }
    ASSERT_TRUE(em_chegada.codificado.has_value());
    ASSERT_TRUE(em_chegada.codificado->has_value()) << em_chegada.codificado->error();
    EXPECT_TRUE(**em_chegada.codificado == *esperado);
    EXPECT_TRUE(aberta->pixels.dados.empty());  // taken by the work, never turned
}

INSTANTIATE_TEST_SUITE_P(Orientacoes, JpgEmChegada, ::testing::Range<std::uint16_t>(1, 9));

// A decode that fails after the work has started lets it go: the encoder is
// told the rows will not come, and the opening fails with the decoder's text.
TEST(JpgEmChegada, FonteQueFalhaNoMeioSoltaOCodificador) {
    teste::OpcoesJpeg o;
    o.progressivo = true;
    Bytes arquivo = teste::escrever_jpeg(o, 16, 16, Bytes(16 * 16 * 3, 128));
    // The last scan repeated far past the decoder's limit on scans.
    const Bytes marca{0xFF, 0xDA};
    const auto sos = std::find_end(arquivo.begin(), arquivo.end(), marca.begin(), marca.end());
    const Bytes varredura(sos, arquivo.end() - 2);
    for (int i = 0; i < 600; ++i) arquivo.insert(arquivo.end() - 2, varredura.begin(), varredura.end());

    const teste::PastaTemporaria pasta;
    const auto caminho = pasta.caminho() / "varreduras.jpg";
    teste::escrever_arquivo(caminho, teste::como_texto(arquivo));
    CodificarEmChegada em_chegada;
    const Antecipacao antecipar = em_chegada.antecipacao();
    const auto aberta = abrir_imagem(caminho, nullptr, nullptr, &antecipar);
    ASSERT_FALSE(aberta.has_value());
    if (em_chegada.perguntado && std::thread::hardware_concurrency() >= 2) {
        ASSERT_TRUE(em_chegada.codificado.has_value());
        EXPECT_FALSE(em_chegada.codificado->has_value());
    }
}

// Through the whole conversion: a photo turned 180 degrees (rows taken from
// the bottom, mirrored) reads back as the plain encoder's file.
TEST(JpgEmChegada, ConversaoInteiraIgualAoCodificadorSozinho) {
    teste::OpcoesJpeg o;
    o.qualidade = 92;
    o.exif = teste::bloco_orientacao(3);
    const Bytes fonte = teste::escrever_jpeg(o, 900, 500, pixels_de_foto(900, 500, 3));
    const teste::PastaTemporaria pasta;
    const auto caminho = pasta.caminho() / "virada.jpg";
    teste::escrever_arquivo(caminho, teste::como_texto(fonte));

    const auto aberta = abrir_imagem(caminho, nullptr);
    ASSERT_TRUE(aberta.has_value());
    const auto esperado = codificar_jpeg(aberta->pixels, 90);
    ASSERT_TRUE(esperado.has_value());

    const auto saida = converter_imagem({.origem = caminho, .alvo = FormatoAlvo::jpg, .pasta = pasta.caminho() / "saida"});
    ASSERT_TRUE(saida.has_value());
    const auto escrito = teste::ler_jpeg_libjpeg(teste::como_bytes(teste::ler_arquivo(saida->caminho)));
    const auto referencia = teste::ler_jpeg_libjpeg(*esperado);
    ASSERT_TRUE(escrito.has_value() && referencia.has_value());
    EXPECT_EQ(escrito->largura, 900U);
    EXPECT_TRUE(escrito->valores == referencia->valores);
}

// ---- the check of a written file ----

struct CasoConferencia {
    const char* nome;
    void (*estragar)(Bytes&);
    const char* texto;  // part of the error; nullptr: the file passes
};

class ConferenciaJpeg : public ::testing::TestWithParam<CasoConferencia> {};

// Decoded at 1/8 of its size, the file is still read block by block: a cut
// or a damaged block anywhere fails as a full decode would.
TEST_P(ConferenciaJpeg, ReduzidoAindaLeCadaBloco) {
    const auto& caso = GetParam();
    Bytes arquivo = jpeg_amostrado({"y444", 1, 1, false}, 640, 480);
    caso.estragar(arquivo);
    const auto inteiro = decodificar(TipoImagem::jpeg, arquivo, Rigor::estrito);
    const auto conferido = conferir_decodificacao(TipoImagem::jpeg, arquivo);
    EXPECT_EQ(conferido.has_value(), inteiro.has_value());
    if (caso.texto == nullptr) {
        EXPECT_TRUE(conferido.has_value()) << conferido.error();
    } else {
        ASSERT_FALSE(conferido.has_value());
        EXPECT_NE(conferido.error().find(caso.texto), std::string::npos) << conferido.error();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ConferenciaJpeg,
    ::testing::Values(CasoConferencia{"inteiro", [](Bytes&) {}, nullptr},
                      CasoConferencia{"cortado_no_fim", [](Bytes& b) { b.resize(b.size() - 4000); },
                                      "Premature end of JPEG file"},
                      CasoConferencia{"marcador_no_meio_dos_dados",
                                      [](Bytes& b) {
                                          // A restart marker no header announced, near the end.
                                          b[b.size() - 3000] = 0xFF;
                                          b[b.size() - 2999] = 0xD3;
                                      },
                                      "Corrupt JPEG data"}),
    [](const auto& info) { return std::string(info.param.nome); });

// ---- Lanczos3 in bands ----

TEST(RedimensionarEmFaixas, MesmosBytesComQualquerNumeroDeFaixas) {
    for (const Layout layout : {Layout::rgb8, Layout::rgba16, Layout::rgba32f}) {
        const Imagem origem = teste::imagem_gradiente(613, 419, layout);
        const auto sozinho = redimensionar_em_faixas(origem, {200, 137}, 1);
        ASSERT_TRUE(sozinho.has_value());
        for (const unsigned faixas : {2U, 3U, 8U, 137U, 500U}) {
            const auto em_faixas = redimensionar_em_faixas(origem, {200, 137}, faixas);
            ASSERT_TRUE(em_faixas.has_value());
            EXPECT_TRUE(em_faixas->dados == sozinho->dados) << faixas << " bands";
        }
    }
}

// ---- WebP ----

// What the encoder wrote before its threads and the direct import to YUV:
// libwebp on one thread from an ARGB copy.
Bytes webp_de_referencia(const Imagem& imagem, int qualidade) {
    WebPConfig config;
    WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0F);
    config.quality = static_cast<float>(qualidade);
    config.alpha_compression = 1;
    WebPPicture figura;
    WebPPictureInit(&figura);
    figura.use_argb = 1;
    figura.width = static_cast<int>(imagem.largura);
    figura.height = static_cast<int>(imagem.altura);
    const bool alfa = imagem.layout == Layout::rgba8;
    const int passo = static_cast<int>(imagem.largura * (alfa ? 4 : 3));
    if (alfa) WebPPictureImportRGBA(&figura, imagem.dados.data(), passo);
    else WebPPictureImportRGB(&figura, imagem.dados.data(), passo);
    WebPMemoryWriter escritor;
    WebPMemoryWriterInit(&escritor);
    figura.writer = WebPMemoryWrite;
    figura.custom_ptr = &escritor;
    WebPEncode(&config, &figura);
    Bytes bytes(escritor.mem, escritor.mem + escritor.size);
    WebPPictureFree(&figura);
    WebPMemoryWriterClear(&escritor);
    return bytes;
}

TEST(WebpEmParalelo, MesmoArquivoQueNumaSoLinhaDeExecucao) {
    for (const Layout layout : {Layout::rgb8, Layout::rgba8}) {
        const Bytes foto = pixels_de_foto(700, 500, canais(layout));
        Imagem imagem{700, 500, layout, BytesPixels(foto.begin(), foto.end())};
        if (layout == Layout::rgba8) {
            for (std::size_t i = 3; i < imagem.dados.size(); i += 4) imagem.dados[i] = i % 7 == 0 ? 0 : 200;
        }
        const Bytes esperado = webp_de_referencia(imagem, 90);
        const auto escrito = codificar_webp(imagem, 90);
        ASSERT_TRUE(escrito.has_value()) << escrito.error();
        EXPECT_TRUE(*escrito == esperado) << (layout == Layout::rgb8 ? "rgb8" : "rgba8");
    }
}

}  // namespace
}  // namespace conversao
