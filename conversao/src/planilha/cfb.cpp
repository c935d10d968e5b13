/*
 * Reads a compound file through a byte-reading callback, either over bytes kept in memory or over
 * an open file read by position. Opening reads the header, then the allocation table (FAT), then
 * the directory, then the mini stream and its table. The directory's chain is followed through the
 * FAT, and the mini stream's location comes from the root directory entry, so the steps must run
 * in this order, and each returns early on its first error. Streams are later found by name among
 * the root's direct children and rebuilt sector by sector from the regular or the mini table, as
 * their size decides. Every chain walk goes through cadeia, which bounds sector numbers and
 * rejects repeats.
 */
#include "planilha/cfb.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "planilha/binario.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {

namespace {

// A FAT value that ends a chain; abrir keeps the sector count below it, so no real sector number
// can be confused with it.
constexpr std::uint32_t FIM_DE_CADEIA = 0xFFFFFFFE;
// A directory link that points to no entry.
constexpr std::uint32_t SEM_ENTRADA = 0xFFFFFFFF;
constexpr std::size_t TAMANHO_CABECALHO = 512;
// The header itself lists up to this many FAT sector numbers; a longer list continues in DIFAT
// sectors.
constexpr std::size_t ENTRADAS_DIFAT_NO_CABECALHO = 109;
// Each directory entry takes 128 bytes, so a 512-byte sector holds 4 and a 4096-byte one holds 32.
constexpr std::size_t TAMANHO_ENTRADA = 128;
// abrir rejects any header whose mini sector shift would give a size other than this.
constexpr std::uint32_t TAMANHO_MINI = 64;
constexpr std::uint8_t TIPO_FLUXO = 2;
constexpr std::uint8_t TIPO_RAIZ = 5;

ErroLeitor erro(std::string_view problema) { return {"Compound file: " + std::string(problema)}; }

// Compares UTF-16 units with ASCII bytes, folding only A to Z on both sides, so "abc" matches
// "ABC" while any other unit must match exactly; lengths are compared in units.
bool mesmo_nome(const std::u16string& nome, std::string_view ascii) {
    if (nome.size() != ascii.size()) return false;
    for (std::size_t i = 0; i < nome.size(); ++i) {
        const auto minuscula = [](char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (minuscula(nome[i]) != minuscula(static_cast<unsigned char>(ascii[i]))) return false;
    }
    return true;
}

// Rounds up: 1000 bytes in 512-byte sectors need 2.
std::uint64_t setores_para(std::uint64_t bytes, std::uint32_t tamanho_setor) {
    return (bytes + tamanho_setor - 1) / tamanho_setor;
}

}  // namespace

// The lambda holds a share of the bytes, so they live as long as the Composto; its bound test
// subtracts instead of adding, so a huge posicao cannot wrap around.
Lido<Composto> Composto::de_bytes(std::shared_ptr<const std::string> bytes) {
    const std::uint64_t tamanho = bytes->size();
    return abrir(tamanho, [bytes = std::move(bytes)](std::uint64_t posicao, std::span<char> destino) {
        if (posicao > bytes->size() || destino.size() > bytes->size() - posicao) return false;
        std::memcpy(destino.data(), bytes->data() + posicao, destino.size());
        return true;
    });
}

// The descriptor is shared with the reading lambda, which reads by position, so no file offset is
// carried between reads; errno is read right after the failed open or fstat.
Lido<Composto> Composto::de_arquivo(const std::filesystem::path& caminho) {
    auto arquivo = std::make_shared<so::Descritor>(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat estado {};
    if (arquivo->fd() < 0 || ::fstat(arquivo->fd(), &estado) != 0) {
        return std::unexpected(ErroLeitor{std::strerror(errno)});
    }
    return abrir(static_cast<std::uint64_t>(estado.st_size),
                 [arquivo = std::move(arquivo)](std::uint64_t posicao, std::span<char> destino) {
                     // A short read counts as a failure, since LerBytes must deliver every byte.
                     const auto lidos = so::ler(arquivo->fd(), destino, posicao);
                     return lidos && *lidos == destino.size();
                 });
}

Lido<Composto> Composto::abrir(std::uint64_t tamanho, LerBytes ler) {
    char bruto[TAMANHO_CABECALHO];
    if (tamanho < TAMANHO_CABECALHO || !ler(0, bruto)) return std::unexpected(erro("file too short"));
    const std::string_view cabecalho(bruto, sizeof bruto);
    if (cabecalho.substr(0, 8) != ASSINATURA_CFB) return std::unexpected(erro("missing signature"));

    Composto c;
    c.ler_ = std::move(ler);
    c.tamanho_arquivo_ = tamanho;
    const std::uint16_t versao = binario::u16(cabecalho, 26);
    const std::uint16_t deslocamento = binario::u16(cabecalho, 30);
    // Version 3 must use 512-byte sectors (shift 9) and version 4 4096-byte ones (shift 12); any
    // other pairing is refused.
    if (!((versao == 3 && deslocamento == 9) || (versao == 4 && deslocamento == 12))) {
        return std::unexpected(erro("unsupported version or sector size"));
    }
    if (binario::u16(cabecalho, 32) != 6) return std::unexpected(erro("unsupported mini sector size"));
    c.versao_3_ = versao == 3;
    c.tamanho_setor_ = 1U << deslocamento;
    // Streams under this size live in the mini stream; ler_entrada uses it to choose the table.
    c.corte_mini_ = binario::u32(cabecalho, 56);
    // The header fills the first sector; sector n starts at (n + 1) sectors.
    const std::uint64_t setores = tamanho > c.tamanho_setor_ ? setores_para(tamanho - c.tamanho_setor_, c.tamanho_setor_) : 0;
    // Example: 2048 bytes with 512-byte sectors give 3 sectors, numbered 0 to 2. Keeping the count
    // below FIM_DE_CADEIA lets it fit in 32 bits and keeps real sector numbers apart from the
    // chain markers.
    if (setores >= FIM_DE_CADEIA) return std::unexpected(erro("file too large"));
    c.setores_no_arquivo_ = static_cast<std::uint32_t>(setores);

    // The directory chain needs fat_, and carregar_mini reads the root entry that
    // carregar_diretorio checks, so these three calls cannot be reordered.
    if (auto fat = c.carregar_fat(cabecalho); !fat) return std::unexpected(fat.error());
    if (auto dir = c.carregar_diretorio(binario::u32(cabecalho, 48)); !dir) return std::unexpected(dir.error());
    if (auto mini = c.carregar_mini(binario::u32(cabecalho, 60)); !mini) return std::unexpected(mini.error());
    return c;
}

Lido<void> Composto::ler_setor(std::uint32_t setor, std::span<char> destino) const {
    // A sector below setores_no_arquivo_ starts inside the file, so tamanho_arquivo_ - inicio
    // below cannot wrap.
    if (setor >= setores_no_arquivo_) return std::unexpected(erro("sector beyond the end of the file"));
    const std::uint64_t inicio = (std::uint64_t{setor} + 1) * tamanho_setor_;
    // The last sector may be cut short by the end of the file.
    const std::uint64_t disponivel = std::min<std::uint64_t>(destino.size(), tamanho_arquivo_ - inicio);
    // Bytes past the end of the file read as zeros, so callers always get a full sector.
    std::memset(destino.data() + disponivel, 0, destino.size() - disponivel);
    if (!ler_(inicio, destino.first(disponivel))) return std::unexpected(erro("read failed"));
    return {};
}

Lido<void> Composto::carregar_fat(std::span<const char> bruto) {
    const std::string_view cabecalho(bruto.data(), bruto.size());
    const std::uint32_t quantos_fat = binario::u32(cabecalho, 44);
    // Bounding the count by the file's sectors keeps the reserve and the loops below from being
    // driven by a header value alone.
    if (quantos_fat > setores_no_arquivo_) return std::unexpected(erro("allocation table larger than the file"));
    std::vector<std::uint32_t> setores_fat;
    setores_fat.reserve(quantos_fat);
    // The header's own list holds up to 109 FAT sector numbers, starting at byte 76.
    for (std::size_t i = 0; i < ENTRADAS_DIFAT_NO_CABECALHO && setores_fat.size() < quantos_fat; ++i) {
        setores_fat.push_back(binario::u32(cabecalho, 76 + 4 * i));
    }
    // The rest of the list lives in its own chain of sectors, the last entry
    // of each pointing to the next.
    std::uint32_t difat = binario::u32(cabecalho, 68);
    // visto stops a DIFAT chain that loops back on itself.
    std::vector<bool> visto(setores_no_arquivo_, false);
    std::string bloco(tamanho_setor_, '\0');
    // Example: a 512-byte sector holds 128 numbers, 127 FAT sector numbers plus the link to the
    // next DIFAT sector in the last slot.
    const std::size_t por_setor = tamanho_setor_ / 4 - 1;
    while (setores_fat.size() < quantos_fat) {
        if (difat >= setores_no_arquivo_ || visto[difat]) return std::unexpected(erro("broken DIFAT chain"));
        visto[difat] = true;
        if (auto lido = ler_setor(difat, bloco); !lido) return lido;
        for (std::size_t i = 0; i < por_setor && setores_fat.size() < quantos_fat; ++i) {
            setores_fat.push_back(binario::u32(bloco, 4 * i));
        }
        difat = binario::u32(bloco, 4 * por_setor);
    }
    fat_.reserve(std::size_t{quantos_fat} * (tamanho_setor_ / 4));
    // Each listed FAT sector is bounds-checked by ler_setor; fat_ ends with quantos_fat times
    // sector size / 4 entries.
    for (const std::uint32_t setor : setores_fat) {
        if (auto lido = ler_setor(setor, bloco); !lido) return lido;
        for (std::size_t i = 0; i < tamanho_setor_ / 4; ++i) fat_.push_back(binario::u32(bloco, 4 * i));
    }
    return {};
}

// Follows tabela from inicio until FIM_DE_CADEIA or until quantos sectors are collected. Indexes
// are bounded by both the table's size and limite, so neither table can lead outside the file or
// the mini stream, and a sector met twice is a cycle. With quantos at UINT64_MAX the whole chain
// is taken; otherwise a chain that ends early is an error, and links after quantos are ignored.
Lido<std::vector<std::uint32_t>> Composto::cadeia(std::uint32_t inicio, const std::vector<std::uint32_t>& tabela,
                                                  std::uint64_t limite, std::uint64_t quantos) const {
    std::vector<std::uint32_t> setores;
    std::vector<bool> visto(std::min<std::uint64_t>(tabela.size(), limite), false);
    std::uint32_t atual = inicio;
    while (setores.size() < quantos && atual != FIM_DE_CADEIA) {
        if (atual >= visto.size()) return std::unexpected(erro("sector chain leaves the file"));
        if (visto[atual]) return std::unexpected(erro("cyclic sector chain"));
        visto[atual] = true;
        setores.push_back(atual);
        atual = tabela[atual];
    }
    if (quantos != UINT64_MAX && setores.size() < quantos) {
        return std::unexpected(erro("stream shorter than its declared size"));
    }
    return setores;
}

Lido<void> Composto::carregar_diretorio(std::uint32_t primeiro) {
    // The directory has no declared size, so its whole chain is read.
    auto setores = cadeia(primeiro, fat_, setores_no_arquivo_, UINT64_MAX);
    if (!setores) return std::unexpected(setores.error());
    std::string bloco(tamanho_setor_, '\0');
    for (const std::uint32_t setor : *setores) {
        if (auto lido = ler_setor(setor, bloco); !lido) return lido;
        // Every 128-byte slot is kept, unused ones included, so a link's value is directly an
        // index into entradas_.
        for (std::size_t p = 0; p + TAMANHO_ENTRADA <= bloco.size(); p += TAMANHO_ENTRADA) {
            const std::string_view e(bloco.data() + p, TAMANHO_ENTRADA);
            Entrada entrada;
            // The name is capped at 64 bytes (32 UTF-16 units), and reading also stops at the
            // first zero unit.
            const std::size_t bytes_nome = std::min<std::size_t>(binario::u16(e, 64), 64);
            for (std::size_t i = 0; i + 1 < bytes_nome; i += 2) {
                const auto u = static_cast<char16_t>(binario::u16(e, i));
                if (u == 0) break;
                entrada.nome += u;
            }
            entrada.tipo = static_cast<std::uint8_t>(e[66]);
            entrada.esquerda = binario::u32(e, 68);
            entrada.direita = binario::u32(e, 72);
            entrada.filho = binario::u32(e, 76);
            entrada.inicio = binario::u32(e, 116);
            // Version 3 writers may leave garbage in the high half.
            entrada.tamanho = versao_3_ ? binario::u32(e, 120) : binario::u64(e, 120);
            entradas_.push_back(std::move(entrada));
        }
    }
    // Entry 0 must be the root; carregar_mini reads it without checking again.
    if (entradas_.empty() || entradas_[0].tipo != TIPO_RAIZ) return std::unexpected(erro("missing root entry"));

    // The root's children form a tree through their left and right links.
    std::vector<bool> visto(entradas_.size(), false);
    // Only the root's direct children are walked: no entry's filho is followed, so streams inside
    // sub-storages stay out of raiz_. The stack replaces recursion, and visto rejects a link back
    // to an entry already reached.
    std::vector<std::uint32_t> pendentes{entradas_[0].filho};
    while (!pendentes.empty()) {
        const std::uint32_t i = pendentes.back();
        pendentes.pop_back();
        if (i == SEM_ENTRADA) continue;
        if (i >= entradas_.size() || visto[i]) return std::unexpected(erro("broken directory tree"));
        visto[i] = true;
        raiz_.push_back(i);
        pendentes.push_back(entradas_[i].esquerda);
        pendentes.push_back(entradas_[i].direita);
    }
    return {};
}

Lido<void> Composto::carregar_mini(std::uint32_t primeiro_minifat) {
    const Entrada& raiz = entradas_[0];
    // An empty mini stream leaves minifat_ empty; a small stream with data then fails in
    // ler_entrada as larger than the mini stream.
    if (raiz.tamanho == 0) return {};
    if (raiz.tamanho > tamanho_arquivo_) return std::unexpected(erro("mini stream larger than the file"));
    // Only the sectors the root's size needs are taken: 1000 bytes in 512-byte sectors give 2.
    auto setores = cadeia(raiz.inicio, fat_, setores_no_arquivo_, setores_para(raiz.tamanho, tamanho_setor_));
    if (!setores) return std::unexpected(setores.error());
    setores_mini_ = std::move(*setores);
    tamanho_mini_ = raiz.tamanho;
    // The mini table has no declared size here, so its whole chain is read.
    auto setores_minifat = cadeia(primeiro_minifat, fat_, setores_no_arquivo_, UINT64_MAX);
    if (!setores_minifat) return std::unexpected(setores_minifat.error());
    std::string bloco(tamanho_setor_, '\0');
    for (const std::uint32_t setor : *setores_minifat) {
        if (auto lido = ler_setor(setor, bloco); !lido) return lido;
        for (std::size_t i = 0; i < tamanho_setor_ / 4; ++i) minifat_.push_back(binario::u32(bloco, 4 * i));
    }
    return {};
}

// Linear search in directory order; the first matching stream wins, and storages of the same name
// are skipped by the type test.
const Composto::Entrada* Composto::fluxo(std::string_view nome) const {
    for (const std::uint32_t i : raiz_) {
        if (entradas_[i].tipo == TIPO_FLUXO && mesmo_nome(entradas_[i].nome, nome)) return &entradas_[i];
    }
    return nullptr;
}

bool Composto::tem_fluxo(std::string_view nome) const { return fluxo(nome) != nullptr; }

// UINT64_MAX as maximo keeps the whole declared size.
Lido<std::string> Composto::ler_fluxo(std::string_view nome) const { return ler_inicio_fluxo(nome, UINT64_MAX); }

Lido<std::string> Composto::ler_inicio_fluxo(std::string_view nome, std::uint64_t maximo) const {
    const Entrada* entrada = fluxo(nome);
    if (entrada == nullptr) return std::unexpected(erro("missing stream " + std::string(nome)));
    return ler_entrada(*entrada, maximo);
}

Lido<std::string> Composto::ler_entrada(const Entrada& entrada, std::uint64_t maximo) const {
    const std::uint64_t tamanho = std::min(entrada.tamanho, maximo);
    std::string saida;
    // The table is chosen by the full declared size, not the shortened one, since that size
    // decides where the stream lives.
    if (entrada.tamanho < corte_mini_) {
        if (entrada.tamanho > tamanho_mini_) return std::unexpected(erro("stream larger than the mini stream"));
        // The chain is bounded by the mini stream's whole 64-byte sectors and covers only the
        // bytes asked for.
        const auto setores = cadeia(entrada.inicio, minifat_, tamanho_mini_ / TAMANHO_MINI, setores_para(tamanho, TAMANHO_MINI));
        if (!setores) return std::unexpected(setores.error());
        saida.resize(setores->size() * TAMANHO_MINI);
        std::string bloco(tamanho_setor_, '\0');
        for (std::size_t k = 0; k < setores->size(); ++k) {
            // Mini sector m lies at byte m * 64 of the mini stream: with 512-byte sectors, m = 10
            // is at byte 640, in setores_mini_[1] at offset 128.
            const std::uint64_t posicao = std::uint64_t{(*setores)[k]} * TAMANHO_MINI;
            if (auto lido = ler_setor(setores_mini_[posicao / tamanho_setor_], bloco); !lido) return std::unexpected(lido.error());
            std::memcpy(saida.data() + k * TAMANHO_MINI, bloco.data() + posicao % tamanho_setor_, TAMANHO_MINI);
        }
    } else {
        // A declared size beyond the file is refused before any sector is read.
        if (entrada.tamanho > tamanho_arquivo_) return std::unexpected(erro("stream larger than the file"));
        const auto setores = cadeia(entrada.inicio, fat_, setores_no_arquivo_, setores_para(tamanho, tamanho_setor_));
        if (!setores) return std::unexpected(setores.error());
        saida.resize(setores->size() * tamanho_setor_);
        for (std::size_t k = 0; k < setores->size(); ++k) {
            const std::span<char> destino(saida.data() + k * tamanho_setor_, tamanho_setor_);
            if (auto lido = ler_setor((*setores)[k], destino); !lido) return std::unexpected(lido.error());
        }
    }
    // Drops the tail of the last sector: a 1000-byte stream read as 2 sectors of 512 keeps 1000
    // bytes.
    saida.resize(static_cast<std::size_t>(tamanho));
    return saida;
}

}  // namespace conversao::planilha
