/*
 * Checks that percentual_inteiro turns a progress fraction into a whole percentage, and that
 * FiltroProgresso passes a report only when the file index or that whole percentage changes since
 * the last one it passed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "nucleo/progresso.hpp"

namespace brivel {
namespace {

using conversao::Progresso;

TEST(Progresso, PercentualInteiro) {
    constexpr float infinito = std::numeric_limits<float>::infinity();
    // The cases show truncation toward zero (0.999 gives 99, -0.005 gives 0), NaN mapping to 0,
    // and infinities or huge values saturating at the int32 limits.
    const struct {
        float fracao;
        std::int32_t percentual;
    } casos[] = {
        {0.0F, 0},
        {0.29F, 29},  // single-precision product; double arithmetic gives 28
        {0.5F, 50},
        {0.999F, 99},
        {1.0F, 100},
        {-0.005F, 0},
        {-0.5F, -50},
        {std::nanf(""), 0},
        {infinito, std::numeric_limits<std::int32_t>::max()},
        {-infinito, std::numeric_limits<std::int32_t>::min()},
        {1e30F, std::numeric_limits<std::int32_t>::max()},
        {-1e30F, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& caso : casos) {
        // Streaming the fraction labels which case failed.
        EXPECT_EQ(percentual_inteiro(caso.fracao), caso.percentual) << caso.fracao;
    }
}

TEST(Progresso, FiltroEmiteSoQuandoArquivoOuPercentualMudam) {
    const struct {
        std::uint64_t indice;
        float fracao;
        bool emite;
    } passos[] = {
        {0, 0.0F, true},     // the first report always goes out
        {0, 0.004F, false},  // still 0 %
        {0, 0.01F, true},
        {0, 0.019F, false},
        {0, 1.0F, true},
        {1, 1.0F, true},  // a new file at the same percentage
        {1, 0.0F, true},
        {1, std::nanf(""), false},  // NaN counts as 0 %
        {1, 0.5F, true},
        {1, 0.5F, false},
    };
    // One filter serves every step, because each verdict depends on the reports let through before
    // it, so the order of passos matters.
    FiltroProgresso filtro;
    int passo = 0;
    for (const auto& p : passos) {
        // The total and name stay fixed; only index and fraction change between steps.
        EXPECT_EQ(filtro.deve_emitir(Progresso{p.indice, 3, "a.mp4", p.fracao}), p.emite) << "passo " << passo;
        ++passo;
    }
}

}  // namespace
}  // namespace brivel
