#include "nucleo/comandos_rapidos.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "conversao/erros.hpp"
#include "conversao/formatos.hpp"
#include "conversao/idioma.hpp"
#include "conversao/texto.hpp"
#include "nucleo/json_escrita.hpp"

namespace brivel {

using conversao::alvo_de_nome;
using conversao::ArgumentosFluent;
using conversao::Cancelar;
using conversao::definir_idioma_atual;
using conversao::SUFIXO_PARCIAL;
using conversao::texto::minusculas_ascii;
using conversao::texto_caminho;
using conversao::texto_erro_es;
using conversao::traduzir;

namespace {

namespace fs = std::filesystem;

struct Listado {
    std::string texto;  // the path as the page will receive it
    std::string chave;  // the file name, lower-cased, compared byte by byte
};

// The part after the last dot; a name whose only dot comes first (".png")
// has none.
std::string_view extensao_de(std::string_view nome) {
    const std::size_t ponto = nome.rfind('.');
    if (ponto == std::string_view::npos || ponto == 0) return {};
    return nome.substr(ponto + 1);
}

// The system reads a path or an argument only up to its first NUL.
bool tem_nul(const std::string& texto) { return texto.find('\0') != std::string::npos; }

// Extensions are compared on the raw bytes, lower-cased in ASCII only: a byte
// that is not valid UTF-8 could only turn into U+FFFD, which no extension the
// program knows holds.
bool extensao_listavel(std::string_view extensao) {
    return std::ranges::find(EXTENSOES_LISTAVEIS, minusculas_ascii(extensao)) != EXTENSOES_LISTAVEIS.end();
}

// The full Unicode lower-case mapping of the root locale, so that neither the
// user's locale nor a word-final capital sigma is lost on the order. The
// status is not looked at: it fails only for arguments this call never gives.
std::string chave_de_nome(std::string_view nome) {
    std::string chave;
    icu::StringByteSink<std::string> destino(&chave);
    UErrorCode estado = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(nome.data(), static_cast<std::int32_t>(nome.size())), destino,
                              nullptr, estado);
    return chave;
}

// Kinds are told by the name alone; the one status query is what keeps
// folders, pipes, devices and links to nothing out, since opening a pipe
// later would block its reader.
std::optional<Listado> filtrar_listagem(const fs::directory_entry& entrada) {
    const fs::path arquivo = entrada.path().filename();
    if (!extensao_listavel(extensao_de(arquivo.native()))) return std::nullopt;
    const std::string nome = texto_caminho(arquivo);
    if (nome.find(SUFIXO_PARCIAL) != std::string::npos) return std::nullopt;
    std::error_code erro;
    if (!fs::is_regular_file(fs::status(entrada.path(), erro))) return std::nullopt;
    return Listado{texto_caminho(entrada.path()), chave_de_nome(nome)};
}

std::expected<std::vector<Listado>, std::error_code> listar(const std::string& caminho) {
    // Cut at the NUL, the path would name another folder.
    if (tem_nul(caminho)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    std::error_code erro;
    fs::directory_iterator entradas(fs::path(caminho), erro);
    if (erro) return std::unexpected(erro);
    std::vector<Listado> listados;
    // A failing read ends the walk with what was kept so far.
    for (; entradas != fs::directory_iterator(); entradas.increment(erro)) {
        if (auto listado = filtrar_listagem(*entradas)) listados.push_back(std::move(*listado));
    }
    return listados;
}

std::string em_lista_json(const std::vector<Listado>& listados) {
    std::string saida = "[";
    for (const Listado& listado : listados) {
        if (saida.size() > 1) saida += ',';
        saida += texto_json(listado.texto);
    }
    saida += ']';
    return saida;
}

// The target name must stand as it is: the target lookup forgives blanks
// around a name, but "x.png " is no image to the desktop, which would then
// tell its kind by the content and might run it.
bool extensao_de_alvo(std::string_view extensao) {
    const bool so_letras_e_digitos =
        std::ranges::all_of(extensao, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    return so_letras_e_digitos && alvo_de_nome(extensao).has_value();
}

// The gate that keeps `abrir_arquivo` from starting anything but a viewer.
bool e_arquivo_convertido(const std::string& caminho) {
    // Cut at the NUL, the status would be of another file than the one named.
    if (tem_nul(caminho)) return false;
    const fs::path arquivo(caminho);
    if (!extensao_de_alvo(minusculas_ascii(extensao_de(arquivo.filename().native())))) return false;
    std::error_code erro;
    return fs::is_regular_file(fs::status(arquivo, erro));
}

// The child's descriptors: the three standard streams on /dev/null and none
// of the program's, even those opened without close-on-exec.
class DescritoresDoFilho {
public:
    DescritoresDoFilho() { posix_spawn_file_actions_init(&acoes_); }
    ~DescritoresDoFilho() { posix_spawn_file_actions_destroy(&acoes_); }
    DescritoresDoFilho(const DescritoresDoFilho&) = delete;
    DescritoresDoFilho& operator=(const DescritoresDoFilho&) = delete;

    int preparar() {
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            const int modo = fd == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            if (const int erro = posix_spawn_file_actions_addopen(&acoes_, fd, "/dev/null", modo, 0)) return erro;
        }
        return posix_spawn_file_actions_addclosefrom_np(&acoes_, STDERR_FILENO + 1);
    }
    const posix_spawn_file_actions_t* acoes() const { return &acoes_; }

private:
    posix_spawn_file_actions_t acoes_;
};

// The child starts with no signal blocked or ignored, whatever the calling
// thread had, and in a session of its own, so that what it opens outlives
// the program and is not hit by signals sent to the program's group.
class AtributosDoFilho {
public:
    AtributosDoFilho() { posix_spawnattr_init(&atributos_); }
    ~AtributosDoFilho() { posix_spawnattr_destroy(&atributos_); }
    AtributosDoFilho(const AtributosDoFilho&) = delete;
    AtributosDoFilho& operator=(const AtributosDoFilho&) = delete;

    int preparar() {
        sigset_t vazio;
        sigset_t todos;
        sigemptyset(&vazio);
        sigfillset(&todos);
        if (const int erro = posix_spawnattr_setsigmask(&atributos_, &vazio)) return erro;
        if (const int erro = posix_spawnattr_setsigdefault(&atributos_, &todos)) return erro;
        return posix_spawnattr_setflags(&atributos_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    }
    const posix_spawnattr_t* atributos() const { return &atributos_; }

private:
    posix_spawnattr_t atributos_;
};

std::error_code erro_do_sistema(int codigo) { return {codigo, std::system_category()}; }

std::expected<pid_t, std::error_code> iniciar_filho(const std::vector<std::string>& argv) {
    if (argv.empty() || std::ranges::any_of(argv, tem_nul)) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    DescritoresDoFilho descritores;
    AtributosDoFilho atributos;
    if (const int erro = descritores.preparar()) return std::unexpected(erro_do_sistema(erro));
    if (const int erro = atributos.preparar()) return std::unexpected(erro_do_sistema(erro));
    std::vector<char*> argumentos;
    for (const std::string& argumento : argv) argumentos.push_back(const_cast<char*>(argumento.c_str()));
    argumentos.push_back(nullptr);
    pid_t filho = 0;
    if (const int erro = ::posix_spawnp(&filho, argumentos.front(), descritores.acoes(), atributos.atributos(),
                                        argumentos.data(), environ)) {
        return std::unexpected(erro_do_sistema(erro));
    }
    return filho;
}

// The exit status, once the child has ended.
int esperar_filho(pid_t filho) {
    int estado = 0;
    while (::waitpid(filho, &estado, 0) == -1 && errno == EINTR) {
    }
    return estado;
}

// Without a thread to wait for it the child would stay a zombie. The thread
// holds nothing of the caller's: it copies what it needs.
void depois_do_filho(pid_t filho, std::function<void(int estado)> depois) {
    try {
        std::thread([filho, depois = std::move(depois)] { depois(esperar_filho(filho)); }).detach();
    } catch (const std::system_error&) {
        // No thread for it: reaped by whoever inherits it when the program ends.
    }
}

// The file's URI for the file manager: every byte but the unreserved ones
// and "/" percent-encoded, so no quote or bracket reaches the call's text.
std::string uri_de_arquivo(const fs::path& absoluto) {
    constexpr std::string_view hexa = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : absoluto.native()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool livre = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (livre) {
            uri += c;
        } else {
            uri += '%';
            uri += hexa[byte >> 4U];
            uri += hexa[byte & 0x0FU];
        }
    }
    return uri;
}

// The freedesktop file manager's "show these items" call, through gdbus so
// that no D-Bus library is needed; the URI is the call's only variable part.
std::vector<std::string> mostrar_no_gerenciador(const fs::path& absoluto) {
    return {"gdbus",
            "call",
            "--session",
            "--timeout",
            "5",
            "--dest",
            "org.freedesktop.FileManager1",
            "--object-path",
            "/org/freedesktop/FileManager1",
            "--method",
            "org.freedesktop.FileManager1.ShowItems",
            "['" + uri_de_arquivo(absoluto) + "']",
            "\"\""};
}

}  // namespace

std::string sobre(const Conversor& conversor) {
    std::string saida = "{\"versao\":" + texto_json(VERSAO_PROGRAMA);
    saida += ",\"tem_ffmpeg\":";
    saida += conversor->has_value() ? "true" : "false";
    saida += '}';
    return saida;
}

RespostaRapida listar_pasta(const ArgumentosChamada& argumentos) {
    const Lido<std::string> caminho = ler_argumento_texto(argumentos, "listar_pasta", "caminho");
    if (!caminho) return std::unexpected(caminho.error());
    auto listados = listar(*caminho);
    if (!listados) return std::unexpected(texto_erro_es(listados.error()));
    // Stable, so names equal but for case keep the order the system gave.
    std::ranges::stable_sort(*listados, {}, &Listado::chave);
    return em_lista_json(*listados);
}

std::error_code lancar_sem_esperar(const std::vector<std::string>& argv) {
    const auto filho = iniciar_filho(argv);
    if (!filho) return filho.error();
    depois_do_filho(*filho, [](int) {});
    return {};
}

std::error_code lancar_com_alternativa(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& alternativa) {
    const auto filho = iniciar_filho(argv);
    if (!filho) return alternativa.empty() ? filho.error() : lancar_sem_esperar(alternativa);
    depois_do_filho(*filho, [alternativa](int estado) {
        const bool sucesso = WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
        if (!sucesso && !alternativa.empty()) lancar_sem_esperar(alternativa);
    });
    return {};
}

RespostaRapida abrir_pasta(const ArgumentosChamada& argumentos, const Lancador& lancador) {
    const Lido<std::string> caminho = ler_argumento_texto(argumentos, "abrir_pasta", "caminho");
    if (!caminho) return std::unexpected(caminho.error());
    std::error_code erro;
    // Cut at the NUL, the status would be of another path than the one named.
    const fs::file_status estado = tem_nul(*caminho) ? fs::file_status() : fs::status(fs::path(*caminho), erro);
    if (erro || !fs::exists(estado)) {
        return std::unexpected(traduzir("erro-nao-existe", ArgumentosFluent().definir("caminho", *caminho)));
    }
    // Absolute, so that a name starting with "-" can never read as an option.
    const fs::path absoluto = fs::absolute(fs::path(*caminho), erro);
    if (!erro) {
        // Only a folder is ever opened: a file given to xdg-open would be
        // run by its default program, a program file possibly executed.
        erro = fs::is_directory(estado) ? lancador({"xdg-open", absoluto.native()}, {})
                                        : lancador(mostrar_no_gerenciador(absoluto),
                                                   {"xdg-open", absoluto.parent_path().native()});
    }
    if (erro) return std::unexpected(texto_erro_es(erro));
    return "null";
}

RespostaRapida abrir_arquivo(const ArgumentosChamada& argumentos, const Lancador& lancador) {
    const Lido<std::string> caminho = ler_argumento_texto(argumentos, "abrir_arquivo", "caminho");
    if (!caminho) return std::unexpected(caminho.error());
    if (!e_arquivo_convertido(*caminho)) {
        return std::unexpected(traduzir("erro-nao-e-convertido", ArgumentosFluent().definir("caminho", *caminho)));
    }
    // Absolute, so that a name starting with "-" can never read as an option;
    // links are left alone, the file is opened by the name it was given.
    std::error_code erro;
    const fs::path absoluto = fs::absolute(fs::path(*caminho), erro);
    if (!erro) erro = lancador({"xdg-open", absoluto.native()}, {});
    if (erro) return std::unexpected(texto_erro_es(erro));
    return "null";
}

RespostaRapida definir_idioma(const ArgumentosChamada& argumentos) {
    const Lido<std::string> codigo = ler_argumento_texto(argumentos, "definir_idioma", "codigo");
    if (!codigo) return std::unexpected(codigo.error());
    return texto_json(definir_idioma_atual(*codigo));
}

std::string cancelar(Cancelar& cancelado) {
    cancelado.store(true, std::memory_order_relaxed);
    return "null";
}

}  // namespace brivel
