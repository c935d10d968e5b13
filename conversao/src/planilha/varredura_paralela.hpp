// The fast reading (varredura.hpp) of a large part on several cores.
//
// The part's bytes are cut, just before a '<', into pieces of about
// TAMANHO_PEDACO. Threads of their own read each piece into a Gravacao; the
// caller's thread hands the pieces' tokens on to the reader, in order, and
// checks what a piece alone cannot: that each end tag closes the element then
// open, and that nothing but white space stands outside the root. The reader
// is handed what VarreduraXml would hand it, and a part it would leave to
// expat is left to expat.
//
// Why a cut before a '<' falls between two tokens: the fast reading takes a
// '<' only as the start of a tag (never inside a text or a value). A piece
// that starts or ends inside anything else (a comment cut in two, say) holds
// what the fast reading does not read, and the whole part goes to expat.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "planilha/pacote.hpp"
#include "planilha/varredura.hpp"

namespace conversao::planilha {

inline constexpr std::size_t TAMANHO_PEDACO = 256U << 10U;

class VarreduraParalela {
public:
    // Nothing when the threads cannot be had: the part is then read by
    // VarreduraXml alone.
    static std::unique_ptr<VarreduraParalela> criar(LeitorXml& leitor, unsigned trabalhadores,
                                                    std::size_t tamanho_pedaco = TAMANHO_PEDACO);
    ~VarreduraParalela();
    VarreduraParalela(const VarreduraParalela&) = delete;
    VarreduraParalela& operator=(const VarreduraParalela&) = delete;

    // As VarreduraXml's.
    bool alimentar(std::string_view bloco);
    VarreduraXml::Estado terminar();

private:
    struct Pedaco {
        std::string bytes;
        bool primeiro = false;
        bool ultimo = false;
        Gravacao gravacao;
        VarreduraXml::Estado estado = VarreduraXml::Estado::seguindo;
        std::exception_ptr excecao;
        bool pronto = false;  // under mutex_
    };

    VarreduraParalela(LeitorXml& leitor, std::size_t tamanho_pedaco, unsigned trabalhadores);
    void trabalhar();
    void enviar(bool ultimo);
    // Waits for the oldest piece sent and hands its tokens on.
    void entregar_o_primeiro();
    void reproduzir(const Pedaco& pedaco);
    void desistir() { estado_ = VarreduraXml::Estado::com_expat; }

    LeitorXml& leitor_;
    const std::size_t tamanho_pedaco_;
    const std::size_t max_em_curso_;
    VarreduraXml::Estado estado_ = VarreduraXml::Estado::seguindo;

    // The piece being gathered, and those sent and not yet handed on, oldest
    // first; pieces handed on are kept for reuse with their buffers.
    std::string juntando_;
    bool primeiro_ = true;
    std::deque<std::unique_ptr<Pedaco>> em_curso_;
    std::vector<std::unique_ptr<Pedaco>> livres_;

    // What is open, as written: the names one after another.
    std::string abertos_;
    std::vector<std::size_t> inicios_;
    bool raiz_fechada_ = false;
    std::vector<Atributos::Par> pares_;

    std::mutex mutex_;
    std::condition_variable ha_trabalho_;
    std::condition_variable ha_pronto_;
    std::deque<Pedaco*> fila_;  // sent, not yet taken by a thread
    bool encerrar_ = false;
    std::vector<std::jthread> trabalhadores_;
};

}  // namespace conversao::planilha
