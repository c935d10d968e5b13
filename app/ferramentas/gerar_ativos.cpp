// Build tool: turns the built screens (ui/dist) into the C++ source of the
// embedded asset table. Every file is compressed with brotli and laid out
// under a perfect hash; every script's SHA-256 becomes a hash the page's
// content security policy admits.
//   gerar_ativos <ui/dist> <output.cpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <glib.h>

#include "janela/ativos.hpp"

namespace fs = std::filesystem;
using brivel::janela::balde_do_hash;
using brivel::janela::hash_caminho;
using brivel::janela::vaga_do_hash;

namespace {

struct Arquivo {
    std::string caminho;
    std::string tipo;
    std::string bytes;
    std::string comprimido;
};

std::string tipo_de(const fs::path& arquivo) {
    static const std::map<std::string, std::string> TIPOS = {
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},    {".json", "application/json"},
        {".png", "image/png"},                  {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},               {".webp", "image/webp"},
        {".woff", "font/woff"},                 {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
    };
    const auto achado = TIPOS.find(arquivo.extension().string());
    return achado == TIPOS.end() ? "application/octet-stream" : achado->second;
}

std::string ler(const fs::path& arquivo) {
    std::ifstream entrada(arquivo, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), {}};
}

std::string comprimir(const std::string& bytes, bool fonte) {
    std::string saida(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t tamanho = saida.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, fonte ? BROTLI_MODE_FONT : BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()), &tamanho,
                               reinterpret_cast<std::uint8_t*>(saida.data()))) {
        throw std::runtime_error("brotli failed");
    }
    saida.resize(tamanho);
    return saida;
}

// "'sha256-" + Base64 of the digest + "'".
std::string hash_de_script(const std::string& bytes) {
    GChecksum* soma = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(soma, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize tamanho = sizeof digest;
    g_checksum_get_digest(soma, digest, &tamanho);
    g_checksum_free(soma);
    gchar* base64 = g_base64_encode(digest, tamanho);
    std::string hash = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    return hash;
}

// The policy admits scripts by file, not inline: a page with an inline
// script would load blank, so the build stops instead.
bool tem_script_embutido(const std::string& html) {
    for (std::size_t pos = html.find("<script"); pos != std::string::npos; pos = html.find("<script", pos + 1)) {
        const std::size_t fim = html.find('>', pos);
        if (html.substr(pos, fim - pos).find("src=") == std::string::npos) return true;
    }
    return false;
}

std::string literal(std::string_view bytes) {
    std::string saida = "\"";
    std::size_t coluna = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f && c != '"' && c != '\\' && c != '?') {
            saida += c;
            ++coluna;
        } else {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            saida += octal;
            coluna += 4;
        }
        if (coluna >= 100) {
            saida += "\"\n\"";
            coluna = 0;
        }
    }
    return saida + "\"";
}

struct Tabela {
    std::uint32_t semente = 0;
    std::vector<std::uint16_t> deslocamentos;
    std::vector<std::uint16_t> posicoes;
};

// Hash and displace: buckets largest first, each given the first
// displacement that sends all its paths to free slots.
bool tentar(const std::vector<Arquivo>& arquivos, std::uint32_t semente, Tabela& tabela) {
    const std::size_t n = arquivos.size();
    std::size_t vagas = 1;
    while (vagas < n + n / 4 + 1) vagas *= 2;
    const std::size_t baldes = std::max<std::size_t>(1, (n + 3) / 4);
    std::vector<std::vector<std::size_t>> membros(baldes);
    for (std::size_t i = 0; i < n; ++i) {
        membros[balde_do_hash(hash_caminho(arquivos[i].caminho, semente), baldes)].push_back(i);
    }
    std::vector<std::size_t> ordem(baldes);
    std::iota(ordem.begin(), ordem.end(), 0);
    std::ranges::stable_sort(ordem, [&](std::size_t a, std::size_t b) { return membros[a].size() > membros[b].size(); });
    tabela = {semente, std::vector<std::uint16_t>(baldes, 0), std::vector<std::uint16_t>(vagas, static_cast<std::uint16_t>(n))};
    for (const std::size_t balde : ordem) {
        bool colocado = membros[balde].empty();
        for (std::uint32_t d = 0; !colocado && d < vagas; ++d) {
            std::vector<std::size_t> escolhidas;
            for (const std::size_t i : membros[balde]) {
                const std::size_t vaga = vaga_do_hash(hash_caminho(arquivos[i].caminho, semente), static_cast<std::uint16_t>(d), vagas);
                if (tabela.posicoes[vaga] != n || std::ranges::find(escolhidas, vaga) != escolhidas.end()) break;
                escolhidas.push_back(vaga);
            }
            if (escolhidas.size() != membros[balde].size()) continue;
            for (std::size_t k = 0; k < escolhidas.size(); ++k) {
                tabela.posicoes[escolhidas[k]] = static_cast<std::uint16_t>(membros[balde][k]);
            }
            tabela.deslocamentos[balde] = static_cast<std::uint16_t>(d);
            colocado = true;
        }
        if (!colocado) return false;
    }
    return true;
}

template <typename T>
std::string lista(const std::vector<T>& valores) {
    std::ostringstream saida;
    for (std::size_t i = 0; i < valores.size(); ++i) saida << (i % 16 == 0 ? "\n    " : " ") << valores[i] << ',';
    return saida.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gerar_ativos <ui/dist> <output.cpp>\n";
        return 2;
    }
    const fs::path pasta = argv[1];
    std::vector<Arquivo> arquivos;
    for (const auto& entrada : fs::recursive_directory_iterator(pasta)) {
        if (!entrada.is_regular_file()) continue;
        std::string caminho = "/";
        caminho += entrada.path().lexically_relative(pasta).generic_string();
        Arquivo arquivo{std::move(caminho), tipo_de(entrada.path()), ler(entrada.path()), {}};
        arquivos.push_back(std::move(arquivo));
    }
    std::ranges::sort(arquivos, {}, &Arquivo::caminho);
    if (arquivos.empty() || arquivos.size() >= 0xffff) {
        std::cerr << "gerar_ativos: " << pasta << " holds " << arquivos.size() << " files\n";
        return 1;
    }
    std::vector<std::string> hashes;
    for (Arquivo& arquivo : arquivos) {
        const bool fonte = arquivo.caminho.ends_with(".woff") || arquivo.caminho.ends_with(".woff2");
        arquivo.comprimido = comprimir(arquivo.bytes, fonte);
        if (arquivo.caminho.ends_with(".js")) hashes.push_back(hash_de_script(arquivo.bytes));
        if (arquivo.caminho.ends_with(".html") && tem_script_embutido(arquivo.bytes)) {
            std::cerr << "gerar_ativos: " << arquivo.caminho << " has an inline script, which the page's policy refuses\n";
            return 1;
        }
    }
    Tabela tabela;
    std::uint32_t semente = 0;
    while (!tentar(arquivos, semente, tabela)) ++semente;

    std::ostringstream fonte;
    fonte << "// Made by gerar_ativos from the built screens. Do not edit.\n"
          << "#include \"janela/ativos.hpp\"\n\nnamespace brivel::janela {\nnamespace {\n\n"
          << "using namespace std::string_view_literals;\n\n"
          << "constexpr AtivoEmbutido ATIVOS[] = {\n";
    for (const Arquivo& arquivo : arquivos) {
        fonte << "    {" << literal(arquivo.caminho) << "sv, " << literal(arquivo.tipo) << "sv,\n"
              << literal(arquivo.comprimido) << "sv,\n     " << arquivo.bytes.size() << "},\n";
    }
    fonte << "};\n\nconstexpr std::uint16_t DESLOCAMENTOS[] = {" << lista(tabela.deslocamentos) << "\n};\n\n"
          << "constexpr std::uint16_t POSICOES[] = {" << lista(tabela.posicoes) << "\n};\n\n"
          << "constexpr std::string_view HASHES[] = {\n";
    for (const std::string& hash : hashes) fonte << "    " << literal(hash) << "sv,\n";
    if (hashes.empty()) fonte << "    \"\"sv,\n";
    fonte << "};\n\n}  // namespace\n\n"
          << "extern const ConjuntoAtivos ATIVOS_EMBUTIDOS = {ATIVOS, " << tabela.semente
          << "U, DESLOCAMENTOS, POSICOES,\n    std::span(HASHES, " << hashes.size() << ")};\n\n}  // namespace brivel::janela\n";

    const fs::path saida = argv[2];
    const std::string texto = fonte.str();
    if (fs::exists(saida) && ler(saida) == texto) return 0;
    std::ofstream(saida, std::ios::binary) << texto;
    return 0;
}
