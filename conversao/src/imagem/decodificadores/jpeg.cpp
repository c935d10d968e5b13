// JPEG through libjpeg-turbo. libjpeg reports failures by calling back into
// us, and we leave through longjmp; every function that sets a jump point
// below holds only plain data, so no destructor is ever skipped.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "exif/exif.hpp"
#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"

namespace conversao {

namespace {

// A progressive file's every scan passes over the whole coefficient buffer;
// a hostile file with thousands of tiny scans would keep the decoder busy for
// minutes. Real encoders write a dozen or so.
constexpr int LIMITE_VARREDURAS = 500;

struct EstadoJpeg {
    jpeg_decompress_struct info;
    jpeg_error_mgr erros;
    jpeg_progress_mgr progresso;
    std::jmp_buf salto;
    char texto[JMSG_LENGTH_MAX];
    bool estrito;
    bool criado;
};

EstadoJpeg& estado_de(j_common_ptr info) { return *static_cast<EstadoJpeg*>(info->client_data); }

[[noreturn]] void sair_com_erro(j_common_ptr info) {
    EstadoJpeg& estado = estado_de(info);
    (*info->err->format_message)(info, estado.texto);
    std::longjmp(estado.salto, 1);
}

// Warnings (level -1) mean damaged data the decoder worked around: fatal
// only when the file must be whole. Trace messages are never shown.
void emitir(j_common_ptr info, int nivel) {
    if (nivel < 0 && estado_de(info).estrito) sair_com_erro(info);
}

void vigiar_varreduras(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->progressive_mode && d->input_scan_number > LIMITE_VARREDURAS) {
        EstadoJpeg& estado = estado_de(info);
        std::snprintf(estado.texto, sizeof estado.texto, "Progressive JPEG image has more than %d scans",
                      LIMITE_VARREDURAS);
        std::longjmp(estado.salto, 1);
    }
}

bool abrir(EstadoJpeg& e, const unsigned char* dados, std::size_t tamanho) {
    // libjpeg keeps both through jpeg_create_decompress.
    e.info.err = jpeg_std_error(&e.erros);
    e.info.client_data = &e;
    e.erros.error_exit = sair_com_erro;
    e.erros.emit_message = emitir;
    if (setjmp(e.salto)) return false;
    jpeg_create_decompress(&e.info);
    e.criado = true;
    e.info.mem->max_memory_to_use = static_cast<long>(LIMITE_MEMORIA_IMAGEM);
    e.progresso.progress_monitor = vigiar_varreduras;
    e.info.progress = &e.progresso;
    jpeg_mem_src(&e.info, dados, static_cast<unsigned long>(tamanho));
    jpeg_save_markers(&e.info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&e.info, TRUE);
    return true;
}

// The profile as libjpeg reassembles it from its APP2 pieces; the buffer is
// the caller's to free.
bool ler_icc(EstadoJpeg& e, JOCTET** perfil, unsigned int* tamanho) {
    if (setjmp(e.salto)) return false;
    return jpeg_read_icc_profile(&e.info, perfil, tamanho) != 0;
}

bool iniciar(EstadoJpeg& e) {
    if (setjmp(e.salto)) return false;
    jpeg_start_decompress(&e.info);
    return true;
}

// Adobe's writers store CMYK inverted (0 is full ink); others store it plain.
void cmyk_para_rgb(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION largura, bool invertido) {
    for (JDIMENSION x = 0; x < largura; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = invertido ? cmyk[3] : 255U - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned tinta = invertido ? cmyk[c] : 255U - cmyk[c];
            rgb[c] = static_cast<unsigned char>((tinta * k + 127U) / 255U);
        }
    }
}

// Rows go straight into the image, several per call as the upsampler
// offers them; CMYK rows pass one at a time through `linha_cmyk`.
bool ler_linhas(EstadoJpeg& e, unsigned char* destino, std::size_t por_linha, JSAMPLE* linha_cmyk) {
    constexpr JDIMENSION MAXIMO_LINHAS = 16;
    if (setjmp(e.salto)) return false;
    while (e.info.output_scanline < e.info.output_height) {
        const JDIMENSION primeira = e.info.output_scanline;
        const JDIMENSION pedidas = linha_cmyk != nullptr ? 1 : std::min(MAXIMO_LINHAS, e.info.output_height - primeira);
        JSAMPROW linhas[MAXIMO_LINHAS];
        for (JDIMENSION i = 0; i < pedidas; ++i) {
            linhas[i] = linha_cmyk != nullptr ? linha_cmyk : destino + std::size_t{primeira + i} * por_linha;
        }
        if (jpeg_read_scanlines(&e.info, linhas, pedidas) == 0) {
            std::snprintf(e.texto, sizeof e.texto, "JPEG decoder delivered no row");
            return false;
        }
        if (linha_cmyk != nullptr) {
            cmyk_para_rgb(linha_cmyk, destino + std::size_t{primeira} * por_linha, e.info.output_width,
                          e.info.saw_Adobe_marker);
        }
    }
    return true;
}

bool terminar(EstadoJpeg& e) {
    if (setjmp(e.salto)) return false;
    jpeg_finish_decompress(&e.info);
    return true;
}

class Descompressor {
public:
    explicit Descompressor(bool estrito) : e_{} { e_.estrito = estrito; }
    ~Descompressor() {
        if (e_.criado) jpeg_destroy_decompress(&e_.info);
    }
    Descompressor(const Descompressor&) = delete;
    Descompressor& operator=(const Descompressor&) = delete;

    EstadoJpeg& estado() { return e_; }
    std::unexpected<std::string> falha() const { return std::unexpected(std::string(e_.texto)); }

private:
    EstadoJpeg e_;
};

std::optional<std::vector<unsigned char>> icc_de(EstadoJpeg& e) {
    JOCTET* perfil = nullptr;
    unsigned int tamanho = 0;
    if (!ler_icc(e, &perfil, &tamanho)) return std::nullopt;
    std::vector<unsigned char> copia(perfil, perfil + tamanho);
    std::free(perfil);
    return copia;
}

}  // namespace

ResultadoDecodificacao decodificar_jpeg(std::span<const unsigned char> arquivo, Rigor rigor) {
    Descompressor d(rigor == Rigor::estrito);
    EstadoJpeg& e = d.estado();
    if (!abrir(e, arquivo.data(), arquivo.size())) return d.falha();

    const bool cinza = e.info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = e.info.jpeg_color_space == JCS_CMYK || e.info.jpeg_color_space == JCS_YCCK;
    e.info.out_color_space = cinza ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    auto imagem = decodificacao::nova_imagem(e.info.image_width, e.info.image_height,
                                             cinza ? Layout::cinza8 : Layout::rgb8);
    if (!imagem) return std::unexpected(imagem.error());

    Decodificado resultado;
    resultado.icc = icc_de(e);
    if (!iniciar(e)) return d.falha();
    std::vector<JSAMPLE> linha_cmyk(cmyk ? std::size_t{e.info.output_width} * 4 : 0);
    if (!ler_linhas(e, imagem->dados.data(), decodificacao::bytes_por_linha(*imagem),
                    cmyk ? linha_cmyk.data() : nullptr)) {
        return d.falha();
    }
    if (rigor == Rigor::estrito && !terminar(e)) return d.falha();
    resultado.imagem = std::move(*imagem);
    resultado.orientacao = orientacao_exif(arquivo);
    return resultado;
}

}  // namespace conversao
