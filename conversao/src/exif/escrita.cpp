/*
 * Builds a fresh TIFF structure from loose fields. escrever_exif drops the fields in
 * tag_nao_escrita, turns each remaining field into an Entrada with entrada_de, and groups the
 * entries by IFD kind. acrescentar_ponteiros then adds the sub-IFD pointers, and each table is
 * sorted. dispor fixes every offset, and gravar_tabela fills a zeroed buffer. The steps must run
 * in this order: pointers change table sizes, and gravar_tabela reads the offsets that dispor
 * stores in `onde` and in each entry's posicao_do_valor.
 */
#include "exif/escrita.hpp"

#include <algorithm>
#include <array>

namespace conversao {

namespace {

// The largest 32-bit value. A count equal to it cannot gain a closing zero, and the block may end
// at most one byte past it, so every offset still fits in 32 bits.
constexpr std::uint64_t MAIOR_32 = 0xFFFFFFFF;
// The entry count of a table is written as 16 bits.
constexpr std::size_t MAIS_ENTRADAS = 65535;
constexpr std::size_t TABELAS = 4;  // TIFF (IFD0), Exif, GPS, Interoperability, in block order

// One entry of a table being written. `dados` is a view into the caller's bytes, so those bytes
// must stay alive until the block is written.
struct Entrada {
    std::uint16_t tag = 0;
    std::uint16_t tipo = 0;
    std::uint32_t contagem = 0;
    std::span<const unsigned char> dados;
    bool zero_final = false;              // an ASCII value that lacked its closing zero
    std::optional<TipoIfd> aponta;        // a pointer to that sub-IFD's table
    std::uint64_t posicao_do_valor = 0;   // for values longer than 4 bytes

    // A pointer always takes 4 bytes, and its value comes from the target table's offset. For
    // example, ASCII "abc" without a zero takes 3 + 1 = 4 bytes, so it still fits inside the
    // entry.
    std::uint64_t tamanho() const { return aponta ? 4 : dados.size() + (zero_final ? 1 : 0); }
};

using Tabelas = std::array<std::vector<Entrada>, TABELAS>;

std::size_t indice(TipoIfd ifd) { return static_cast<std::size_t>(ifd); }

std::optional<Entrada> entrada_de(const CampoEscrito& campo) {
    const std::size_t unidade = tamanho_do_tipo(campo.tipo);
    // A field is refused when its type is unknown or its size does not match its type and count. A
    // SHORT with count 3 must bring exactly 6 bytes, and the product is taken in 64 bits so it
    // cannot overflow.
    if (unidade == 0 || campo.dados.size() != std::uint64_t{campo.contagem} * unidade) return std::nullopt;
    Entrada e{campo.tag, campo.tipo, campo.contagem, campo.dados, false, std::nullopt, 0};
    // An empty ASCII value stays at count 0 and gains no zero. A count of MAIOR_32 would wrap when
    // incremented, so that field is refused.
    if (campo.tipo == TIPO_ASCII && !campo.dados.empty() && campo.dados.back() != 0) {
        if (campo.contagem == MAIOR_32) return std::nullopt;
        e.zero_final = true;
        ++e.contagem;
    }
    return e;
}

void acrescentar_ponteiros(Tabelas& t) {
    const auto ponteiro = [](std::uint16_t tag, TipoIfd alvo) {
        return Entrada{tag, TIPO_LONG, 1, {}, false, alvo, 0};
    };
    auto& ifd0 = t[indice(TipoIfd::tiff)];
    auto& exif = t[indice(TipoIfd::exif)];
    // Interop is handled first: an Exif table holding only the Interop pointer is then non-empty,
    // so IFD0 still gets its Exif pointer.
    if (!t[indice(TipoIfd::interoperabilidade)].empty()) {
        exif.push_back(ponteiro(TAG_PONTEIRO_INTEROP, TipoIfd::interoperabilidade));
    }
    if (!exif.empty()) ifd0.push_back(ponteiro(TAG_PONTEIRO_EXIF, TipoIfd::exif));
    if (!t[indice(TipoIfd::gps)].empty()) ifd0.push_back(ponteiro(TAG_PONTEIRO_GPS, TipoIfd::gps));
}

// Where each table and each long value goes; nothing when an IFD is too long
// or an offset passes 32 bits. IFD0 is always written, even empty.
std::optional<std::array<std::uint64_t, TABELAS>> dispor(Tabelas& t, std::uint64_t& fim) {
    std::array<std::uint64_t, TABELAS> onde{};
    // The tables start right after the 8-byte header, and each takes 2 + 12n + 4 bytes. For
    // example, IFD0 with 3 entries at 8 ends at 8 + 2 + 36 + 4 = 50. Every table size is even, so
    // tables stay on even offsets.
    fim = 8;
    for (std::size_t i = 0; i < TABELAS; ++i) {
        if (t[i].size() > MAIS_ENTRADAS) return std::nullopt;
        // An empty sub-table keeps offset 0. No pointer refers to it, because
        // acrescentar_ponteiros adds pointers only to non-empty tables.
        if (i != 0 && t[i].empty()) continue;
        onde[i] = fim;
        fim += 2 + 12 * t[i].size() + 4;
    }
    for (auto& tabela : t) {
        for (auto& e : tabela) {
            if (e.tamanho() <= 4) continue;
            // The padding byte stays zero because the buffer starts zero-filled.
            fim += fim % 2;
            e.posicao_do_valor = fim;
            fim += e.tamanho();
        }
    }
    // When fim is at most 2^32, every position stored before it is below 2^32, so the 32-bit casts
    // in gravar_tabela keep them exact.
    if (fim > MAIOR_32 + 1) return std::nullopt;
    return onde;
}

void gravar_valor(unsigned char* destino, const Entrada& e) {
    std::copy(e.dados.begin(), e.dados.end(), destino);
    if (e.zero_final) destino[e.dados.size()] = 0;
}

// The cast of the table size to 16 bits is exact because dispor refused any table with more than
// 65,535 entries.
void gravar_tabela(std::vector<unsigned char>& bloco, std::uint64_t pos, const std::vector<Entrada>& tabela,
                   const std::array<std::uint64_t, TABELAS>& onde, OrdemBytes ordem) {
    unsigned char* p = bloco.data() + pos;
    gravar16(p, static_cast<std::uint16_t>(tabela.size()), ordem);
    p += 2;
    for (const Entrada& e : tabela) {
        gravar16(p, e.tag, ordem);
        gravar16(p + 2, e.tipo, ordem);
        gravar32(p + 4, e.contagem, ordem);
        if (e.aponta) {
            gravar32(p + 8, static_cast<std::uint32_t>(onde[indice(*e.aponta)]), ordem);
        } else if (e.tamanho() <= 4) {
            gravar_valor(p + 8, e);  // left-aligned; the rest stays zero
        } else {
            gravar32(p + 8, static_cast<std::uint32_t>(e.posicao_do_valor), ordem);
            // The value bytes go to the position dispor reserved for them, past all tables.
            gravar_valor(bloco.data() + e.posicao_do_valor, e);
        }
        p += 12;
    }
    // The next-IFD offset stays 0: there is never an IFD1.
}

}  // namespace

bool tag_nao_escrita(TipoIfd ifd, std::uint16_t tag) {
    constexpr std::array<std::uint16_t, 14> SEM_ESCRITA_IFD0 = {
        0x0111, 0x0117,                   // StripOffsets, StripByteCounts
        0x0144, 0x0145,                   // TileOffsets, TileByteCounts
        0x0201, 0x0202,                   // JPEGInterchangeFormat and its length
        0x014A,                           // SubIFDs
        0x0120, 0x0121,                   // FreeOffsets, FreeByteCounts
        0x0207, 0x0208, 0x0209,           // JPEG Q, DC and AC tables
        TAG_PONTEIRO_EXIF, TAG_PONTEIRO_GPS,
    };
    if (ifd == TipoIfd::exif) return tag == TAG_PONTEIRO_INTEROP;
    return ifd == TipoIfd::tiff && std::ranges::find(SEM_ESCRITA_IFD0, tag) != SEM_ESCRITA_IFD0.end();
}

// A single malformed field makes the whole write fail, and no partial block comes out.
std::optional<std::vector<unsigned char>> escrever_exif(OrdemBytes ordem, std::span<const CampoEscrito> campos) {
    Tabelas tabelas;
    for (const CampoEscrito& campo : campos) {
        if (tag_nao_escrita(campo.ifd, campo.tag)) continue;
        auto entrada = entrada_de(campo);
        if (!entrada) return std::nullopt;
        tabelas[indice(campo.ifd)].push_back(*entrada);
    }
    acrescentar_ponteiros(tabelas);
    for (auto& tabela : tabelas) {
        // The sort is stable, so fields with equal tags keep their input order, and the added
        // pointer entries fall into their tag position.
        std::ranges::stable_sort(tabela, {}, &Entrada::tag);
    }
    std::uint64_t fim = 0;
    const auto onde = dispor(tabelas, fim);
    if (!onde) return std::nullopt;

    std::vector<unsigned char> bloco(fim, 0);
    // The header is "II" or "MM", then 42, then IFD0's offset of 8, which matches where dispor
    // placed IFD0.
    bloco[0] = bloco[1] = ordem == OrdemBytes::ii ? 'I' : 'M';
    gravar16(bloco.data() + 2, 42, ordem);
    gravar32(bloco.data() + 4, 8, ordem);
    for (std::size_t i = 0; i < TABELAS; ++i) {
        // The same tables dispor placed are written here: IFD0 always, and a sub-table only when
        // it is non-empty.
        if (i == 0 || !tabelas[i].empty()) gravar_tabela(bloco, (*onde)[i], tabelas[i], *onde, ordem);
    }
    return bloco;
}

}  // namespace conversao
