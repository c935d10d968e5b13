// Width and height of an image read from its header alone, without decoding
// a pixel. The sizes are the ones the decoders deliver before orientation: a
// GIF's canvas grown to hold its first frame, an ICO's chosen entry; for
// HEIF and AVIF, whose decoder applies the file's own rotation and crop, the
// primary image's size after them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "deteccao.hpp"

namespace conversao {

// Bytes read at any position: a file through a small buffer, or bytes
// already in memory.
class FonteBytes {
public:
    virtual ~FonteBytes() = default;
    // Copies destino.size() bytes from `posicao`, fewer only at the end of
    // the data.
    virtual std::expected<std::size_t, std::error_code> ler(std::uint64_t posicao, std::span<unsigned char> destino) = 0;
    // The text a failure of ler is reported with.
    virtual std::string descrever(const std::error_code& erro) const = 0;
    virtual std::uint64_t tamanho() const = 0;
};

class FonteMemoria final : public FonteBytes {
public:
    explicit FonteMemoria(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    std::expected<std::size_t, std::error_code> ler(std::uint64_t posicao, std::span<unsigned char> destino) override;
    std::string descrever(const std::error_code& erro) const override { return erro.message(); }
    std::uint64_t tamanho() const override { return bytes_.size(); }

private:
    std::span<const unsigned char> bytes_;
};

// An open file read through one 8 KiB buffer: a header costs one or two
// reads, and a JPEG's segments are walked by seeking, never by reading the
// whole file. (In fonte_arquivo.cpp, apart from the header readers, which
// are also built alone into the fuzz targets.)
class FonteArquivo final : public FonteBytes {
public:
    static constexpr std::size_t TAMANHO_BUFFER = 8192;

    static std::expected<FonteArquivo, std::error_code> abrir(const std::filesystem::path& caminho);
    FonteArquivo(FonteArquivo&& outra) noexcept;
    FonteArquivo& operator=(FonteArquivo&&) = delete;
    FonteArquivo(const FonteArquivo&) = delete;
    FonteArquivo& operator=(const FonteArquivo&) = delete;
    ~FonteArquivo() override;

    std::expected<std::size_t, std::error_code> ler(std::uint64_t posicao, std::span<unsigned char> destino) override;
    // The system's text with its number, as every I/O error of the engine.
    std::string descrever(const std::error_code& erro) const override;
    std::uint64_t tamanho() const override { return tamanho_; }

private:
    FonteArquivo(int fd, std::uint64_t tamanho);

    int fd_;
    std::uint64_t tamanho_;
    std::vector<unsigned char> buffer_;
    std::uint64_t inicio_buffer_ = 0;
};

struct Dimensoes {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    bool operator==(const Dimensoes&) const = default;
};

// The size in the header of an image of kind `tipo` (never guessed again),
// read by that kind's reader in the image-format table. Fails with a short
// English text (libheif's own for HEIF and AVIF) when the header is damaged,
// truncated or gives a side of 0, or with the system's text of a read error;
// `nenhum` has no reader and fails.
std::expected<Dimensoes, std::string> ler_dimensoes(TipoImagem tipo, FonteBytes& fonte);

// The header reader of each kind, as ler_dimensoes describes it (HEIF and
// AVIF: dimensoes_heif in decodificadores/heif.hpp).
std::expected<Dimensoes, std::string> dimensoes_jpeg(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_png(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_gif(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_bmp(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_tiff(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_webp(FonteBytes& fonte);
std::expected<Dimensoes, std::string> dimensoes_ico(FonteBytes& fonte);

}  // namespace conversao
