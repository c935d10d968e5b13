/*
 * Tests for the XLS reader (abrir_xls, ler_aba, limites_aba, ler_livro). Each test builds BIFF
 * records by hand, wraps them in a compound file, writes it to a temporary folder and reads it
 * back. Results are checked as cell descriptions or as error messages and error kinds. The tests
 * cover each cell record, the 1904 date system, BIFF5 code pages, protected files, damaged
 * containers and records, and sheets whose substreams overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.hpp"
#include "apoio_formatos.hpp"
#include "apoio_planilha.hpp"
#include "planilha/xls.hpp"

namespace conversao::planilha {
namespace {

using namespace teste;
using Descricao = std::vector<std::string>;

// BIFF record identifiers, passed to registro_biff as each record's type.
constexpr std::uint16_t NUMBER = 0x0203;
constexpr std::uint16_t RK = 0x027E;
constexpr std::uint16_t MULRK = 0x00BD;
constexpr std::uint16_t BOOLERR = 0x0205;
constexpr std::uint16_t LABELSST = 0x00FD;
constexpr std::uint16_t LABEL = 0x0204;
constexpr std::uint16_t FORMULA = 0x0006;
constexpr std::uint16_t STRING = 0x0207;
constexpr std::uint16_t SST = 0x00FC;
constexpr std::uint16_t CONTINUE = 0x003C;
constexpr std::uint16_t XF = 0x00E0;
constexpr std::uint16_t FORMAT = 0x041E;
constexpr std::uint16_t DATEMODE = 0x0022;

// The folder lives only for this call, so the sheet is read before returning. An opening error is
// passed through unchanged, so callers see failures from abrir_xls and from ler_aba in one result.
Lido<Aba> primeira_aba(const std::string& arquivo) {
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", arquivo);
    auto livro = abrir_xls(pasta / "l.xls");
    if (!livro) return std::unexpected(livro.error());
    return (*livro)->ler_aba(0);
}

// Puts the BIFF8 stream under the name "Workbook", the stream an Excel 97 or later file carries.
std::string xls(const std::string& globais, const std::vector<std::string>& folhas) {
    return montar_composto({{"Workbook", livro_biff8(globais, folhas)}});
}

// The second field is the number format index for cells using this XF, and the other 16 bytes stay
// zero. XFs are numbered by the order they appear in the globals.
std::string xf(std::uint32_t formato) {
    std::string d;
    anexar_u16(d, 0);
    anexar_u16(d, formato);
    return registro_biff(XF, d + std::string(16, '\0'));
}

std::string formato(std::uint32_t id, std::string_view codigo) {
    std::string d;
    anexar_u16(d, id);
    return registro_biff(FORMAT, d + texto_biff8(codigo));
}

std::string numero(std::uint32_t l, std::uint32_t c, std::uint32_t x, double v) {
    std::string d = celula_biff(l, c, x);
    anexar_f64(d, v);
    return registro_biff(NUMBER, d);
}

// The XF is always 0, so RK cells here never pick up a date format.
std::string rk(std::uint32_t l, std::uint32_t c, std::uint32_t valor) {
    std::string d = celula_biff(l, c, 0);
    anexar_u32(d, valor);
    return registro_biff(RK, d);
}

// With erro false, valor is a boolean; with erro true, it is an error code.
std::string booleano(std::uint32_t l, std::uint32_t c, std::uint8_t valor, bool erro) {
    std::string d = celula_biff(l, c, 0);
    d += static_cast<char>(valor);
    d += static_cast<char>(erro ? 1 : 0);
    return registro_biff(BOOLERR, d);
}

// indice selects an entry of the SST in the globals; the reader must resolve it after the SST has
// been read.
std::string rotulo_comum(std::uint32_t l, std::uint32_t c, std::uint32_t indice) {
    std::string d = celula_biff(l, c, 0);
    anexar_u32(d, indice);
    return registro_biff(LABELSST, d);
}

// A formula whose cached result is the 8 bytes given, with an empty formula.
std::string formula(std::uint32_t l, std::uint32_t c, std::uint32_t x, const std::string& resultado) {
    return registro_biff(FORMULA, celula_biff(l, c, x) + resultado + std::string(8, '\0'));
}

// Bytes 6 and 7 set to 0xFF mark the result as not a double. Byte 0 picks the kind (0 text in a
// following STRING record, 1 boolean, 2 error, 3 empty), and byte 2 holds the boolean or error
// value.
std::string resultado_especial(std::uint8_t tipo, std::uint8_t valor) {
    std::string r(8, '\0');
    r[0] = static_cast<char>(tipo);
    r[2] = static_cast<char>(valor);
    r[6] = '\xFF';
    r[7] = '\xFF';
    return r;
}

std::string resultado_numero(double v) {
    std::string r;
    anexar_f64(r, v);
    return r;
}

// Shared strings: one byte per character, two bytes per character, rich
// text runs, a text whose characters move from one byte to two at a
// CONTINUE boundary, and an empty text.
std::string tabela_de_textos() {
    std::string parte1;
    // Total and unique string counts, both 5.
    anexar_u32(parte1, 5);
    anexar_u32(parte1, 5);
    parte1 += texto_biff8("comum");
    // Character count 4, then flags 0x01: two bytes per character.
    anexar_u16(parte1, 4);
    parte1 += '\x01';
    parte1 += utf16("a\xE7\xE3o");
    anexar_u16(parte1, 4);
    // Flags 0x08 mark rich text: a run count of 1 follows, and after the characters come 4 bytes
    // for that run.
    parte1 += '\x08';
    anexar_u16(parte1, 1);
    parte1 += "rico";
    parte1 += std::string(4, '\x07');
    // Six characters are declared, but only three fit before the record ends. The CONTINUE begins
    // with a fresh flags byte (0x01), so the last three are read two bytes each.
    anexar_u16(parte1, 6);
    parte1 += '\0';
    parte1 += "div";
    std::string parte2 = "\x01" + utf16("id\xE3");
    // Fifth entry: zero length with flags 0, an empty text.
    anexar_u16(parte2, 0);
    parte2 += '\0';
    return registro_biff(SST, parte1) + registro_biff(CONTINUE, parte2);
}

TEST(LerXls, CadaRegistro) {
    // XF 0 to 3 map to formats 0, 164, 165 and 14, so cells with XF 1 or 3 read as dates and XF 2
    // uses an elapsed-time format.
    const std::string globais = formato(164, "dd/mm/yyyy") + formato(165, "[h]:mm") + xf(0) + xf(164) + xf(165) +
                                xf(14) + tabela_de_textos();
    // MULRK layout: row and first column, then one XF plus RK pair per cell, then the last column
    // (here 1, matching two cells from column 0).
    std::string mulrk = celula_biff(1, 0, 1).substr(0, 4);
    anexar_u16(mulrk, 1);
    // RK bit 1 marks an integer in the upper 30 bits: 45000 with XF 1 (dd/mm/yyyy) gives A2 as
    // 2023-03-15.
    anexar_u32(mulrk, (45000U << 2U) | 2U);
    anexar_u16(mulrk, 2);
    // RK bits 0 and 1 clear: these are the upper 32 bits of a double, giving 1.5. The test expects
    // the elapsed-time format of XF 2 to leave B2 a number.
    anexar_u32(mulrk, 0x3FF80000U);
    anexar_u16(mulrk, 1);
    // RK examples: (42<<2)|2 is the integer 42, and (1234<<2)|3 adds bit 0, dividing by 100 to
    // give 12.34. Error codes 0x07, 0x2A and 0x55 become #Div0, #NA and #Err85.
    const std::string folha =
        numero(0, 0, 0, 0.1) + rk(0, 1, (42U << 2U) | 2U) + rk(0, 2, (1234U << 2U) | 3U) + rk(0, 3, 0x3FF80000U) +
        registro_biff(MULRK, mulrk) +
        booleano(2, 0, 1, false) + booleano(2, 1, 0, false) + booleano(2, 2, 0x07, true) +
        booleano(2, 3, 0x2A, true) + booleano(2, 4, 0x55, true) +
        rotulo_comum(3, 0, 0) + rotulo_comum(3, 1, 1) + rotulo_comum(3, 2, 2) + rotulo_comum(3, 3, 3) +
        rotulo_comum(3, 4, 4) +
        registro_biff(LABEL, celula_biff(4, 0, 0) + texto_biff8("r\xF3tulo")) +
        formula(5, 0, 0, resultado_numero(7)) +
        formula(5, 1, 0, resultado_especial(0, 0)) + registro_biff(STRING, texto_biff8("f\xF3rmula")) +
        formula(5, 2, 0, resultado_especial(1, 1)) + formula(5, 3, 0, resultado_especial(2, 0x0F)) +
        formula(5, 4, 0, resultado_especial(3, 0)) + formula(5, 5, 3, resultado_numero(45292.75)) +
        // A chart embedded in the sheet brings its own substream.
        bof_biff(0x0600, 0x20) + numero(98, 25, 0, 1) + registro_biff(0x000A, "");
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", xls(globais, {folha}));
    auto livro = abrir_xls(pasta / "l.xls");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    EXPECT_EQ((*livro)->nomes_abas(), std::vector<std::string>{"Folha1"});
    auto aba = (*livro)->ler_aba(0);
    ASSERT_TRUE(aba) << aba.error().mensagem;
    // E4 (the empty shared text) and E6 (an empty formula result) yield no cell. No cell from the
    // chart's substream appears.
    EXPECT_EQ(descrever(*aba), (Descricao{
        "A1 n:0.1", "B1 n:42", "C1 n:12.34", "D1 n:1.5",
        "A2 d:2023-03-15", "B2 n:1.5",
        "A3 b:1", "B3 b:0", "C3 t:#Div0", "D3 t:#NA", "E3 t:#Err85",
        "A4 t:comum", "B4 t:a\xC3\xA7\xC3\xA3o", "C4 t:rico", "D4 t:divid\xC3\xA3",
        "A5 t:r\xC3\xB3tulo",
        "A6 n:7", "B6 t:f\xC3\xB3rmula", "C6 b:1", "D6 t:#Value", "F6 d:2024-01-01 18:00:00"}));
    // Bounds are zero-based: row 5 and column 5 are row 6 and column F. The chart's cell at row
    // 98, column 25 does not widen them.
    auto limites = (*livro)->limites_aba(0);
    ASSERT_TRUE(limites && *limites);
    EXPECT_EQ((*limites)->linha_final, 5U);
    EXPECT_EQ((*limites)->coluna_final, 5U);
}

TEST(LerXls, SistemaDe1904) {
    std::string modo;
    anexar_u16(modo, 1);
    // DATEMODE 1 selects the 1904 system. Both cells use XF 1, which maps to the built-in date
    // format 14.
    auto aba = primeira_aba(xls(registro_biff(DATEMODE, modo) + xf(0) + xf(14),
                                {numero(0, 0, 1, 0) + numero(0, 1, 1, 43538)}));
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(descrever(*aba), (Descricao{"A1 d:1904-01-01", "B1 d:2023-03-15"}));
    // The serial is reported in the 1900 system: 43538 plus the 1462-day offset gives 45000.
    EXPECT_EQ(aba->celulas_da_linha(0)[1].serial(), 45000);
}

// Excel 5 and 95: 8-bit texts in the workbook's code page.
TEST(LerXls, Biff5NaPaginaDeCodigo) {
    std::string pagina;
    // Code page 1251 for the workbook's 8-bit texts.
    anexar_u16(pagina, 1251);
    std::string rotulo = celula_biff(0, 0, 0);
    // A BIFF5 LABEL holds a 16-bit length and then the raw bytes, with no flags byte. The three
    // bytes must come out as UTF-8 through the code page.
    anexar_u16(rotulo, 3);
    rotulo += "\xCF\xF0\xE8";
    // Version 0x0500 and the stream name "Book" mark an Excel 5 or 95 file.
    const std::string fluxo =
        livro_biff8(registro_biff(0x0042, pagina), {registro_biff(LABEL, rotulo) + numero(0, 1, 0, 2.5)}, 0x0500);
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", montar_composto({{"Book", fluxo}}));
    auto livro = abrir_xls(pasta / "l.xls");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    EXPECT_EQ((*livro)->nomes_abas(), std::vector<std::string>{"Folha1"});
    auto aba = (*livro)->ler_aba(0);
    ASSERT_TRUE(aba) << aba.error().mensagem;
    EXPECT_EQ(descrever(*aba), (Descricao{"A1 t:\xD0\x9F\xD1\x80\xD0\xB8", "B1 n:2.5"}));
}

TEST(LerXls, SenhaEProtegido) {
    // A FILEPASS record in the globals marks an encrypted BIFF workbook.
    const std::string filepass = registro_biff(0x002F, std::string(6, '\0'));
    const struct {
        const char* nome;
        std::string bytes;
    } casos[] = {
        {"filepass", xls(filepass, {numero(0, 0, 0, 1)})},
        {"pacote", montar_composto({{"EncryptionInfo", std::string(600, 'i')},
                                    {"EncryptedPackage", std::string(700, 'p')}})},
    };
    for (const auto& caso : casos) {
        PastaTemporaria pasta;
        escrever_arquivo(pasta / "l.xls", caso.bytes);
        auto livro = abrir_xls(pasta / "l.xls");
        ASSERT_FALSE(livro) << caso.nome;
        // Both cases must fail to open with a Protegido error, not a Danificado one.
        EXPECT_TRUE(erro_de_planilha(livro.error(), pasta / "l.xls").e<erros::Protegido>()) << livro.error().mensagem;
    }
}

// A compound file whose DIFAT sector (200, past the streams) names itself
// as the next one.
std::string difat_circular() {
    std::string arquivo = montar_composto({{"Workbook", livro_biff8("", {""})}});
    // Pads the file to 242 sectors so sector 200 lies inside it. Sector n starts at (n + 1) * 512,
    // because the header takes the first 512 bytes.
    arquivo.resize(242 * 512, '\0');
    // The last of the 128 entries in sector 200 points to the next DIFAT sector; here it points to
    // 200 itself.
    por_u32(arquivo, (200 + 1) * 512 + 127 * 4, 200);
    // 237 FAT sectors need more than the 109 the header lists: 109 + 127 still leaves one, so a
    // second DIFAT sector is needed.
    por_u32(arquivo, 44, 237);
    // The first DIFAT sector is 200, and two DIFAT sectors are declared, so following the chain
    // returns to 200.
    por_u32(arquivo, 68, 200);
    por_u32(arquivo, 72, 2);
    return arquivo;
}

TEST(LerXls, DanosViramErroDoLeitor) {
    const std::string folha = numero(0, 0, 0, 1);
    const std::string bom = xls("", {folha});
    // Works on a copy, so each case damages its own bytes and leaves bom intact.
    const auto alterado = [](std::string b, std::size_t posicao, std::uint32_t v) {
        por_u32(b, posicao, v);
        return b;
    };
    std::string sst_curto;
    // Counts claim 0xFFFFFFFF strings, but no string follows, so any index finds nothing.
    anexar_u32(sst_curto, 0xFFFFFFFF);
    anexar_u32(sst_curto, 0xFFFFFFFF);
    std::string sst_cortado = sst_curto;
    // A string declaring 60000 characters, far past the record's end.
    anexar_u16(sst_cortado, 60000);
    sst_cortado += "\0abc";
    std::string mulrk = celula_biff(0, 0, 0).substr(0, 4);
    anexar_u16(mulrk, 0);
    anexar_u32(mulrk, 2);
    // The last column 7 disagrees with the single cell that starts at column 0.
    anexar_u16(mulrk, 7);
    // Each case needs a message containing trecho and a Danificado error. Sector 0 holds the FAT
    // and sector 1 (offset 1024) the directory; directory entries are 128 bytes. Column 300 lies
    // beyond the 256 columns of a BIFF8 sheet, and "registro longo" declares a 0xFFFF-byte NUMBER.
    const struct {
        const char* nome;
        std::string bytes;
        std::string_view trecho;
    } casos[] = {
        // The workbook stream is sectors 2 and 3 once it passes 512 bytes.
        {"fat circular", alterado(xls("", {folha + std::string(600, '\0')}), 512 + 8, 2), "cyclic sector chain"},
        {"fat fora", alterado(xls("", {folha + std::string(600, '\0')}), 512 + 8, 0x100000), "leaves the file"},
        {"fluxo enorme", alterado(bom, 1024 + 128 + 120, 0x7FFFFFFF), "stream larger than the file"},
        {"fat enorme", alterado(bom, 44, 0x00FFFFFF), "allocation table larger than the file"},
        {"diretorio circular", alterado(bom, 1024 + 128 + 72, 1), "broken directory tree"},
        {"difat circular", difat_circular(), "broken DIFAT chain"},
        {"cortado", bom.substr(0, 1100), "compound file"},
        {"registro longo", xls("", {folha + std::string("\x03\x02\xFF\xFF", 4)}), "record longer than its stream"},
        {"fora da grade", xls("", {numero(0, 300, 0, 1)}), "beyond the sheet grid"},
        {"texto comum cortado", xls(registro_biff(SST, sst_cortado), {folha}), "shared string beyond its record"},
        {"indice de texto", xls(registro_biff(SST, sst_curto), {rotulo_comum(0, 0, 5)}), "shared string index"},
        {"mulrk", xls("", {registro_biff(MULRK, mulrk)}), "MULRK"},
        {"biff antigo", std::string("\x09\x00\x04\x00\x00\x00\x10\x00", 8) + std::string(600, '\0'), "BIFF2-4"},
        {"nao e xls", std::string(600, 'x'), "not a compound file"},
    };
    for (const auto& caso : casos) {
        auto aba = primeira_aba(caso.bytes);
        ASSERT_FALSE(aba) << caso.nome;
        EXPECT_NE(aba.error().mensagem.find(caso.trecho), std::string::npos) << caso.nome << ": " << aba.error().mensagem;
        EXPECT_TRUE(erro_de_planilha(aba.error(), "x.xls").e<erros::Danificado>()) << caso.nome;
    }
    std::string posicao_errada = livro_biff8("", {folha});
    por_u32(posicao_errada, 24, 0x00FFFFFF);  // the BOUNDSHEET's offset
    auto aba = primeira_aba(montar_composto({{"Workbook", posicao_errada}}));
    ASSERT_FALSE(aba);
    EXPECT_NE(aba.error().mensagem.find("sheet offset"), std::string::npos) << aba.error().mensagem;
}

// Where the BOUNDSHEET of sheet i keeps its substream's offset, in a stream
// made by livro_biff8 with sheets named Folha1 to Folha9.
std::size_t posicao_da_folha(std::size_t i) { return bof_biff(0x0600, 5).size() + i * 18 + 4; }

// Reads a little-endian 32-bit value, the counterpart of por_u32.
std::uint32_t u32_em(const std::string& b, std::size_t posicao) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[posicao + k])) << (8 * k);
    return v;
}

// Each sheet is read on its own: two BOUNDSHEETs naming one substream would
// read it twice, and a small file could name its largest sheet thousands of
// times. Such a workbook is damaged, as XLSX and XLSB ones whose sheets share
// a part are.
TEST(LerXls, DuasFolhasNoMesmoSubfluxoSaoDano) {
    std::string fluxo = livro_biff8("", {numero(0, 0, 0, 1), numero(0, 0, 0, 2), numero(0, 0, 0, 3)});
    // Sheet 3's BOUNDSHEET now points to sheet 1's substream.
    por_u32(fluxo, posicao_da_folha(2), u32_em(fluxo, posicao_da_folha(0)));
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", montar_composto({{"Workbook", fluxo}}));
    auto livro = abrir_xls(pasta / "l.xls");
    // The message is built only if the open unexpectedly succeeded, so the dereference only
    // happens then.
    ASSERT_FALSE(livro) << "opened with " << (*livro)->nomes_abas().size() << " sheets";
    EXPECT_NE(livro.error().mensagem.find("two sheets share one substream"), std::string::npos) << livro.error().mensagem;
    EXPECT_TRUE(erro_de_planilha(livro.error(), "l.xls").e<erros::Danificado>());
    auto lida = ler_livro(pasta / "l.xls");
    ASSERT_FALSE(lida);
    EXPECT_TRUE(lida.error().e<erros::Danificado>());

    // Chart sheets hold no cells and are never read: naming one substream is harmless.
    std::string graficos = livro_biff8("", {"", ""});
    // The byte after the 4-byte offset and the visibility byte is the sheet type; 0x02 marks a
    // chart.
    graficos[posicao_da_folha(0) + 5] = '\x02';
    graficos[posicao_da_folha(1) + 5] = '\x02';
    por_u32(graficos, posicao_da_folha(1), u32_em(graficos, posicao_da_folha(0)));
    escrever_arquivo(pasta / "g.xls", montar_composto({{"Workbook", graficos}}));
    auto com_graficos = abrir_xls(pasta / "g.xls");
    ASSERT_TRUE(com_graficos) << com_graficos.error().mensagem;
    EXPECT_EQ((*com_graficos)->nomes_abas(), (std::vector<std::string>{"Folha1", "Folha2"}));
}

// A sheet whose offset falls inside another sheet's records (at bytes that
// read as a BOF) would read the rest of that sheet again; with many such
// sheets a small file costs its largest sheet many times. Each sheet's
// records end where the next substream begins, so the two overlap and the
// workbook is damaged.
TEST(LerXls, FolhaQueInvadeAProximaEhDano) {
    // An unknown record whose data is a whole BOF record: the second sheet starts there.
    const std::string escondido = registro_biff(0x1234, bof_biff(0x0600, 0x10));
    // The first sheet starts with the unknown record that hides a BOF, then has two cells; the
    // second sheet has one cell.
    std::string fluxo = livro_biff8("", {escondido + numero(0, 0, 0, 1) + numero(1, 0, 0, 2), numero(5, 5, 0, 9)});
    // Skips sheet 1's own BOF and then the 4-byte header of the unknown record, landing on the
    // hidden BOF.
    por_u32(fluxo, posicao_da_folha(1), u32_em(fluxo, posicao_da_folha(0)) + bof_biff(0x0600, 0x10).size() + 4);
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", montar_composto({{"Workbook", fluxo}}));
    auto livro = abrir_xls(pasta / "l.xls");
    ASSERT_TRUE(livro) << livro.error().mensagem;
    auto primeira = (*livro)->ler_aba(0);
    // Sheet 1 is cut at sheet 2's start, in the middle of the 0x1234 record, so that record no
    // longer fits.
    ASSERT_FALSE(primeira) << "read " << testing::PrintToString(descrever(*primeira));
    EXPECT_NE(primeira.error().mensagem.find("record longer than its stream"), std::string::npos)
        << primeira.error().mensagem;
    // Bounds for the broken sheet are reported as failing, not as empty.
    EXPECT_FALSE((*livro)->limites_aba(0));
    auto lida = ler_livro(pasta / "l.xls");
    ASSERT_FALSE(lida);
    EXPECT_TRUE(lida.error().e<erros::Danificado>());
}

// Sheets laid out one after another, each ending in its EOF, read as before:
// the bound each gets is where the next begins.
TEST(LerXls, FolhasSeguidasLidasCadaUmaSoComOQueEhSeu) {
    // The empty middle sheet checks that a bound at the next BOF still reads a sheet with no
    // cells.
    const std::string fluxo = livro_biff8("", {numero(0, 0, 0, 1), "", numero(2, 1, 0, 3)});
    PastaTemporaria pasta;
    escrever_arquivo(pasta / "l.xls", montar_composto({{"Workbook", fluxo}}));
    auto lida = ler_livro(pasta / "l.xls");
    ASSERT_TRUE(lida) << texto_do_erro(lida.error());
    ASSERT_EQ(lida->abas.size(), 3U);
    EXPECT_EQ(descrever(lida->abas[0]), Descricao{"A1 n:1"});
    // The empty sheet yields no cells and does not take any from its neighbours.
    EXPECT_EQ(descrever(lida->abas[1]), Descricao{});
    EXPECT_EQ(descrever(lida->abas[2]), Descricao{"B3 n:3"});
}

}  // namespace
}  // namespace conversao::planilha
