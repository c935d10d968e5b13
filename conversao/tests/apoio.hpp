// Helpers shared by the test suites: a scratch folder, whole-file reads and
// writes, and a scoped engine language.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "conversao/idioma.hpp"

namespace conversao::teste {

// A fresh folder removed with everything in it when the test ends.
class PastaTemporaria {
public:
    PastaTemporaria() {
        std::string modelo = (std::filesystem::temp_directory_path() / "brivel-teste-XXXXXX").string();
        caminho_ = ::mkdtemp(modelo.data());
    }
    ~PastaTemporaria() {
        std::error_code ignorado;
        std::filesystem::remove_all(caminho_, ignorado);
    }
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    const std::filesystem::path& caminho() const { return caminho_; }
    std::filesystem::path operator/(std::string_view nome) const { return caminho_ / nome; }

private:
    std::filesystem::path caminho_;
};

inline std::string ler_arquivo(const std::filesystem::path& caminho) {
    std::ifstream entrada(caminho, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

inline void escrever_arquivo(const std::filesystem::path& caminho, std::string_view conteudo) {
    std::ofstream saida(caminho, std::ios::binary);
    saida.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
}

// A small shell script standing in for a program.
inline void programa_falso(const std::filesystem::path& caminho, std::string_view corpo) {
    std::filesystem::create_directories(caminho.parent_path());
    escrever_arquivo(caminho, "#!/bin/sh\n" + std::string(corpo) + "\n");
    std::filesystem::permissions(caminho, std::filesystem::perms::owner_all);
}

// PATH for one test, put back afterwards.
class PathNoTeste {
public:
    explicit PathNoTeste(const std::string& pastas) {
        if (const char* atual = std::getenv("PATH")) antigo_ = atual;
        ::setenv("PATH", pastas.c_str(), 1);
    }
    ~PathNoTeste() { ::setenv("PATH", antigo_.c_str(), 1); }
    PathNoTeste(const PathNoTeste&) = delete;
    PathNoTeste& operator=(const PathNoTeste&) = delete;

private:
    std::string antigo_;
};

// Sets the engine language for one test and puts pt-BR back afterwards.
class IdiomaNoTeste {
public:
    explicit IdiomaNoTeste(std::string_view codigo) { definir_idioma_atual(codigo); }
    ~IdiomaNoTeste() { definir_idioma_atual("pt-BR"); }
    IdiomaNoTeste(const IdiomaNoTeste&) = delete;
    IdiomaNoTeste& operator=(const IdiomaNoTeste&) = delete;
};

}  // namespace conversao::teste
