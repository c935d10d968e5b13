/* The door a pre-started ffprobe waits at.
 *
 * Why: Debian's ffprobe loads and relocates a couple of hundred shared
 * libraries before it reads a byte, a tenth of a second or more. The engine
 * starts it early with this library preloaded (LD_PRELOAD) and a placeholder
 * as its last argument; the constructor below runs once every library is
 * loaded and relocated, before ffprobe's main, and holds the process there
 * until the engine sends the real last argument (the file's name, known only
 * once the file is complete). The probe then runs as an ordinary one would,
 * with the very same arguments.
 *
 * It acts only in the probe it was made for: the variable ESPERA_VARIAVEL
 * names a sequenced-packet Unix socket and the last argument is exactly the
 * placeholder. Any other process that happens to carry the library and the
 * variable (a shell they leaked into, say) is left alone, its environment
 * included, and runs as it would without them. In the held probe the
 * variable (and LD_PRELOAD) leave the environment, then one message on the
 * socket takes the place of the placeholder. End of file or a failure to
 * read it end the process at once with a non-zero status: the engine gave
 * up on it, and no report is ever written.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "espera.h"

enum { DESISTIU = 125 };

/* A descriptor number written in decimal, above the standard streams; -1
 * for anything else. */
static int ler_descritor(const char *texto) {
    int fd = 0;
    if (*texto == '\0') return -1;
    for (; *texto != '\0'; ++texto) {
        if (*texto < '0' || *texto > '9' || fd > 100000) return -1;
        fd = fd * 10 + (*texto - '0');
    }
    return fd > STDERR_FILENO ? fd : -1;
}

/* The kind of socket the engine hands its probe: a descriptor that is not
 * one (closed, a pipe, a file) says the variable was not meant for us. */
static int e_porta(int fd) {
    int valor = 0;
    socklen_t tamanho = sizeof valor;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &valor, &tamanho) != 0 || valor != AF_UNIX) return 0;
    tamanho = sizeof valor;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &valor, &tamanho) == 0 && valor == SOCK_SEQPACKET;
}

/* One whole message (a sequenced-packet socket keeps their bounds) as a
 * C string; NULL at end of file, on an error, or for a text that holds a
 * NUL. */
static char *receber(int fd) {
    ssize_t tamanho;
    do {
        tamanho = recv(fd, NULL, 0, MSG_PEEK | MSG_TRUNC);
    } while (tamanho < 0 && errno == EINTR);
    if (tamanho <= 0) return NULL;
    char *texto = malloc((size_t)tamanho + 1);
    if (texto == NULL) return NULL;
    ssize_t lidos;
    do {
        lidos = recv(fd, texto, (size_t)tamanho, 0);
    } while (lidos < 0 && errno == EINTR);
    if (lidos != tamanho || memchr(texto, '\0', (size_t)tamanho) != NULL) {
        free(texto);
        return NULL;
    }
    texto[tamanho] = '\0';
    return texto;
}

/* glibc hands constructors the argc, argv and envp that main gets: argv is
 * the very array main will read. */
__attribute__((constructor)) static void esperar_na_porta(int argc, char **argv, char **envp) {
    (void)envp;
    const char *valor = getenv(ESPERA_VARIAVEL);
    if (valor == NULL || argc < 2 || strcmp(argv[argc - 1], ESPERA_MARCADOR) != 0) return;
    const int fd = ler_descritor(valor);
    if (fd < 0 || !e_porta(fd)) return;
    unsetenv(ESPERA_VARIAVEL);
    unsetenv("LD_PRELOAD");
    char *argumento = receber(fd);
    if (argumento == NULL) _exit(DESISTIU);
    close(fd);
    argv[argc - 1] = argumento;
}
