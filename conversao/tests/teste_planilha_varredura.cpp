#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_planilha.hpp"
#include "planilha/leitor.hpp"
#include "planilha/pacote.hpp"
#include "planilha/varredura.hpp"
#include "planilha/varredura_paralela.hpp"

namespace conversao::planilha {
namespace {

using teste::montar_zip;
using teste::PastaTemporaria;

// Every event as text; texts joined, since the two readings split them
// differently. Stops with an error at an element named "pare".
class Registro final : public LeitorXml {
public:
    std::string eventos;

    void inicio(std::string_view nome, const Atributos& atributos) override {
        eventos += "<" + std::string(nome);
        for (const auto& [chave, valor] : atributos.todos()) {
            eventos += " " + std::string(chave) + "=[" + std::string(valor) + "]";
        }
        eventos += ">";
        if (nome == "pare") parar("stopped at pare");
    }
    void fim(std::string_view nome) override { eventos += "</" + std::string(nome) + ">"; }
    void texto(std::string_view pedaco) override { eventos += pedaco; }
};

struct Leituras {
    Lido<void> expat;
    std::string eventos_expat;
    Lido<bool> rapida;
    std::string eventos_rapida;
};

// The same document read by expat and by the fast reading, as one part of a
// package.
Leituras ler_dos_dois_modos(const std::string& documento) {
    PastaTemporaria pasta;
    montar_zip(pasta / "p.zip", {{"parte.xml", documento}});
    auto pacote = Pacote::abrir(pasta / "p.zip");
    Registro expat;
    Registro rapida;
    auto lido_expat = ler_xml(*pacote, "parte.xml", expat);
    auto lido_rapida = ler_xml_rapido(*pacote, "parte.xml", rapida);
    return {std::move(lido_expat), expat.eventos, std::move(lido_rapida), rapida.eventos};
}

// The fast reading fed a few bytes at a time.
std::pair<VarreduraXml::Estado, std::string> varrer_aos_poucos(std::string_view documento, std::size_t bloco) {
    Registro registro;
    VarreduraXml varredura(registro);
    for (std::size_t i = 0; i < documento.size() && varredura.alimentar(documento.substr(i, bloco)); i += bloco) {
    }
    const VarreduraXml::Estado estado = varredura.terminar();
    return {estado, registro.eventos};
}

// The reading on several threads, in pieces of about `pedaco` bytes, fed
// `bloco` bytes at a time.
std::pair<VarreduraXml::Estado, std::string> varrer_em_pedacos(std::string_view documento, std::size_t pedaco,
                                                               std::size_t bloco, unsigned trabalhadores) {
    Registro registro;
    const auto varredura = VarreduraParalela::criar(registro, trabalhadores, pedaco);
    for (std::size_t i = 0; i < documento.size() && varredura->alimentar(documento.substr(i, bloco)); i += bloco) {
    }
    const VarreduraXml::Estado estado = varredura->terminar();
    return {estado, registro.eventos};
}

// Pieces of one token up to pieces of the whole document, cut by blocks of
// one byte up to larger than the document, on one and on three threads.
constexpr std::size_t PEDACOS[] = {1, 3, 16, 100, 1U << 20U};
constexpr std::size_t BLOCOS[] = {1, 7, 4096};

TEST(VarreduraXml, LeOQueOExpatLeDoMesmoJeito) {
    const std::string documentos[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"urn:x\" xmlns:r=\"urn:r\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
        "<c r=\"B1\"><v>1.5</v></c></row></sheetData></worksheet>",
        // References, line ends and white space in texts and attribute values.
        "<?xml version='1.0' encoding='utf-8'?><a x = \"1\t2\r\n3\n4\r5\" y='&quot;&apos;&#9;&#13;&#x1F600;'>"
        "l1\r\nl2\rl3\n&lt;&gt;&amp;&#233;</a>",
        "  <raiz><vazio/><p:f q:g=\"v\">]]</p:f><g>a]b>c \xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80</g></raiz>\n\n",
        "<a/>",
        "<?xml version=\"1.0\"?><a>\x7E</a >",
        // Tokens longer than a block, cut anywhere, made whole from the next.
        "<a>" + std::string(3000, 'x') + "<b v=\"" + std::string(700, 'y') + "&amp;" + std::string(900, 'z') + "\">" +
            std::string(5000, 'w') + "&lt;\xC3\xA7</b>" + std::string(200, ' ') + "<c/></a>",
    };
    for (const std::string& documento : documentos) {
        const Leituras l = ler_dos_dois_modos(documento);
        ASSERT_TRUE(l.expat.has_value()) << documento;
        ASSERT_TRUE(l.rapida.has_value()) << documento;
        EXPECT_TRUE(*l.rapida) << documento;
        EXPECT_EQ(l.eventos_rapida, l.eventos_expat) << documento;
        for (const std::size_t bloco : {1U, 2U, 3U, 7U, 300U, 1000U, 4096U}) {
            const auto [estado, eventos] = varrer_aos_poucos(documento, bloco);
            EXPECT_EQ(estado, VarreduraXml::Estado::lida) << documento << " in blocks of " << bloco;
            EXPECT_EQ(eventos, l.eventos_expat) << documento << " in blocks of " << bloco;
        }
        for (const std::size_t pedaco : PEDACOS) {
            for (const std::size_t bloco : BLOCOS) {
                for (const unsigned trabalhadores : {1U, 3U}) {
                    const auto [estado, eventos] = varrer_em_pedacos(documento, pedaco, bloco, trabalhadores);
                    EXPECT_EQ(estado, VarreduraXml::Estado::lida) << documento << " in pieces of " << pedaco;
                    EXPECT_EQ(eventos, l.eventos_expat) << documento << " in pieces of " << pedaco;
                }
            }
        }
    }
}

TEST(VarreduraXml, DeixaOResto_ParaOExpat) {
    const std::string documentos[] = {
        "<?xml version=\"1.0\"?><a><!-- nota --><b/></a>",
        "<a><![CDATA[<x>]]></a>",
        "<!DOCTYPE a><a/>",
        "<?xml version=\"1.0\"?><?pi x?><a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
        "<?xml version=\"1.1\"?><a/>",
        "<?xml version=\"1.0\" encoding=\"\"?><a/>",
        "\xEF\xBB\xBF<a/>",
        "<\xC3\xA7/>",
        "<a x=\"1\" x=\"2\"/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>&e;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>]]></a>",
        "<a>\x01</a>",
        "<a>\xED\xA0\x80</a>",
        "<a>\xEF\xBF\xBE</a>",
        "<a>\xC0\xAF</a>",
        "<a><b></a></b>",
        "<a>",
        "<a/><b/>",
        "<a/>x",
        "x<a/>",
        "",
        "<a",
        // What only the pieces' order shows: an end tag closing what another
        // piece opened, a second root, text or a reference after the root.
        "<a><b><c></c></a></b>",
        "<a><b/></a><c/>",
        "<a><b/></a></a>",
        "<a><b/></a> x ",
        "<a><b/></a>&#32;",
        "<a><b/>x<!-- c --><b/></a>",
    };
    for (const std::string& documento : documentos) {
        const Leituras l = ler_dos_dois_modos(documento);
        ASSERT_TRUE(l.rapida.has_value()) << documento;
        EXPECT_FALSE(*l.rapida) << documento;
        const auto [estado, eventos] = varrer_aos_poucos(documento, 1);
        EXPECT_EQ(estado, VarreduraXml::Estado::com_expat) << documento;
        for (const std::size_t pedaco : PEDACOS) {
            for (const std::size_t bloco : BLOCOS) {
                EXPECT_EQ(varrer_em_pedacos(documento, pedaco, bloco, 2).first, VarreduraXml::Estado::com_expat)
                    << documento << " in pieces of " << pedaco << ", blocks of " << bloco;
            }
        }
    }
}

// Looking up several attributes in one pass finds what one at a time finds,
// from expat's list and from the fast reading's pairs alike.
TEST(Atributos, VariosDeUmaVezComoUmAUm) {
    const std::vector<std::vector<Atributos::Par>> listas = {
        {},
        {{"r", "A1"}, {"t", "s"}, {"s", "3"}},
        {{"s", "1"}, {"x:r", "B2"}},
        {{"x:t", "str"}, {"t", "n"}, {"y:t", "b"}},
        {{"rr", "1"}, {"a:b:s", "2"}, {"", "3"}},
    };
    static constexpr std::array<std::string_view, 3> NOMES{"r", "t", "s"};
    for (const auto& lista : listas) {
        std::vector<const char*> pares;
        std::vector<std::string> textos;
        for (const auto& [nome, valor] : lista) {
            textos.emplace_back(nome);
            textos.emplace_back(valor);
        }
        for (const std::string& texto : textos) pares.push_back(texto.c_str());
        pares.push_back(nullptr);
        for (const Atributos& atributos : {Atributos(std::span<const Atributos::Par>(lista)), Atributos(pares.data())}) {
            const auto achados = atributos.valores(NOMES);
            for (std::size_t k = 0; k < NOMES.size(); ++k) EXPECT_EQ(achados[k], atributos.valor(NOMES[k])) << NOMES[k];
        }
    }
}

TEST(VarreduraXml, ErroDoLeitorComoNoExpat) {
    const std::string documento = "<a><b x=\"1\">t</b><pare/><c/></a>";
    const Leituras l = ler_dos_dois_modos(documento);
    ASSERT_FALSE(l.expat.has_value());
    ASSERT_FALSE(l.rapida.has_value());
    EXPECT_EQ(l.rapida.error().mensagem, l.expat.error().mensagem);
    EXPECT_EQ(l.eventos_rapida, l.eventos_expat);
    for (const std::size_t pedaco : PEDACOS) {
        const auto [estado, eventos] = varrer_em_pedacos(documento, pedaco, 1, 2);
        EXPECT_EQ(estado, VarreduraXml::Estado::parada) << "pieces of " << pedaco;
        EXPECT_EQ(eventos, l.eventos_expat) << "pieces of " << pedaco;
    }
}

// A sheet large enough to be read on several threads (where the machine has
// the cores): every cell where it belongs, the same when part of it must go to
// expat, and the reader's error where a late cell is damaged.
TEST(VarreduraXml, AbaGrandeEmPedacos) {
    constexpr std::uint64_t LINHAS = 50000;
    std::string corpo;
    std::vector<std::string> esperado;
    for (std::uint64_t i = 1; i <= LINHAS; ++i) {
        const std::string n = std::to_string(i);
        corpo += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                 "\" t=\"inlineStr\"><is><t>x&amp;" + n + "</t></is></c></row>\r\n";
        esperado.push_back("A" + n + " n:" + n);
        esperado.push_back("B" + n + " t:x&" + n);
    }
    const std::size_t perto_do_fim = corpo.rfind("<row");
    const std::string variantes[] = {
        corpo,
        corpo.substr(0, perto_do_fim) + "<!-- a comment -->" + corpo.substr(perto_do_fim),
    };
    for (const std::string& variante : variantes) {
        PastaTemporaria pasta;
        auto partes = teste::livro_xlsx({variante});
        partes.front().conteudo += "\r\n";  // after the root, as some writers end a part
        ASSERT_GE(partes.front().conteudo.size(), 4U << 20U);
        montar_zip(pasta / "g.xlsx", partes);
        auto livro = abrir_livro(pasta / "g.xlsx");
        ASSERT_TRUE(livro);
        auto aba = (*livro)->ler_aba(0);
        ASSERT_TRUE(aba) << aba.error().mensagem;
        EXPECT_EQ(teste::descrever(*aba), esperado);
    }
    PastaTemporaria pasta;
    montar_zip(pasta / "e.xlsx",
               teste::livro_xlsx({corpo.substr(0, perto_do_fim) + "<row><c><v>zz</v></c></row>" + corpo.substr(perto_do_fim)}));
    auto livro = abrir_livro(pasta / "e.xlsx");
    ASSERT_TRUE(livro);
    const auto aba = (*livro)->ler_aba(0);
    ASSERT_FALSE(aba);
    EXPECT_EQ(aba.error().mensagem, "invalid number: zz (xl/worksheets/sheet1.xml)");
}

// A sheet the fast reading leaves to expat (a comment, a CDATA section) is
// read again from its start: the same cells as the plain one, none twice.
TEST(VarreduraXml, AbaLidaDeNovoPeloExpat) {
    const std::string simples = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
    const std::string com_comentario = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                       "<!-- c --><row r=\"2\"><c r=\"A2\"><v><![CDATA[2]]></v></c></row>";
    PastaTemporaria pasta;
    montar_zip(pasta / "a.xlsx", teste::livro_xlsx({simples}));
    montar_zip(pasta / "b.xlsx", teste::livro_xlsx({com_comentario}));
    auto a = abrir_livro(pasta / "a.xlsx");
    auto b = abrir_livro(pasta / "b.xlsx");
    ASSERT_TRUE(a && b);
    auto aba_a = (*a)->ler_aba(0);
    auto aba_b = (*b)->ler_aba(0);
    ASSERT_TRUE(aba_a && aba_b);
    EXPECT_EQ(teste::descrever(*aba_b), teste::descrever(*aba_a));
}

// The rounding to 15 digits as it was before its shortcut, for comparison.
std::string texto_arredondado_sempre(double valor) {
    char cientifico[32];
    const auto fim_cientifico =
        std::to_chars(cientifico, cientifico + sizeof cientifico, valor, std::chars_format::scientific, 14).ptr;
    double arredondado = valor;
    std::from_chars(cientifico, fim_cientifico, arredondado);
    char fixo[512];
    const auto fim = std::to_chars(fixo, fixo + sizeof fixo, arredondado, std::chars_format::fixed).ptr;
    return std::string(fixo, fim);
}

TEST(TextoDoNumero, AtalhoIgualAoArredondamento) {
    std::mt19937_64 gerador(20240517);
    std::vector<double> valores = {0.0, -0.0, 0.1 + 0.2, 1e15, 999999999999999.0, 1e16 + 2, 123456789012345678.0,
                                   2.2250738585072014e-308, 2.2250738585072009e-308, 4.9e-324, 1.7976931348623157e308,
                                   0.30000000000000004, 45000.999999999996, 1.0, -1.0, -999999999999999.0,
                                   -1e15, 9007199254740992.0, -9007199254740993.0, 0.5, -0.5};
    for (int i = 0; i < 200000; ++i) {
        valores.push_back(std::bit_cast<double>(gerador()));  // any bit pattern
        const double inteiro = static_cast<double>(gerador() % 100000000000000000ULL);
        const int casas = static_cast<int>(gerador() % 12);
        valores.push_back(inteiro / std::pow(10.0, casas));  // decimals as typed
        valores.push_back(-inteiro / std::pow(10.0, casas));
        valores.push_back(std::nextafter(inteiro / std::pow(10.0, casas), 0.0));
    }
    for (const double v : valores) {
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(texto_do_numero(v), texto_arredondado_sempre(v)) << v;
    }
}

}  // namespace
}  // namespace conversao::planilha
