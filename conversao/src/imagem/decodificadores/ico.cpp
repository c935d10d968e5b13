// ICO, our own: the directory, the choice of one entry (shared with the
// header reader), and its picture, a PNG stream or an icon DIB.
#include <cstring>

#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/dib.hpp"

namespace conversao {

namespace {

constexpr unsigned char ASSINATURA_PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Reads four bytes at `pos` as a little-endian unsigned value; the caller must make sure all four
// lie inside `b`.
std::uint32_t le32(std::span<const unsigned char> b, std::size_t pos) {
    return std::uint32_t{b[pos]} | std::uint32_t{b[pos + 1]} << 8U | std::uint32_t{b[pos + 2]} << 16U |
           std::uint32_t{b[pos + 3]} << 24U;
}

bool e_png(std::span<const unsigned char> b) {
    return b.size() >= sizeof ASSINATURA_PNG && std::memcmp(b.data(), ASSINATURA_PNG, sizeof ASSINATURA_PNG) == 0;
}

}  // namespace

namespace dib {

// Picks the largest picture among the entries that lie wholly inside the file. `tamanho_arquivo`
// lets a caller holding only the directory judge each entry's range.
std::expected<EntradaIco, std::string> escolher_entrada(std::span<const unsigned char> diretorio,
                                                        std::uint64_t tamanho_arquivo) {
    if (diretorio.size() < CABECALHO_ICO) return std::unexpected("ICO directory is truncated");
    const std::size_t n = std::size_t{diretorio[4]} | std::size_t{diretorio[5]} << 8U;
    if (n == 0) return std::unexpected("ICO directory has no entry");
    // Computed in 64 bits. Every usable entry must start at or after this end, so a picture cannot
    // overlap the directory.
    const std::uint64_t fim_diretorio = CABECALHO_ICO + n * ENTRADA_ICO;
    if (diretorio.size() < fim_diretorio) return std::unexpected("ICO directory is truncated");

    std::optional<EntradaIco> escolhida;
    std::uint64_t melhor_area = 0;
    unsigned melhor_bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto e = diretorio.subspan(CABECALHO_ICO + i * ENTRADA_ICO, ENTRADA_ICO);
        // Each 16-byte entry keeps its data size at byte 8 and its offset at byte 12.
        const EntradaIco entrada{.posicao = le32(e, 12), .tamanho = le32(e, 8)};
        // Entries that are empty, start inside the directory or run past the end of the file are
        // skipped, not refused.
        if (entrada.tamanho == 0 || entrada.posicao < fim_diretorio ||
            std::uint64_t{entrada.posicao} + entrada.tamanho > tamanho_arquivo) {
            continue;
        }
        // A width or height byte of 0 stands for 256, so 0×0 gives 65536 and beats a 32×32 entry's
        // 1024.
        const std::uint64_t area = std::uint64_t{e[0] == 0 ? 256U : e[0]} * (e[1] == 0 ? 256U : e[1]);
        const unsigned bits = unsigned{e[6]} | unsigned{e[7]} << 8U;
        // Area decides first and bit count breaks ties. When both tie, the earlier entry stays.
        if (!escolhida || area > melhor_area || (area == melhor_area && bits > melhor_bits)) {
            escolhida = entrada;
            melhor_area = area;
            melhor_bits = bits;
        }
    }
    if (!escolhida) return std::unexpected("ICO has no entry inside the file");
    return *escolhida;
}

}  // namespace dib

ResultadoDecodificacao decodificar_ico(std::span<const unsigned char> arquivo, Rigor rigor) {
    // The whole file is in memory, so it serves as both the directory and its own size.
    const auto entrada = dib::escolher_entrada(arquivo, arquivo.size());
    if (!entrada) return std::unexpected(entrada.error());
    const auto bytes = arquivo.subspan(entrada->posicao, entrada->tamanho);
    if (e_png(bytes)) {
        auto png = decodificar_png(bytes, rigor);
        // The PNG's own EXIF has no say over an icon.
        if (png) png->orientacao = 1;
        return png;
    }
    auto imagem = dib::decodificar(bytes, std::nullopt, true);
    if (!imagem) return std::unexpected(imagem.error());
    return decodificacao::so_pixels(std::move(*imagem));
}

}  // namespace conversao
