// libFuzzer's mutations for the workbook packages (XLSX, XLSB, ODS). Bytes
// changed in a deflated part rarely inflate to anything, and in a stored part
// they fail libzip's checksum once the part is read to its end; so most
// mutations open the package, mutate the inflated bytes of one part and write
// the package back, every part stored with a valid checksum. Now and then,
// and for any input that is no package, the bytes themselves are mutated,
// which keeps the package layer under the fuzzer too.
//
// Only in the libFuzzer executables: the seed replay of the tests has no
// mutations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>
#include <zip.h>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* dados, std::size_t tamanho, std::size_t maximo);

namespace {

// One in this many mutations changes the package's bytes directly.
constexpr unsigned VEZES_POR_MUTACAO_CRUA = 8;

struct Parte {
    std::string nome;
    std::string bytes;
};

struct DescartarPacote {
    void operator()(zip_t* pacote) const { zip_discard(pacote); }
};

struct FecharParte {
    void operator()(zip_file_t* parte) const { zip_fclose(parte); }
};

struct LiberarFonte {
    void operator()(zip_source_t* fonte) const { zip_source_free(fonte); }
};

// The part's inflated bytes, appended to `bytes` while they stay within
// `maximo` in all.
bool ler_parte(zip_t* pacote, zip_uint64_t indice, std::size_t maximo, std::string& bytes) {
    std::unique_ptr<zip_file_t, FecharParte> parte(zip_fopen_index(pacote, indice, 0));
    if (!parte) return false;
    char bloco[1 << 16];
    zip_int64_t lidos = 0;
    while ((lidos = zip_fread(parte.get(), bloco, sizeof bloco)) > 0) {
        if (bytes.size() + static_cast<std::size_t>(lidos) > maximo) return false;
        bytes.append(bloco, static_cast<std::size_t>(lidos));
    }
    return lidos == 0;
}

// Every part in order, or nothing when the bytes are no readable package or
// its parts would not fit in `maximo` bytes.
std::optional<std::vector<Parte>> desempacotar(const std::uint8_t* dados, std::size_t tamanho, std::size_t maximo) {
    zip_source_t* fonte = zip_source_buffer_create(dados, tamanho, 0, nullptr);
    if (fonte == nullptr) return std::nullopt;
    std::unique_ptr<zip_t, DescartarPacote> pacote(zip_open_from_source(fonte, ZIP_RDONLY, nullptr));
    if (!pacote) {
        zip_source_free(fonte);
        return std::nullopt;
    }
    std::vector<Parte> partes;
    std::size_t total = 0;
    const zip_int64_t quantas = zip_get_num_entries(pacote.get(), 0);
    for (zip_int64_t i = 0; i < quantas; ++i) {
        const char* nome = zip_get_name(pacote.get(), static_cast<zip_uint64_t>(i), 0);
        if (nome == nullptr) return std::nullopt;
        Parte parte{nome, {}};
        if (!ler_parte(pacote.get(), static_cast<zip_uint64_t>(i), maximo - total, parte.bytes)) return std::nullopt;
        total += parte.bytes.size();
        partes.push_back(std::move(parte));
    }
    return partes;
}

bool acrescentar(zip_t* pacote, const Parte& parte) {
    zip_source_t* fonte = zip_source_buffer(pacote, parte.bytes.data(), parte.bytes.size(), 0);
    if (fonte == nullptr) return false;
    const zip_int64_t indice = zip_file_add(pacote, parte.nome.c_str(), fonte, 0);
    if (indice < 0) {
        zip_source_free(fonte);
        return false;
    }
    return zip_set_file_compression(pacote, static_cast<zip_uint64_t>(indice), ZIP_CM_STORE, 0) == 0;
}

std::optional<std::string> conteudo(zip_source_t* fonte) {
    if (zip_source_open(fonte) != 0) return std::nullopt;
    std::string bytes;
    char bloco[1 << 16];
    zip_int64_t lidos = 0;
    while ((lidos = zip_source_read(fonte, bloco, sizeof bloco)) > 0) bytes.append(bloco, static_cast<std::size_t>(lidos));
    zip_source_close(fonte);
    if (lidos < 0) return std::nullopt;
    return bytes;
}

// The parts written as a package, in their order, each stored.
std::optional<std::string> empacotar(const std::vector<Parte>& partes) {
    zip_source_t* destino = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    if (destino == nullptr) return std::nullopt;
    zip_t* pacote = zip_open_from_source(destino, ZIP_TRUNCATE, nullptr);
    if (pacote == nullptr) {
        zip_source_free(destino);
        return std::nullopt;
    }
    // Closing the package releases the destination; its bytes are read after.
    zip_source_keep(destino);
    const std::unique_ptr<zip_source_t, LiberarFonte> guardado(destino);
    for (const Parte& parte : partes) {
        if (!acrescentar(pacote, parte)) {
            zip_discard(pacote);
            return std::nullopt;
        }
    }
    if (zip_close(pacote) != 0) {
        zip_discard(pacote);
        return std::nullopt;
    }
    return conteudo(destino);
}

std::optional<std::string> mutar_uma_parte(const std::uint8_t* dados, std::size_t tamanho, std::size_t maximo,
                                           std::minstd_rand& sorte) {
    auto partes = desempacotar(dados, tamanho, maximo);
    if (!partes || partes->empty()) return std::nullopt;
    std::string& bytes = (*partes)[sorte() % partes->size()].bytes;
    const std::size_t antes = bytes.size();
    bytes.resize(antes * 2 + 64);
    bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), antes, bytes.size()));
    auto pacote = empacotar(*partes);
    if (!pacote || pacote->size() > maximo) return std::nullopt;
    return pacote;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* dados, std::size_t tamanho, std::size_t maximo,
                                               unsigned int semente) {
    std::minstd_rand sorte(semente);
    if (sorte() % VEZES_POR_MUTACAO_CRUA != 0) {
        if (const auto pacote = mutar_uma_parte(dados, tamanho, maximo, sorte)) {
            std::memcpy(dados, pacote->data(), pacote->size());
            return pacote->size();
        }
    }
    return LLVMFuzzerMutate(dados, tamanho, maximo);
}
