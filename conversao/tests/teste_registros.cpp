/*
 * Checks that an AvisoProgresso bound to a reporter, an index, a total and a file name turns each
 * fraction it is called with into one Progresso carrying all four values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversao/registros.hpp"
#include "progresso.hpp"

namespace conversao {
namespace {

TEST(Progresso, AvisoLevaOArquivoAtual) {
    std::vector<Progresso> recebidos;
    RelatorProgresso relator = [&](Progresso p) { recebidos.push_back(std::move(p)); };
    const std::string arquivo = "video.mkv";
    const AvisoProgresso aviso{relator, 2, 5, arquivo};
    aviso(0.25F);
    ASSERT_EQ(recebidos.size(), 1U);
    EXPECT_EQ(recebidos[0].indice, 2U);
    EXPECT_EQ(recebidos[0].total, 5U);
    EXPECT_EQ(recebidos[0].arquivo, "video.mkv");
    EXPECT_EQ(recebidos[0].fracao, 0.25F);
}

}  // namespace
}  // namespace conversao
