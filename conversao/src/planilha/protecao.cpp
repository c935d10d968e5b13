/*
 * Tells a workbook that needs a password from a damaged one before any reader opens it.
 * protecao_do_livro reads the first eight bytes and sends a compound file to protecao_do_composto
 * and a ZIP to protecao_do_pacote. The first looks for encryption streams, or for a FILEPASS
 * record near the start of a Workbook or Book stream; the second parses the package manifest for
 * encryption data. A file that cannot be opened, read or parsed gets no verdict here, so the
 * reader proper reports what is wrong with it.
 */
#include "planilha/protecao.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "planilha/binario.hpp"
#include "planilha/cfb.hpp"
#include "planilha/pacote.hpp"
#include "so/arquivos.hpp"

namespace conversao::planilha {

namespace {

constexpr std::uint16_t REGISTRO_EOF = 0x000A;
constexpr std::uint16_t REGISTRO_FILEPASS = 0x002F;
// FILEPASS sits right after the globals' BOF; a few records are enough.
constexpr std::uint64_t INICIO_DOS_GLOBAIS = 4096;

// Each record is a 2-byte type, a 2-byte length and that many body bytes, so a record of length 16
// moves p by 20. The scan stops at EOF or once fewer than four bytes remain, so a record cut off
// by the 4096-byte read simply ends it.
bool tem_filepass(std::string_view fluxo) {
    std::size_t p = 0;
    while (p + 4 <= fluxo.size()) {
        const std::uint16_t tipo = binario::u16(fluxo, p);
        if (tipo == REGISTRO_FILEPASS) return true;
        if (tipo == REGISTRO_EOF) return false;
        p += 4 + std::size_t{binario::u16(fluxo, p + 2)};
    }
    return false;
}

class LeitorManifesto final : public LeitorXml {
public:
    bool cifrado = false;
    void inicio(std::string_view nome, const Atributos&) override {
        if (nome == "encryption-data") cifrado = true;
    }
    void fim(std::string_view) override {}
    void texto(std::string_view) override {}
};

}  // namespace

std::optional<ErroLeitor> protecao_do_composto(const Composto& composto) {
    if (composto.tem_fluxo("EncryptedPackage") || composto.tem_fluxo("EncryptionInfo")) {
        return livro_protegido("encrypted package");
    }
    // Both stream names are tried, and a stream that cannot be read is passed over.
    for (const std::string_view nome : {"Workbook", "Book"}) {
        if (!composto.tem_fluxo(nome)) continue;
        const auto inicio = composto.ler_inicio_fluxo(nome, INICIO_DOS_GLOBAIS);
        if (inicio && tem_filepass(*inicio)) return livro_protegido("FILEPASS record");
    }
    return std::nullopt;
}

std::optional<ErroLeitor> protecao_do_pacote(const Pacote& pacote) {
    if (!pacote.localizar("META-INF/manifest.xml")) return std::nullopt;
    LeitorManifesto leitor;
    // A manifest that does not parse says nothing about a password; the
    // reader proper reports the damage.
    if (!ler_xml(pacote, "META-INF/manifest.xml", leitor) || !leitor.cifrado) return std::nullopt;
    return livro_protegido("encrypted ODF package");
}

std::optional<ErroLeitor> protecao_do_livro(const std::filesystem::path& caminho) {
    char inicio[8] = {};
    {
        // The descriptor lives only in this block, so it is closed before Composto or Pacote
        // reopen the file by its path.
        so::Descritor arquivo(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
        // A file shorter than eight bytes gets no verdict.
        if (arquivo.fd() < 0 || ::read(arquivo.fd(), inicio, sizeof inicio) != sizeof inicio) return std::nullopt;
    }
    const std::string_view assinatura(inicio, sizeof inicio);
    if (assinatura == ASSINATURA_CFB) {
        const auto composto = Composto::de_arquivo(caminho);
        return composto ? protecao_do_composto(*composto) : std::nullopt;
    }
    if (assinatura.starts_with("PK\x03\x04")) {
        const auto pacote = Pacote::abrir(caminho);
        return pacote ? protecao_do_pacote(*pacote) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace conversao::planilha
