#include "imagem/converter.hpp"

#include <array>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "conversao/idioma.hpp"
#include "deteccao.hpp"
#include "exif/politica.hpp"
#include "imagem/abrir.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/dimensoes.hpp"
#include "imagem/formatos_imagem.hpp"
#include "imagem/metadados.hpp"
#include "imagem/preparar.hpp"
#include "imagem/redimensionar.hpp"
#include "saida.hpp"
#include "texto.hpp"

namespace conversao {

namespace {

using Bytes = std::vector<unsigned char>;

// An encoded result before its metadata goes in: the file's bytes and what
// the pixels became, which the profile and the verification are matched to.
struct Codificacao {
    Bytes bytes;
    Tamanho tamanho;
    bool cinza = false;  // written as grey (a PNG of a grey image)
};

std::string texto_tamanho(Tamanho t) { return texto::numero(t.largura) + " × " + texto::numero(t.altura); }

std::expected<Imagem, std::string> encolher(Imagem imagem, std::uint32_t lado) {
    const Tamanho novo = tamanho_na_caixa({imagem.largura, imagem.altura}, lado);
    if (novo == Tamanho{imagem.largura, imagem.altura}) return imagem;
    return redimensionar(imagem, novo);
}

template <typename Codificar>
std::expected<Codificacao, std::string> preparar_e_codificar(Imagem imagem, Preparo preparo, Codificar codificar) {
    auto preparada = preparo(std::move(imagem));
    if (!preparada) return std::unexpected(std::move(preparada.error()));
    const Tamanho tamanho{preparada->largura, preparada->altura};
    const bool cinza = canais(preparada->layout) <= 2;
    // The encoder may take the pixels over and free them early.
    auto bytes = codificar(std::move(*preparada));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return Codificacao{std::move(*bytes), tamanho, cinza};
}

// By the target's row of the image-format table: shrunk to the side the
// format can hold, prepared and encoded.
std::expected<Codificacao, std::string> codificar_para(Imagem imagem, FormatoAlvo alvo, int qualidade) {
    const FormatoImagem* formato = formato_do_alvo(alvo);
    if (formato == nullptr) {
        return std::unexpected(
            traduzir("erro-nao-e-imagem", ArgumentosFluent().definir("formato", nome_exibicao(alvo))));
    }
    const Gravacao& gravacao = *formato->gravacao;
    if (gravacao.lado_maximo > 0) {
        auto cabe = encolher(std::move(imagem), gravacao.lado_maximo);
        if (!cabe) return std::unexpected(std::move(cabe.error()));
        imagem = std::move(*cabe);
    }
    const auto codificar = [&gravacao, qualidade](Imagem&& preparada) {
        return gravacao.codificar(std::move(preparada), qualidade);
    };
    return preparar_e_codificar(std::move(imagem), gravacao.preparar, codificar);
}

// A profile describes one colour space (bytes 16..19 of its header); on
// pixels of another it would change every colour.
bool perfil_serve(const Bytes& icc, bool cinza) {
    constexpr std::size_t ESPACO_DE_COR = 16;
    if (icc.size() < ESPACO_DE_COR + 4) return false;
    const std::string_view espaco(reinterpret_cast<const char*>(icc.data()) + ESPACO_DE_COR, 4);
    return espaco == (cinza ? "GRAY" : "RGB ");
}

bool leva_metadados(FormatoAlvo alvo) {
    const FormatoImagem* formato = formato_do_alvo(alvo);
    return formato != nullptr && formato->gravacao->leva_metadados;
}

// The result's EXIF block. Taken before the pixels are worked on, so that
// the source's EXIF (for a TIFF, the whole source file) can go at once.
std::optional<Bytes> exif_do_resultado(const ImagemAberta& aberta, FormatoAlvo alvo, Metadados metadados) {
    if (!leva_metadados(alvo) || !aberta.exif) return std::nullopt;
    return reescrever_exif(*aberta.exif, metadados);
}

std::expected<Bytes, std::string> com_metadados(Codificacao codificacao, const std::optional<Bytes>& exif,
                                                const ImagemAberta& aberta, FormatoAlvo alvo, Metadados metadados) {
    if (!leva_metadados(alvo)) return std::move(codificacao.bytes);
    std::optional<Bytes> icc;
    if (metadados != Metadados::nenhum && aberta.icc && perfil_serve(*aberta.icc, codificacao.cinza)) icc = aberta.icc;
    return gravar_metadados(std::move(codificacao.bytes), exif, icc);
}

ErroConversao sem_memoria(const std::filesystem::path& caminho) {
    return erro_gravacao(caminho, std::make_error_code(std::errc::not_enough_memory));
}

// A JPEG source that goes to JPG at its own size: the encoder takes each row
// as soon as the decoder has made it, so the two run side by side, and
// turns it upright on the way (orientations that keep rows rows). Only for
// pixels that codificar_para would take as they are (RGB 8-bit, not
// shrunk), so that the file is the one it would write.
class JpgEmChegada {
public:
    JpgEmChegada(int qualidade, std::optional<std::uint32_t> lado) : qualidade_(qualidade), lado_(lado) {}

    Antecipacao antecipacao() {
        return {.aceitar = [this](const VistaImagem& pixels, std::uint16_t) { return aceitar(pixels); },
                .trabalhar = [this](const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas) {
                    return trabalhar(pixels, orientacao, prontas);
                }};
    }

    // The encoding and the upright size, when the work was done; a failure
    // the encoder threw (no memory) is thrown again here.
    std::optional<std::pair<Codificado, Tamanho>> resultado() {
        if (falha_) std::rethrow_exception(std::exchange(falha_, nullptr));
        if (!codificado_) return std::nullopt;
        return std::pair{std::move(*codificado_), tamanho_};
    }

private:
    bool aceitar(const VistaImagem& pixels) const {
        if (pixels.layout != Layout::rgb8) return false;
        const Tamanho tamanho{pixels.largura, pixels.altura};
        return !lado_ || *lado_ == 0 || tamanho_na_caixa(tamanho, *lado_) == tamanho;
    }

    bool trabalhar(const VistaImagem& pixels, std::uint16_t orientacao, LinhasProntas& prontas) {
        tamanho_ = {pixels.largura, pixels.altura};  // rows stay rows: the upright size
        try {
            codificado_ = codificar_jpeg_em_chegada(pixels, orientacao, qualidade_, &prontas);
        } catch (...) {
            falha_ = std::current_exception();
        }
        return true;
    }

    int qualidade_;
    std::optional<std::uint32_t> lado_;
    Tamanho tamanho_;
    std::optional<Codificado> codificado_;
    std::exception_ptr falha_;
};

// The pixels shrunk to the box (absent or 0: none), prepared and encoded,
// unless the encoding was already done while they were decoded.
std::expected<Codificacao, std::string> codificar_com_antecipado(
    Imagem pixels, std::optional<std::pair<Codificado, Tamanho>> antecipado, FormatoAlvo alvo, int qualidade,
    std::optional<std::uint32_t> lado) {
    if (antecipado) {
        auto& [codificado, tamanho] = *antecipado;
        if (!codificado) return std::unexpected(std::move(codificado.error()));
        return Codificacao{std::move(*codificado), tamanho, false};
    }
    if (lado && *lado > 0) {
        auto menor = encolher(std::move(pixels), *lado);
        if (!menor) return std::unexpected(std::move(menor.error()));
        pixels = std::move(*menor);
    }
    return codificar_para(std::move(pixels), alvo, qualidade);
}

// Everything that happens in memory, before a file is written: the source
// opened, shrunk, encoded, its metadata put in.
std::expected<std::pair<Bytes, Tamanho>, ErroConversao> produzir(const std::filesystem::path& origem, FormatoAlvo alvo,
                                                                 int qualidade, std::optional<std::uint32_t> lado,
                                                                 Metadados metadados, const Ferramentas* ferramentas,
                                                                 const std::atomic<bool>* cancelar) {
    JpgEmChegada em_chegada(qualidade, lado);
    const Antecipacao antecipar = em_chegada.antecipacao();
    auto aberta = abrir_imagem(origem, ferramentas, cancelar, alvo == FormatoAlvo::jpg ? &antecipar : nullptr);
    if (!aberta) return std::unexpected(std::move(aberta.error()));
    try {
        const std::optional<Bytes> exif = exif_do_resultado(*aberta, alvo, metadados);
        aberta->exif.reset();
        Imagem pixels = std::move(aberta->pixels);
        auto codificacao = codificar_com_antecipado(std::move(pixels), em_chegada.resultado(), alvo, qualidade, lado);
        if (!codificacao) return std::unexpected(erro_gravacao_texto(origem, std::move(codificacao.error())));
        const Tamanho tamanho = codificacao->tamanho;
        auto bytes = com_metadados(std::move(*codificacao), exif, *aberta, alvo, metadados);
        if (!bytes) return std::unexpected(erro_gravacao_texto(origem, std::move(bytes.error())));
        return std::pair{std::move(*bytes), tamanho};
    } catch (const std::bad_alloc&) {
        return std::unexpected(sem_memoria(origem));
    }
}

TipoImagem tipo_do_alvo(FormatoAlvo alvo) {
    const FormatoImagem* formato = formato_do_alvo(alvo);
    return formato == nullptr ? TipoImagem::nenhum : formato->tipo;
}

ErroConversao falhou_conferencia(const std::filesystem::path& origem, std::string motivo) {
    return erros::Conferencia{texto_caminho(origem), std::move(motivo)};
}

ErroConversao nao_abre(const std::filesystem::path& origem, std::string erro) {
    return falhou_conferencia(origem, traduzir("conf-imagem-nao-abre", ArgumentosFluent().definir("erro", std::move(erro))));
}

// By content; only content that is no image kind goes by the extension.
TipoImagem tipo_pelo_conteudo(FonteBytes& fonte, FormatoAlvo alvo) {
    std::array<unsigned char, 64> inicio{};
    const auto lidos = fonte.ler(0, inicio);
    const TipoImagem tipo = lidos ? detectar_imagem({inicio.data(), *lidos}) : TipoImagem::nenhum;
    return tipo == TipoImagem::nenhum ? tipo_do_alvo(alvo) : tipo;
}

std::expected<Bytes, std::string> ler_tudo(FonteBytes& fonte) {
    Bytes bytes(fonte.tamanho());
    const auto lidos = fonte.ler(0, bytes);
    if (!lidos) return std::unexpected(texto_erro_es(lidos.error()));
    bytes.resize(*lidos);
    return bytes;
}

// The written file is the image that was encoded: its header, read as what
// its content is, gives the size encoded, and the target's decoder reads it
// in full without a single warning. Gives the result's detail, its size.
std::expected<std::string, ErroConversao> conferir_imagem(const std::filesystem::path& origem,
                                                          const std::filesystem::path& parcial, FormatoAlvo alvo,
                                                          Tamanho esperado) {
    auto fonte = FonteArquivo::abrir(parcial);
    if (!fonte) return std::unexpected(falhou_conferencia(origem, texto_erro_es(fonte.error())));
    const auto dimensoes = ler_dimensoes(tipo_pelo_conteudo(*fonte, alvo), *fonte);
    if (!dimensoes) return std::unexpected(nao_abre(origem, dimensoes.error()));
    const Tamanho tem{dimensoes->largura, dimensoes->altura};
    if (tem != esperado) {
        ArgumentosFluent args;
        args.definir("tem", texto_tamanho(tem)).definir("esperado", texto_tamanho(esperado));
        return std::unexpected(falhou_conferencia(origem, traduzir("conf-dimensoes", args)));
    }
    try {
        const auto bytes = ler_tudo(*fonte);
        if (!bytes) return std::unexpected(nao_abre(origem, bytes.error()));
        const auto lido = conferir_decodificacao(tipo_do_alvo(alvo), *bytes);
        if (!lido) return std::unexpected(nao_abre(origem, lido.error()));
    } catch (const std::bad_alloc&) {
        return std::unexpected(nao_abre(origem, texto_erro_es(std::make_error_code(std::errc::not_enough_memory))));
    }
    return texto_tamanho(esperado);
}

}  // namespace

std::expected<Saida, ErroConversao> converter_imagem(const Trabalho& trabalho) {
    const Opcoes& opcoes = trabalho.opcoes;
    auto produzido = produzir(trabalho.origem, trabalho.alvo, opcoes.qualidade, opcoes.lado_maximo, opcoes.metadados,
                              trabalho.ferramentas, trabalho.cancelar);
    if (!produzido) return std::unexpected(std::move(produzido.error()));
    const Tamanho tamanho = produzido->second;
    const auto escrever = [&produzido](ArquivoParcial& parcial) -> std::expected<void, ErroConversao> {
        // The encoded bytes are let go as soon as they are on disk.
        if (const std::error_code erro = parcial.gravar(std::exchange(produzido->first, {}))) {
            return std::unexpected(erro_gravacao(parcial.caminho(), erro));
        }
        return {};
    };
    const auto conferir = [&trabalho, tamanho](const std::filesystem::path& parcial) {
        return conferir_imagem(trabalho.origem, parcial, trabalho.alvo, tamanho);
    };
    return publicar_resultado(trabalho.origem, trabalho.pasta, nome_base(trabalho.origem), extensao(trabalho.alvo),
                              escrever, conferir);
}

}  // namespace conversao
