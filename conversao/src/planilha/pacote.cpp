/*
 * Opens ZIP packages with libzip and inflates one part at a time, block by block, after refusing
 * encrypted parts and parts whose declared sizes exceed the expansion ratio. XML parts reach a
 * LeitorXml in one of two ways: ler_xml drives expat, whose callbacks strip namespace prefixes and
 * stop the parser as soon as the reader records an error, and ler_xml_rapido drives the fast
 * scanning. On the fast path, percorrer_em_paralelo inflates on a thread of its own and passes the
 * blocks through FilaDeBlocos, a bounded queue that recycles its strings. A part of at least
 * MINIMO_EM_PARALELO bytes, on a machine with four or more cores, is scanned by VarreduraParalela,
 * and anything else by VarreduraXml.
 */
#include "planilha/pacote.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <expat.h>
#include <zip.h>

#include "planilha/varredura.hpp"
#include "planilha/varredura_paralela.hpp"
#include "texto.hpp"

namespace conversao::planilha {

namespace {

// Each inflated block handed to a consumer is at most this many bytes (64 KiB), which also keeps
// every block within expat's int length.
constexpr std::size_t BLOCO = 64U << 10U;
// A part smaller than this is read on one thread: the pieces' threads would
// cost more than they give.
constexpr std::uint64_t MINIMO_EM_PARALELO = 4U << 20U;

// Puts the part's name after the problem, as in "missing part (content.xml)".
ErroLeitor erro_da_parte(std::string_view parte, std::string_view problema) {
    std::string mensagem(problema);
    mensagem += " (";
    mensagem += parte;
    mensagem += ')';
    return {std::move(mensagem)};
}

// The user data expat hands every callback: the parser to stop, and the reader to forward to.
struct Expat {
    XML_Parser parser;
    LeitorXml* leitor;
};

// XML_StopParser with XML_FALSE aborts for good, so XML_Parse then fails and ler_xml reports the
// reader's own message instead of expat's.
void XMLCALL ao_abrir(void* dados, const XML_Char* nome, const XML_Char** atributos) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->inicio(sem_prefixo(nome), Atributos(atributos));
    if (e->leitor->erro()) XML_StopParser(e->parser, XML_FALSE);
}

void XMLCALL ao_fechar(void* dados, const XML_Char* nome) {
    auto* e = static_cast<Expat*>(dados);
    e->leitor->fim(sem_prefixo(nome));
    if (e->leitor->erro()) XML_StopParser(e->parser, XML_FALSE);
}

// Expat may split one run of character data over several calls, so the reader can get a text in
// pieces.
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

// The blocks of one part on their way from the thread that inflates them to
// the one that reads them: a few at most, so that memory stays bounded.
class FilaDeBlocos {
public:
    // With blocks of up to BLOCO bytes, at most about 256 KiB of inflated data waits for the
    // reader.
    static constexpr std::size_t MAX_CHEIOS = 4;

    // From the inflating thread; false once the reader wants no more.
    bool entregar(std::string_view bloco) {
        std::unique_lock trava(mutex_);
        espaco_.wait(trava, [&] { return cheios_.size() < MAX_CHEIOS || fechada_; });
        if (fechada_) return false;
        // The string is taken from livres_ when one is there, so its capacity is reused and most
        // blocks need no new allocation.
        std::string copia;
        if (!livres_.empty()) {
            copia = std::move(livres_.back());
            livres_.pop_back();
        }
        // The bytes are copied because the view points into percorrer's buffer, which the next
        // read overwrites.
        copia.assign(bloco);
        cheios_.push_back(std::move(copia));
        dados_.notify_one();
        return true;
    }

    void terminar(Lido<void> resultado) {
        const std::lock_guard trava(mutex_);
        // Once resultado_ is set, receber stops waiting; blocks still queued are handed out first.
        resultado_ = std::move(resultado);
        dados_.notify_one();
    }

    // The next block, or nothing once the inflating ended.
    std::optional<std::string> receber() {
        std::unique_lock trava(mutex_);
        dados_.wait(trava, [&] { return !cheios_.empty() || resultado_; });
        // This is reached only when the inflating has ended and every queued block was taken.
        if (cheios_.empty()) return std::nullopt;
        std::string bloco = std::move(cheios_.front());
        cheios_.pop_front();
        espaco_.notify_one();
        return bloco;
    }

    // The reader gives back each block it has finished with, and entregar fills it again.
    void devolver(std::string bloco) {
        const std::lock_guard trava(mutex_);
        livres_.push_back(std::move(bloco));
    }

    // The reader stops early: the inflating thread stops at its next block.
    void fechar() {
        const std::lock_guard trava(mutex_);
        // Wakes an inflating thread that waits for room, so entregar returns false, percorrer
        // stops and terminar sets the result.
        fechada_ = true;
        espaco_.notify_one();
    }

    Lido<void> resultado() {
        const std::lock_guard trava(mutex_);
        // Call this only after the inflating thread has ended; terminar has then set resultado_,
        // and dereferencing it is valid.
        return *resultado_;
    }

private:
    std::mutex mutex_;
    std::condition_variable dados_;
    std::condition_variable espaco_;
    std::deque<std::string> cheios_;
    std::vector<std::string> livres_;
    std::optional<Lido<void>> resultado_;
    bool fechada_ = false;
};

// As Pacote::percorrer, with the inflating on a thread of its own: for a
// large part it costs about as much as reading what it gives.
Lido<void> percorrer_em_paralelo(const Pacote& pacote, std::uint64_t parte,
                                 const std::function<bool(std::string_view)>& consumir) {
    FilaDeBlocos fila;
    std::jthread inflar;
    try {
        inflar = std::jthread([&] {
            try {
                fila.terminar(pacote.percorrer(parte, [&](std::string_view bloco) { return fila.entregar(bloco); }));
            } catch (const std::bad_alloc&) {
                fila.terminar(std::unexpected(ErroLeitor{"out of memory"}));
            }
        });
    } catch (const std::system_error&) {
        // If no thread can be started, the part is read on the caller's thread as before.
        return pacote.percorrer(parte, consumir);  // no thread to be had
    }
    // However the reading ends, an exception included, the inflating thread
    // is told to stop before it is joined.
    struct Fechar {
        FilaDeBlocos& fila;
        ~Fechar() { fila.fechar(); }
    };
    {
        // If fechar were not called, a thread blocked in entregar on a full queue would never
        // wake, and the join below would wait forever.
        const Fechar fechar{fila};
        while (auto bloco = fila.receber()) {
            const bool seguir = consumir(*bloco);
            fila.devolver(std::move(*bloco));
            // Stopping early is not an error: the inflating thread's percorrer returns success
            // once entregar answers false.
            if (!seguir) break;
        }
    }
    // Joining first guarantees that terminar has already run.
    inflar.join();
    return fila.resultado();
}

}  // namespace

// Closes the archive and drops any changes; the package is opened read-only.
void Pacote::Fechar::operator()(zip* arquivo) const { zip_discard(arquivo); }

Lido<Pacote> Pacote::abrir(const std::filesystem::path& caminho) {
    int codigo = 0;
    zip* arquivo = zip_open(caminho.c_str(), ZIP_RDONLY, &codigo);
    if (arquivo == nullptr) {
        // libzip gives only a code when opening fails, and the code is turned into a message here.
        zip_error_t erro;
        zip_error_init_with_code(&erro, codigo);
        ErroLeitor lido{zip_error_strerror(&erro)};
        zip_error_fini(&erro);
        return std::unexpected(std::move(lido));
    }
    return Pacote(arquivo);
}

std::optional<std::uint64_t> Pacote::localizar(std::string_view nome) const {
    // The name is copied to get a null-terminated string; a negative index means no such entry.
    const zip_int64_t indice = zip_name_locate(arquivo_.get(), std::string(nome).c_str(), ZIP_FL_NOCASE);
    if (indice < 0) return std::nullopt;
    return static_cast<std::uint64_t>(indice);
}

std::uint64_t Pacote::tamanho(std::uint64_t parte) const {
    zip_stat_t info;
    zip_stat_init(&info);
    // When stat fails or the size is not valid, 0 is returned, and ler_xml_rapido then reads on
    // one thread.
    if (zip_stat_index(arquivo_.get(), parte, 0, &info) != 0 || (info.valid & ZIP_STAT_SIZE) == 0) return 0;
    return info.size;
}

Lido<void> Pacote::percorrer(std::uint64_t parte,
                             const std::function<bool(std::string_view)>& consumir) const {
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(arquivo_.get(), parte, 0, &info) != 0) {
        return std::unexpected(ErroLeitor{zip_strerror(arquivo_.get())});
    }
    // The "?" is used only in messages.
    const std::string_view nome = (info.valid & ZIP_STAT_NAME) != 0 ? info.name : "?";
    // A part behind a ZIP password: the whole workbook needs it.
    if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && info.encryption_method != ZIP_EM_NONE) {
        return std::unexpected(livro_protegido("encrypted ZIP part " + std::string(nome)));
    }
    // The first FOLGA_EXPANSAO bytes are free, and each compressed byte allows LIMITE_EXPANSAO
    // more. A part declaring 16 MiB + 250000 bytes with comp_size 1000 gives 250000 / 250 = 1000
    // >= 1000 and is refused; with 1001 compressed bytes it passes. The subtraction runs only when
    // size exceeds the slack, so it never wraps.
    const bool declarada_demais = info.size > FOLGA_EXPANSAO &&
                                  (info.size - FOLGA_EXPANSAO) / LIMITE_EXPANSAO >= info.comp_size;
    if (declarada_demais) {
        return std::unexpected(
            erro_da_parte(nome, "ZIP part expands beyond the allowed ratio of " + texto::numero(LIMITE_EXPANSAO)));
    }
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> arquivo(zip_fopen_index(arquivo_.get(), parte, 0),
                                                            &zip_fclose);
    if (!arquivo) return std::unexpected(erro_da_parte(nome, zip_strerror(arquivo_.get())));
    // One buffer serves the whole part, so a view handed to consumir is valid only during that
    // call.
    std::string bloco(BLOCO, '\0');
    std::uint64_t total = 0;
    while (true) {
        const zip_int64_t lidos = zip_fread(arquivo.get(), bloco.data(), bloco.size());
        if (lidos < 0) return std::unexpected(erro_da_parte(nome, zip_file_strerror(arquivo.get())));
        if (lidos == 0) return {};
        total += static_cast<std::uint64_t>(lidos);
        // Counting the real inflated bytes keeps a part from getting past the ratio check by
        // declaring a small size.
        if (total > info.size) return std::unexpected(erro_da_parte(nome, "ZIP part larger than it declares"));
        if (!consumir(std::string_view(bloco.data(), static_cast<std::size_t>(lidos)))) return {};
    }
}

// A null pares_ means the span form. Expat's form alternates names and values and ends with a null
// name; the first name that matches wins.
std::optional<std::string_view> Atributos::valor(std::string_view nome) const {
    if (pares_ == nullptr) {
        for (const auto& [nome_escrito, valor] : lista_) {
            if (sem_prefixo(nome_escrito) == nome) return valor;
        }
        return std::nullopt;
    }
    for (const char** p = pares_; *p != nullptr; p += 2) {
        if (sem_prefixo(p[0]) == nome) return std::string_view(p[1]);
    }
    return std::nullopt;
}

std::vector<Atributos::Par> Atributos::todos() const {
    if (pares_ == nullptr) return {lista_.begin(), lista_.end()};
    std::vector<Par> pares;
    for (const char** p = pares_; *p != nullptr; p += 2) pares.emplace_back(p[0], p[1]);
    return pares;
}

Lido<void> ler_xml(const Pacote& pacote, std::string_view parte, LeitorXml& leitor) {
    const std::optional<std::uint64_t> indice = pacote.localizar(parte);
    if (!indice) return std::unexpected(erro_da_parte(parte, "missing part"));
    // Namespace processing is off, so names keep their prefix, and the callbacks strip it with
    // sem_prefixo.
    std::unique_ptr<XML_ParserStruct, LiberarParser> parser(XML_ParserCreate(nullptr));
    if (!parser) return std::unexpected(ErroLeitor{"out of memory"});
    Expat estado{parser.get(), &leitor};
    XML_SetUserData(parser.get(), &estado);
    XML_SetElementHandler(parser.get(), &ao_abrir, &ao_fechar);
    XML_SetCharacterDataHandler(parser.get(), &ao_ler_texto);
    XML_SetStartDoctypeDeclHandler(parser.get(), &ao_ver_doctype);

    bool falhou = false;
    auto percorrido = pacote.percorrer(*indice, [&](std::string_view bloco) {
        // XML_Parse is given XML_FALSE here because more blocks may follow. The first failure
        // makes the consumer return false, so no more is inflated.
        falhou = XML_Parse(parser.get(), bloco.data(), static_cast<int>(bloco.size()), XML_FALSE) !=
                 XML_STATUS_OK;
        return !falhou;
    });
    // Package errors (missing entry, ratio, size, inflating) come before any XML error.
    if (!percorrido) return std::unexpected(std::move(percorrido.error()));
    // The final call, with an empty buffer, lets expat report a document left unfinished, such as
    // an unclosed element.
    if (!falhou) falhou = XML_Parse(parser.get(), "", 0, XML_TRUE) != XML_STATUS_OK;
    // This is checked before expat's code because stopping the parser makes expat report only an
    // abort. A refused document type is reported here too.
    if (leitor.erro()) return std::unexpected(erro_da_parte(parte, *leitor.erro()));
    if (falhou) {
        std::string problema = XML_ErrorString(XML_GetErrorCode(parser.get()));
        problema += " at line ";
        texto::anexar_numero(problema, static_cast<std::uint64_t>(XML_GetCurrentLineNumber(parser.get())));
        return std::unexpected(erro_da_parte(parte, problema));
    }
    return {};
}

namespace {

// The threads that read the pieces of a large part, beside the one that
// inflates it and the caller's; none on a machine with too few cores to
// gain from them.
unsigned trabalhadores_da_varredura() {
    const unsigned nucleos = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown. 8 cores give min(6, 4) = 4
    // workers, 4 cores give 2, and 3 or fewer give none.
    return nucleos >= 4 ? std::min(nucleos - 2, 4U) : 0;
}

// Reads the part at `indice` through `varredura` (VarreduraXml or
// VarreduraParalela).
template <typename Varredura>
Lido<bool> varrer_parte(const Pacote& pacote, std::uint64_t indice, std::string_view parte, Varredura& varredura,
                        LeitorXml& leitor) {
    // Both kinds of scanning are fed through percorrer_em_paralelo, so the inflating runs on its
    // own thread either way.
    auto percorrido =
        percorrer_em_paralelo(pacote, indice, [&](std::string_view bloco) { return varredura.alimentar(bloco); });
    if (!percorrido) return std::unexpected(std::move(percorrido.error()));
    switch (varredura.terminar()) {
        case VarreduraXml::Estado::parada:
            return std::unexpected(erro_da_parte(parte, *leitor.erro()));
        // The scanning handed over to expat, so the caller must read the part again with ler_xml
        // into a fresh reader.
        case VarreduraXml::Estado::com_expat:
            return false;
        case VarreduraXml::Estado::seguindo:
        case VarreduraXml::Estado::lida:
            break;
    }
    return true;
}

}  // namespace

Lido<bool> ler_xml_rapido(const Pacote& pacote, std::string_view parte, LeitorXml& leitor) {
    const std::optional<std::uint64_t> indice = pacote.localizar(parte);
    if (!indice) return std::unexpected(erro_da_parte(parte, "missing part"));
    if (const unsigned n = trabalhadores_da_varredura(); n > 0 && pacote.tamanho(*indice) >= MINIMO_EM_PARALELO) {
        // If the parallel scanning cannot be created, the part falls through to the one-thread
        // scanning below.
        if (auto paralela = VarreduraParalela::criar(leitor, n)) {
            return varrer_parte(pacote, *indice, parte, *paralela, leitor);
        }
    }
    VarreduraXml varredura(leitor);
    return varrer_parte(pacote, *indice, parte, varredura, leitor);
}

}  // namespace conversao::planilha
