// HEIF and AVIF through libheif. Every libheif object is held with its own
// release function; libheif reports failures as values whose text lives in
// the object that failed, so the text is copied at once.
#include "imagem/decodificadores/heif.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <libheif/heif.h>

#include "imagem/decodificadores/comum.hpp"

namespace conversao {

namespace {

// libheif's own limit on each side a file declares, checked as it reads the
// boxes: an image's size, and the canvas of a grid of tiles, which libheif
// allocates as the grid declares it without comparing it with the image's
// size. 32768 (the library's default) leaves room for the widest panoramas
// a phone stitches while bounding such a canvas; the area itself is checked
// against LIMITE_MEMORIA_IMAGEM before anything is decoded.
constexpr int LADO_MAXIMO_HEIF = 32768;

struct LiberarContexto {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct LiberarAlca {
    void operator()(heif_image_handle* a) const { heif_image_handle_release(a); }
};
struct LiberarImagem {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct LiberarOpcoes {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The file as libheif read it and its primary image. The handle goes
// before the context.
struct Primaria {
    std::unique_ptr<heif_context, LiberarContexto> contexto;
    std::unique_ptr<heif_image_handle, LiberarAlca> alca;
};

FalhaHeif falha_de(const heif_error& erro) {
    FalhaHeif falha;
    falha.texto = erro.message != nullptr && *erro.message != '\0' ? erro.message : "HEIF decoder: unknown error";
    falha.grande_demais =
        erro.code == heif_error_Memory_allocation_error && erro.subcode == heif_suberror_Security_limit_exceeded;
    return falha;
}

FalhaHeif falha(std::string texto, bool grande_demais = false) { return {std::move(texto), grande_demais}; }

// Reads the file into a new context with `ler` and takes its primary image.
template <class Ler>
std::expected<Primaria, FalhaHeif> ler_primaria(Ler ler) {
    Primaria p;
    p.contexto.reset(heif_context_alloc());
    if (!p.contexto) return std::unexpected(falha("HEIF decoder: out of memory"));
    heif_context_set_maximum_image_size_limit(p.contexto.get(), LADO_MAXIMO_HEIF);
    if (const heif_error erro = ler(p.contexto.get()); erro.code != heif_error_Ok) {
        return std::unexpected(falha_de(erro));
    }
    heif_image_handle* alca = nullptr;
    const heif_error erro = heif_context_get_primary_image_handle(p.contexto.get(), &alca);
    p.alca.reset(alca);
    if (erro.code != heif_error_Ok) return std::unexpected(falha_de(erro));
    return p;
}

// 16-bit samples when the coded ones have more than 8 bits; alpha when the
// image has an alpha plane.
Layout layout_de(const heif_image_handle* alca) {
    const bool alfa = heif_image_handle_has_alpha_channel(alca) != 0;
    const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(alca),
                              heif_image_handle_get_chroma_bits_per_pixel(alca));
    if (bits > 8) return alfa ? Layout::rgba16 : Layout::rgb16;
    return alfa ? Layout::rgba8 : Layout::rgb8;
}

// libheif's interleaved form of a layout, 16-bit samples in the machine's
// byte order as the engine keeps them.
heif_chroma croma_de(Layout layout) {
    constexpr bool little = std::endian::native == std::endian::little;
    if (layout == Layout::rgb16) return little ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RRGGBB_BE;
    if (layout == Layout::rgba16) {
        return little ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBBAA_BE;
    }
    return layout == Layout::rgba8 ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
}

// The size the image declares, as shown and as coded (before a crop): both
// must fit the memory limit before libheif decodes a pixel.
std::expected<void, FalhaHeif> conferir_declarado(const heif_image_handle* alca, Layout layout) {
    const int lados[2][2] = {{heif_image_handle_get_width(alca), heif_image_handle_get_height(alca)},
                             {heif_image_handle_get_ispe_width(alca), heif_image_handle_get_ispe_height(alca)}};
    for (const auto& [largura, altura] : lados) {
        const auto tamanho =
            decodificacao::conferir_tamanho(static_cast<std::uint32_t>(std::max(largura, 0)),
                                            static_cast<std::uint32_t>(std::max(altura, 0)), layout);
        if (!tamanho) return std::unexpected(falha(tamanho.error(), largura > 0 && altura > 0));
    }
    return {};
}

// libheif delivers samples of more than 8 bits in the low bits of 16-bit
// words; the engine's 16-bit layouts use the whole range.
void esticar_para_16_bits(Imagem& imagem, int bits) {
    if (bits <= 8 || bits >= 16) return;
    const std::uint32_t maximo = (1U << static_cast<unsigned>(bits)) - 1;
    for (std::size_t i = 0; i + 1 < imagem.dados.size(); i += 2) {
        std::uint16_t v = 0;
        std::memcpy(&v, imagem.dados.data() + i, 2);
        v = static_cast<std::uint16_t>((std::min<std::uint32_t>(v, maximo) * 65535U + maximo / 2) / maximo);
        std::memcpy(imagem.dados.data() + i, &v, 2);
    }
}

std::expected<Imagem, FalhaHeif> copiar(const heif_image* decodificada, Layout layout) {
    const int largura = heif_image_get_width(decodificada, heif_channel_interleaved);
    const int altura = heif_image_get_height(decodificada, heif_channel_interleaved);
    int passo = 0;
    const std::uint8_t* plano = heif_image_get_plane_readonly(decodificada, heif_channel_interleaved, &passo);
    if (plano == nullptr || largura <= 0 || altura <= 0) {
        return std::unexpected(falha("HEIF decoder: no picture was decoded"));
    }
    auto imagem = decodificacao::nova_imagem(static_cast<std::uint32_t>(largura), static_cast<std::uint32_t>(altura),
                                             layout);
    if (!imagem) return std::unexpected(falha(imagem.error(), true));
    const std::size_t linha = decodificacao::bytes_por_linha(*imagem);
    if (passo < 0 || static_cast<std::size_t>(passo) < linha) {
        return std::unexpected(falha("HEIF decoder: the decoded rows are too short"));
    }
    for (std::size_t y = 0; y < imagem->altura; ++y) {
        std::memcpy(imagem->dados.data() + y * linha, plano + y * static_cast<std::size_t>(passo), linha);
    }
    if (bytes_por_canal(layout) == 2) {
        esticar_para_16_bits(*imagem, heif_image_get_bits_per_pixel_range(decodificada, heif_channel_interleaved));
    }
    return std::move(*imagem);
}

std::expected<Imagem, FalhaHeif> decodificar_primaria(heif_image_handle* alca, Rigor rigor) {
    const Layout layout = layout_de(alca);
    if (auto declarado = conferir_declarado(alca, layout); !declarado) return std::unexpected(declarado.error());
    const std::unique_ptr<heif_decoding_options, LiberarOpcoes> opcoes(heif_decoding_options_alloc());
    if (!opcoes) return std::unexpected(falha("HEIF decoder: out of memory"));
    // The file's rotation, mirror and crop are applied here, once.
    opcoes->ignore_transformations = 0;
    opcoes->convert_hdr_to_8bit = 0;
    opcoes->strict_decoding = rigor == Rigor::estrito ? 1 : 0;
    heif_image* bruta = nullptr;
    const heif_error erro = heif_decode_image(alca, &bruta, heif_colorspace_RGB, croma_de(layout), opcoes.get());
    const std::unique_ptr<heif_image, LiberarImagem> decodificada(bruta);
    if (erro.code != heif_error_Ok) return std::unexpected(falha_de(erro));
    if (!decodificada) return std::unexpected(falha("HEIF decoder: no picture was decoded"));
    return copiar(decodificada.get(), layout);
}

std::optional<std::vector<unsigned char>> exif_de(const heif_image_handle* alca) {
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(alca, "Exif", &id, 1) < 1) return std::nullopt;
    const std::size_t tamanho = heif_image_handle_get_metadata_size(alca, id);
    if (tamanho < 4) return std::nullopt;
    std::vector<unsigned char> item(tamanho);
    if (heif_image_handle_get_metadata(alca, id, item.data()).code != heif_error_Ok) return std::nullopt;
    const std::uint32_t salto = std::uint32_t{item[0]} << 24U | std::uint32_t{item[1]} << 16U |
                                std::uint32_t{item[2]} << 8U | item[3];
    if (salto > tamanho - 4) return std::nullopt;
    item.erase(item.begin(), item.begin() + 4 + static_cast<std::ptrdiff_t>(salto));
    return item;
}

// --- libheif reading through a FonteBytes ---

struct LeituraDeFonte {
    FonteBytes& fonte;
    std::int64_t posicao = 0;
    // The text of the source's own read error, which libheif does not keep.
    std::string erro;
};

LeituraDeFonte& leitura(void* dados) { return *static_cast<LeituraDeFonte*>(dados); }

std::int64_t posicao_da_fonte(void* dados) { return leitura(dados).posicao; }

int ler_da_fonte(void* destino, std::size_t n, void* dados) {
    LeituraDeFonte& l = leitura(dados);
    if (n == 0) return 0;  // libheif asks for the empty payloads too, with no buffer
    const auto lidos = l.fonte.ler(static_cast<std::uint64_t>(l.posicao), {static_cast<unsigned char*>(destino), n});
    if (!lidos) l.erro = l.fonte.descrever(lidos.error());
    if (!lidos || *lidos != n) return -1;
    l.posicao += static_cast<std::int64_t>(n);
    return 0;
}

int ir_na_fonte(std::int64_t posicao, void* dados) {
    LeituraDeFonte& l = leitura(dados);
    if (posicao < 0 || static_cast<std::uint64_t>(posicao) > l.fonte.tamanho()) return -1;
    l.posicao = posicao;
    return 0;
}

heif_reader_grow_status tamanho_da_fonte(std::int64_t alvo, void* dados) {
    const bool cabe = alvo >= 0 && static_cast<std::uint64_t>(alvo) <= leitura(dados).fonte.tamanho();
    return cabe ? heif_reader_grow_status_size_reached : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader LEITOR_DE_FONTE{1, posicao_da_fonte, ler_da_fonte, ir_na_fonte, tamanho_da_fonte};

}  // namespace

std::expected<HeifDecodificado, FalhaHeif> ler_heif(std::span<const unsigned char> arquivo, Rigor rigor) {
    auto primaria = ler_primaria([&](heif_context* contexto) {
        return heif_context_read_from_memory_without_copy(contexto, arquivo.data(), arquivo.size(), nullptr);
    });
    if (!primaria) return std::unexpected(std::move(primaria.error()));
    auto imagem = decodificar_primaria(primaria->alca.get(), rigor);
    if (!imagem) return std::unexpected(std::move(imagem.error()));
    HeifDecodificado resultado;
    resultado.decodificado = decodificacao::so_pixels(std::move(*imagem));
    resultado.exif = exif_de(primaria->alca.get());
    return resultado;
}

ResultadoDecodificacao decodificar_heif(std::span<const unsigned char> arquivo, Rigor rigor) {
    auto lido = ler_heif(arquivo, rigor);
    if (!lido) return std::unexpected(std::move(lido.error().texto));
    return std::move(lido->decodificado);
}

std::expected<Dimensoes, std::string> dimensoes_heif(FonteBytes& fonte) {
    LeituraDeFonte leitura{fonte, 0, {}};
    try {
        const auto primaria = ler_primaria([&](heif_context* contexto) {
            return heif_context_read_from_reader(contexto, &LEITOR_DE_FONTE, &leitura, nullptr);
        });
        if (!primaria) return std::unexpected(leitura.erro.empty() ? primaria.error().texto : leitura.erro);
        const int largura = heif_image_handle_get_width(primaria->alca.get());
        const int altura = heif_image_handle_get_height(primaria->alca.get());
        if (largura <= 0 || altura <= 0) return std::unexpected("image has a width or height of 0");
        return Dimensoes{static_cast<std::uint32_t>(largura), static_cast<std::uint32_t>(altura)};
    } catch (const std::bad_alloc&) {
        // libheif holds the file's metadata items in memory as it reads.
        return std::unexpected("not enough memory to read the image header");
    }
}

}  // namespace conversao
