/*
 * Each POSIX call here reports failure as an error_code taken from errno. Every file creation goes
 * through criar_novo, which holds a shared lock on one process-wide flag; recusar_arquivos_novos
 * sets that flag under the exclusive lock. link and the no-replace rename are called through the
 * function-pointer table that operacoes returns, and that table starts out holding the real calls.
 * Reads and writes loop over short transfers and EINTR, and Descritor owns one descriptor and
 * closes it at most once.
 */
#include "so/arquivos.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <stdio.h>  // renameat2 (glibc 2.28+)
#include <sys/stat.h>
#include <unistd.h>

namespace conversao::so {

namespace {

// Reads errno at once, so it must be called straight after the failing call, before anything else
// can overwrite errno.
std::error_code ultimo_erro() { return {errno, std::system_category()}; }

int ligar_real(const char* existente, const char* novo) { return ::link(existente, novo); }

int renomear_real(const char* de, const char* para) {
    // RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing an existing target.
    return ::renameat2(AT_FDCWD, de, AT_FDCWD, para, RENAME_NOREPLACE);
}

// Whether new files may still be created: held shared across each creation
// and taken whole to close it, so that no creation straddles the closing.
struct Criacao {
    std::shared_mutex mutex;
    bool recusada = false;
};

// Never destroyed: threads may still create files while the process exits.
Criacao& criacao() {
    static auto* const estado = new Criacao;
    return *estado;
}

}  // namespace

OperacoesSo operacoes_reais() { return {&ligar_real, &renomear_real}; }

OperacoesSo& operacoes() {
    // Filled from the real calls on first use; tests assign through the returned reference to swap
    // them.
    static OperacoesSo atuais = operacoes_reais();
    return atuais;
}

Descritor& Descritor::operator=(Descritor&& outro) noexcept {
    // Without the self-move check, fechar would close the very descriptor about to be kept.
    if (this != &outro) {
        fechar();
        fd_ = outro.fd_;
        outro.fd_ = -1;
    }
    return *this;
}

Descritor::~Descritor() { fechar(); }

std::error_code Descritor::fechar() {
    if (fd_ < 0) return {};
    const int resultado = ::close(fd_);
    // Cleared before the result is checked, so neither a second fechar nor the destructor can
    // close this number again.
    fd_ = -1;
    // After EINTR the descriptor is already released on Linux; retrying could
    // close a descriptor another thread has just been given.
    if (resultado != 0 && errno != EINTR) return ultimo_erro();
    return {};
}

std::expected<Descritor, std::error_code> criar_novo(const std::filesystem::path& caminho) {
    // Shared, so creations run side by side; the flag is read under the lock, so a creation either
    // finishes before recusar_arquivos_novos returns or is refused.
    std::shared_lock trava(criacao().mutex);
    if (criacao().recusada) return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    // O_EXCL with O_CREAT refuses every existing entry and never follows a
    // link planted at the name.
    const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(ultimo_erro());
    return Descritor(fd);
}

void recusar_arquivos_novos() {
    // Waits for every creation holding the shared lock to finish; any criar_novo after this sees
    // the flag and refuses.
    std::unique_lock trava(criacao().mutex);
    criacao().recusada = true;
}

std::expected<std::size_t, std::error_code> ler(int fd, std::span<unsigned char> destino,
                                                std::optional<std::uint64_t> posicao) {
    std::size_t lidos = 0;
    while (lidos < destino.size()) {
        unsigned char* const onde = destino.data() + lidos;
        const std::size_t falta = destino.size() - lidos;
        // pread starts at the given position plus the bytes already read (position 100 with 30
        // read: the next pread is at 130); read advances the file offset itself.
        const ssize_t n = posicao ? ::pread(fd, onde, falta, static_cast<off_t>(*posicao + lidos))
                                  : ::read(fd, onde, falta);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(ultimo_erro());
        // End of file: the loop stops and the shorter count is returned.
        if (n == 0) break;
        lidos += static_cast<std::size_t>(n);
    }
    return lidos;
}

std::expected<std::size_t, std::error_code> ler(int fd, std::span<char> destino,
                                                std::optional<std::uint64_t> posicao) {
    return ler(fd, std::span(reinterpret_cast<unsigned char*>(destino.data()), destino.size()), posicao);
}

std::error_code escrever_tudo(int fd, std::span<const unsigned char> bytes, std::optional<std::uint64_t> posicao) {
    while (!bytes.empty()) {
        const ssize_t escritos = posicao ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*posicao))
                                         : ::write(fd, bytes.data(), bytes.size());
        if (escritos < 0) {
            if (errno == EINTR) continue;
            return ultimo_erro();
        }
        // Both the span and the position advance by what was written, so a short pwrite resumes at
        // the next unwritten byte.
        bytes = bytes.subspan(static_cast<std::size_t>(escritos));
        if (posicao) *posicao += static_cast<std::uint64_t>(escritos);
    }
    return {};
}

bool existe_entrada(const std::filesystem::path& caminho) {
    struct stat info {};
    // lstat examines the entry itself, so a dangling link still counts as present.
    return ::lstat(caminho.c_str(), &info) == 0;
}

std::error_code apagar(const std::filesystem::path& caminho) {
    if (::unlink(caminho.c_str()) != 0) return ultimo_erro();
    return {};
}

std::error_code ligar(const std::filesystem::path& existente, const std::filesystem::path& novo) {
    if (operacoes().ligar(existente.c_str(), novo.c_str()) != 0) return ultimo_erro();
    return {};
}

std::error_code renomear_sem_substituir(const std::filesystem::path& de,
                                        const std::filesystem::path& para) {
    if (operacoes().renomear_sem_substituir(de.c_str(), para.c_str()) != 0) return ultimo_erro();
    return {};
}

std::expected<timespec, std::error_code> data_modificacao(const std::filesystem::path& caminho) {
    struct stat info {};
    if (::stat(caminho.c_str(), &info) != 0) return std::unexpected(ultimo_erro());
    return info.st_mtim;
}

std::error_code definir_data_modificacao(const std::filesystem::path& caminho, timespec quando) {
    // The first entry is the access time, left as it is by UTIME_OMIT; with AT_SYMLINK_NOFOLLOW a
    // link gets its own time set, not its target's.
    const timespec tempos[2] = {{0, UTIME_OMIT}, quando};
    if (::utimensat(AT_FDCWD, caminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW) != 0) return ultimo_erro();
    return {};
}

}  // namespace conversao::so
