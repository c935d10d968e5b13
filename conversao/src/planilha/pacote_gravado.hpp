// Writing ZIP packages (XLSX) as a stream, part after part, never seeking
// back: a part whose sizes are known only at its end has them after its
// data. Parts are deflated; a large part may be deflated in pieces on
// several threads and joined here in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace conversao::planilha {

// One piece of a part, deflated on its own, with what the package records of
// the bytes it came from.
struct PedacoDeflacionado {
    std::string bytes;
    std::uint32_t crc = 0;
    std::uint64_t tamanho = 0;  // bytes before deflating
};

// Deflates `entrada` (raw deflate) into `saida`. Pieces deflated apart and put
// one after another make one valid stream: every piece ends on a byte
// boundary, and only the one marked `ultimo` ends the stream. False when the
// deflater refuses its settings, which a correct build never sees.
bool deflacionar_pedaco(std::string_view entrada, bool ultimo, PedacoDeflacionado& saida);

// A new package on a file descriptor open for writing at its start. Every
// size and position must stay below 4 GiB (no ZIP64): past that the writing
// fails with file_too_large. The descriptor is not closed here.
class PacoteGravado {
public:
    explicit PacoteGravado(int fd) : fd_(fd) {}

    // A whole part at once.
    std::error_code adicionar(std::string_view nome, std::string_view dados);

    // A part that arrives in pieces made by deflacionar_pedaco, the last of
    // them marked `ultimo`.
    std::error_code iniciar_parte(std::string_view nome);
    std::error_code anexar(const PedacoDeflacionado& pedaco);
    std::error_code concluir_parte();

    // The directory that ends the package.
    std::error_code concluir();

private:
    struct Entrada {
        std::string nome;
        std::uint32_t crc = 0;
        std::uint64_t comprimido = 0;
        std::uint64_t tamanho = 0;
        std::uint64_t posicao = 0;
        bool tamanhos_depois = false;
    };

    std::error_code escrever(std::string_view bytes);
    std::error_code abrir_entrada(std::string_view nome, bool tamanhos_depois);

    int fd_;
    std::uint64_t escritos_ = 0;
    std::vector<Entrada> entradas_;
};

}  // namespace conversao::planilha
