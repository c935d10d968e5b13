#include "saida.hpp"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <set>

#include "conversao/conversor.hpp"
#include "conversao/idioma.hpp"
#include "saida_passos.hpp"
#include "so/arquivos.hpp"
#include "so/processo.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

// The last component of a path that names a file: trailing separators and
// "." components are passed over; "..", a root or nothing at all name none.
std::string_view nome_do_arquivo(std::string_view caminho) {
    while (true) {
        while (!caminho.empty() && caminho.back() == '/') caminho.remove_suffix(1);
        const std::size_t barra = caminho.rfind('/');
        const std::string_view ultimo =
            barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
        if (ultimo != ".") return ultimo == ".." ? std::string_view{} : ultimo;
        caminho.remove_suffix(1);
    }
}

bool troca_por_sublinhado(char32_t c) {
    switch (c) {
        case U'"': case U'*': case U'/': case U':': case U'<':
        case U'>': case U'?': case U'\\': case U'|':
            return true;
        default:
            return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    }
}

// Message texts wrap their arguments in isolates; in a file name they would
// only be invisible clutter.
bool e_marca_de_direcao(char32_t c) { return c == 0x200E || c == 0x200F || (c >= 0x2066 && c <= 0x2069); }

// A result's name around its counter: prefixo, stem, marca, " (n)" and the
// extension. Only the stem gives way when the name would not fit.
struct Molde {
    std::string_view prefixo;
    std::string_view stem;
    std::string_view marca;
    std::string_view ext;
};

// The first `limite` bytes at most, never ending inside a UTF-8 sequence.
std::string_view cortar_utf8(std::string_view texto, std::size_t limite) {
    if (texto.size() <= limite) return texto;
    std::size_t fim = limite;
    while (fim > 0 && (static_cast<unsigned char>(texto[fim]) & 0xC0) == 0x80) --fim;
    return texto.substr(0, fim);
}

std::filesystem::path candidato(const std::filesystem::path& pasta, const Molde& molde, std::uint32_t n) {
    std::string depois(molde.marca);
    if (n > 1) {
        depois += " (";
        texto::anexar_numero(depois, n);
        depois += ')';
    }
    depois += '.';
    depois += molde.ext;
    const std::size_t fixo = molde.prefixo.size() + depois.size();
    std::string nome(molde.prefixo);
    nome += cortar_utf8(molde.stem, fixo < LIMITE_NOME ? LIMITE_NOME - fixo : 0);
    nome += depois;
    return pasta / nome;
}

std::filesystem::path primeiro_livre(const std::filesystem::path& pasta, const Molde& molde) {
    std::uint32_t n = 1;
    std::filesystem::path caminho = candidato(pasta, molde, n);
    // An entry that cannot even be examined counts as free: the creation or
    // the link that follows has the last word.
    while (so::existe_entrada(caminho) && n < std::numeric_limits<std::uint32_t>::max()) {
        caminho = candidato(pasta, molde, ++n);
    }
    return caminho;
}

ErroConversao nome_ocupado(const std::filesystem::path& final) {
    return erro_gravacao_texto(final, traduzir("erro-nome-ocupado"));
}

// The partial names handed out and not yet named, discarded or let go: what
// the program's end deletes. Two conversions may choose one name at the same
// moment, and only one of them can create the file, so a name counts once
// for each. Once closed, nothing joins and the files are already deleted.
struct Parciais {
    std::mutex mutex;
    std::multiset<std::filesystem::path> nomes;
    bool fechada = false;
};

// Never destroyed: conversions may still run while the process exits.
Parciais& parciais() {
    static auto* const lista = new Parciais;
    return *lista;
}

// With the lock held.
void retirar(Parciais& lista, const std::filesystem::path& parcial) {
    if (const auto achado = lista.nomes.find(parcial); achado != lista.nomes.end()) lista.nomes.erase(achado);
}

// With the lock held. Once the list is closed, the program's end has deleted
// the file already, and whatever is at the name now is not ours.
void apagar_se_aberta(const Parciais& lista, const std::filesystem::path& parcial) {
    if (!lista.fechada) so::apagar(parcial);
}

void apagar_parcial(const std::filesystem::path& parcial) {
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    apagar_se_aberta(lista, parcial);
    retirar(lista, parcial);
}

}  // namespace

std::string nome_base(const std::filesystem::path& caminho) {
    const std::string_view nome = nome_do_arquivo(caminho.native());
    if (nome.empty()) return traduzir("nome-arquivo");
    const std::size_t ponto = nome.rfind('.');
    const bool sem_extensao = ponto == std::string_view::npos || ponto == 0;
    return texto::utf8_com_substituicao(sem_extensao ? nome : nome.substr(0, ponto));
}

std::string limpar_nome(std::string_view nome) {
    std::string mapeado;
    mapeado.reserve(nome.size());
    for (std::size_t pos = 0; pos < nome.size();) {
        char32_t c = 0xFFFD;
        std::size_t tamanho = 0;
        if (!texto::decodificar_utf8(nome, pos, c, tamanho)) c = 0xFFFD;
        pos += tamanho;
        if (e_marca_de_direcao(c)) continue;
        texto::anexar_utf8(mapeado, troca_por_sublinhado(c) ? U'_' : c);
    }
    std::string_view limpo = texto::aparar(mapeado);
    while (!limpo.empty() && limpo.back() == '.') limpo.remove_suffix(1);
    if (limpo.empty()) return traduzir("nome-arquivo");
    return std::string(limpo);
}

std::filesystem::path nome_livre(const std::filesystem::path& pasta, std::string_view stem,
                                 std::string_view ext) {
    const std::string limpo = limpar_nome(stem);
    return primeiro_livre(pasta, {"", limpo, "", ext});
}

std::filesystem::path nome_parcial(const std::filesystem::path& pasta, std::string_view stem,
                                   std::string_view ext) {
    const std::string limpo = limpar_nome(stem);
    std::filesystem::path caminho = primeiro_livre(pasta, {".", limpo, SUFIXO_PARCIAL, ext});
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    if (!lista.fechada) lista.nomes.insert(caminho);
    return caminho;
}

std::error_code gravar_arquivo_novo(const std::filesystem::path& caminho,
                                    std::span<const unsigned char> bytes) {
    auto arquivo = so::criar_novo(caminho);
    if (!arquivo) {
        soltar_parcial(caminho);
        return arquivo.error();
    }
    std::error_code erro = so::escrever_tudo(arquivo->fd(), bytes);
    const std::error_code ao_fechar = arquivo->fechar();
    if (!erro) erro = ao_fechar;
    if (erro) apagar_parcial(caminho);
    return erro;
}

std::expected<void, ErroConversao> dar_nome_final(const std::filesystem::path& parcial,
                                                  const std::filesystem::path& final) {
    // Held throughout, so that the program's end comes either before the
    // link (and has deleted the partial file) or after the partial name is
    // gone (and cannot meet a stranger's file there).
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    if (lista.fechada) return std::unexpected(erros::Cancelado{});
    retirar(lista, parcial);
    const std::error_code ao_ligar = so::ligar(parcial, final);
    if (!ao_ligar) {
        so::apagar(parcial);
        return {};
    }
    // The link was refused because the name exists, or (for any other reason,
    // such as a file system without hard links) the name turns out taken.
    if (ao_ligar == std::errc::file_exists || so::existe_entrada(final)) {
        so::apagar(parcial);
        return std::unexpected(nome_ocupado(final));
    }
    const std::error_code ao_renomear = so::renomear_sem_substituir(parcial, final);
    if (!ao_renomear) return {};
    so::apagar(parcial);
    return std::unexpected(erro_gravacao(final, ao_renomear));
}

std::error_code copiar_data(const std::filesystem::path& resultado, timespec quando) {
    return so::definir_data_modificacao(resultado, quando);
}

ErroConversao descartar_parcial(const std::filesystem::path& parcial, ErroConversao erro) {
    apagar_parcial(parcial);
    return erro;
}

void soltar_parcial(const std::filesystem::path& parcial) {
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    retirar(lista, parcial);
}

bool parcial_listado(const std::filesystem::path& parcial) {
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    return lista.nomes.contains(parcial);
}

ArquivoParcial::~ArquivoParcial() {
    if (encerrado_) return;
    if (nosso_) {
        apagar_parcial(caminho_);
    } else {
        soltar_parcial(caminho_);
    }
}

std::expected<so::Descritor, std::error_code> ArquivoParcial::criar() {
    auto arquivo = so::criar_novo(caminho_);
    if (arquivo) nosso_ = true;
    return arquivo;
}

std::error_code ArquivoParcial::gravar(std::span<const unsigned char> bytes) {
    auto arquivo = criar();
    if (!arquivo) return arquivo.error();
    const std::error_code erro = so::escrever_tudo(arquivo->fd(), bytes);
    const std::error_code ao_fechar = arquivo->fechar();
    return erro ? erro : ao_fechar;
}

void ArquivoParcial::apagar() {
    if (!nosso_) return;
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    apagar_se_aberta(lista, caminho_);
    nosso_ = false;
}

std::expected<void, ErroConversao> ArquivoParcial::nomear(const std::filesystem::path& final) {
    encerrado_ = true;
    return dar_nome_final(caminho_, final);
}

std::expected<Saida, ErroConversao> publicar_resultado(const std::filesystem::path& origem,
                                                       const std::filesystem::path& pasta, std::string_view stem,
                                                       std::string_view ext, const Escritor& escrever,
                                                       const Conferidor& conferir) {
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    if (erro) return std::unexpected(erro_gravacao(pasta, erro));
    // From here on, leaving this function by any way but the final name
    // deletes our partial file, or lets go of a name someone else took.
    ArquivoParcial parcial(nome_parcial(pasta, stem, ext));
    if (auto escrito = escrever(parcial); !escrito) return std::unexpected(std::move(escrito.error()));
    parcial.assumir();
    auto detalhe = conferir(parcial.caminho());
    if (!detalhe) return std::unexpected(std::move(detalhe.error()));
    const std::uint64_t bytes = std::filesystem::file_size(parcial.caminho(), erro);
    if (erro) return std::unexpected(erro_leitura(parcial.caminho(), erro));
    if (bytes == 0) return std::unexpected(erros::Conferencia{texto_caminho(origem), traduzir("conf-vazio")});
    const std::filesystem::path final = nome_livre(pasta, stem, ext);
    if (auto nomeado = parcial.nomear(final); !nomeado) return std::unexpected(std::move(nomeado.error()));
    if (const auto quando = so::data_modificacao(origem)) copiar_data(final, *quando);
    return Saida{texto_caminho(final), bytes, std::move(*detalhe)};
}

void apagar_resultados_parciais() {
    Parciais& lista = parciais();
    std::lock_guard trava(lista.mutex);
    lista.fechada = true;
    // First nothing new, then no writer left: FFmpeg, which creates its file
    // itself, could otherwise make one just after the deletion below.
    so::recusar_arquivos_novos();
    so::encerrar_processos();
    for (auto nome = lista.nomes.begin(); nome != lista.nomes.end(); nome = lista.nomes.upper_bound(*nome)) {
        so::apagar(*nome);
    }
    lista.nomes.clear();
}

}  // namespace conversao
