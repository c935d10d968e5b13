#include "planilha/pacote.hpp"

#include <cstring>
#include <expat.h>
#include <zip.h>

#include "texto.hpp"

namespace conversao::planilha {

namespace {

constexpr std::size_t BLOCO = 64U << 10U;

std::string_view nome_local(const char* nome) {
    const std::string_view completo(nome);
    const std::size_t dois_pontos = completo.rfind(':');
    return dois_pontos == std::string_view::npos ? completo : completo.substr(dois_pontos + 1);
}

ErroLeitor erro_da_parte(std::string_view parte, std::string_view problema) {
    std::string mensagem(problema);
    mensagem += " (";
    mensagem += parte;
    mensagem += ')';
    return {std::move(mensagem)};
}

struct Expat {
    XML_Parser parser;
    LeitorXml* leitor;
};

void XMLCALL ao_abrir(void* dados, const XML_Char* nome, const XML_Char** atributos) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->inicio(nome_local(nome), Atributos(atributos));
    if (e->leitor->erro()) XML_StopParser(e->parser, XML_FALSE);
}

void XMLCALL ao_fechar(void* dados, const XML_Char* nome) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->fim(nome_local(nome));
    if (e->leitor->erro()) XML_StopParser(e->parser, XML_FALSE);
}

void XMLCALL ao_ler_texto(void* dados, const XML_Char* texto, int tamanho) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->texto(std::string_view(texto, static_cast<std::size_t>(tamanho)));
    if (e->leitor->erro()) XML_StopParser(e->parser, XML_FALSE);
}

// Office parts never declare a document type; refusing one refuses every
// entity definition, and with it every entity expansion attack.
void XMLCALL ao_ver_doctype(void* dados, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->parar("XML document type declarations are not allowed");
    XML_StopParser(e->parser, XML_FALSE);
}

struct LiberarParser {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

void Pacote::Fechar::operator()(zip* arquivo) const { zip_discard(arquivo); }

Lido<Pacote> Pacote::abrir(const std::filesystem::path& caminho) {
    int codigo = 0;
    zip* arquivo = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
    if (arquivo == nullptr) {
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        ErroLeitor lido{zip_error_strerror(&erro)};
        zip_error_fini(&erro);
        return std::unexpected(std::move(lido));
    }
    return Pacote(arquivo);
}

std::optional<std::uint64_t> Pacote::localizar(std::string_view nome) const {
    const zip_int64_t indice = zip_name_locate(arquivo_.get(), std::string(nome).c_str(), ZIP_FL_NOCASE);
    if (indice < 0) return std::nullopt;
    return static_cast<std::uint64_t>(indice);
}

Lido<void> Pacote::percorrer(std::uint64_t parte,
                             const std::function<bool(std::string_view)>& consumir) const {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(arquivo_.get(), parte, 0, &info) != 0) {
        return std::unexpected(ErroLeitor{zip_strerror(arquivo_.get())});
    }
    const std::string_view nome = (info.valid & ZIP_STAT_NAME) != 0 ? info.name : "?";
    // A part behind a ZIP password: the whole workbook needs it.
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && info.encryption_method != ZIP_EM_NONE) {
        return std::unexpected(livro_protegido("encrypted ZIP part " + std::string(nome)));
    }
    const bool declarada_demais = info.size > FOLGA_EXPANSAO &&
                                  (info.size - FOLGA_EXPANSAO) / LIMITE_EXPANSAO >= info.comp_size;
    if (declarada_demais) {
        return std::unexpected(
            erro_da_parte(nome, "ZIP part expands beyond the allowed ratio of " + texto::numero(LIMITE_EXPANSAO)));
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> arquivo(zip_fopen_index(arquivo_.get(), parte, 0),
                                                            &zip_fclose);
    if (!arquivo) return std::unexpected(erro_da_parte(nome, zip_strerror(arquivo_.get())));
    std::string bloco(BLOCO, '\0');
    std::uint64_t total = 0;
    while (true) {
        const zip_int64_t lidos = zip_fread(arquivo.get(), bloco.data(), bloco.size());
        if (lidos < 0) return std::unexpected(erro_da_parte(nome, zip_file_strerror(arquivo.get())));
        if (lidos == 0) return {};
        total += static_cast<std::uint64_t>(lidos);
        if (total > info.size) return std::unexpected(erro_da_parte(nome, "ZIP part larger than it declares"));
        if (!consumir(std::string_view(bloco.data(), static_cast<std::size_t>(lidos)))) return {};
    }
}

std::optional<std::string_view> Atributos::valor(std::string_view nome) const {
    for (const char** p = pares_; *p != nullptr; p += 2) {
        if (nome_local(p[0]) == nome) return std::string_view(p[1]);
    }
    return std::nullopt;
}

Lido<void> ler_xml(const Pacote& pacote, std::string_view parte, LeitorXml& leitor) {
    const std::optional<std::uint64_t> indice = pacote.localizar(parte);
    if (!indice) return std::unexpected(erro_da_parte(parte, "missing part"));
    std::unique_ptr<XML_ParserStruct, LiberarParser> parser(XML_ParserCreate(nullptr));
    if (!parser) return std::unexpected(ErroLeitor{"out of memory"});
    Expat estado{parser.get(), &leitor};
    XML_SetUserData(parser.get(), &estado);
    XML_SetElementHandler(parser.get(), &ao_abrir, &ao_fechar);
    XML_SetCharacterDataHandler(parser.get(), &ao_ler_texto);
    XML_SetStartDoctypeDeclHandler(parser.get(), &ao_ver_doctype);

    bool falhou = false;
    auto percorrido = pacote.percorrer(*indice, [&](std::string_view bloco) {
        falhou = XML_Parse(parser.get(), bloco.data(), static_cast<int>(bloco.size()), XML_FALSE) !=
                 XML_STATUS_OK;
        return !falhou;
    });
    if (!percorrido) return std::unexpected(std::move(percorrido.error()));
    if (!falhou) falhou = XML_Parse(parser.get(), "", 0, XML_TRUE) != XML_STATUS_OK;
    if (leitor.erro()) return std::unexpected(erro_da_parte(parte, *leitor.erro()));
    if (falhou) {
        std::string problema = XML_ErrorString(XML_GetErrorCode(parser.get()));
        problema += " at line ";
        texto::anexar_numero(problema, static_cast<std::uint64_t>(XML_GetCurrentLineNumber(parser.get())));
        return std::unexpected(erro_da_parte(parte, problema));
    }
    return {};
}

}  // namespace conversao::planilha
