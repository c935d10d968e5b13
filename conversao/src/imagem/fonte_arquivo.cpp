#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "conversao/erros.hpp"
#include "imagem/dimensoes.hpp"

namespace conversao {

std::string FonteArquivo::descrever(const std::error_code& erro) const { return texto_erro_es(erro); }

std::expected<FonteArquivo, std::error_code> FonteArquivo::abrir(const std::filesystem::path& caminho) {
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::error_code erro(errno, std::system_category());
        ::close(fd);
        return std::unexpected(erro);
    }
    return FonteArquivo(fd, static_cast<std::uint64_t>(info.st_size));
}

FonteArquivo::FonteArquivo(int fd, std::uint64_t tamanho) : fd_(fd), tamanho_(tamanho) {}

FonteArquivo::FonteArquivo(FonteArquivo&& outra) noexcept
    : fd_(outra.fd_), tamanho_(outra.tamanho_), buffer_(std::move(outra.buffer_)), inicio_buffer_(outra.inicio_buffer_) {
    outra.fd_ = -1;
}

FonteArquivo::~FonteArquivo() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// As many bytes as the file has from `posicao` on, up to the span's size.
std::expected<std::size_t, std::error_code> ler_no_arquivo(int fd, std::uint64_t posicao,
                                                          std::span<unsigned char> destino) {
    std::size_t lidos = 0;
    while (lidos < destino.size()) {
        const ssize_t n = ::pread(fd, destino.data() + lidos, destino.size() - lidos, static_cast<off_t>(posicao + lidos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(std::error_code(errno, std::system_category()));
        if (n == 0) break;
        lidos += static_cast<std::size_t>(n);
    }
    return lidos;
}

}  // namespace

std::expected<std::size_t, std::error_code> FonteArquivo::ler(std::uint64_t posicao, std::span<unsigned char> destino) {
    // A read larger than the buffer (a whole file) goes straight to its
    // destination rather than being held twice.
    if (destino.size() > TAMANHO_BUFFER) return ler_no_arquivo(fd_, posicao, destino);
    const bool no_buffer = posicao >= inicio_buffer_ && posicao - inicio_buffer_ + destino.size() <= buffer_.size();
    if (!no_buffer) {
        buffer_.resize(TAMANHO_BUFFER);
        const auto lidos = ler_no_arquivo(fd_, posicao, buffer_);
        if (!lidos) {
            buffer_.clear();
            return std::unexpected(lidos.error());
        }
        buffer_.resize(*lidos);
        inicio_buffer_ = posicao;
    }
    const std::uint64_t desde = posicao - inicio_buffer_;
    const std::size_t n = desde >= buffer_.size() ? 0 : std::min<std::uint64_t>(destino.size(), buffer_.size() - desde);
    std::memcpy(destino.data(), buffer_.data() + desde, n);
    return n;
}

}  // namespace conversao
