// The TIFF-structure parser behind ExifLido, and the decoders' orientation.
#include <array>
#include <utility>

#include "exif/exif.hpp"

namespace conversao {

namespace {

// An entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value word.
constexpr std::size_t TAMANHO_ENTRADA = 12;

std::optional<OrdemBytes> ordem_do_cabecalho(std::span<const unsigned char> bloco) {
    // Requiring 8 bytes here is what makes the unchecked read of the IFD0 offset at byte 4 safe in
    // the callers.
    if (bloco.size() < 8) return std::nullopt;
    std::optional<OrdemBytes> ordem;
    if (bloco[0] == 'I' && bloco[1] == 'I') ordem = OrdemBytes::ii;
    if (bloco[0] == 'M' && bloco[1] == 'M') ordem = OrdemBytes::mm;
    if (!ordem || ler16(bloco, 2, *ordem) != 42) return std::nullopt;
    return ordem;
}

// The sub-IFD a pointer tag leads to from an IFD of the given kind.
std::optional<TipoIfd> sub_ifd_apontado(TipoIfd onde, std::uint16_t tag) {
    // Only these three pairs lead to a sub-IFD. A GPS pointer found inside Exif, for example, is
    // kept as an ordinary field.
    if (onde == TipoIfd::tiff && tag == TAG_PONTEIRO_EXIF) return TipoIfd::exif;
    if (onde == TipoIfd::tiff && tag == TAG_PONTEIRO_GPS) return TipoIfd::gps;
    if (onde == TipoIfd::exif && tag == TAG_PONTEIRO_INTEROP) return TipoIfd::interoperabilidade;
    return std::nullopt;
}

struct Entrada {
    std::uint16_t tag;
    std::uint16_t tipo;
    std::uint32_t contagem;
    std::uint64_t posicao;  // of the entry's 4-byte value word
};

// Walks the IFD chain of one block and appends every field to the caller's `campos` vector. The
// block view and the byte order stay fixed for the whole walk.
class LeitorTiff {
public:
    LeitorTiff(std::span<const unsigned char> bloco, OrdemBytes ordem, std::vector<CampoExif>& campos)
        : bloco_(bloco), ordem_(ordem), campos_(campos) {}

    bool ler_cadeia(std::uint32_t ifd0) {
        std::uint32_t posicao = ifd0;
        // The loop index becomes the field's numero_ifd. A chain whose next offset points back to
        // an earlier IFD fails after LIMITE_IFDS reads instead of looping forever.
        for (std::size_t numero = 0; numero < LIMITE_IFDS; ++numero) {
            const auto proximo = ler_ifd(posicao, TipoIfd::tiff, static_cast<std::uint8_t>(numero));
            if (!proximo) return false;
            if (*proximo == 0) return true;
            posicao = *proximo;
        }
        return false;
    }

private:
    // Reads one IFD and gives its next-IFD offset; nothing on any damage.
    std::optional<std::uint32_t> ler_ifd(std::uint32_t posicao, TipoIfd tipo, std::uint8_t numero) {
        const auto quantas = ler16(bloco_, posicao, ordem_);
        if (!quantas) return std::nullopt;
        const std::uint64_t inicio = std::uint64_t{posicao} + 2;
        // The sum is taken in 64 bits so that a large count at a high offset cannot wrap.
        const std::uint64_t fim_entradas = inicio + TAMANHO_ENTRADA * *quantas;
        // The next-IFD word lies past every entry, so once this read succeeds, all the entry reads
        // below are in bounds. For example, with 2 entries at offset 8 the entries span 10 to 34
        // and the word sits at 34, so the block needs 38 bytes.
        const auto proximo = ler32(bloco_, fim_entradas, ordem_);
        if (!proximo) return std::nullopt;
        // Entering a kind once per IFD is what keeps a block whose pointers
        // all aim at the same table from multiplying its fields.
        std::array<bool, 4> sub_lido{};
        for (std::uint64_t e = inicio; e < fim_entradas; e += TAMANHO_ENTRADA) {
            const Entrada entrada{*ler16(bloco_, e, ordem_), *ler16(bloco_, e + 2, ordem_),
                                  *ler32(bloco_, e + 4, ordem_), e + 8};
            const auto sub = sub_ifd_apontado(tipo, entrada.tag);
            bool certo = true;
            if (!sub) {
                certo = guardar_campo(entrada, tipo, numero);
            } else if (!std::exchange(sub_lido[static_cast<std::size_t>(*sub)], true)) {
                certo = entrar_sub_ifd(entrada, *sub, numero);
            }
            if (!certo) return std::nullopt;
        }
        return proximo;
    }

    bool entrar_sub_ifd(const Entrada& entrada, TipoIfd sub, std::uint8_t numero) {
        // A sub-IFD must end its own chain: a next offset other than 0, or any damage inside it,
        // fails the whole read. The recursion stops at Interop, because sub_ifd_apontado gives no
        // pointer from that kind.
        if ((entrada.tipo != TIPO_LONG && entrada.tipo != TIPO_IFD) || entrada.contagem != 1) return false;
        const auto proximo = ler_ifd(*ler32(bloco_, entrada.posicao, ordem_), sub, numero);
        return proximo == 0u;
    }

    bool guardar_campo(const Entrada& entrada, TipoIfd tipo, std::uint8_t numero) {
        if (campos_.size() >= LIMITE_CAMPOS) return false;
        const std::size_t unidade = tamanho_do_tipo(entrada.tipo);
        // For an unknown type, the default keeps the raw 4-byte value word where it sits in the
        // entry.
        ValorExif valor{entrada.tipo, entrada.contagem, static_cast<std::uint32_t>(entrada.posicao), 4};
        if (unidade != 0) {
            const std::uint64_t tamanho = std::uint64_t{entrada.contagem} * unidade;
            // Values of 4 bytes or less sit in the entry itself. Longer ones are reached through
            // the offset in the value word; a RATIONAL of count 1, for example, takes 8 bytes and
            // is found at that offset.
            const std::uint64_t posicao = tamanho <= 4 ? entrada.posicao : *ler32(bloco_, entrada.posicao, ordem_);
            // The range is checked before the narrowing casts, so a value that runs past the end
            // of the block fails the read.
            if (!cabe(bloco_, posicao, tamanho)) return false;
            valor.posicao = static_cast<std::uint32_t>(posicao);
            valor.tamanho = static_cast<std::uint32_t>(tamanho);
        }
        campos_.push_back({entrada.tag, tipo, numero, valor});
        return true;
    }

    std::span<const unsigned char> bloco_;
    OrdemBytes ordem_;
    std::vector<CampoExif>& campos_;
};

}  // namespace

// The size of one component of each TIFF type. A return of 0 marks an unknown type, which the
// writer refuses and the reader keeps as the raw value word.
std::size_t tamanho_do_tipo(std::uint16_t tipo) {
    switch (tipo) {
        case TIPO_BYTE:
        case TIPO_ASCII:
        case TIPO_SBYTE:
        case TIPO_UNDEFINED: return 1;
        case TIPO_SHORT:
        case TIPO_SSHORT: return 2;
        case TIPO_LONG:
        case TIPO_SLONG:
        case TIPO_FLOAT: return 4;
        case TIPO_RATIONAL:
        case TIPO_SRATIONAL:
        case TIPO_DOUBLE: return 8;
        default: return 0;
    }
}

std::optional<ExifLido> ler_bloco_exif(std::vector<unsigned char> bloco) {
    const auto ordem = ordem_do_cabecalho(bloco);
    if (!ordem) return std::nullopt;
    // The vector is moved into `lido` before the reader is built, so the reader's view refers to
    // the stored block and not to the moved-from argument.
    ExifLido lido{std::move(bloco), *ordem, {}, false};
    LeitorTiff leitor(lido.bloco, lido.ordem, lido.campos);
    const std::uint32_t ifd0 = *ler32(lido.bloco, 4, lido.ordem);
    // Offset 0 would read the header as a table: no IFD0 at all.
    if (ifd0 == 0 || !leitor.ler_cadeia(ifd0)) return std::nullopt;
    return lido;
}

std::optional<ExifLido> ler_exif(std::span<const unsigned char> arquivo) {
    const auto encontrado = localizar_bloco_exif(arquivo);
    if (!encontrado) return std::nullopt;
    // The located view is copied into a vector that the result owns.
    auto lido = ler_bloco_exif({encontrado->bytes.begin(), encontrado->bytes.end()});
    if (lido) lido->arquivo_tiff = encontrado->arquivo_tiff;
    return lido;
}

// Only IFD0's entries are read, each with its own bounds check. A table that is cut short after
// the Orientation entry therefore still gives its value.
std::uint16_t orientacao_exif(std::span<const unsigned char> arquivo) {
    const auto encontrado = localizar_bloco_exif(arquivo);
    if (!encontrado) return 1;
    const auto bloco = encontrado->bytes;
    const auto ordem = ordem_do_cabecalho(bloco);
    if (!ordem) return 1;
    const std::uint32_t ifd0 = *ler32(bloco, 4, *ordem);
    const auto quantas = ler16(bloco, ifd0, *ordem);
    if (!quantas) return 1;
    for (std::uint64_t k = 0; k < *quantas; ++k) {
        const std::uint64_t e = std::uint64_t{ifd0} + 2 + TAMANHO_ENTRADA * k;
        if (!cabe(bloco, e, TAMANHO_ENTRADA)) return 1;
        if (*ler16(bloco, e, *ordem) != TAG_ORIENTACAO) continue;
        const bool um_short = ler16(bloco, e + 2, *ordem) == TIPO_SHORT && ler32(bloco, e + 4, *ordem) == 1u;
        const std::uint16_t valor = *ler16(bloco, e + 8, *ordem);
        // The first Orientation entry decides the result. If it is not one SHORT from 1 to 8, the
        // result is 1, and later entries are not looked at. The read at e + 8 is covered by the
        // 12-byte check above.
        return um_short && valor >= 1 && valor <= 8 ? valor : 1;
    }
    return 1;
}

}  // namespace conversao
