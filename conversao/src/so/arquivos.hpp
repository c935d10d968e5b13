// The few POSIX file operations the result-file protocol is built on. None of
// them ever replaces, follows or truncates a name that already exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace conversao::so {

// The two calls whose refusal the protocol must survive. Tests swap these
// to force the refused-link and refused-rename branches; both behave like
// the system calls (0, or -1 with errno set).
struct OperacoesSo {
    int (*ligar)(const char* existente, const char* novo);
    int (*renomear_sem_substituir)(const char* de, const char* para);
};
OperacoesSo& operacoes();
// The real system calls, for tests that wrap them.
OperacoesSo operacoes_reais();

// An open file descriptor, closed when it goes out of scope.
class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    Descritor(Descritor&& outro) noexcept : fd_(outro.fd_) { outro.fd_ = -1; }
    Descritor& operator=(Descritor&& outro) noexcept;
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    ~Descritor();

    int fd() const { return fd_; }
    // Closes now and reports what close(2) said.
    std::error_code fechar();

private:
    int fd_;
};

// Creates a file that did not exist, for writing and reading back what was
// written. Fails with EEXIST when any entry (a file, a folder, a dangling
// link) already has the name, and with ECANCELED once recusar_arquivos_novos
// has been called.
std::expected<Descritor, std::error_code> criar_novo(const std::filesystem::path& caminho);

// The program is ending: from now on criar_novo refuses every name. Returns
// once no creation is under way, so that nothing it makes appears later.
void recusar_arquivos_novos();

// Reads until `destino` is full or the file ends, retrying short reads and
// interruptions, and returns how many bytes arrived: fewer than the span's
// size only at the end of the file. With a position the reads are pread(2)s
// from there and leave the file offset alone; without one they advance it.
// An error loses the count of the bytes already read.
std::expected<std::size_t, std::error_code> ler(int fd, std::span<unsigned char> destino,
                                                std::optional<std::uint64_t> posicao = {});
std::expected<std::size_t, std::error_code> ler(int fd, std::span<char> destino,
                                                std::optional<std::uint64_t> posicao = {});

// Writes every byte, retrying short writes and interruptions. With a position
// the writes are pwrite(2)s from there and leave the file offset alone.
std::error_code escrever_tudo(int fd, std::span<const unsigned char> bytes,
                              std::optional<std::uint64_t> posicao = {});

// True when the name has a directory entry of any kind (the entry itself is
// examined: a dangling link exists).
bool existe_entrada(const std::filesystem::path& caminho);

// Removes a name (a file or a link, never a folder). Errors are returned.
std::error_code apagar(const std::filesystem::path& caminho);

// A new name for an existing file; refused with EEXIST when the name is taken.
std::error_code ligar(const std::filesystem::path& existente, const std::filesystem::path& novo);

// Moves a file to a name that must not exist yet; refused when it does.
std::error_code renomear_sem_substituir(const std::filesystem::path& de,
                                        const std::filesystem::path& para);

// The last-modification time of a file (a link is followed).
std::expected<timespec, std::error_code> data_modificacao(const std::filesystem::path& caminho);

// Sets only the last-modification time of the entry itself.
std::error_code definir_data_modificacao(const std::filesystem::path& caminho, timespec quando);

}  // namespace conversao::so
