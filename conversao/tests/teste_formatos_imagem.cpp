// The image-format table: one row per kind with its own label, and one row
// with an encoder for each image target, whose results its own row
// recognises, measures and decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "analise.hpp"
#include "conversao/formatos.hpp"
#include "deteccao.hpp"
#include "imagem/formatos_imagem.hpp"

namespace conversao {
namespace {

// Every kind with its expected label. The size check rules out extra rows, and the set catches any
// label used twice.
TEST(FormatosImagem, TiposERotulosSeCorrespondemUmAUm) {
    const std::pair<TipoImagem, std::string_view> esperados[] = {
        {TipoImagem::jpeg, "JPG"},  {TipoImagem::png, "PNG"},   {TipoImagem::gif, "GIF"},
        {TipoImagem::bmp, "BMP"},   {TipoImagem::tiff, "TIFF"}, {TipoImagem::webp, "WebP"},
        {TipoImagem::ico, "ICO"},   {TipoImagem::heif, "HEIC"}, {TipoImagem::avif, "AVIF"},
    };
    ASSERT_EQ(FORMATOS_IMAGEM.size(), std::size(esperados));
    std::set<std::string_view> rotulos;
    for (const auto& [tipo, esperado] : esperados) {
        const FormatoImagem* formato = formato_imagem(tipo);
        ASSERT_NE(formato, nullptr) << esperado;
        EXPECT_EQ(formato->tipo, tipo) << esperado;
        EXPECT_EQ(rotulo(tipo), esperado);
        EXPECT_TRUE(rotulos.insert(formato->rotulo).second) << esperado;
    }
    // The "none" kind has no row and an empty label.
    EXPECT_EQ(formato_imagem(TipoImagem::nenhum), nullptr);
    EXPECT_EQ(rotulo(TipoImagem::nenhum), "");
}

TEST(FormatosImagem, CadaAlvoDeImagemTemUmaLinhaQueGrava) {
    // Each target must have exactly one encoding row when it belongs to the image group, and none
    // otherwise.
    for (const FormatoAlvo alvo : TODOS_ALVOS) {
        const auto linhas = std::ranges::count_if(
            FORMATOS_IMAGEM, [alvo](const FormatoImagem& f) { return f.gravacao && f.gravacao->alvo == alvo; });
        EXPECT_EQ(linhas, grupo(alvo) == GrupoAlvo::imagem ? 1 : 0) << extensao(alvo);
        const FormatoImagem* formato = formato_do_alvo(alvo);
        // Targets outside the image group have no row, so there is nothing more to check for them.
        if (formato == nullptr) continue;
        EXPECT_NE(formato->gravacao->preparar, nullptr) << extensao(alvo);
        EXPECT_NE(formato->gravacao->codificar, nullptr) << extensao(alvo);
        EXPECT_EQ(nome_exibicao(alvo), formato->rotulo);
    }
    using enum FormatoAlvo;
    // The image targets offered for an image, in this order.
    EXPECT_EQ(alvos_de(TipoArquivo::imagem, false), (std::vector{jpg, png, webp, tiff, bmp, ico}));
}

// What the verification of a result stands on: the target's own row takes
// back what its encoder wrote.
TEST(FormatosImagem, OQueUmaLinhaGravaElaMesmaLe) {
    for (const FormatoImagem& formato : FORMATOS_IMAGEM) {
        // Rows without an encoder are only read, so only writable rows are checked.
        if (!formato.gravacao) continue;
        // 5 × 3 RGBA with every sample 200, which makes 5 * 3 * 4 = 60 bytes.
        Imagem imagem{5, 3, Layout::rgba8, BytesPixels(5 * 3 * 4, 200)};
        auto preparada = formato.gravacao->preparar(std::move(imagem));
        ASSERT_TRUE(preparada.has_value()) << formato.rotulo;
        const auto bytes = formato.gravacao->codificar(std::move(*preparada), 90);
        ASSERT_TRUE(bytes.has_value()) << formato.rotulo << ": " << bytes.error();
        // The bytes must be detected as this row's kind, report 5 × 3 and decode in strict mode.
        EXPECT_EQ(detectar_imagem(*bytes), formato.tipo) << formato.rotulo;
        FonteMemoria fonte(*bytes);
        EXPECT_EQ(formato.ler_dimensoes(fonte), (Dimensoes{5, 3})) << formato.rotulo;
        EXPECT_TRUE(formato.decodificar(*bytes, Rigor::estrito).has_value()) << formato.rotulo;
    }
}

}  // namespace
}  // namespace conversao
