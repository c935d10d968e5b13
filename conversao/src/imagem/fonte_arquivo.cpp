/*
 * Reads a file through positioned reads, keeping one window of it in a buffer so that nearby small
 * reads cost one system call. abrir records the size fstat reports at opening; ler serves a
 * request from the window or refills it from the requested position. The descriptor is owned by
 * one object at a time and closed by the destructor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "conversao/erros.hpp"
#include "imagem/dimensoes.hpp"
#include "so/arquivos.hpp"

namespace conversao {

std::string FonteArquivo::descrever(const std::error_code& erro) const { return texto_erro_es(erro); }

std::expected<FonteArquivo, std::error_code> FonteArquivo::abrir(const std::filesystem::path& caminho) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close, which may change it.
        const std::error_code erro(errno, std::system_category());
        ::close(fd);
        return std::unexpected(erro);
    }
    return FonteArquivo(fd, static_cast<std::uint64_t>(info.st_size));
}

FonteArquivo::FonteArquivo(int fd, std::uint64_t tamanho) : fd_(fd), tamanho_(tamanho) {}

FonteArquivo::FonteArquivo(FonteArquivo&& outra) noexcept
    : fd_(outra.fd_), tamanho_(outra.tamanho_), buffer_(std::move(outra.buffer_)), inicio_buffer_(outra.inicio_buffer_) {
    // With -1 the moved-from object's destructor leaves the descriptor alone, so it is closed
    // once.
    outra.fd_ = -1;
}

FonteArquivo::~FonteArquivo() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> FonteArquivo::ler(std::uint64_t posicao, std::span<unsigned char> destino) {
    // A read larger than the buffer (a whole file) goes straight to its
    // destination rather than being held twice.
    if (destino.size() > TAMANHO_BUFFER) return so::ler(fd_, destino, posicao);
    // Example: a window of 4,096 bytes starting at 1,000 serves 100 bytes at 4,000, since 3,000 +
    // 100 <= 4,096.
    const bool no_buffer = posicao >= inicio_buffer_ && posicao - inicio_buffer_ + destino.size() <= buffer_.size();
    if (!no_buffer) {
        buffer_.resize(TAMANHO_BUFFER);
        const auto lidos = so::ler(fd_, buffer_, posicao);
        if (!lidos) {
            buffer_.clear();
            return std::unexpected(lidos.error());
        }
        // Near the end of the file fewer bytes come back, and the window shrinks to them.
        buffer_.resize(*lidos);
        inicio_buffer_ = posicao;
    }
    const std::uint64_t desde = posicao - inicio_buffer_;
    // A read past the data gives 0 and one crossing the end gives the rest: a refill at 250 of a
    // 300-byte file holds 50 bytes, so 50 are copied.
    const std::size_t n = desde >= buffer_.size() ? 0 : std::min<std::uint64_t>(destino.size(), buffer_.size() - desde);
    std::memcpy(destino.data(), buffer_.data() + desde, n);
    return n;
}

}  // namespace conversao
