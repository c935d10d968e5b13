// PNG through libpng, which reports failures through longjmp: every function
// that sets a jump point below holds only plain data.
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "exif/exif.hpp"
#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/metadados.hpp"

namespace conversao {

namespace {

struct EstadoPng {
    png_structp png;
    png_infop info;
    const unsigned char* dados;
    std::size_t tamanho;
    std::size_t pos;
    char texto[256];
};

void ler_bytes(png_structp png, png_bytep destino, std::size_t n) {
    auto& e = *static_cast<EstadoPng*>(png_get_io_ptr(png));
    if (e.tamanho - e.pos < n) png_error(png, "Read Error: the file ends too soon");
    std::memcpy(destino, e.dados + e.pos, n);
    e.pos += n;
}

[[noreturn]] void sair_com_erro(png_structp png, png_const_charp mensagem) {
    auto& e = *static_cast<EstadoPng*>(png_get_error_ptr(png));
    std::snprintf(e.texto, sizeof e.texto, "%s", mensagem);
    png_longjmp(png, 1);
}

// Warnings are about data libpng repaired or skipped; whether such damage is
// fatal is decided by the benign-error setting, not here.
void ignorar_aviso(png_structp, png_const_charp) {}

// Reads up to the first image data and sets the transforms that give one of
// the eight integer layouts: palette and low-bit grey expanded to 8 bits,
// tRNS made an alpha channel, 16-bit samples in the machine's byte order.
// Nothing the size of a row is allocated yet: that waits for iniciar_linhas.
bool ler_cabecalho(EstadoPng& e, bool estrito) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    png_set_read_fn(e.png, &e, ler_bytes);
    png_set_user_limits(e.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // A profile longer than a JPEG can carry would be dropped further on
    // anyway; refusing it here keeps its inflation bounded.
    png_set_chunk_malloc_max(e.png, MAIOR_PERFIL_JPEG);
    // libpng compares profiles against the sRGB ones it knows and calls the
    // 1998 sRGB profile that many cameras embed incorrect; strict, that would
    // refuse an ordinary photo's PNG. The profile is the photo's colour to
    // carry as it came, not a fault in the file.
    png_set_option(e.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    if (estrito) {
        png_set_benign_errors(e.png, 0);
        png_set_crc_action(e.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    }
    png_read_info(e.png, e.info);
    const int tipo = png_get_color_type(e.png, e.info);
    if (tipo == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(e.png);
    if (tipo == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(e.png, e.info) < 8) png_set_expand_gray_1_2_4_to_8(e.png);
    if (png_get_valid(e.png, e.info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(e.png);
    if (png_get_bit_depth(e.png, e.info) == 16 && std::endian::native == std::endian::little) png_set_swap(e.png);
    return true;
}

// libpng allocates its row buffers for the declared width here.
bool iniciar_linhas(EstadoPng& e) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    png_set_interlace_handling(e.png);
    png_read_update_info(e.png, e.info);
    return true;
}

bool ler_pixels(EstadoPng& e, png_bytepp linhas, bool estrito) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    png_read_image(e.png, linhas);
    if (estrito) png_read_end(e.png, nullptr);
    return true;
}

// Every row of every pass read as png_read_image reads them, each into the
// same buffer, and the end of the file checked.
bool ler_cada_linha(EstadoPng& e, png_bytep linha, png_uint_32 altura) {
    if (setjmp(png_jmpbuf(e.png))) return false;
    const int passagens = png_set_interlace_handling(e.png);
    for (int passagem = 0; passagem < passagens; ++passagem) {
        for (png_uint_32 y = 0; y < altura; ++y) png_read_row(e.png, linha, nullptr);
    }
    png_read_end(e.png, nullptr);
    return true;
}

class Leitor {
public:
    Leitor(std::span<const unsigned char> arquivo) : e_{} {
        e_.dados = arquivo.data();
        e_.tamanho = arquivo.size();
        e_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &e_, sair_com_erro, ignorar_aviso);
        if (e_.png != nullptr) e_.info = png_create_info_struct(e_.png);
        std::snprintf(e_.texto, sizeof e_.texto, "libpng could not start");
    }
    ~Leitor() { png_destroy_read_struct(&e_.png, &e_.info, nullptr); }
    Leitor(const Leitor&) = delete;
    Leitor& operator=(const Leitor&) = delete;

    bool criado() const { return e_.png != nullptr && e_.info != nullptr; }
    EstadoPng& estado() { return e_; }
    std::unexpected<std::string> falha() const { return std::unexpected(std::string(e_.texto)); }

private:
    EstadoPng e_;
};

std::optional<Layout> layout_de(int canais, int profundidade) {
    const bool de16 = profundidade == 16;
    switch (canais) {
        case 1: return de16 ? Layout::cinza16 : Layout::cinza8;
        case 2: return de16 ? Layout::cinza_alfa16 : Layout::cinza_alfa8;
        case 3: return de16 ? Layout::rgb16 : Layout::rgb8;
        case 4: return de16 ? Layout::rgba16 : Layout::rgba8;
        default: return std::nullopt;
    }
}

// The layout the transforms of ler_cabecalho will deliver, from the header
// alone (libpng keeps tRNS only for grey, RGB and palette images).
std::optional<Layout> layout_pedido(const EstadoPng& e) {
    const int tipo = png_get_color_type(e.png, e.info);
    int canais = tipo == PNG_COLOR_TYPE_PALETTE ? 3 : png_get_channels(e.png, e.info);
    if (png_get_valid(e.png, e.info, PNG_INFO_tRNS) != 0) ++canais;
    return layout_de(canais, png_get_bit_depth(e.png, e.info));
}

std::optional<std::vector<unsigned char>> icc_de(const EstadoPng& e) {
    png_charp nome = nullptr;
    int compressao = 0;
    png_bytep perfil = nullptr;
    png_uint_32 tamanho = 0;
    if (png_get_iCCP(e.png, e.info, &nome, &compressao, &perfil, &tamanho) == 0) return std::nullopt;
    return std::vector<unsigned char>(perfil, perfil + tamanho);
}

// Up to the first image data: the header read, the picture's size checked
// against the memory limit and libpng's row buffers allocated. Gives the
// layout of the rows libpng will deliver.
std::expected<Layout, std::string> abrir_linhas(Leitor& leitor, bool estrito) {
    if (!leitor.criado()) return leitor.falha();
    EstadoPng& e = leitor.estado();
    if (!ler_cabecalho(e, estrito)) return leitor.falha();
    const auto pedido = layout_pedido(e);
    if (!pedido) return std::unexpected("PNG layout not supported");
    const auto tamanho = decodificacao::conferir_tamanho(png_get_image_width(e.png, e.info),
                                                         png_get_image_height(e.png, e.info), *pedido);
    if (!tamanho) return std::unexpected(tamanho.error());
    if (!iniciar_linhas(e)) return leitor.falha();
    const auto layout = layout_de(png_get_channels(e.png, e.info), png_get_bit_depth(e.png, e.info));
    if (!layout) return std::unexpected("PNG layout not supported");
    return *layout;
}

}  // namespace

ResultadoDecodificacao decodificar_png(std::span<const unsigned char> arquivo, Rigor rigor) {
    const bool estrito = rigor == Rigor::estrito;
    Leitor leitor(arquivo);
    const auto layout = abrir_linhas(leitor, estrito);
    if (!layout) return std::unexpected(layout.error());
    EstadoPng& e = leitor.estado();
    auto imagem = decodificacao::nova_imagem(png_get_image_width(e.png, e.info),
                                             png_get_image_height(e.png, e.info), *layout);
    if (!imagem) return std::unexpected(imagem.error());
    std::vector<png_bytep> linhas(imagem->altura);
    for (std::size_t y = 0; y < linhas.size(); ++y) {
        linhas[y] = imagem->dados.data() + y * decodificacao::bytes_por_linha(*imagem);
    }
    if (!ler_pixels(e, linhas.data(), estrito)) return leitor.falha();

    Decodificado resultado;
    resultado.icc = icc_de(e);
    resultado.imagem = std::move(*imagem);
    resultado.orientacao = orientacao_exif(arquivo);
    return resultado;
}

std::expected<void, std::string> conferir_png(std::span<const unsigned char> arquivo) {
    Leitor leitor(arquivo);
    const auto layout = abrir_linhas(leitor, true);
    if (!layout) return std::unexpected(layout.error());
    EstadoPng& e = leitor.estado();
    std::vector<unsigned char> linha(png_get_rowbytes(e.png, e.info));
    if (!ler_cada_linha(e, linha.data(), png_get_image_height(e.png, e.info))) return leitor.falha();
    return {};
}

}  // namespace conversao
