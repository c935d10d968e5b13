#include "exif/politica.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "exif/escrita.hpp"

namespace conversao {

namespace {

constexpr std::uint16_t TAG_NOTA_FABRICANTE = 0x927C;
// IFD0 fields whose contents often name a place: XMP, IPTC-NAA, Photoshop.
constexpr std::array<std::uint16_t, 3> TAGS_COM_LUGAR = {0x02BC, 0x83BB, 0x8649};

constexpr std::array<unsigned char, 2> UM_II = {1, 0};
constexpr std::array<unsigned char, 2> UM_MM = {0, 1};

bool e_da_ifd0(const CampoExif& c, std::uint16_t tag) { return c.ifd == TipoIfd::tiff && c.tag == tag; }

bool passa_sem_localizacao(const CampoExif& c) {
    if (c.numero_ifd != 0 || c.ifd == TipoIfd::gps) return false;
    if (c.ifd == TipoIfd::exif && c.tag == TAG_NOTA_FABRICANTE) return false;
    if (e_da_ifd0(c, TAG_ORIENTACAO) || e_da_ifd0(c, TAG_PONTEIRO_GPS)) return false;
    return c.ifd != TipoIfd::tiff || std::ranges::find(TAGS_COM_LUGAR, c.tag) == TAGS_COM_LUGAR.end();
}

bool passa_tiff_mantido(const CampoExif& c) { return c.numero_ifd == 0 && !e_da_ifd0(c, TAG_ORIENTACAO); }

// Sets the first IFD0 Orientation SHORT to 1 in place. The value is written
// only when it lies inside the entry (count 1 or 2); with a larger count the
// entry holds an offset, and writing there would corrupt it.
void endireitar(std::vector<unsigned char>& bloco) {
    if (bloco.size() < 8) return;
    OrdemBytes ordem;
    if (bloco[0] == 'I' && bloco[1] == 'I') {
        ordem = OrdemBytes::ii;
    } else if (bloco[0] == 'M' && bloco[1] == 'M') {
        ordem = OrdemBytes::mm;
    } else {
        return;
    }
    const std::uint32_t ifd0 = *ler32(bloco, 4, ordem);
    const auto quantas = ler16(bloco, ifd0, ordem);
    if (!quantas) return;
    for (std::uint64_t k = 0; k < *quantas; ++k) {
        const std::uint64_t e = std::uint64_t{ifd0} + 2 + 12 * k;
        if (ler16(bloco, e, ordem) != TAG_ORIENTACAO || ler16(bloco, e + 2, ordem) != TIPO_SHORT) continue;
        const auto contagem = ler32(bloco, e + 4, ordem);
        if ((contagem == 1u || contagem == 2u) && cabe(bloco, e + 8, 2)) gravar16(bloco.data() + e + 8, 1, ordem);
        return;
    }
}

std::vector<unsigned char> copia_endireitada(std::vector<unsigned char> bloco) {
    endireitar(bloco);
    return bloco;
}

// Writes the passing fields of the primary image anew, with Orientation 1,
// and reads the result back before trusting it.
std::optional<std::vector<unsigned char>> reconstruir(const ExifLido& exif,
                                                      const std::function<bool(const CampoExif&)>& passa,
                                                      bool aceita_gps) {
    std::vector<CampoEscrito> campos;
    std::uint64_t soma = 0;
    for (const CampoExif& c : exif.campos) {
        if (!passa(c)) continue;
        campos.push_back({c.tag, c.ifd, c.valor.tipo, c.valor.contagem, exif.bytes_do_valor(c)});
        soma += c.valor.tamanho;
    }
    // Distinct fields of a real block never share bytes, so their values
    // together fit in it; a crafted block whose fields all aim at one large
    // value would otherwise be multiplied into a huge result.
    if (campos.empty() || soma > exif.bloco.size()) return std::nullopt;
    const auto& um = exif.ordem == OrdemBytes::ii ? UM_II : UM_MM;
    campos.push_back({TAG_ORIENTACAO, TipoIfd::tiff, TIPO_SHORT, 1, um});

    auto bloco = escrever_exif(exif.ordem, campos);
    if (!bloco) return std::nullopt;
    const auto relido = ler_bloco_exif(*bloco);
    if (!relido) return std::nullopt;
    const bool tem_gps = std::ranges::any_of(relido->campos, [](const CampoExif& c) { return c.ifd == TipoIfd::gps; });
    if (tem_gps && !aceita_gps) return std::nullopt;
    return bloco;
}

}  // namespace

std::optional<std::vector<unsigned char>> reescrever_exif(const ExifLido& exif, Metadados metadados) {
    switch (metadados) {
        case Metadados::manter:
            if (exif.arquivo_tiff) return reconstruir(exif, passa_tiff_mantido, true);
            return copia_endireitada(exif.bloco);
        case Metadados::sem_localizacao: return reconstruir(exif, passa_sem_localizacao, false);
        case Metadados::nenhum: break;
    }
    return std::nullopt;
}

}  // namespace conversao
