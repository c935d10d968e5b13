// The ODS reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "livro.hpp"
#include "planilha/ods.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // The bytes go into an anonymous file that the ODS reader opens by its /proc path; at most
    // eight sheets of any accepted workbook are checked.
    conversao::fuzz::conferir_arquivo(dados, tamanho, [](const std::string& caminho) {
        return conversao::planilha::abrir_ods(caminho);
    });
    return 0;
}
