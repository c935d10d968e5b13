// Where each container keeps its EXIF block. Every walk is bounded by the
// file's bytes and gives up on the first damaged structure.
#include <algorithm>
#include <cstring>
#include <string_view>

#include <zlib.h>

#include "exif/exif.hpp"

namespace conversao {

namespace {

using namespace std::literals;
using Bytes = std::span<const unsigned char>;

// Containers are recognised from this many first bytes.
constexpr std::size_t INICIO_RECONHECIDO = 4096;

bool comeca_com(Bytes b, std::uint64_t pos, std::string_view texto) {
    return cabe(b, pos, texto.size()) && std::memcmp(b.data() + pos, texto.data(), texto.size()) == 0;
}

bool e_tiff(Bytes b) { return comeca_com(b, 0, "II*\0"sv) || comeca_com(b, 0, "MM\0*"sv); }

// JPEG markers that stand alone, without a length field.
bool marcador_sem_tamanho(unsigned char m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

// The first APP1 segment whose payload begins with "Exif" 00 00; the walk
// ends at the first scan or the end of the image.
std::optional<Bytes> exif_do_jpeg(Bytes b) {
    std::uint64_t pos = 2;
    while (cabe(b, pos, 2)) {
        if (b[pos] != 0xFF) return std::nullopt;
        const unsigned char marcador = b[pos + 1];
        if (marcador == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marcador == 0xD9 || marcador == 0xDA) return std::nullopt;
        if (marcador_sem_tamanho(marcador)) {
            pos += 2;
            continue;
        }
        const auto tamanho = ler16(b, pos + 2, OrdemBytes::mm);
        if (!tamanho || *tamanho < 2 || !cabe(b, pos + 4, *tamanho - 2u)) return std::nullopt;
        const Bytes carga = b.subspan(pos + 4, *tamanho - 2u);
        if (marcador == 0xE1 && comeca_com(carga, 0, "Exif\0\0"sv)) return carga.subspan(6);
        pos += 2u + *tamanho;
    }
    return std::nullopt;
}

// The data of the first eXIf chunk whose CRC holds.
std::optional<Bytes> exif_do_png(Bytes b) {
    std::uint64_t pos = 8;
    while (cabe(b, pos, 12)) {
        const std::uint32_t tamanho = *ler32(b, pos, OrdemBytes::mm);
        if (!cabe(b, pos + 8, std::uint64_t{tamanho} + 4)) return std::nullopt;
        const Bytes tipo_e_dados = b.subspan(pos + 4, 4 + std::size_t{tamanho});
        if (comeca_com(tipo_e_dados, 0, "IEND")) return std::nullopt;
        if (comeca_com(tipo_e_dados, 0, "eXIf")) {
            const uLong crc = crc32(0, tipo_e_dados.data(), static_cast<uInt>(tipo_e_dados.size()));
            if (crc != *ler32(b, pos + 8 + tamanho, OrdemBytes::mm)) return std::nullopt;
            return tipo_e_dados.subspan(4);
        }
        pos += 12 + std::uint64_t{tamanho};
    }
    return std::nullopt;
}

// The data of the first EXIF chunk inside the RIFF size.
std::optional<Bytes> exif_do_webp(Bytes b) {
    const std::uint64_t fim = std::min<std::uint64_t>(b.size(), 8 + std::uint64_t{*ler32(b, 4, OrdemBytes::ii)});
    const Bytes riff = b.first(fim);
    std::uint64_t pos = 12;
    while (cabe(riff, pos, 8)) {
        const std::uint32_t tamanho = *ler32(riff, pos + 4, OrdemBytes::ii);
        if (!cabe(riff, pos + 8, tamanho)) return std::nullopt;
        if (comeca_com(riff, pos, "EXIF")) return riff.subspan(pos + 8, tamanho);
        pos += 8 + std::uint64_t{tamanho} + (tamanho & 1u);
    }
    return std::nullopt;
}

// --- ISO base media (HEIF, HEIC, AVIF) ---

struct Caixa {
    std::string_view tipo;
    Bytes conteudo;  // after the header
};

// Reads the boxes of a range one by one.
class LeitorCaixas {
public:
    explicit LeitorCaixas(Bytes dados) : dados_(dados) {}

    std::optional<Caixa> proxima() {
        if (!cabe(dados_, pos_, 8)) return std::nullopt;
        std::uint64_t tamanho = *ler32(dados_, pos_, OrdemBytes::mm);
        std::uint64_t cabecalho = 8;
        if (tamanho == 1) {
            const auto alto = ler32(dados_, pos_ + 8, OrdemBytes::mm);
            const auto baixo = ler32(dados_, pos_ + 12, OrdemBytes::mm);
            if (!alto || !baixo) return std::nullopt;
            tamanho = std::uint64_t{*alto} << 32 | *baixo;
            cabecalho = 16;
        } else if (tamanho == 0) {
            tamanho = dados_.size() - pos_;
        }
        if (tamanho < cabecalho || !cabe(dados_, pos_, tamanho)) return std::nullopt;
        const std::string_view tipo(reinterpret_cast<const char*>(dados_.data() + pos_ + 4), 4);
        Caixa caixa{tipo, dados_.subspan(pos_ + cabecalho, tamanho - cabecalho)};
        pos_ += tamanho;
        return caixa;
    }

    std::optional<Caixa> procurar(std::string_view tipo) {
        while (auto caixa = proxima()) {
            if (caixa->tipo == tipo) return caixa;
        }
        return std::nullopt;
    }

private:
    Bytes dados_;
    std::uint64_t pos_ = 0;
};

// Reads big-endian numbers of 0, 2, 4 or 8 bytes in order, as the item boxes
// store them; any read past the end, or of another width, marks the reader
// as failed and gives 0.
class Cursor {
public:
    explicit Cursor(Bytes dados) : dados_(dados) {}

    std::uint64_t numero(std::uint64_t bytes) {
        if ((bytes != 0 && bytes != 1 && bytes != 2 && bytes != 4 && bytes != 8) || !cabe(dados_, pos_, bytes)) {
            falhou_ = true;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::uint64_t i = 0; i < bytes; ++i) v = v << 8 | dados_[pos_++];
        return v;
    }
    std::string_view marca() {
        if (!cabe(dados_, pos_, 4)) {
            falhou_ = true;
            return {};
        }
        pos_ += 4;
        return {reinterpret_cast<const char*>(dados_.data() + pos_ - 4), 4};
    }
    // A full box's version; its 24 flag bits are skipped.
    std::uint64_t versao() {
        const std::uint64_t v = numero(1);
        numero(2);
        numero(1);
        return v;
    }
    bool falhou() const { return falhou_; }
    std::uint64_t posicao() const { return pos_; }

private:
    Bytes dados_;
    std::uint64_t pos_ = 0;
    bool falhou_ = false;
};

bool tem_marca_heif(Bytes b) {
    if (!comeca_com(b, 4, "ftyp")) return false;
    const std::uint64_t tamanho = *ler32(b, 0, OrdemBytes::mm);
    const std::uint64_t fim = std::min<std::uint64_t>({tamanho, b.size(), INICIO_RECONHECIDO});
    for (std::uint64_t pos = 16; pos + 4 <= fim; pos += 4) {
        if (comeca_com(b, pos, "mif1") || comeca_com(b, pos, "msf1")) return true;
    }
    return false;
}

// The item id of the first item of type "Exif" in an iinf box.
std::optional<std::uint64_t> item_exif(const Caixa& iinf) {
    Cursor c(iinf.conteudo);
    // The entry count is not needed: the infe boxes say where they end.
    c.numero(c.versao() == 0 ? 2 : 4);
    if (c.falhou()) return std::nullopt;
    LeitorCaixas infes(iinf.conteudo.subspan(c.posicao()));
    while (auto infe = infes.procurar("infe")) {
        Cursor i(infe->conteudo);
        const std::uint64_t v = i.versao();
        if (v < 2) continue;  // older entries carry no item type
        const std::uint64_t id = i.numero(v == 2 ? 2 : 4);
        i.numero(2);  // protection index
        if (i.marca() == "Exif" && !i.falhou()) return id;
    }
    return std::nullopt;
}

// One item's entry of an iloc box.
struct LocalItem {
    std::uint64_t id = 0;
    std::uint64_t metodo = 0;  // 0: the data lie in the file itself
    std::uint64_t base = 0;
    std::uint64_t extensoes = 0;
    std::uint64_t deslocamento = 0;  // of the last extent
    std::uint64_t comprimento = 0;
};

struct FormatoIloc {
    std::uint64_t versao, desloc, compr, base, indice;
};

LocalItem ler_local_item(Cursor& c, const FormatoIloc& f) {
    LocalItem item;
    item.id = c.numero(f.versao < 2 ? 2 : 4);
    item.metodo = f.versao == 0 ? 0 : c.numero(2) & 15;
    c.numero(2);  // data reference index
    item.base = c.numero(f.base);
    item.extensoes = c.numero(2);
    // Extents of zero width take no bytes; reading them one by one would
    // only spend time.
    const bool extensao_vazia = f.indice + f.desloc + f.compr == 0;
    for (std::uint64_t x = 0; x < item.extensoes && !extensao_vazia && !c.falhou(); ++x) {
        c.numero(f.indice);
        item.deslocamento = c.numero(f.desloc);
        item.comprimento = c.numero(f.compr);
    }
    return item;
}

// Where the item's data lie, for an item stored in the file itself
// (construction method 0) as one extent.
std::optional<Bytes> dados_do_item(Bytes arquivo, const Caixa& iloc, std::uint64_t id) {
    Cursor c(iloc.conteudo);
    const std::uint64_t versao = c.versao();
    const std::uint64_t tamanhos = c.numero(1), tamanhos2 = c.numero(1);
    const FormatoIloc formato{versao, tamanhos >> 4, tamanhos & 15, tamanhos2 >> 4,
                              versao == 0 ? 0 : tamanhos2 & 15};
    const std::uint64_t itens = c.numero(versao < 2 ? 2 : 4);
    for (std::uint64_t k = 0; k < itens && !c.falhou(); ++k) {
        const LocalItem item = ler_local_item(c, formato);
        if (c.falhou() || item.id != id) continue;
        if (item.metodo != 0 || item.extensoes != 1) return std::nullopt;
        if (item.base > arquivo.size() || item.deslocamento > arquivo.size() - item.base) return std::nullopt;
        const std::uint64_t inicio = item.base + item.deslocamento;
        const std::uint64_t comprimento = item.comprimento != 0 ? item.comprimento : arquivo.size() - inicio;
        if (!cabe(arquivo, inicio, comprimento)) return std::nullopt;
        return arquivo.subspan(inicio, comprimento);
    }
    return std::nullopt;
}

// The Exif item of the meta box, from its TIFF header on: the item begins
// with the big-endian offset of that header counted after those 4 bytes.
std::optional<Bytes> exif_de_midia_iso(Bytes b) {
    LeitorCaixas topo(b);
    const auto meta = topo.procurar("meta");
    if (!meta || meta->conteudo.size() < 4) return std::nullopt;
    const Bytes filhos = meta->conteudo.subspan(4);  // version and flags
    const auto iinf = LeitorCaixas(filhos).procurar("iinf");
    const auto iloc = LeitorCaixas(filhos).procurar("iloc");
    if (!iinf || !iloc) return std::nullopt;
    const auto id = item_exif(*iinf);
    if (!id) return std::nullopt;
    const auto item = dados_do_item(b, *iloc, *id);
    if (!item) return std::nullopt;
    const auto salto = ler32(*item, 0, OrdemBytes::mm);
    if (!salto || !cabe(*item, 4, *salto)) return std::nullopt;
    return item->subspan(4 + std::uint64_t{*salto});
}

}  // namespace

std::optional<BlocoEncontrado> localizar_bloco_exif(std::span<const unsigned char> arquivo) {
    std::optional<Bytes> bloco;
    if (e_tiff(arquivo)) return BlocoEncontrado{arquivo, true};
    if (comeca_com(arquivo, 0, "\xFF\xD8"sv)) {
        bloco = exif_do_jpeg(arquivo);
    } else if (comeca_com(arquivo, 0, "\x89PNG\r\n\x1A\n"sv)) {
        bloco = exif_do_png(arquivo);
    } else if (tem_marca_heif(arquivo)) {
        bloco = exif_de_midia_iso(arquivo);
    } else if (comeca_com(arquivo, 0, "RIFF") && comeca_com(arquivo, 8, "WEBP")) {
        bloco = exif_do_webp(arquivo);
    }
    if (!bloco) return std::nullopt;
    return BlocoEncontrado{*bloco, false};
}

}  // namespace conversao
