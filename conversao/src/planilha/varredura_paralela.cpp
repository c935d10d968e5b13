#include "planilha/varredura_paralela.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <system_error>

namespace conversao::planilha {

namespace {

// A piece with no '<' to cut at beyond this is one token longer than the
// fast reading keeps whole: the part goes to expat, as it would read alone.
constexpr std::size_t MAX_SEM_CORTE = 1U << 20U;
constexpr std::string_view INICIO_DA_DECLARACAO = "<?xml ";

bool so_espacos(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::unique_ptr<VarreduraParalela> VarreduraParalela::criar(LeitorXml& leitor, unsigned trabalhadores,
                                                            std::size_t tamanho_pedaco) {
    try {
        return std::unique_ptr<VarreduraParalela>(
            new VarreduraParalela(leitor, std::max<std::size_t>(tamanho_pedaco, 1), std::max(trabalhadores, 1U)));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

VarreduraParalela::VarreduraParalela(LeitorXml& leitor, std::size_t tamanho_pedaco, unsigned trabalhadores)
    : leitor_(leitor), tamanho_pedaco_(tamanho_pedaco), max_em_curso_(2 * std::size_t{trabalhadores}) {
    try {
        for (unsigned i = 0; i < trabalhadores; ++i) trabalhadores_.emplace_back([this] { trabalhar(); });
    } catch (...) {
        {
            const std::lock_guard trava(mutex_);
            encerrar_ = true;
        }
        ha_trabalho_.notify_all();
        throw;
    }
}

// A piece still being read belongs to its thread until the thread is done.
VarreduraParalela::~VarreduraParalela() {
    {
        const std::lock_guard trava(mutex_);
        encerrar_ = true;
        fila_.clear();
    }
    ha_trabalho_.notify_all();
    for (std::jthread& t : trabalhadores_) t.join();
}

void VarreduraParalela::trabalhar() {
    while (true) {
        Pedaco* pedaco = nullptr;
        {
            std::unique_lock trava(mutex_);
            ha_trabalho_.wait(trava, [&] { return encerrar_ || !fila_.empty(); });
            if (encerrar_) return;
            pedaco = fila_.front();
            fila_.pop_front();
        }
        try {
            VarreduraXml varredura(pedaco->gravacao, !pedaco->primeiro);
            pedaco->estado = varredura.varrer_pedaco(pedaco->bytes, pedaco->ultimo);
        } catch (...) {
            pedaco->excecao = std::current_exception();
        }
        {
            const std::lock_guard trava(mutex_);
            pedaco->pronto = true;
        }
        ha_pronto_.notify_one();
    }
}

bool VarreduraParalela::alimentar(std::string_view bloco) {
    if (estado_ != VarreduraXml::Estado::seguindo) return false;
    juntando_.append(bloco);
    if (juntando_.size() < tamanho_pedaco_) return true;
    // The last '<' but the first byte's: the next piece starts there.
    const void* menor = juntando_.size() > 1 ? ::memrchr(juntando_.data() + 1, '<', juntando_.size() - 1) : nullptr;
    if (menor == nullptr) {
        if (juntando_.size() > tamanho_pedaco_ + MAX_SEM_CORTE) desistir();
        return estado_ == VarreduraXml::Estado::seguindo;
    }
    const auto corte = static_cast<std::size_t>(static_cast<const char*>(menor) - juntando_.data());
    // The part's first piece holds at least what tells whether it starts
    // with an XML declaration.
    if (primeiro_ && corte < INICIO_DA_DECLARACAO.size()) return true;
    const std::string resto = juntando_.substr(corte);
    juntando_.resize(corte + 1);
    enviar(false);
    juntando_.append(resto);
    return estado_ == VarreduraXml::Estado::seguindo;
}

VarreduraXml::Estado VarreduraParalela::terminar() {
    if (estado_ != VarreduraXml::Estado::seguindo) return estado_;
    enviar(true);
    while (!em_curso_.empty() && estado_ == VarreduraXml::Estado::seguindo) entregar_o_primeiro();
    if (estado_ == VarreduraXml::Estado::seguindo) {
        estado_ = raiz_fechada_ ? VarreduraXml::Estado::lida : VarreduraXml::Estado::com_expat;
    }
    return estado_;
}

// Sends juntando_ to the threads; juntando_ is left empty.
void VarreduraParalela::enviar(bool ultimo) {
    std::unique_ptr<Pedaco> pedaco;
    if (livres_.empty()) {
        pedaco = std::make_unique<Pedaco>();
    } else {
        pedaco = std::move(livres_.back());
        livres_.pop_back();
    }
    pedaco->bytes.swap(juntando_);
    juntando_.clear();
    juntando_.reserve(tamanho_pedaco_ + (64U << 10U));
    pedaco->primeiro = primeiro_;
    pedaco->ultimo = ultimo;
    primeiro_ = false;
    {
        const std::lock_guard trava(mutex_);
        fila_.push_back(pedaco.get());
    }
    ha_trabalho_.notify_one();
    em_curso_.push_back(std::move(pedaco));
    while (em_curso_.size() > max_em_curso_ && estado_ == VarreduraXml::Estado::seguindo) entregar_o_primeiro();
}

void VarreduraParalela::entregar_o_primeiro() {
    Pedaco& pedaco = *em_curso_.front();
    {
        std::unique_lock trava(mutex_);
        ha_pronto_.wait(trava, [&] { return pedaco.pronto; });
    }
    if (pedaco.excecao) std::rethrow_exception(pedaco.excecao);
    reproduzir(pedaco);
    pedaco.gravacao.fichas.clear();
    pedaco.gravacao.atributos.clear();
    pedaco.gravacao.pares.clear();
    pedaco.gravacao.proprios.clear();
    pedaco.estado = VarreduraXml::Estado::seguindo;
    pedaco.pronto = false;
    livres_.push_back(std::move(em_curso_.front()));
    em_curso_.pop_front();
}

// Hands on one piece's tokens, checking what the piece could not: an end tag
// closing what an earlier piece opened must close the element open then, and
// outside the root only white space, written as such, may stand. A piece read
// only in part is handed on as far as it was read, then left to expat.
void VarreduraParalela::reproduzir(const Pedaco& pedaco) {
    const Gravacao& g = pedaco.gravacao;
    std::size_t primeiro_atributo = 0;
    std::size_t abertos_no_pedaco = 0;  // opened by the piece, closed later in it
    const auto fora_da_raiz = [&] { return abertos_no_pedaco == 0 && inicios_.empty(); };
    for (const Gravacao::Ficha& ficha : g.fichas) {
        const std::string_view trecho = g.ver(ficha.trecho);
        switch (ficha.tipo) {
            case Gravacao::Tipo::inicio:
            case Gravacao::Tipo::inicio_vazio: {
                if (raiz_fechada_) return desistir();
                const std::span<const Atributos::Par> pares(g.pares.data() + primeiro_atributo,
                                                            ficha.fim_atributos - primeiro_atributo);
                primeiro_atributo = ficha.fim_atributos;
                const std::string_view local = sem_prefixo(trecho);
                leitor_.inicio(local, Atributos(pares));
                if (ficha.tipo == Gravacao::Tipo::inicio_vazio) {
                    leitor_.fim(local);
                    raiz_fechada_ = fora_da_raiz();
                } else if (ficha.fica_aberto) {
                    inicios_.push_back(abertos_.size());
                    abertos_ += trecho;
                } else {
                    ++abertos_no_pedaco;
                }
                break;
            }
            case Gravacao::Tipo::fim:
                if (ficha.conferido) {
                    --abertos_no_pedaco;
                } else {
                    if (inicios_.empty() || std::string_view(abertos_).substr(inicios_.back()) != trecho) {
                        return desistir();
                    }
                    abertos_.resize(inicios_.back());
                    inicios_.pop_back();
                }
                leitor_.fim(sem_prefixo(trecho));
                raiz_fechada_ = fora_da_raiz();
                break;
            case Gravacao::Tipo::texto:
                if (fora_da_raiz()) {
                    if (ficha.com_referencia || !so_espacos(trecho)) return desistir();
                    break;
                }
                leitor_.texto(trecho);
                break;
        }
        if (leitor_.erro()) {
            estado_ = VarreduraXml::Estado::parada;
            return;
        }
    }
    if (pedaco.estado != VarreduraXml::Estado::seguindo && pedaco.estado != VarreduraXml::Estado::lida) {
        estado_ = pedaco.estado;
    }
}

}  // namespace conversao::planilha
