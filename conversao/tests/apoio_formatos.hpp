// Builders for the binary workbook formats, for damage no office program
// would write and for the XLSB twin that nothing in Debian writes: compound
// files, BIFF records, and XLSB packages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apoio_planilha.hpp"

namespace conversao::teste {

// Appends the low 16 bits of v little-endian, low byte first, and drops any higher bits: 0x12345
// appends 45 23.
inline void anexar_u16(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFFU);
    b += static_cast<char>((v >> 8U) & 0xFFU);
}

// Writes the low half and then the high half, so 0x11223344 comes out as 44 33 22 11.
inline void anexar_u32(std::string& b, std::uint32_t v) {
    anexar_u16(b, v & 0xFFFFU);
    anexar_u16(b, v >> 16U);
}

// Copies the double's 64 bits into an integer through memcpy, then writes them little-endian with
// the low word first.
inline void anexar_f64(std::string& b, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    anexar_u32(b, static_cast<std::uint32_t>(bits));
    anexar_u32(b, static_cast<std::uint32_t>(bits >> 32U));
}

// Overwrites the four bytes at posicao with v little-endian, to patch a value that is known only
// once later bytes exist; posicao must not be past the end of b.
inline void por_u32(std::string& b, std::size_t posicao, std::uint32_t v) {
    std::string valor;
    anexar_u32(valor, v);
    b.replace(posicao, 4, valor);
}

// ASCII (or Latin-1) text as UTF-16LE code units.
inline std::string utf16(std::string_view latin1) {
    // Each byte becomes one code unit with a zero high byte, so only Latin-1 maps correctly: "AB"
    // gives 41 00 42 00.
    std::string b;
    for (const char c : latin1) anexar_u16(b, static_cast<unsigned char>(c));
    return b;
}

// One stream of the compound file: its directory name and its whole contents.
struct FluxoComposto {
    std::string nome;
    std::string dados;
};

// A version 3 compound file with 512-byte sectors: sector 0 holds the FAT,
// sector 1 the directory (so at most three streams), then each stream in
// consecutive sectors. The mini stream cutoff is 0, so every stream lives in
// regular sectors. FAT entry i sits at byte 512 + 4 i.
inline std::string montar_composto(const std::vector<FluxoComposto>& fluxos) {
    // FIM ends each sector chain and names an absent start sector; LIVRE fills every unused FAT,
    // DIFAT and sibling slot.
    constexpr std::uint32_t FIM = 0xFFFFFFFE;
    constexpr std::uint32_t LIVRE = 0xFFFFFFFF;
    std::string cabecalho("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    cabecalho += std::string(16, '\0');
    anexar_u16(cabecalho, 0x3E);
    anexar_u16(cabecalho, 3);
    anexar_u16(cabecalho, 0xFFFE);
    anexar_u16(cabecalho, 9);
    anexar_u16(cabecalho, 6);
    cabecalho += std::string(10, '\0');
    anexar_u32(cabecalho, 1);     // FAT sectors
    anexar_u32(cabecalho, 1);     // first directory sector
    anexar_u32(cabecalho, 0);
    anexar_u32(cabecalho, 0);     // mini stream cutoff
    anexar_u32(cabecalho, FIM);   // mini FAT
    anexar_u32(cabecalho, 0);
    anexar_u32(cabecalho, FIM);   // DIFAT
    anexar_u32(cabecalho, 0);
    // The first DIFAT slot sits at byte 76; the loop below fills the other 108 slots with LIVRE,
    // so the header ends at byte 512.
    anexar_u32(cabecalho, 0);     // the FAT is sector 0
    while (cabecalho.size() < 512) anexar_u32(cabecalho, LIVRE);

    // Entries 0 and 1 cover the FAT and directory sectors, and the directory's chain is one sector
    // long; stream sectors are numbered from 2, which matches the order of the bytes returned.
    std::vector<std::uint32_t> fat{0xFFFFFFFD, FIM};
    std::string diretorio;
    // Builds one 128-byte directory entry: the name padded to 64 bytes, its length in bytes
    // including the terminator ("Root Entry" gives 22, an empty name 2), type, a flag byte, left
    // sibling LIVRE, right sibling, child, zeros up to byte 116, start sector, size, and a zero
    // high size word.
    const auto entrada = [&](std::string_view nome, std::uint8_t tipo, std::uint32_t filho, std::uint32_t direita,
                             std::uint32_t inicio, std::uint32_t tamanho) {
        std::string e = utf16(nome);
        e.resize(64, '\0');
        anexar_u16(e, static_cast<std::uint32_t>(2 * nome.size() + 2));
        e += static_cast<char>(tipo);
        e += '\1';
        anexar_u32(e, LIVRE);
        anexar_u32(e, direita);
        anexar_u32(e, filho);
        e.resize(116, '\0');
        anexar_u32(e, inicio);
        anexar_u32(e, tamanho);
        anexar_u32(e, 0);
        diretorio += e;
    };
    // The root is entry 0, and its child is entry 1 when any stream exists; stream i is entry i +
    // 1.
    entrada("Root Entry", 5, fluxos.empty() ? LIVRE : 1, LIVRE, FIM, 0);
    std::string dados;
    for (std::size_t i = 0; i < fluxos.size(); ++i) {
        const auto primeiro = static_cast<std::uint32_t>(fat.size());
        // Rounds up to whole sectors: 1000 bytes need 2, and an empty stream needs none, so its
        // start is FIM.
        const std::size_t setores = (fluxos[i].dados.size() + 511) / 512;
        for (std::size_t k = 0; k < setores; ++k) {
            // Chains the stream's sectors in order. A 2-sector first stream gets FAT entries 2 and
            // 3, holding 3 and FIM.
            fat.push_back(k + 1 < setores ? primeiro + static_cast<std::uint32_t>(k) + 1 : FIM);
        }
        // Streams hang from the root as a chain of right siblings: entry i + 1 points to i + 2,
        // and the last points to LIVRE.
        const std::uint32_t proximo = i + 1 < fluxos.size() ? static_cast<std::uint32_t>(i + 2) : LIVRE;
        entrada(fluxos[i].nome, 2, LIVRE, proximo, setores == 0 ? FIM : primeiro,
                static_cast<std::uint32_t>(fluxos[i].dados.size()));
        std::string d = fluxos[i].dados;
        // Padding to whole sectors keeps each following stream at the sector its FAT chain names.
        d.resize(setores * 512, '\0');
        dados += d;
    }
    while (diretorio.size() < 512) entrada("", 0, LIVRE, LIVRE, FIM, 0);
    std::string tabela;
    for (const std::uint32_t v : fat) anexar_u32(tabela, v);
    while (tabela.size() < 512) anexar_u32(tabela, LIVRE);
    return cabecalho + tabela + diretorio + dados;
}

// One BIFF record.
inline std::string registro_biff(std::uint16_t tipo, std::string_view dados) {
    // A four-byte header of type and data length, both little-endian, then the data.
    std::string r;
    anexar_u16(r, tipo);
    anexar_u16(r, static_cast<std::uint32_t>(dados.size()));
    r += dados;
    return r;
}

// Sixteen data bytes: version, substream type (livro_biff8 passes 5 for the globals and 0x10 for
// sheets), then zeros.
inline std::string bof_biff(std::uint16_t versao, std::uint16_t tipo) {
    std::string d;
    anexar_u16(d, versao);
    anexar_u16(d, tipo);
    d += std::string(12, '\0');
    return registro_biff(0x0809, d);
}

// A cell record's row, column and XF.
inline std::string celula_biff(std::uint32_t linha, std::uint32_t coluna, std::uint32_t xf) {
    std::string d;
    anexar_u16(d, linha);
    anexar_u16(d, coluna);
    anexar_u16(d, xf);
    return d;
}

// A BIFF8 text with a two-byte count, stored one byte per character.
inline std::string texto_biff8(std::string_view latin1) {
    // Two-byte count, a zero flag byte for one byte per character, then the characters: "ab" gives
    // 02 00 00 'a' 'b'.
    std::string d;
    anexar_u16(d, static_cast<std::uint32_t>(latin1.size()));
    d += '\0';
    d += latin1;
    return d;
}

// A BIFF8 (or, by its version, BIFF5) workbook stream: the globals records given (BOUNDSHEETs are made
// here, one per sheet body), then each sheet's records between BOF and EOF.
inline std::string livro_biff8(const std::string& globais, const std::vector<std::string>& folhas,
                               std::uint16_t versao = 0x0600) {
    // Builds a sheet's record: its BOF's offset in the stream, two zero bytes, the name length and
    // the name "FolhaN". Only BIFF8 adds a zero byte before the name.
    const auto boundsheet = [versao](std::uint32_t posicao, std::size_t n) {
        std::string d;
        anexar_u32(d, posicao);
        d += '\0';
        d += '\0';
        const std::string nome = "Folha" + std::to_string(n + 1);
        d += static_cast<char>(nome.size());
        if (versao == 0x0600) d += '\0';
        d += nome;
        return registro_biff(0x0085, d);
    };
    // BOUNDSHEETs need the sheets' offsets but come before the sheets. A record's size does not
    // depend on its offset, so measuring it with 0 is exact. The + 4 is the globals' empty closing
    // record. For BIFF8 with empty globals and one sheet: 20 + 0 + 4 + 18 gives 42, where the
    // sheet's BOF starts.
    std::size_t tamanho_globais = bof_biff(versao, 5).size() + globais.size() + 4;
    for (std::size_t i = 0; i < folhas.size(); ++i) tamanho_globais += boundsheet(0, i).size();
    std::string fluxo = bof_biff(versao, 5) + globais;
    std::string corpos;
    for (std::size_t i = 0; i < folhas.size(); ++i) {
        // A sheet's offset is the globals' size plus the bodies built before it.
        fluxo += boundsheet(static_cast<std::uint32_t>(tamanho_globais + corpos.size()), i);
        corpos += bof_biff(versao, 0x10) + folhas[i] + registro_biff(0x000A, "");
    }
    return fluxo + registro_biff(0x000A, "") + corpos;
}

// UTF-8 text (characters of the BMP) as UTF-16LE code units.
inline std::string utf16_de_utf8(std::string_view t) {
    // Decodes by lead byte only. Leads from 0xE0 take 4 bits and two 6-bit continuations, so E2 82
    // AC gives 0x20AC. Leads from 0xC0 take 5 + 6 bits, so C3 A9 gives 0xE9. Any other byte is
    // taken as is.
    std::string b;
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        std::uint32_t u = c;
        std::size_t n = 1;
        if (c >= 0xE0) {
            u = ((c & 0x0FU) << 12U) | ((static_cast<unsigned char>(t[i + 1]) & 0x3FU) << 6U) |
                (static_cast<unsigned char>(t[i + 2]) & 0x3FU);
            n = 3;
        } else if (c >= 0xC0) {
            u = ((c & 0x1FU) << 6U) | (static_cast<unsigned char>(t[i + 1]) & 0x3FU);
            n = 2;
        }
        anexar_u16(b, u);
        i += n;
    }
    return b;
}

// One XLSB record: its type and size in seven-bit groups, then the data.
inline std::string registro_xlsb(std::uint32_t tipo, std::string_view dados) {
    std::string r;
    // A type under 0x80 takes one byte. A larger one takes two: the low 7 bits with the high bit
    // set, then type >> 7, so 0x116 gives 96 02.
    r += static_cast<char>(tipo < 0x80 ? tipo : ((tipo & 0x7FU) | 0x80U));
    if (tipo >= 0x80) r += static_cast<char>(tipo >> 7U);
    std::uint32_t tamanho = static_cast<std::uint32_t>(dados.size());
    // The size goes in 7-bit groups, lowest first, with the high bit set on every group but the
    // last: 200 gives C8 01, and an empty record still gets one 00 byte.
    do {
        const auto baixo = static_cast<char>(tamanho & 0x7FU);
        tamanho >>= 7U;
        r += static_cast<char>(tamanho != 0 ? (baixo | '\x80') : baixo);
    } while (tamanho != 0);
    return r + std::string(dados);
}

// XLWideString.
inline std::string texto_xlsb(std::string_view utf8) {
    std::string d;
    const std::string unidades = utf16_de_utf8(utf8);
    // The count is in UTF-16 code units, not bytes: "rId1" gives 04 00 00 00 and then 8 bytes.
    anexar_u32(d, static_cast<std::uint32_t>(unidades.size() / 2));
    return d + unidades;
}

// A cell record's column and style.
inline std::string celula_xlsb(std::uint32_t coluna, std::uint32_t estilo) {
    std::string d;
    anexar_u32(d, coluna);
    anexar_u32(d, estilo);
    return d;
}

inline std::string linha_xlsb(std::uint32_t linha) {
    std::string d;
    anexar_u32(d, linha);
    // A type 0 record of 17 bytes: the row index and 13 zero bytes.
    return registro_xlsb(0x00, d + std::string(13, '\0'));
}

struct FolhaXlsb {
    std::string nome;
    std::string registros;  // between BrtBeginSheetData and BrtEndSheetData
    bool oculta = false;
};

// An XLSB package: workbook.bin with its sheets, shared strings and styles
// (number formats given as (id, code), then one cell XF per format id).
inline std::vector<ParteZip> livro_xlsb(const std::vector<FolhaXlsb>& folhas, const std::vector<std::string>& textos,
                                       const std::vector<std::pair<std::uint32_t, std::string>>& formatos,
                                       const std::vector<std::uint32_t>& xfs, bool sistema_1904) {
    const std::string tipo = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string propriedades;
    // The first four bytes carry 1 for the 1904 date system, else 0, followed by eight zero bytes.
    anexar_u32(propriedades, sistema_1904 ? 1 : 0);
    std::string livro = registro_xlsb(0x83, "") + registro_xlsb(0x99, propriedades + std::string(8, '\0'));
    std::string relacoes = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<ParteZip> partes;
    for (std::size_t i = 0; i < folhas.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        std::string d;
        anexar_u32(d, folhas[i].oculta ? 1 : 0);
        anexar_u32(d, static_cast<std::uint32_t>(i + 1));
        // Sheet record: hidden flag, sheet id i + 1, the relationship id "rIdN" and the name. The
        // id must match the Relationship appended next, which points at worksheets/sheetN.bin.
        livro += registro_xlsb(0x9C, d + texto_xlsb("rId" + n) + texto_xlsb(folhas[i].nome));
        relacoes += "<Relationship Id=\"rId" + n + "\" Type=\"" + tipo + "worksheet\" Target=\"worksheets/sheet" + n + ".bin\"/>";
        // The caller's records go between 0x91 and 0x92, the sheet-data bounds named in FolhaXlsb,
        // inside the sheet's own 0x81 / 0x82 pair.
        partes.push_back({"xl/worksheets/sheet" + n + ".bin", registro_xlsb(0x81, "") + registro_xlsb(0x91, "") +
                                                                folhas[i].registros + registro_xlsb(0x92, "") +
                                                                registro_xlsb(0x82, "")});
    }
    std::string sst = registro_xlsb(0x9F, std::string(8, '\0'));
    // Each text is a 0x13 record: a zero flag byte, then the wide string, in the order of textos.
    for (const std::string& t : textos) sst += registro_xlsb(0x13, std::string(1, '\0') + texto_xlsb(t));
    std::string estilos = registro_xlsb(0x116, "");
    for (const auto& [id, codigo] : formatos) {
        std::string d;
        anexar_u16(d, id);
        estilos += registro_xlsb(0x2C, d + texto_xlsb(codigo));
    }
    estilos += registro_xlsb(0x272, std::string(4, '\0')) + registro_xlsb(0x2F, std::string(16, '\0')) +
               registro_xlsb(0x273, "") + registro_xlsb(0x269, std::string(4, '\0'));
    // Each XF record has a zero 16-bit field, the number format id, then 12 zero bytes. They
    // follow in order, so entry k of xfs becomes cell XF k.
    for (const std::uint32_t id : xfs) {
        std::string d;
        anexar_u16(d, 0);
        anexar_u16(d, id);
        estilos += registro_xlsb(0x2F, d + std::string(12, '\0'));
    }
    estilos += registro_xlsb(0x26A, "");
    // The ids rS and rE only need to differ from the sheets' rIdN within this one rels file.
    relacoes += "<Relationship Id=\"rS\" Type=\"" + tipo + "sharedStrings\" Target=\"sharedStrings.bin\"/>";
    relacoes += "<Relationship Id=\"rE\" Type=\"" + tipo + "styles\" Target=\"styles.bin\"/>";
    partes.push_back({"xl/sharedStrings.bin", sst + registro_xlsb(0xA0, "")});
    partes.push_back({"xl/styles.bin", estilos});
    // The package's root relationship points at xl/workbook.bin as the office document.
    partes.push_back({"_rels/.rels",
                      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      "<Relationship Id=\"rId1\" Type=\"" + tipo + "officeDocument\" Target=\"xl/workbook.bin\"/>"
                      "</Relationships>"});
    // The workbook stream is closed with 0x84 after all the sheet records.
    partes.push_back({"xl/workbook.bin", livro + registro_xlsb(0x84, "")});
    partes.push_back({"xl/_rels/workbook.bin.rels", relacoes + "</Relationships>"});
    return partes;
}

}  // namespace conversao::teste
