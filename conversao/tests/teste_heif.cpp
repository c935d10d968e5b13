// HEIF (HEIC) and AVIF photos opened through libheif: pictures written by
// heif-enc (x265 for HEIC, aom for AVIF) from a pattern that shows which way
// is up, the file's own rotation applied once, 10-bit and alpha pictures,
// the EXIF block and the metadata policy, the analysis without FFmpeg, files
// that declare too much or end too soon, and the real photos of the corpus.
//
// heif-enc 1.15 writes no rotation of its own (no irot from any option nor
// from the source's EXIF Orientation), so the tests add an irot property to
// its files, the way cameras store a photo taken sideways.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_abrir.hpp"
#include "apoio_midia.hpp"
#include "apoio_pixels.hpp"
#include "conversao/analise.hpp"
#include "exif/exif.hpp"
#include "imagem/abrir.hpp"
#include "imagem/converter.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/heif.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {
namespace {

using teste::Bytes;
using teste::PastaTemporaria;

// ---- The pattern: 64 x 48, red left half, white right half, a blue block
// in the top-right corner (x 48-63, y 0-11) ----

constexpr std::uint32_t LARGURA = 64;
constexpr std::uint32_t ALTURA = 48;

enum class Cor { vermelho, azul, branco, outra };

Imagem padrao(Layout layout) {
    const double escala = bytes_por_canal(layout) == 2 ? 65535.0 : 255.0;
    Imagem imagem = teste::imagem_lisa(LARGURA, ALTURA, layout, std::vector<double>(canais(layout), escala));
    for (std::uint32_t y = 0; y < ALTURA; ++y) {
        for (std::uint32_t x = 0; x < LARGURA; ++x) {
            if (x < 32) {
                teste::definir_amostra(imagem, x, y, 1, 0);
                teste::definir_amostra(imagem, x, y, 2, 0);
            } else if (x >= 48 && y < 12) {
                teste::definir_amostra(imagem, x, y, 0, 0);
                teste::definir_amostra(imagem, x, y, 1, 0);
            }
            // Opaque left half, transparent right half.
            if (tem_alfa(layout) && x >= 32) teste::definir_amostra(imagem, x, y, 3, 0);
        }
    }
    return imagem;
}

Cor classificar(double r, double g, double b) {
    if (r > 0.7 && g < 0.35 && b < 0.35) return Cor::vermelho;
    if (b > 0.6 && r < 0.35 && g < 0.35) return Cor::azul;
    if (r > 0.75 && g > 0.75 && b > 0.75) return Cor::branco;
    return Cor::outra;
}

// A point of the pattern as stored, and its colour.
struct Ponto {
    std::uint32_t x, y;
    Cor cor;
};
constexpr Ponto PONTOS[] = {{8, 24, Cor::vermelho}, {56, 5, Cor::azul}, {40, 36, Cor::branco}};

// Where a stored point lands once the picture is turned a quarter clockwise
// (48 x 64).
Ponto girado(Ponto p) { return {ALTURA - 1 - p.y, p.x, p.cor}; }

// Checks the three points on any picture read back, given its sample reader
// in 0..1.
template <class Amostra>
void conferir_padrao(std::uint32_t largura, std::uint32_t altura, bool de_lado, Amostra amostra) {
    ASSERT_EQ(largura, de_lado ? ALTURA : LARGURA);
    ASSERT_EQ(altura, de_lado ? LARGURA : ALTURA);
    for (const Ponto original : PONTOS) {
        const Ponto p = de_lado ? girado(original) : original;
        EXPECT_EQ(classificar(amostra(p.x, p.y, 0), amostra(p.x, p.y, 1), amostra(p.x, p.y, 2)), p.cor)
            << "at " << p.x << "," << p.y;
    }
}

void conferir_padrao(const Imagem& imagem, bool de_lado) {
    const double escala = bytes_por_canal(imagem.layout) == 2 ? 65535.0 : 255.0;
    conferir_padrao(imagem.largura, imagem.altura, de_lado, [&](std::uint32_t x, std::uint32_t y, unsigned c) {
        return teste::amostra(imagem, x, y, c) / escala;
    });
}

void conferir_padrao(const teste::Amostras& a, bool de_lado) {
    const double escala = a.bits == 16 ? 65535.0 : 255.0;
    conferir_padrao(a.largura, a.altura, de_lado,
                    [&](std::uint32_t x, std::uint32_t y, unsigned c) { return a.em(x, y, c) / escala; });
}

// ---- EXIF: Make, Orientation 6 (the camera was held sideways) and GPS ----

Bytes exif_de_camera() {
    teste::MontadorTiff t(false);
    t.u16(3);  // IFD0 at 8: 2 + 3 * 12 + 4 bytes, the GPS IFD at 50
    t.entrada(0x010F, TIPO_ASCII, 7, 80);
    t.entrada_short(TAG_ORIENTACAO, 6);
    t.entrada(TAG_PONTEIRO_GPS, TIPO_LONG, 1, 50);
    t.u32(0);
    t.u16(2);  // GPS IFD: 2 + 2 * 12 + 4 bytes, Make's text at 80
    t.entrada(0x0000, TIPO_BYTE, 4, 0x0302);
    t.entrada(0x0001, TIPO_ASCII, 2, 'N');
    t.u32(0);
    t.bruto(std::string_view("Brivel\0", 7));
    return t.bytes();
}

bool tem_gps(const ExifLido& exif) {
    return std::ranges::any_of(exif.campos, [](const CampoExif& c) { return c.ifd == TipoIfd::gps; });
}

bool tem_make(const ExifLido& exif) {
    return std::ranges::any_of(exif.campos, [](const CampoExif& c) { return c.tag == 0x010F; });
}

// ---- ISO boxes: the rotation and the sizes heif-enc cannot be asked for ----

std::uint64_t ler_be(const Bytes& b, std::size_t p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v = v << 8U | b.at(p + i);
    return v;
}

void por_be(Bytes& b, std::size_t p, unsigned n, std::uint64_t v) {
    for (unsigned i = 0; i < n; ++i) b.at(p + i) = static_cast<unsigned char>(v >> (8 * (n - 1 - i)));
}

struct Caixa {
    std::size_t inicio = 0;
    std::size_t fim = 0;
};

// The first box of this type among the boxes in [inicio, fim); heif-enc
// writes only 32-bit box sizes.
std::optional<Caixa> achar(const Bytes& b, std::size_t inicio, std::size_t fim, std::string_view tipo) {
    for (std::size_t p = inicio; p + 8 <= fim;) {
        const std::size_t tamanho = ler_be(b, p, 4);
        if (tamanho < 8 || p + tamanho > fim) return std::nullopt;
        if (std::memcmp(b.data() + p + 4, tipo.data(), 4) == 0) return Caixa{p, p + tamanho};
        p += tamanho;
    }
    return std::nullopt;
}

std::size_t contar_caixas(const Bytes& b, std::size_t inicio, std::size_t fim) {
    std::size_t n = 0;
    for (std::size_t p = inicio; p + 8 <= fim; p += ler_be(b, p, 4)) ++n;
    return n;
}

void somar_ao_tamanho(Bytes& b, const Caixa& caixa, std::size_t mais) {
    por_be(b, caixa.inicio, 4, ler_be(b, caixa.inicio, 4) + mais);
}

// Moves by `delta` every item stored in the file at or after `desde`
// (construction method 0), as the iloc box of meta says.
void deslocar_itens(Bytes& b, const Caixa& iloc, std::size_t desde, std::size_t delta) {
    const unsigned versao = b.at(iloc.inicio + 8);
    const unsigned tam_desloc = b.at(iloc.inicio + 12) >> 4U;
    const unsigned tam_compr = b.at(iloc.inicio + 12) & 15U;
    const unsigned tam_base = b.at(iloc.inicio + 13) >> 4U;
    const unsigned tam_indice = versao >= 1 ? b.at(iloc.inicio + 13) & 15U : 0;
    const unsigned tam_id = versao < 2 ? 2 : 4;
    std::size_t p = iloc.inicio + 14;
    const std::uint64_t itens = ler_be(b, p, tam_id);
    p += tam_id;
    for (std::uint64_t i = 0; i < itens; ++i) {
        p += tam_id;
        std::uint64_t metodo = 0;
        if (versao >= 1) {
            metodo = ler_be(b, p, 2) & 15U;
            p += 2;
        }
        p += 2;  // data reference index
        const std::size_t pos_base = p;
        const std::uint64_t base = tam_base ? ler_be(b, p, tam_base) : 0;
        p += tam_base;
        const std::uint64_t extensoes = ler_be(b, p, 2);
        p += 2;
        for (std::uint64_t e = 0; e < extensoes; ++e) {
            p += tam_indice;
            const std::uint64_t desloc = ler_be(b, p, tam_desloc);
            if (metodo == 0 && tam_base == 0 && desloc >= desde) por_be(b, p, tam_desloc, desloc + delta);
            if (metodo == 0 && tam_base != 0 && e == 0 && base + desloc >= desde) {
                por_be(b, pos_base, tam_base, base + delta);
            }
            p += tam_desloc + tam_compr;
        }
    }
}

// The file with one more property (a whole box) given to its primary image:
// the box goes at the end of ipco, the association (essential) at the end of
// the primary image's list in ipma, every enclosing size grows and the data
// after meta move along.
std::optional<Bytes> com_propriedade(Bytes b, const Bytes& propriedade) {
    const auto meta = achar(b, 0, b.size(), "meta");
    if (!meta) return std::nullopt;
    const auto pitm = achar(b, meta->inicio + 12, meta->fim, "pitm");
    const auto iprp = achar(b, meta->inicio + 12, meta->fim, "iprp");
    if (!pitm || !iprp) return std::nullopt;
    const auto ipco = achar(b, iprp->inicio + 8, iprp->fim, "ipco");
    const auto ipma = achar(b, iprp->inicio + 8, iprp->fim, "ipma");
    if (!ipco || !ipma) return std::nullopt;
    const std::uint64_t primaria = ler_be(b, pitm->inicio + 12, b.at(pitm->inicio + 8) == 0 ? 2 : 4);
    const std::size_t indice = contar_caixas(b, ipco->inicio + 8, ipco->fim) + 1;

    const unsigned versao_ipma = b.at(ipma->inicio + 8);
    const unsigned tam_associacao = (b.at(ipma->inicio + 11) & 1U) != 0 ? 2 : 1;
    const Bytes associacao = tam_associacao == 2 ? Bytes{static_cast<unsigned char>(0x80 | indice >> 8U),
                                                         static_cast<unsigned char>(indice)}
                                                 : Bytes{static_cast<unsigned char>(0x80 | indice)};
    std::size_t p = ipma->inicio + 16;
    std::optional<std::size_t> contagem, onde;
    for (std::uint64_t e = ler_be(b, ipma->inicio + 12, 4); e > 0; --e) {
        const std::uint64_t id = ler_be(b, p, versao_ipma < 1 ? 2 : 4);
        p += versao_ipma < 1 ? 2 : 4;
        const std::size_t k = b.at(p);
        if (id == primaria) {
            contagem = p;
            onde = p + 1 + k * tam_associacao;
        }
        p += 1 + k * tam_associacao;
    }
    if (!contagem || !onde) return std::nullopt;

    const std::size_t delta = propriedade.size() + associacao.size();
    const std::size_t fim_meta = meta->fim;
    b.at(*contagem) += 1;
    somar_ao_tamanho(b, *meta, delta);
    somar_ao_tamanho(b, *iprp, delta);
    somar_ao_tamanho(b, *ipco, propriedade.size());
    somar_ao_tamanho(b, *ipma, associacao.size());
    // The later insertion first, so that the earlier position still holds.
    const bool ipma_depois = *onde > ipco->fim;
    const auto inserir = [&](std::size_t pos, const Bytes& bytes) {
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pos), bytes.begin(), bytes.end());
    };
    if (ipma_depois) {
        inserir(*onde, associacao);
        inserir(ipco->fim, propriedade);
    } else {
        inserir(ipco->fim, propriedade);
        inserir(*onde, associacao);
    }
    const auto novo_meta = achar(b, 0, b.size(), "meta");
    const auto iloc = novo_meta ? achar(b, novo_meta->inicio + 12, novo_meta->fim, "iloc") : std::nullopt;
    if (!iloc) return std::nullopt;
    deslocar_itens(b, *iloc, fim_meta, delta);
    return b;
}

// irot: the picture is shown turned `quartos` quarter turns counter-clockwise.
std::optional<Bytes> com_irot(const Bytes& arquivo, unsigned quartos) {
    return com_propriedade(arquivo, {0, 0, 0, 9, 'i', 'r', 'o', 't', static_cast<unsigned char>(quartos)});
}

// Every ispe box (the sizes the images declare) set to largura x altura.
Bytes com_tamanho_declarado(Bytes b, std::uint32_t largura, std::uint32_t altura) {
    std::size_t trocados = 0;
    for (std::size_t p = 4; p + 16 <= b.size(); ++p) {
        if (std::memcmp(b.data() + p, "ispe", 4) != 0) continue;
        por_be(b, p + 8, 4, largura);
        por_be(b, p + 12, 4, altura);
        ++trocados;
    }
    EXPECT_GT(trocados, 0U);
    return b;
}

// ---- The pictures, written once by heif-enc ----

bool tem_heif_enc() {
    const auto lista = teste::executar({"heif-enc", "--list-encoders"});
    return lista && lista->find("x265") != std::string::npos && lista->find("aom") != std::string::npos;
}

std::optional<Bytes> heif_enc(const PastaTemporaria& pasta, std::string_view nome, const Bytes& png,
                              std::vector<std::string> opcoes) {
    const auto entrada = pasta / (std::string(nome) + ".png");
    const auto saida = pasta / nome;
    teste::escrever_arquivo(entrada, teste::como_texto(png));
    std::vector<std::string> comando{"heif-enc"};
    comando.insert(comando.end(), opcoes.begin(), opcoes.end());
    comando.insert(comando.end(), {entrada.string(), "-o", saida.string()});
    if (!teste::executar(comando)) return std::nullopt;
    return teste::como_bytes(teste::ler_arquivo(saida));
}

Bytes png_com_exif(const Imagem& imagem, const Bytes& exif) {
    teste::OpcoesPng o;
    o.exif = exif;
    return teste::escrever_png(o, imagem.largura, imagem.altura, Bytes(imagem.dados.begin(), imagem.dados.end()));
}

// HEIC and AVIF of the pattern: plain, with the camera's EXIF, turned a
// quarter clockwise by irot (with the EXIF that says so, as cameras write
// it), 10-bit, with alpha.
struct Fixtures {
    std::map<std::string, Bytes> arquivos;
};

const Fixtures& fixtures() {
    static const Fixtures prontas = [] {
        Fixtures f;
        const PastaTemporaria pasta;
        const Bytes rgb = teste::png_de(padrao(Layout::rgb8));
        const Bytes com_exif = png_com_exif(padrao(Layout::rgb8), exif_de_camera());
        const std::vector<std::pair<std::string, std::vector<std::string>>> formatos = {{"heic", {"-q", "50"}},
                                                                                          {"avif", {"-A"}}};
        for (const auto& [extensao, opcoes] : formatos) {
            const auto simples = heif_enc(pasta, "simples." + extensao, rgb, opcoes);
            const auto exif = heif_enc(pasta, "exif." + extensao, com_exif, opcoes);
            if (!simples || !exif) continue;
            f.arquivos["simples." + extensao] = *simples;
            f.arquivos["exif." + extensao] = *exif;
            // irot 3: three quarter turns counter-clockwise, one clockwise.
            if (const auto de_lado = com_irot(*exif, 3)) f.arquivos["de_lado." + extensao] = *de_lado;
        }
        const Bytes rgb16 = teste::png_de(padrao(Layout::rgb16));
        if (const auto dez = heif_enc(pasta, "dez_bits.heic", rgb16, {"-q", "50", "-b", "10"})) {
            f.arquivos["dez_bits.heic"] = *dez;
        }
        if (const auto alfa = heif_enc(pasta, "alfa.avif", teste::png_de(padrao(Layout::rgba8)), {"-A"})) {
            f.arquivos["alfa.avif"] = *alfa;
        }
        return f;
    }();
    return prontas;
}

class Heif : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tem_heif_enc()) GTEST_SKIP() << "heif-enc with x265 and aom not available";
    }

    const Bytes& arquivo(const std::string& nome) {
        const auto& todos = fixtures().arquivos;
        const auto achado = todos.find(nome);
        EXPECT_NE(achado, todos.end()) << "heif-enc did not write " << nome;
        static const Bytes vazio;
        return achado == todos.end() ? vazio : achado->second;
    }

    std::filesystem::path gravar(const std::string& nome, const Bytes& bytes) {
        const auto caminho = pasta / nome;
        teste::escrever_arquivo(caminho, teste::como_texto(bytes));
        return caminho;
    }
    std::filesystem::path gravar(const std::string& nome) { return gravar(nome, arquivo(nome)); }

    PastaTemporaria pasta;
};

class HeifEAvif : public Heif, public ::testing::WithParamInterface<const char*> {
protected:
    std::string nome(std::string_view base) const { return std::string(base) + "." + GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Formatos, HeifEAvif, ::testing::Values("heic", "avif"),
                         [](const auto& info) { return std::string(info.param); });

// ---- Opening ----

TEST_P(HeifEAvif, AbreSemFfmpegComOPadraoNoLugar) {
    const auto caminho = gravar(nome("simples"));
    const auto r = abrir_imagem(caminho, nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->pixels.layout, Layout::rgb8);
    conferir_padrao(r->pixels, false);
    EXPECT_FALSE(r->exif.has_value());
    EXPECT_FALSE(r->icc.has_value());
}

// A camera's sideways photo: irot turns it, and its EXIF says Orientation 6
// as well. Turned once: 48 x 64 with the red half on top.
TEST_P(HeifEAvif, RotacaoDoArquivoAplicadaUmaVez) {
    const auto caminho = gravar(nome("de_lado"));
    const auto r = abrir_imagem(caminho, nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    conferir_padrao(r->pixels, true);
    ASSERT_TRUE(r->exif.has_value());
    EXPECT_EQ(orientacao_exif(r->exif->bloco), 6);  // as found; the policy writes 1
}

// Without irot the EXIF Orientation alone turns nothing: in HEIF and AVIF
// only the file's own transformations do.
TEST_P(HeifEAvif, OrientacaoDoExifSozinhaNaoGira) {
    const auto r = abrir_imagem(gravar(nome("exif")), nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    ASSERT_TRUE(r->exif.has_value());
    EXPECT_EQ(orientacao_exif(r->exif->bloco), 6);
    conferir_padrao(r->pixels, false);
}

// The EXIF block libheif hands out is the one the ISO media reader finds.
TEST_P(HeifEAvif, ExifIgualAoDoLeitorDeMidiaIso) {
    const Bytes& bytes = arquivo(nome("de_lado"));
    const auto encontrado = localizar_bloco_exif(bytes);
    ASSERT_TRUE(encontrado.has_value()) << "heif-enc did not carry the PNG's EXIF";
    const auto r = ler_heif(bytes);
    ASSERT_TRUE(r.has_value()) << r.error().texto;
    ASSERT_TRUE(r->exif.has_value());
    EXPECT_EQ(*r->exif, Bytes(encontrado->bytes.begin(), encontrado->bytes.end()));
    EXPECT_EQ(*r->exif, exif_de_camera());
}

TEST_F(Heif, DezBitsEmDezesseisComAFaixaInteira) {
    const auto r = abrir_imagem(gravar("dez_bits.heic"), nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->pixels.layout, Layout::rgb16);
    conferir_padrao(r->pixels, false);
    // White reaches the top of the 16-bit range, not 1023.
    EXPECT_GT(teste::amostra(r->pixels, 40, 36, 0), 60000.0);
}

TEST_F(Heif, AlfaDoAvif) {
    const auto r = abrir_imagem(gravar("alfa.avif"), nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->pixels.layout, Layout::rgba8);
    EXPECT_GT(teste::amostra(r->pixels, 8, 24, 3), 200.0);
    EXPECT_LT(teste::amostra(r->pixels, 40, 36, 3), 55.0);
}

// ---- Conversion, with and without FFmpeg ----

struct CasoConversao {
    const char* origem;
    FormatoAlvo alvo;
    bool com_ferramentas;
};

class ConversaoHeif : public Heif, public ::testing::WithParamInterface<CasoConversao> {};

std::optional<teste::Amostras> ler_resultado(const std::filesystem::path& caminho, FormatoAlvo alvo) {
    const Bytes b = teste::como_bytes(teste::ler_arquivo(caminho));
    if (alvo == FormatoAlvo::jpg) return teste::ler_jpeg_libjpeg(b);
    if (alvo == FormatoAlvo::png) return teste::ler_png_libpng(b);
    return teste::ler_webp_libwebp(b);
}

TEST_P(ConversaoHeif, DeLadoViraResultadoEmPeComOrientacaoUm) {
    const CasoConversao c = GetParam();
    if (c.com_ferramentas && !teste::tem_ffmpeg()) GTEST_SKIP() << "ffmpeg not available";
    const Ferramentas reais = teste::ferramentas_reais();
    const auto origem = gravar(c.origem);
    const auto r = converter_imagem({.origem = origem,
                                     .alvo = c.alvo,
                                     .pasta = pasta / "saida",
                                     .ferramentas = c.com_ferramentas ? &reais : nullptr});
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->detalhe, "48 × 64");
    const auto lido = ler_resultado(r->caminho, c.alvo);
    ASSERT_TRUE(lido.has_value());
    conferir_padrao(*lido, true);
    const Bytes resultado = teste::como_bytes(teste::ler_arquivo(r->caminho));
    const auto exif = ler_exif(resultado);
    ASSERT_TRUE(exif.has_value());
    EXPECT_TRUE(tem_make(*exif));
    EXPECT_EQ(orientacao_exif(resultado), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Alvos, ConversaoHeif,
    ::testing::Values(CasoConversao{"de_lado.heic", FormatoAlvo::jpg, false},
                      CasoConversao{"de_lado.heic", FormatoAlvo::png, false},
                      CasoConversao{"de_lado.heic", FormatoAlvo::webp, false},
                      CasoConversao{"de_lado.avif", FormatoAlvo::jpg, false},
                      CasoConversao{"de_lado.avif", FormatoAlvo::png, false},
                      CasoConversao{"de_lado.avif", FormatoAlvo::webp, false},
                      CasoConversao{"de_lado.heic", FormatoAlvo::jpg, true},
                      CasoConversao{"de_lado.avif", FormatoAlvo::png, true}),
    [](const auto& info) {
        std::string nome = info.param.origem;
        std::replace(nome.begin(), nome.end(), '.', '_');
        return nome + "_" + std::string(extensao(info.param.alvo)) +
               (info.param.com_ferramentas ? "_com_ffmpeg" : "_sem_ffmpeg");
    });

TEST_F(Heif, DezBitsParaJpgEPng) {
    const auto origem = gravar("dez_bits.heic");
    for (const FormatoAlvo alvo : {FormatoAlvo::jpg, FormatoAlvo::png}) {
        const auto r = converter_imagem({.origem = origem, .alvo = alvo, .pasta = pasta / "saida"});
        ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
        const auto lido = ler_resultado(r->caminho, alvo);
        ASSERT_TRUE(lido.has_value());
        conferir_padrao(*lido, false);
    }
}

TEST_F(Heif, AlfaDoAvifChegaAoPng) {
    const auto r =
        converter_imagem({.origem = gravar("alfa.avif"), .alvo = FormatoAlvo::png, .pasta = pasta.caminho()});
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    const auto lido = ler_resultado(r->caminho, FormatoAlvo::png);
    ASSERT_TRUE(lido.has_value());
    ASSERT_EQ(lido->canais, 4U);
    EXPECT_GT(lido->em(8, 24, 3), 200);
    EXPECT_LT(lido->em(40, 36, 3), 55);
}

struct CasoPolitica {
    Metadados metadados;
    bool exif;
    bool gps;
};

class PoliticaHeif : public Heif, public ::testing::WithParamInterface<CasoPolitica> {};

TEST_P(PoliticaHeif, ExifDoHeicConformeAEscolha) {
    const CasoPolitica c = GetParam();
    Trabalho trabalho{.origem = gravar("de_lado.heic"), .alvo = FormatoAlvo::jpg, .pasta = pasta.caminho()};
    trabalho.opcoes.metadados = c.metadados;
    const auto r = converter_imagem(trabalho);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    const Bytes resultado = teste::como_bytes(teste::ler_arquivo(r->caminho));
    const auto exif = ler_exif(resultado);
    ASSERT_EQ(exif.has_value(), c.exif);
    if (!exif) return;
    EXPECT_TRUE(tem_make(*exif));
    EXPECT_EQ(tem_gps(*exif), c.gps);
    EXPECT_EQ(orientacao_exif(resultado), 1);
}

INSTANTIATE_TEST_SUITE_P(Escolhas, PoliticaHeif,
                         ::testing::Values(CasoPolitica{Metadados::manter, true, true},
                                           CasoPolitica{Metadados::sem_localizacao, true, false},
                                           CasoPolitica{Metadados::nenhum, false, false}),
                         [](const auto& info) {
                             switch (info.param.metadados) {
                                 case Metadados::manter: return std::string("manter");
                                 case Metadados::sem_localizacao: return std::string("sem_localizacao");
                                 case Metadados::nenhum: break;
                             }
                             return std::string("nenhum");
                         });

// ---- Analysis ----

TEST_P(HeifEAvif, AnaliseDaOTamanhoSemFfmpeg) {
    const auto r = analisar_arquivo(gravar(nome("de_lado")), nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_EQ(r->tipo, TipoArquivo::imagem);
    EXPECT_EQ(r->formato, std::string(GetParam()) == "heic" ? "HEIC" : "AVIF");
    // The size as shown: the file's rotation applied.
    EXPECT_EQ(r->largura, ALTURA);
    EXPECT_EQ(r->altura, LARGURA);
    EXPECT_EQ(r->alvos.size(), 6U);
}

TEST_P(HeifEAvif, AnaliseDeCabecalhoCortadoFicaSemTamanho) {
    Bytes cortado = arquivo(nome("simples"));
    cortado.resize(cortado.size() / 3);
    const auto r = analisar_arquivo(gravar(nome("cortado"), cortado), nullptr);
    ASSERT_TRUE(r.has_value()) << texto_do_erro(r.error());
    EXPECT_FALSE(r->largura.has_value());
    EXPECT_FALSE(r->altura.has_value());
}

// ---- Damaged files ----

// An FFmpeg that leaves a mark when it runs, and fails.
Ferramentas ffmpeg_que_marca(const PastaTemporaria& pasta) {
    teste::programa_falso(pasta / "bin" / "ffmpeg", "touch '" + (pasta / "rodou").string() + "'; exit 1");
    return Ferramentas(pasta / "bin" / "ffmpeg", pasta / "bin" / "ffprobe");
}

struct CasoDeclarado {
    const char* nome;
    std::uint32_t largura, altura;
    const char* trecho;  // of the message
};

class TamanhoDeclarado : public Heif, public ::testing::WithParamInterface<CasoDeclarado> {};

// Refused from the boxes, before a pixel is decoded, and never handed to
// FFmpeg: under the memory limit's check, or libheif's own limit on a side.
TEST_P(TamanhoDeclarado, RecusadoSemDecodificarNemChamarOFfmpeg) {
    const CasoDeclarado c = GetParam();
    const Ferramentas ffmpeg = ffmpeg_que_marca(pasta);
    for (const char* origem : {"simples.heic", "simples.avif"}) {
        const Bytes grande = com_tamanho_declarado(arquivo(origem), c.largura, c.altura);
        const auto caminho = gravar(std::string("grande_") + origem, grande);
        const auto inicio = std::chrono::steady_clock::now();
        const auto r = abrir_imagem(caminho, &ffmpeg);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        ASSERT_FALSE(r.has_value()) << origem;
        const auto* d = r.error().como<erros::Danificado>();
        ASSERT_NE(d, nullptr) << origem;
        EXPECT_NE(d->mensagem.find(c.trecho), std::string::npos) << d->mensagem;
        EXPECT_FALSE(std::filesystem::exists(pasta / "rodou")) << origem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limites, TamanhoDeclarado,
    ::testing::Values(CasoDeclarado{"acima_do_limite_de_memoria", 30000, 30000, "exceeds the memory limit"},
                      CasoDeclarado{"lado_acima_do_limite_do_libheif", 40000, 40000, "exceeds the maximum image size"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Every length the file could have been cut at: the header reader and the
// decoder fail cleanly or decode, never read past the bytes.
TEST_P(HeifEAvif, CortadoEmQualquerPontoNaoQuebra) {
    const Bytes& inteiro = arquivo(nome("exif"));
    ASSERT_FALSE(inteiro.empty());
    for (std::size_t n = 0; n < inteiro.size(); ++n) {
        const Bytes parte(inteiro.begin(), inteiro.begin() + static_cast<std::ptrdiff_t>(n));
        FonteMemoria fonte(parte);
        static_cast<void>(ler_dimensoes(TipoImagem::heif, fonte));
        const auto r = decodificar(TipoImagem::heif, parte);
        if (r) {
            EXPECT_EQ(tamanho_pixels(r->imagem.largura, r->imagem.altura, r->imagem.layout), r->imagem.dados.size());
        }
    }
}

// Cut short: libheif cannot read it, so FFmpeg is asked; without FFmpeg
// that is `sem_ffmpeg`, and when FFmpeg fails too the file is damaged with
// libheif's text.
TEST_P(HeifEAvif, CortadoSemFfmpegOuComFfmpegQueFalha) {
    Bytes cortado = arquivo(nome("simples"));
    cortado.resize(cortado.size() / 2);
    const auto caminho = gravar(nome("cortado"), cortado);
    EXPECT_EQ(abrir_imagem(caminho, nullptr).error(), ErroConversao(erros::SemFfmpeg{}));
    const Ferramentas ffmpeg = ffmpeg_que_marca(pasta);
    const auto r = abrir_imagem(caminho, &ffmpeg);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(std::filesystem::exists(pasta / "rodou"));
    const auto* d = r.error().como<erros::Danificado>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caminho, texto_caminho(caminho));
    EXPECT_EQ(d->mensagem, ler_heif(cortado).error().texto);
    EXPECT_FALSE(d->mensagem.empty());
}

// ---- The real photos of the corpus ----

bool e_heif_ou_avif(const std::filesystem::path& caminho) {
    std::string ext = caminho.extension().string();
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".heic" || ext == ".heif" || ext == ".avif";
}

TEST(HeifDoCorpus, AbremConvertemEDaoOTamanhoSemFfmpeg) {
    const std::filesystem::path corpus(BRIVEL_CORPUS);
    std::vector<std::filesystem::path> fotos;
    std::error_code erro;
    for (auto it = std::filesystem::recursive_directory_iterator(corpus, erro);
         !erro && it != std::filesystem::recursive_directory_iterator(); it.increment(erro)) {
        if (it->is_regular_file() && e_heif_ou_avif(it->path())) fotos.push_back(it->path());
    }
    if (fotos.empty()) GTEST_SKIP() << "no HEIF or AVIF photos in the corpus";
    std::ranges::sort(fotos);
    const PastaTemporaria pasta;
    for (const auto& foto : fotos) {
        SCOPED_TRACE(foto.string());
        const auto analise = analisar_arquivo(foto, nullptr);
        ASSERT_TRUE(analise.has_value()) << texto_do_erro(analise.error());
        ASSERT_TRUE(analise->largura && analise->altura);
        const auto aberta = abrir_imagem(foto, nullptr);
        ASSERT_TRUE(aberta.has_value()) << texto_do_erro(aberta.error());
        EXPECT_EQ(aberta->pixels.largura, *analise->largura);
        EXPECT_EQ(aberta->pixels.altura, *analise->altura);
        EXPECT_FALSE(aberta->icc.has_value());
        const Bytes bytes = teste::como_bytes(teste::ler_arquivo(foto));
        const auto encontrado = localizar_bloco_exif(bytes);
        EXPECT_EQ(aberta->exif.has_value(), encontrado.has_value());
        if (aberta->exif && encontrado) {
            EXPECT_EQ(aberta->exif->bloco, Bytes(encontrado->bytes.begin(), encontrado->bytes.end()));
        }
        const auto jpg = converter_imagem({.origem = foto, .alvo = FormatoAlvo::jpg, .pasta = pasta.caminho()});
        ASSERT_TRUE(jpg.has_value()) << texto_do_erro(jpg.error());
        const Bytes resultado = teste::como_bytes(teste::ler_arquivo(jpg->caminho));
        EXPECT_EQ(orientacao_exif(resultado), 1);
        std::cout << foto.filename().string() << ": " << analise->formato << " " << *analise->largura << " x "
                  << *analise->altura << ", " << 8 * bytes_por_canal(aberta->pixels.layout) << "-bit"
                  << (aberta->exif ? ", EXIF" : ", no EXIF") << ", JPG " << jpg->detalhe << "\n";
    }
}

}  // namespace
}  // namespace conversao
