// The image formats, one row each: how a file of that kind is recognised
// from its first bytes, the label the analysis shows for it, how it is
// opened, decoded and measured from its header, and, for the formats the
// engine writes, the conversion target it is, the extension of its results,
// how its pixels are prepared and encoded, and whether the result carries
// the source's EXIF and ICC profile.
//
// Detection, the header readers, the decoders, the opening of a source, the
// image conversion, the analysis and the target names (formatos.cpp) all
// look here, so adding or changing an image format is one row of this table
// in the engine; a new target also needs its code in FormatoAlvo and its name
// on the command interface, which the back-end keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "conversao/formatos.hpp"
#include "deteccao.hpp"
#include "imagem/codificadores/codificadores.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/decodificadores/heif.hpp"
#include "imagem/dimensoes.hpp"
#include "imagem/preparar.hpp"

namespace conversao {

// How abrir_imagem turns a source of the kind into upright pixels.
enum class Abertura : std::uint8_t {
    // The row's decoder; the EXIF is found in the file, the orientation it
    // asks for applied, the ICC profile kept.
    decodificador,
    // libheif's primary image with the file's own transformations applied
    // once, and its Exif item; a file libheif cannot decode goes to FFmpeg's
    // frame grab, unless it declares too large a picture.
    libheif,
};

using Reconhecedor = bool (*)(std::span<const unsigned char> inicio);
using Decodificador = ResultadoDecodificacao (*)(std::span<const unsigned char> arquivo, Rigor rigor);
using LeitorDimensoes = std::expected<Dimensoes, std::string> (*)(FonteBytes& fonte);
// What the opened pixels must become before the encoder takes them.
using Preparo = std::expected<Imagem, std::string> (*)(Imagem imagem);
// An encoder, handed the prepared pixels and the quality (1..100) that only
// the lossy formats use.
using Codificador = Codificado (*)(Imagem preparada, int qualidade);

// How a format is written as a conversion target.
struct Gravacao {
    FormatoAlvo alvo;
    std::string_view extensao;  // of the result files, without its dot
    // A larger picture is first shrunk to fit a square of this side, since
    // the format holds no larger one; 0 for none.
    std::uint32_t lado_maximo;
    Preparo preparar;
    Codificador codificar;
    // The result takes the source's EXIF, rewritten by the metadata choice,
    // and its ICC profile when that fits the written pixels; the other
    // formats are written without either.
    bool leva_metadados;
};

struct FormatoImagem {
    TipoImagem tipo;
    // The analysis's format label and, for a target, its display name.
    std::string_view rotulo;
    Reconhecedor reconhecer;
    Decodificador decodificar;
    LeitorDimensoes ler_dimensoes;
    Abertura abertura;
    std::optional<Gravacao> gravacao;  // none: the engine only reads the format
};

// PNG stores every layout and depth the decoders deliver.
inline std::expected<Imagem, std::string> como_esta(Imagem imagem) { return imagem; }

// The encoders without a quality, or that take their pixels by reference,
// brought to the table's signature.
template <Codificado (*codificar)(const Imagem&, int)>
Codificado com_qualidade(Imagem imagem, int qualidade) {
    return codificar(imagem, qualidade);
}

template <auto codificar>
Codificado sem_qualidade(Imagem imagem, int /*qualidade*/) {
    return codificar(std::move(imagem));
}

// In the order of TipoImagem's codes, which is also the order detection
// tries them in: the ISO media kinds come last, so that a file whose box size
// happens to spell another format's signature is taken for that format.
inline constexpr std::array<FormatoImagem, 9> FORMATOS_IMAGEM = {{
    {.tipo = TipoImagem::jpeg,
     .rotulo = "JPG",
     .reconhecer = reconhecer_jpeg,
     .decodificar = decodificar_jpeg,
     .ler_dimensoes = dimensoes_jpeg,
     .abertura = Abertura::decodificador,
     // No alpha: transparent pixels are laid over white.
     .gravacao = Gravacao{.alvo = FormatoAlvo::jpg,
                          .extensao = "jpg",
                          .lado_maximo = 0,
                          .preparar = sobre_branco,
                          .codificar = com_qualidade<codificar_jpeg>,
                          .leva_metadados = true}},
    {.tipo = TipoImagem::png,
     .rotulo = "PNG",
     .reconhecer = reconhecer_png,
     .decodificar = decodificar_png,
     .ler_dimensoes = dimensoes_png,
     .abertura = Abertura::decodificador,
     .gravacao = Gravacao{.alvo = FormatoAlvo::png,
                          .extensao = "png",
                          .lado_maximo = 0,
                          .preparar = como_esta,
                          .codificar = sem_qualidade<codificar_png>,
                          .leva_metadados = true}},
    {.tipo = TipoImagem::gif,
     .rotulo = "GIF",
     .reconhecer = reconhecer_gif,
     .decodificar = decodificar_gif,
     .ler_dimensoes = dimensoes_gif,
     .abertura = Abertura::decodificador,
     .gravacao = std::nullopt},
    {.tipo = TipoImagem::bmp,
     .rotulo = "BMP",
     .reconhecer = reconhecer_bmp,
     .decodificar = decodificar_bmp,
     .ler_dimensoes = dimensoes_bmp,
     .abertura = Abertura::decodificador,
     .gravacao = Gravacao{.alvo = FormatoAlvo::bmp,
                          .extensao = "bmp",
                          .lado_maximo = 0,
                          .preparar = pela_regra_do_alfa,
                          .codificar = sem_qualidade<codificar_bmp>,
                          .leva_metadados = false}},
    {.tipo = TipoImagem::tiff,
     .rotulo = "TIFF",
     .reconhecer = reconhecer_tiff,
     .decodificar = decodificar_tiff,
     .ler_dimensoes = dimensoes_tiff,
     .abertura = Abertura::decodificador,
     .gravacao = Gravacao{.alvo = FormatoAlvo::tiff,
                          .extensao = "tif",
                          .lado_maximo = 0,
                          .preparar = pela_regra_do_alfa,
                          .codificar = sem_qualidade<codificar_tiff>,
                          .leva_metadados = false}},
    {.tipo = TipoImagem::webp,
     .rotulo = "WebP",
     .reconhecer = reconhecer_webp,
     .decodificar = decodificar_webp,
     .ler_dimensoes = dimensoes_webp,
     .abertura = Abertura::decodificador,
     .gravacao = Gravacao{.alvo = FormatoAlvo::webp,
                          .extensao = "webp",
                          .lado_maximo = 0,
                          .preparar = pela_regra_do_alfa,
                          .codificar = codificar_webp,
                          .leva_metadados = true}},
    {.tipo = TipoImagem::ico,
     .rotulo = "ICO",
     .reconhecer = reconhecer_ico,
     .decodificar = decodificar_ico,
     .ler_dimensoes = dimensoes_ico,
     .abertura = Abertura::decodificador,
     .gravacao = Gravacao{.alvo = FormatoAlvo::ico,
                          .extensao = "ico",
                          .lado_maximo = 256,
                          .preparar = para_rgba8,
                          .codificar = sem_qualidade<codificar_ico>,
                          .leva_metadados = false}},
    {.tipo = TipoImagem::heif,
     .rotulo = "HEIC",
     .reconhecer = reconhecer_heif,
     .decodificar = decodificar_heif,
     .ler_dimensoes = dimensoes_heif,
     .abertura = Abertura::libheif,
     .gravacao = std::nullopt},
    {.tipo = TipoImagem::avif,
     .rotulo = "AVIF",
     .reconhecer = reconhecer_avif,
     .decodificar = decodificar_heif,
     .ler_dimensoes = dimensoes_heif,
     .abertura = Abertura::libheif,
     .gravacao = std::nullopt},
}};

constexpr bool linhas_nos_seus_codigos() {
    for (std::size_t i = 0; i < FORMATOS_IMAGEM.size(); ++i) {
        if (static_cast<std::size_t>(FORMATOS_IMAGEM[i].tipo) != i) return false;
    }
    return true;
}
static_assert(linhas_nos_seus_codigos(), "a kind's row is found by its code");

// The row of a kind; none for `nenhum` (or any code without a row).
constexpr const FormatoImagem* formato_imagem(TipoImagem tipo) {
    const auto codigo = static_cast<std::size_t>(tipo);
    return codigo < FORMATOS_IMAGEM.size() ? &FORMATOS_IMAGEM[codigo] : nullptr;
}

// The row written as `alvo`; none for a target that is no image format.
constexpr const FormatoImagem* formato_do_alvo(FormatoAlvo alvo) {
    for (const FormatoImagem& formato : FORMATOS_IMAGEM) {
        if (formato.gravacao && formato.gravacao->alvo == alvo) return &formato;
    }
    return nullptr;
}

}  // namespace conversao
