// Compound files: the container of XLS workbooks and of password-protected
// OOXML packages. Only what a reader needs: the streams directly under the
// root storage, found by name and read whole.
//
// Every sector chain is checked as it is followed: a sector outside the file
// or seen twice in one chain ends the reading with an error, so a hostile
// file costs at most one pass over its own sectors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "planilha/leitor.hpp"

namespace conversao::planilha {

inline constexpr std::string_view ASSINATURA_CFB = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

class Composto {
public:
    // Copies `destino.size()` bytes from `posicao`; false when the source
    // cannot give them all.
    using LerBytes = std::function<bool(std::uint64_t posicao, std::span<char> destino)>;

    static Lido<Composto> abrir(std::uint64_t tamanho, LerBytes ler);
    static Lido<Composto> de_bytes(std::shared_ptr<const std::string> bytes);
    // Reads the file as needed; only the header, the allocation tables, the
    // directory and the streams asked for are ever read.
    static Lido<Composto> de_arquivo(const std::filesystem::path& caminho);

    // A stream directly under the root, its name compared without ASCII case.
    bool tem_fluxo(std::string_view nome) const;
    Lido<std::string> ler_fluxo(std::string_view nome) const;
    // At most the first `maximo` bytes of the stream.
    Lido<std::string> ler_inicio_fluxo(std::string_view nome, std::uint64_t maximo) const;

private:
    struct Entrada {
        std::u16string nome;
        std::uint8_t tipo = 0;
        std::uint32_t esquerda = 0;
        std::uint32_t direita = 0;
        std::uint32_t filho = 0;
        std::uint32_t inicio = 0;
        std::uint64_t tamanho = 0;
    };

    Composto() = default;
    Lido<void> carregar_fat(std::span<const char> cabecalho);
    Lido<void> carregar_diretorio(std::uint32_t primeiro);
    Lido<void> carregar_mini(std::uint32_t primeiro_minifat);
    Lido<std::vector<std::uint32_t>> cadeia(std::uint32_t inicio, const std::vector<std::uint32_t>& tabela,
                                            std::uint64_t limite, std::uint64_t quantos) const;
    Lido<void> ler_setor(std::uint32_t setor, std::span<char> destino) const;
    const Entrada* fluxo(std::string_view nome) const;
    Lido<std::string> ler_entrada(const Entrada& entrada, std::uint64_t maximo) const;

    LerBytes ler_;
    std::uint64_t tamanho_arquivo_ = 0;
    std::uint32_t tamanho_setor_ = 512;
    std::uint32_t corte_mini_ = 4096;
    std::uint32_t setores_no_arquivo_ = 0;
    bool versao_3_ = true;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> minifat_;
    std::vector<std::uint32_t> setores_mini_;  // the sectors of the mini stream, in order
    std::uint64_t tamanho_mini_ = 0;
    std::vector<Entrada> entradas_;
    std::vector<std::uint32_t> raiz_;  // entries directly under the root
};

}  // namespace conversao::planilha
