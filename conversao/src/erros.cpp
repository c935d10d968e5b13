/*
 * Turns each conversion error into what the interface shows: a tag from the variant's index, a
 * translation key built from that tag, and named fields that fill the translated message.
 * texto_do_erro joins the three, looking the key up in the current language with the fields as its
 * arguments. System and generic error codes take their text from the C locale with the number
 * appended, while other categories keep their own message. Paths and messages go through UTF-8
 * replacement first.
 */
#include "conversao/erros.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <locale.h>  // newlocale, strerror_l: POSIX, not in <clocale>

#include "conversao/idioma.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

using namespace erros;

// Replaces the caller's vector with the fields of whichever alternative the variant holds. The
// field names are the argument names the translated messages use, and the alternatives without a
// path leave the vector empty.
struct Visitante {
    std::vector<CampoErro>& campos;

    void operator()(const NaoExiste& e) const { campos = {{"caminho", e.caminho}}; }
    void operator()(const Leitura& e) const { campos = {{"caminho", e.caminho}, {"mensagem", e.mensagem}}; }
    void operator()(const Gravacao& e) const { campos = {{"caminho", e.caminho}, {"mensagem", e.mensagem}}; }
    void operator()(const FormatoDesconhecido& e) const { campos = {{"caminho", e.caminho}}; }
    void operator()(const NaoConverte& e) const {
        campos = {{"caminho", e.caminho}, {"de", e.de}, {"para", e.para}};
    }
    void operator()(const Danificado& e) const { campos = {{"caminho", e.caminho}, {"mensagem", e.mensagem}}; }
    void operator()(const Protegido& e) const { campos = {{"caminho", e.caminho}}; }
    void operator()(const SemFfmpeg&) const { campos = {}; }
    void operator()(const SemAudio& e) const { campos = {{"caminho", e.caminho}}; }
    void operator()(const SemVideo& e) const { campos = {{"caminho", e.caminho}}; }
    void operator()(const Conferencia& e) const { campos = {{"caminho", e.caminho}, {"motivo", e.motivo}}; }
    void operator()(const GrandeDemais& e) const { campos = {{"caminho", e.caminho}, {"motivo", e.motivo}}; }
    void operator()(const Cancelado&) const { campos = {}; }
    void operator()(const NadaEscolhido&) const { campos = {}; }
};

// In the order of the variant's alternatives.
constexpr std::array<std::string_view, std::variant_size_v<ErroConversao::Variante>> TAGS = {
    "nao_existe", "leitura",    "gravacao",     "formato_desconhecido", "nao_converte",
    "danificado", "protegido",  "sem_ffmpeg",   "sem_audio",            "sem_video",
    "conferencia", "grande_demais", "cancelado", "nada_escolhido"};

// The C locale's text, whatever locale the process (or the window toolkit)
// has set: the message must not change with the user's environment.
std::string texto_do_sistema(int codigo) {
    // The C locale is made only once, on the first call. If that fails, every message falls back
    // to "Unknown error", still with its number.
    static const locale_t local_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const char* texto = local_c != static_cast<locale_t>(nullptr) ? strerror_l(codigo, local_c) : nullptr;
    std::string saida = texto != nullptr ? texto : "Unknown error";
    // Sixteen chars hold the decimal form of any 32-bit int with its sign, so to_chars cannot run
    // short here. Code 2, for example, ends in " (os error 2)".
    std::array<char, 16> numero{};
    const auto fim = std::to_chars(numero.data(), numero.data() + numero.size(), codigo).ptr;
    saida += " (os error ";
    saida.append(numero.data(), fim);
    saida += ')';
    return saida;
}

// Only these two categories hold errno values, which is what strerror_l reads; any other category
// keeps its own message.
bool e_codigo_do_sistema(const std::error_code& erro) {
    return erro.category() == std::system_category() || erro.category() == std::generic_category();
}

}  // namespace

// Relies on TAGS having one entry per alternative, in the variant's order.
std::string_view ErroConversao::tag() const { return TAGS[variante_.index()]; }

// Example: the tag "grande_demais" becomes the key "erro-grande-demais".
std::string ErroConversao::chave() const {
    std::string chave = "erro-";
    for (const char c : tag()) chave += c == '_' ? '-' : c;
    return chave;
}

std::vector<CampoErro> ErroConversao::campos() const {
    std::vector<CampoErro> campos;
    std::visit(Visitante{campos}, variante_);
    return campos;
}

std::string texto_caminho(const std::filesystem::path& caminho) {
    return texto::utf8_com_substituicao(caminho.native());
}

std::string texto_erro_es(const std::error_code& erro) {
    if (e_codigo_do_sistema(erro)) return texto_do_sistema(erro.value());
    return texto::utf8_com_substituicao(erro.message());
}

ErroConversao erro_leitura(const std::filesystem::path& caminho, const std::error_code& erro) {
    return Leitura{texto_caminho(caminho), texto_erro_es(erro)};
}

ErroConversao erro_gravacao(const std::filesystem::path& caminho, const std::error_code& erro) {
    return Gravacao{texto_caminho(caminho), texto_erro_es(erro)};
}

ErroConversao erro_gravacao_texto(const std::filesystem::path& caminho, std::string texto) {
    return Gravacao{texto_caminho(caminho), std::move(texto)};
}

std::string texto_do_erro(const ErroConversao& erro) {
    const std::string_view idioma = idioma_atual();
    ArgumentosFluent args;
    // Each field becomes a named argument, so the message can place the path, the reason and the
    // formats wherever the language needs them.
    for (const CampoErro& campo : erro.campos()) args.definir(campo.nome, campo.valor);
    return traduzir_em(idioma, erro.chave(), args);
}

}  // namespace conversao
