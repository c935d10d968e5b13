#include "planilha/varredura.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "texto.hpp"

namespace conversao::planilha {

namespace {

// A token longer than this (a text or a tag) is left to expat rather than
// kept whole in memory.
constexpr std::size_t MAX_PENDENTE = 1U << 20U;
// The least taken from a block to make a cut token whole.
constexpr std::size_t MIN_PEDACO = 256;

// What each byte may be in a name: a table, since names are most of a part.
enum ClasseByte : std::uint8_t { outro = 0, inicio_de_nome = 1, meio_de_nome = 2 };

constexpr std::array<std::uint8_t, 256> CLASSES = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = inicio_de_nome | meio_de_nome;
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = inicio_de_nome | meio_de_nome;
    t['_'] = inicio_de_nome | meio_de_nome;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = meio_de_nome;
    t['.'] = t['-'] = t[':'] = meio_de_nome;
    return t;
}();

bool e_espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool inicia_nome(char c) { return (CLASSES[static_cast<unsigned char>(c)] & inicio_de_nome) != 0; }

bool continua_nome(char c) { return (CLASSES[static_cast<unsigned char>(c)] & meio_de_nome) != 0; }

// The first `c` at or after d[i]: the distances are short, a loop beats a call.
std::size_t achar(std::string_view d, char c, std::size_t i) {
    while (i < d.size() && d[i] != c) ++i;
    return i < d.size() ? i : std::string_view::npos;
}

void pular_espacos(std::string_view d, std::size_t& i) {
    while (i < d.size() && e_espaco(d[i])) ++i;
}

// An ASCII name from d[i]; empty when there is none.
std::string_view ler_nome(std::string_view d, std::size_t& i) {
    const std::size_t inicio = i;
    if (i >= d.size() || !inicia_nome(d[i])) return {};
    ++i;
    while (i < d.size() && continua_nome(d[i])) ++i;
    return d.substr(inicio, i - inicio);
}

// The length of the well-formed UTF-8 sequence at the start of `d` that is a
// character XML allows, or 0. Stricter than needed where in doubt.
std::size_t sequencia_utf8(std::string_view d) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(d[k]); };
    const auto continuacao = [&](std::size_t k, unsigned minimo, unsigned maximo) {
        return k < d.size() && b(k) >= minimo && b(k) <= maximo;
    };
    const unsigned c = b(0);
    if (c >= 0xC2 && c <= 0xDF) return continuacao(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned minimo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned maximo = c == 0xED ? 0x9F : 0xBF;
        if (!continuacao(1, minimo, maximo) || !continuacao(2, 0x80, 0xBF)) return 0;
        const bool nao_caractere = c == 0xEF && b(1) == 0xBF && b(2) >= 0xBE;  // U+FFFE, U+FFFF
        return nao_caractere ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned minimo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned maximo = c == 0xF4 ? 0x8F : 0xBF;
        return continuacao(1, minimo, maximo) && continuacao(2, 0x80, 0xBF) && continuacao(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// A character reference's code point, accepted only where XML allows it
// (the C0 and C1 controls other than tab and line ends left to expat).
bool caractere_aceito(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference at d[i] ('&'), its character appended to `saida`; false for
// anything but the five named ones and a decimal or hexadecimal number.
bool desfazer_referencia(std::string_view d, std::size_t& i, std::string& saida) {
    const std::size_t fim = d.find(';', i);
    if (fim == std::string_view::npos || fim - i > 10) return false;
    const std::string_view nome = d.substr(i + 1, fim - i - 1);
    i = fim + 1;
    if (nome == "lt") return saida += '<', true;
    if (nome == "gt") return saida += '>', true;
    if (nome == "amp") return saida += '&', true;
    if (nome == "quot") return saida += '"', true;
    if (nome == "apos") return saida += '\'', true;
    if (nome.size() < 2 || nome[0] != '#') return false;
    const bool hexadecimal = nome[1] == 'x';
    const std::string_view digitos = nome.substr(hexadecimal ? 2 : 1);
    if (digitos.empty() || digitos.size() > 7) return false;
    std::uint32_t c = 0;
    for (const char x : digitos) {
        std::uint32_t v = 0;
        if (x >= '0' && x <= '9') {
            v = static_cast<std::uint32_t>(x - '0');
        } else if (hexadecimal && x >= 'a' && x <= 'f') {
            v = static_cast<std::uint32_t>(x - 'a' + 10);
        } else if (hexadecimal && x >= 'A' && x <= 'F') {
            v = static_cast<std::uint32_t>(x - 'A' + 10);
        } else {
            return false;
        }
        c = c * (hexadecimal ? 16 : 10) + v;
    }
    if (!caractere_aceito(c)) return false;
    texto::anexar_utf8(saida, c);
    return true;
}

// How a byte of a text or attribute value is taken: as it is, or looked at.
// A table, since values are most of a part's bytes.
constexpr std::array<bool, 256> COMUNS = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[static_cast<std::size_t>(c)] = c != '&' && c != '<' && c != ']';
    return t;
}();

bool byte_comum(char c) { return COMUNS[static_cast<unsigned char>(c)]; }

// The first byte at or after d[i] that is not common: where a value written
// plainly ends, and where any other is looked at.
std::size_t fim_comum(std::string_view d, std::size_t i) {
    while (i < d.size() && byte_comum(d[i])) ++i;
    return i;
}

// A text or attribute value as expat hands it on: references undone, line
// ends (CR LF, CR) made LF, and in an attribute value every literal white
// space a space. Returns false for anything left to expat. `saida` is
// written only when the value differs from the bytes (`mudou`).
bool desfazer(std::string_view bruto, bool atributo, std::string& saida, bool& mudou) {
    mudou = false;
    std::size_t copiado = 0;
    std::size_t i = 0;
    const auto mudar = [&](std::size_t ate) {
        if (!mudou) saida.clear();
        mudou = true;
        saida.append(bruto.data() + copiado, ate - copiado);
    };
    while (i < bruto.size()) {
        const char c = bruto[i];
        if (byte_comum(c)) {
            ++i;
            continue;
        }
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) {
            const std::size_t n = sequencia_utf8(bruto.substr(i));
            if (n == 0) return false;
            i += n;
        } else if (c == '&') {
            mudar(i);
            if (!desfazer_referencia(bruto, i, saida)) return false;
            copiado = i;
        } else if (c == '\r' || (atributo && (c == '\n' || c == '\t'))) {
            mudar(i);
            saida += atributo ? ' ' : '\n';
            i += c == '\r' && i + 1 < bruto.size() && bruto[i + 1] == '\n' ? 2 : 1;
            copiado = i;
        } else if (c == ']') {
            if (!atributo && bruto.substr(i, 3) == "]]>") return false;
            ++i;
        } else if (c == '\n' || c == '\t') {
            ++i;
        } else {
            return false;  // '<' in a value, a control character
        }
    }
    if (mudou) saida.append(bruto.data() + copiado, bruto.size() - copiado);
    return true;
}

// The pseudo-attribute `nome` of the declaration at d[i], after white space:
// nothing when it is not there, `malformado` when it is there but ill-written.
std::optional<std::string_view> pseudo_atributo(std::string_view d, std::size_t& i, std::string_view nome,
                                                bool& malformado) {
    std::size_t k = i;
    pular_espacos(d, k);
    if (k == i || d.substr(k, nome.size()) != nome) return std::nullopt;
    k += nome.size();
    pular_espacos(d, k);
    const bool igual = k < d.size() && d[k] == '=';
    if (igual) ++k;
    pular_espacos(d, k);
    const bool aspas = igual && k < d.size() && (d[k] == '"' || d[k] == '\'');
    const std::size_t fim = aspas ? d.find(d[k], k + 1) : std::string_view::npos;
    if (fim == std::string_view::npos) {
        malformado = true;
        return std::nullopt;
    }
    i = fim + 1;
    return d.substr(k + 1, fim - k - 1);
}

}  // namespace

Gravacao::Trecho Gravacao::guardar(std::string_view v) {
    const auto base = reinterpret_cast<std::uintptr_t>(pedaco.data());
    const auto p = reinterpret_cast<std::uintptr_t>(v.data());
    const auto tamanho = static_cast<std::uint32_t>(v.size());
    if (v.empty()) return {};
    if (v.size() <= pedaco.size() && p >= base && p - base <= pedaco.size() - v.size()) return {static_cast<std::uint32_t>(p - base), tamanho};
    const Trecho t{static_cast<std::uint32_t>(proprios.size()) | PROPRIO, tamanho};
    proprios.append(v);
    return t;
}

VarreduraXml::VarreduraXml(Gravacao& gravacao, bool fragmento)
    : gravacao_(&gravacao), fragmento_(fragmento), fase_(fragmento ? Fase::conteudo : Fase::inicio) {}

VarreduraXml::Estado VarreduraXml::varrer_pedaco(std::string_view pedaco, bool ultimo) {
    Gravacao& g = *gravacao_;
    g.pedaco = pedaco;
    const std::size_t usados = consumir(pedaco, ultimo);
    for (const std::uint32_t k : fichas_abertas_) g.fichas[k].fica_aberto = true;
    g.pares.reserve(g.atributos.size());
    for (const auto& [nome, valor] : g.atributos) g.pares.emplace_back(g.ver(nome), g.ver(valor));
    if (estado_ != Estado::seguindo) return estado_;
    if (!ultimo) {
        // Everything but the next piece's '<'.
        if (usados + 1 != pedaco.size()) desistir();
        return estado_;
    }
    // The part's end: whole, and for its beginning (read here) closed.
    const bool inteiro = usados == pedaco.size() && (fragmento_ || fase_ == Fase::epilogo);
    estado_ = inteiro ? Estado::lida : Estado::com_expat;
    return estado_;
}

bool VarreduraXml::alimentar(std::string_view bloco) {
    if (estado_ != Estado::seguindo) return false;
    // A token cut by the previous block is made whole from the start of this
    // one, a piece at a time, each as long as what waits (so a long token is
    // read again only a few times); the rest is read in the block itself,
    // not copied.
    while (!pendente_.empty() && !bloco.empty()) {
        const std::size_t antes = pendente_.size();
        const std::size_t n = std::min(bloco.size(), std::max(antes, MIN_PEDACO));
        pendente_.append(bloco.substr(0, n));
        bloco.remove_prefix(n);
        const std::size_t usados = consumir(pendente_, false);
        if (estado_ != Estado::seguindo) return false;
        if (usados < antes) {
            pendente_.erase(0, usados);
            continue;
        }
        // What is left unread came from the block: read it there.
        const std::size_t nao_lidos = pendente_.size() - usados;
        bloco = std::string_view(bloco.data() - nao_lidos, bloco.size() + nao_lidos);
        pendente_.clear();
    }
    if (pendente_.empty()) {
        const std::size_t usados = consumir(bloco, false);
        pendente_.assign(bloco.substr(usados));
    }
    if (estado_ == Estado::seguindo && pendente_.size() > MAX_PENDENTE) desistir();
    return estado_ == Estado::seguindo;
}

VarreduraXml::Estado VarreduraXml::terminar() {
    if (estado_ != Estado::seguindo) return estado_;
    const std::size_t usados = consumir(pendente_, true);
    if (estado_ != Estado::seguindo) return estado_;
    // A document is whole only with its root element closed and nothing after.
    estado_ = fase_ == Fase::epilogo && usados == pendente_.size() ? Estado::lida : Estado::com_expat;
    return estado_;
}

// Reads every whole token of `d`; the bytes used. Without `final`, a token cut
// by the end of `d` waits for the next block.
std::size_t VarreduraXml::consumir(std::string_view d, bool final) {
    std::size_t i = 0;
    // Whether to go on after a token.
    const auto seguir = [&](Passo p) {
        if (p == Passo::desistir || (p == Passo::incompleto && final)) desistir();
        return p == Passo::lido && estado_ == Estado::seguindo;
    };
    if (fase_ == Fase::inicio) {
        if (d.size() < 6 && !final) return 0;
        if (d.starts_with("<?xml") && d.size() > 5 && e_espaco(d[5])) {
            if (!seguir(declaracao(d, i))) return 0;
        }
        fase_ = Fase::prologo;
    }
    while (i < d.size() && estado_ == Estado::seguindo) {
        if (fase_ != Fase::conteudo) {
            pular_espacos(d, i);
            if (i == d.size()) break;
            // Before the root only its start tag; after it nothing but white space.
            if (fase_ == Fase::epilogo || d[i] != '<') return desistir(), i;
            if (i + 1 == d.size()) return final ? (desistir(), i) : i;
            std::size_t j = i;
            if (!seguir(etiqueta_inicial(d, j))) return i;
            i = j;
            continue;
        }
        if (d[i] != '<') {
            std::size_t fim = fim_comum(d, i);
            const bool simples = fim < d.size() && d[fim] == '<';
            if (!simples) fim = achar(d, '<', fim);
            if (fim == std::string_view::npos) {
                if (!final) return i;
                // The text that ends a part is its epilogue's white space or
                // a fault; a piece cannot tell which, whoever hands it on can.
                if (!fragmento_) return desistir(), i;
                fim = d.size();
            }
            if (!entregar_texto(d.substr(i, fim - i), simples)) return i;
            i = fim;
            if (i == d.size()) break;
        }
        if (i + 1 == d.size()) return final ? (desistir(), i) : i;
        std::size_t j = i;
        const Passo p = d[i + 1] == '/' ? etiqueta_final(d, j) : etiqueta_inicial(d, j);
        if (!seguir(p)) return i;
        i = j;
    }
    return i;
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, encoding and
// standalone optional; any other version or encoding is left to expat.
VarreduraXml::Passo VarreduraXml::declaracao(std::string_view d, std::size_t& i) {
    const std::size_t fim = d.find("?>");
    if (fim == std::string_view::npos) return d.size() > MAX_PENDENTE ? Passo::desistir : Passo::incompleto;
    const std::string_view decl = d.substr(0, fim);
    std::size_t k = 5;
    bool malformado = false;
    const auto versao = pseudo_atributo(decl, k, "version", malformado);
    const auto codificacao = pseudo_atributo(decl, k, "encoding", malformado);
    const auto autonomo = pseudo_atributo(decl, k, "standalone", malformado);
    pular_espacos(decl, k);
    const bool aceita = !malformado && k == decl.size() && versao == "1.0" &&
                        (!codificacao || texto::minusculas_ascii(*codificacao) == "utf-8") &&
                        (!autonomo || *autonomo == "yes" || *autonomo == "no");
    if (!aceita) return Passo::desistir;
    i = fim + 2;
    return Passo::lido;
}

// <name attr="value" ...> or <name .../> at d[i].
VarreduraXml::Passo VarreduraXml::etiqueta_inicial(std::string_view d, std::size_t& i) {
    std::size_t k = i + 1;
    const std::string_view nome = ler_nome(d, k);
    if (nome.empty()) return k == d.size() ? Passo::incompleto : Passo::desistir;
    atributos_.clear();
    desfeitos_.clear();
    valores_.clear();
    while (true) {
        const std::size_t antes = k;
        pular_espacos(d, k);
        if (k == d.size()) return Passo::incompleto;
        if (d[k] == '>' || d[k] == '/') break;
        if (k == antes) return Passo::desistir;  // attributes are set apart by white space
        const std::string_view atributo = ler_nome(d, k);
        if (atributo.empty()) return k == d.size() ? Passo::incompleto : Passo::desistir;
        pular_espacos(d, k);
        if (k == d.size()) return Passo::incompleto;
        if (d[k] != '=') return Passo::desistir;
        ++k;
        pular_espacos(d, k);
        if (k == d.size()) return Passo::incompleto;
        if (d[k] != '"' && d[k] != '\'') return Passo::desistir;
        const char aspas = d[k];
        std::size_t fecha = k + 1;
        while (fecha < d.size() && d[fecha] != aspas && byte_comum(d[fecha])) ++fecha;
        const bool simples = fecha < d.size() && d[fecha] == aspas;
        if (!simples) fecha = achar(d, aspas, fecha);
        if (fecha == std::string_view::npos) return Passo::incompleto;
        const std::string_view bruto = d.substr(k + 1, fecha - k - 1);
        k = fecha + 1;
        for (const auto& outro : atributos_) {
            if (outro.first == atributo) return Passo::desistir;
        }
        bool mudou = false;
        if (!simples && !desfazer(bruto, true, texto_, mudou)) return Passo::desistir;
        if (mudou) {
            desfeitos_.push_back({atributos_.size(), valores_.size(), texto_.size()});
            valores_ += texto_;
        }
        atributos_.emplace_back(atributo, bruto);
    }
    const bool vazio = d[k] == '/';
    if (vazio) {
        if (k + 1 == d.size()) return Passo::incompleto;
        if (d[k + 1] != '>') return Passo::desistir;
        ++k;
    }
    i = k + 1;
    return abrir(nome, vazio) ? Passo::lido : Passo::desistir;
}

bool VarreduraXml::abrir(std::string_view nome, bool vazio) {
    // valores_ is whole only now: earlier views into it could have moved.
    for (const Desfeito& desfeito : desfeitos_) {
        atributos_[desfeito.atributo].second = std::string_view(valores_).substr(desfeito.inicio, desfeito.tamanho);
    }
    if (gravacao_ != nullptr) {
        gravacao_->fichas.push_back({.tipo = vazio ? Gravacao::Tipo::inicio_vazio : Gravacao::Tipo::inicio,
                                     .trecho = gravacao_->guardar(nome)});
        for (const auto& [atributo, valor] : atributos_) {
            gravacao_->atributos.emplace_back(gravacao_->guardar(atributo), gravacao_->guardar(valor));
        }
        gravacao_->fichas.back().fim_atributos = static_cast<std::uint32_t>(gravacao_->atributos.size());
    } else {
        const std::string_view local = sem_prefixo(nome);
        leitor_->inicio(local, Atributos(std::span<const Atributos::Par>(atributos_)));
        if (vazio) leitor_->fim(local);
        if (leitor_->erro()) {
            estado_ = Estado::parada;
            return true;
        }
    }
    if (!vazio) {
        inicios_.push_back(nomes_abertos_.size());
        nomes_abertos_ += nome;
        if (gravacao_ != nullptr) fichas_abertas_.push_back(static_cast<std::uint32_t>(gravacao_->fichas.size() - 1));
    }
    if (vazio && inicios_.empty() && !fragmento_) fase_ = Fase::epilogo;
    if (!vazio) fase_ = Fase::conteudo;
    return true;
}

// </name> at d[i], closing the innermost open element.
VarreduraXml::Passo VarreduraXml::etiqueta_final(std::string_view d, std::size_t& i) {
    std::size_t k = i + 2;
    const std::string_view nome = ler_nome(d, k);
    if (nome.empty()) return k == d.size() ? Passo::incompleto : Passo::desistir;
    pular_espacos(d, k);
    if (k == d.size()) return Passo::incompleto;
    if (d[k] != '>') return Passo::desistir;
    i = k + 1;
    if (fragmento_ && inicios_.empty()) {
        // Only a piece closes what it did not open; it is checked later.
        gravacao_->fichas.push_back({.tipo = Gravacao::Tipo::fim, .trecho = gravacao_->guardar(nome)});
        return Passo::lido;
    }
    const std::string_view aberto = std::string_view(nomes_abertos_).substr(inicios_.back());
    if (nome != aberto) return Passo::desistir;
    nomes_abertos_.resize(inicios_.back());
    inicios_.pop_back();
    if (gravacao_ != nullptr) {
        fichas_abertas_.pop_back();
        gravacao_->fichas.push_back({.tipo = Gravacao::Tipo::fim, .conferido = true, .trecho = gravacao_->guardar(nome)});
    } else {
        leitor_->fim(sem_prefixo(nome));
        if (leitor_->erro()) estado_ = Estado::parada;
    }
    if (inicios_.empty() && !fragmento_) fase_ = Fase::epilogo;
    return Passo::lido;
}

bool VarreduraXml::entregar_texto(std::string_view bruto, bool simples) {
    bool mudou = false;
    if (!simples && !desfazer(bruto, false, texto_, mudou)) {
        desistir();
        return false;
    }
    const std::string_view texto = mudou ? std::string_view(texto_) : bruto;
    if (gravacao_ != nullptr) {
        const bool com_referencia = mudou && bruto.find('&') != std::string_view::npos;
        gravacao_->fichas.push_back(
            {.tipo = Gravacao::Tipo::texto, .com_referencia = com_referencia, .trecho = gravacao_->guardar(texto)});
        return true;
    }
    leitor_->texto(texto);
    if (leitor_->erro()) estado_ = Estado::parada;
    return estado_ == Estado::seguindo;
}

}  // namespace conversao::planilha
