/*
 * Writes a ZIP package to a descriptor front to back, with no ZIP64. adicionar writes a part whose
 * CRC and sizes are known before its local header. iniciar_parte, then one anexar per piece, then
 * concluir_parte write a part whose values go in a data descriptor after its data.
 * deflacionar_pedaco makes the pieces with ISA-L, and anexar joins their CRCs with zlib's
 * crc32_combine. escritos_ counts every byte to give each entry its offset, and concluir builds
 * the central directory and end record from entradas_. concluir must come last, and each streamed
 * part must be closed before the next is opened.
 */
#include "planilha/pacote_gravado.hpp"

#include <algorithm>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <limits>
#include <memory>
#include <zlib.h>

#include "so/arquivos.hpp"

namespace conversao::planilha {

namespace {

// The largest value of the 32-bit size, CRC and offset fields.
constexpr std::uint64_t MAXIMO_32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t VERSAO = 20;
constexpr std::uint16_t DEFLATE = 8;
// General-purpose flag bit 3: the CRC and sizes follow the data in a descriptor.
constexpr std::uint16_t TAMANHOS_DEPOIS = 1U << 3U;
// A fixed MS-DOS date is written with a zero time, so the same input gives the same bytes.
constexpr std::uint16_t DATA_1980_01_01 = (1U << 5U) | 1U;
// The fastest deflate level that still finds repeats at every distance: the
// pieces are sheet XML, where repeats are everywhere.
constexpr std::uint32_t NIVEL = 1;

// Fields are little-endian: 0x0403 is written as 0x03 then 0x04.
void anexar_16(std::string& destino, std::uint64_t n) {
    destino += static_cast<char>(n & 0xFFU);
    destino += static_cast<char>((n >> 8U) & 0xFFU);
}

void anexar_32(std::string& destino, std::uint64_t n) {
    anexar_16(destino, n & 0xFFFFU);
    anexar_16(destino, (n >> 16U) & 0xFFFFU);
}

std::uint32_t crc_de(std::string_view bytes) {
    std::uint32_t crc = 0;
    // The checksum takes at most 4 GiB - 1 at a time.
    for (std::size_t i = 0; i < bytes.size(); i += MAXIMO_32) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - i, MAXIMO_32);
        // Starting from 0 and passing each result back in gives one CRC-32 for the whole input.
        crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data() + i), n);
    }
    return crc;
}

std::error_code grande_demais() { return std::make_error_code(std::errc::file_too_large); }

}  // namespace

bool deflacionar_pedaco(std::string_view entrada, bool ultimo, PedacoDeflacionado& saida) {
    saida.crc = crc_de(entrada);
    saida.tamanho = entrada.size();
    // The level-1 work buffer is allocated once per thread and reused for every piece that thread
    // deflates.
    thread_local const std::unique_ptr<std::uint8_t[]> nivel(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
    isal_zstream fluxo;
    isal_deflate_init(&fluxo);
    fluxo.level = NIVEL;
    fluxo.level_buf = nivel.get();
    fluxo.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    // SYNC_FLUSH ends each piece on a byte boundary, so pieces placed end to end stay one stream;
    // only end_of_stream marks the final block.
    fluxo.flush = SYNC_FLUSH;
    fluxo.end_of_stream = ultimo ? 1 : 0;
    fluxo.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(entrada.data()));
    // The deflater takes at most 4 GiB - 1 at a time; a larger piece is fed in turns.
    std::size_t restante = entrada.size();
    // First guess: half the input plus 1024 bytes, so 10 MB gets about 5 MB. The buffer grows by
    // half whenever the output fills.
    saida.bytes.resize(entrada.size() / 2 + 1024);
    std::size_t feitos = 0;
    while (true) {
        const auto vez = static_cast<std::uint32_t>(std::min<std::size_t>(restante, MAXIMO_32));
        fluxo.avail_in = vez;
        // Only the last turn of a piece marked ultimo ends the stream.
        fluxo.end_of_stream = ultimo && vez == restante ? 1 : 0;
        fluxo.next_out = reinterpret_cast<std::uint8_t*>(saida.bytes.data() + feitos);
        fluxo.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(saida.bytes.size() - feitos, MAXIMO_32));
        const std::uint32_t livre = fluxo.avail_out;
        if (isal_deflate(&fluxo) != COMP_OK) return false;
        feitos += livre - fluxo.avail_out;
        restante -= vez - fluxo.avail_in;
        // The piece is done only when all input is consumed, output room is left so the flush was
        // not cut short, and the deflater is either at stream end or ready for a new block header.
        const bool acabou = restante == 0 && fluxo.avail_out > 0 &&
                            fluxo.internal_state.state == (ultimo ? ZSTATE_END : ZSTATE_NEW_HDR);
        if (acabou) break;
        if (fluxo.avail_out == 0) saida.bytes.resize(saida.bytes.size() + saida.bytes.size() / 2 + 1024);
    }
    // Shrinks the buffer to what was produced.
    saida.bytes.resize(feitos);
    return true;
}

std::error_code PacoteGravado::escrever(std::string_view bytes) {
    // The byte count is raised before writing, and it gives the offset of each following entry.
    escritos_ += bytes.size();
    return so::escrever_tudo(fd_, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

std::error_code PacoteGravado::abrir_entrada(std::string_view nome, bool tamanhos_depois) {
    // An entry's offset must fit 32 bits, and the 16-bit counts of the end record allow at most
    // 65535 entries.
    if (escritos_ > MAXIMO_32 || entradas_.size() >= 0xFFFFU) return grande_demais();
    Entrada entrada;
    entrada.nome = nome;
    entrada.posicao = escritos_;
    entrada.tamanhos_depois = tamanhos_depois;
    entradas_.push_back(std::move(entrada));
    return {};
}

std::error_code PacoteGravado::adicionar(std::string_view nome, std::string_view dados) {
    PedacoDeflacionado pedaco;
    // Everything is deflated as one final piece before any byte is written, so a failure here
    // writes nothing.
    if (!deflacionar_pedaco(dados, true, pedaco)) return std::make_error_code(std::errc::invalid_argument);
    if (pedaco.bytes.size() > MAXIMO_32 || pedaco.tamanho > MAXIMO_32) return grande_demais();
    if (const std::error_code erro = abrir_entrada(nome, false)) return erro;
    Entrada& entrada = entradas_.back();
    entrada.crc = pedaco.crc;
    entrada.comprimido = pedaco.bytes.size();
    entrada.tamanho = pedaco.tamanho;
    std::string cabecalho;
    // Local header: signature, version, flags 0, method, time 0, date, CRC, sizes, name length, no
    // extra field, then the name.
    anexar_32(cabecalho, 0x04034B50);
    anexar_16(cabecalho, VERSAO);
    anexar_16(cabecalho, 0);
    anexar_16(cabecalho, DEFLATE);
    anexar_16(cabecalho, 0);
    anexar_16(cabecalho, DATA_1980_01_01);
    anexar_32(cabecalho, entrada.crc);
    anexar_32(cabecalho, entrada.comprimido);
    anexar_32(cabecalho, entrada.tamanho);
    anexar_16(cabecalho, nome.size());
    anexar_16(cabecalho, 0);
    cabecalho += nome;
    if (const std::error_code erro = escrever(cabecalho)) return erro;
    return escrever(pedaco.bytes);
}

std::error_code PacoteGravado::iniciar_parte(std::string_view nome) {
    // CRC and sizes are written as zeros here and flag bit 3 is set; the real values come in the
    // descriptor.
    if (const std::error_code erro = abrir_entrada(nome, true)) return erro;
    std::string cabecalho;
    anexar_32(cabecalho, 0x04034B50);
    anexar_16(cabecalho, VERSAO);
    anexar_16(cabecalho, TAMANHOS_DEPOIS);
    anexar_16(cabecalho, DEFLATE);
    anexar_16(cabecalho, 0);
    anexar_16(cabecalho, DATA_1980_01_01);
    anexar_32(cabecalho, 0);
    anexar_32(cabecalho, 0);
    anexar_32(cabecalho, 0);
    anexar_16(cabecalho, nome.size());
    anexar_16(cabecalho, 0);
    cabecalho += nome;
    return escrever(cabecalho);
}

std::error_code PacoteGravado::anexar(const PedacoDeflacionado& pedaco) {
    // This adds to the last entry opened, so iniciar_parte must come first. crc32_combine needs
    // the byte length of the piece being added.
    Entrada& entrada = entradas_.back();
    entrada.crc = static_cast<std::uint32_t>(
        crc32_combine(entrada.crc, pedaco.crc, static_cast<z_off_t>(pedaco.tamanho)));
    entrada.comprimido += pedaco.bytes.size();
    entrada.tamanho += pedaco.tamanho;
    // Checked after adding, so a descriptor never carries a wrapped 32-bit value.
    if (entrada.comprimido > MAXIMO_32 || entrada.tamanho > MAXIMO_32) return grande_demais();
    return escrever(pedaco.bytes);
}

std::error_code PacoteGravado::concluir_parte() {
    const Entrada& entrada = entradas_.back();
    std::string descritor;
    // The data descriptor, with its signature, carries the values that the local header left as
    // zero.
    anexar_32(descritor, 0x08074B50);
    anexar_32(descritor, entrada.crc);
    anexar_32(descritor, entrada.comprimido);
    anexar_32(descritor, entrada.tamanho);
    return escrever(descritor);
}

std::error_code PacoteGravado::concluir() {
    const std::uint64_t inicio = escritos_;
    std::string diretorio;
    for (const Entrada& entrada : entradas_) {
        anexar_32(diretorio, 0x02014B50);
        anexar_16(diretorio, VERSAO);
        anexar_16(diretorio, VERSAO);
        // The flags must match the entry's local header.
        anexar_16(diretorio, entrada.tamanhos_depois ? TAMANHOS_DEPOIS : 0);
        anexar_16(diretorio, DEFLATE);
        anexar_16(diretorio, 0);
        anexar_16(diretorio, DATA_1980_01_01);
        anexar_32(diretorio, entrada.crc);
        anexar_32(diretorio, entrada.comprimido);
        anexar_32(diretorio, entrada.tamanho);
        anexar_16(diretorio, entrada.nome.size());
        anexar_16(diretorio, 0);  // extra field
        anexar_16(diretorio, 0);  // comment
        anexar_16(diretorio, 0);  // disk
        anexar_16(diretorio, 0);  // internal attributes
        anexar_32(diretorio, 0);  // external attributes
        // The local header's offset, saved by abrir_entrada.
        anexar_32(diretorio, entrada.posicao);
        diretorio += entrada.nome;
    }
    const std::uint64_t tamanho = diretorio.size();
    // The directory's end must stay within 32 bits, and with it the offset written below.
    if (inicio + tamanho > MAXIMO_32) return grande_demais();
    anexar_32(diretorio, 0x06054B50);
    anexar_16(diretorio, 0);
    anexar_16(diretorio, 0);
    // The entry count for this disk and in total; a single disk is used, so both are the same.
    anexar_16(diretorio, entradas_.size());
    anexar_16(diretorio, entradas_.size());
    anexar_32(diretorio, tamanho);
    anexar_32(diretorio, inicio);
    anexar_16(diretorio, 0);
    return escrever(diretorio);
}

}  // namespace conversao::planilha
