#include "nucleo/comandos_rapidos.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "conversao/erros.hpp"
#include "nucleo/json_escrita.hpp"

namespace conversao {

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

// Compared on the raw bytes: a byte that is not valid UTF-8 could only turn
// into U+FFFD, which no listable extension holds.
bool extensao_listavel(std::string_view extensao) {
    std::string minuscula(extensao);
    std::ranges::transform(minuscula, minuscula.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::ranges::find(EXTENSOES_LISTAVEIS, minuscula) != EXTENSOES_LISTAVEIS.end();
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
    if (nome.find(MARCA_PARCIAL) != std::string::npos) return std::nullopt;
    std::error_code erro;
    if (!fs::is_regular_file(fs::status(entrada.path(), erro))) return std::nullopt;
    return Listado{texto_caminho(entrada.path()), chave_de_nome(nome)};
}

std::expected<std::vector<Listado>, std::error_code> listar(const std::string& caminho) {
    // The system would read the path only up to the NUL and list another folder.
    if (caminho.find('\0') != std::string::npos) {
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

}  // namespace conversao
