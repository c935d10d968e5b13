/*
 * Encodes a baseline JPEG with libjpeg, feeding it the upright image one row at a time: each row
 * is taken from the stored row it maps to, waited for through LinhasProntas when given, and
 * mirrored into a scratch buffer when the orientation asks. libjpeg errors longjmp back into
 * comprimir with their text in ErroJpeg. The finished bytes are then reparsed so the frame header
 * follows the JFIF segment. codificar_jpeg is the plain case: orientation 1, nothing to wait for.
 */
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "imagem/codificadores/codificadores.hpp"
#include "imagem/linhas_prontas.hpp"
#include "imagem/orientacao.hpp"
#include "imagem/recipientes.hpp"

namespace conversao {

namespace {

// ITU-T T.81 Annex K, tables K.1 and K.2, in natural (row) order.
constexpr unsigned int TABELA_LUMINANCIA[DCTSIZE2] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr unsigned int TABELA_CROMINANCIA[DCTSIZE2] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

constexpr unsigned char MARCADOR_APP0 = 0xE0;
constexpr unsigned char MARCADOR_SOF0 = 0xC0;

// padrao comes first so the pointer libjpeg keeps in info->err can be cast back to the whole
// ErroJpeg.
struct ErroJpeg {
    jpeg_error_mgr padrao;
    std::jmp_buf salto;
    char texto[JMSG_LENGTH_MAX];
};

// Formats the message into texto, then jumps back to the setjmp in comprimir instead of returning
// into libjpeg.
[[noreturn]] void sair_com_erro(j_common_ptr info) {
    auto* erro = reinterpret_cast<ErroJpeg*>(info->err);
    info->err->format_message(info, erro->texto);
    std::longjmp(erro->salto, 1);
}

// Warnings and trace messages are dropped.
void calar(j_common_ptr) {}

// The IJG scaling: 5000/q below 50, else 200 - 2q, applied by libjpeg as
// (entry × s + 50) / 100 limited to 1..255.
int fator_de_escala(int qualidade) { return qualidade < 50 ? 5000 / qualidade : 200 - qualidade * 2; }

void configurar(jpeg_compress_struct& c, int qualidade) {
    // Must come first: it resets the tables and sampling factors that the lines below then
    // override.
    jpeg_set_defaults(&c);
    const int escala = fator_de_escala(qualidade);
    // Table 0 serves luminance and table 1 chrominance; at quality 75 the scale is 50, so the
    // first luminance entry 16 becomes (16 × 50 + 50) / 100 = 8.
    jpeg_add_quant_table(&c, 0, TABELA_LUMINANCIA, escala, TRUE);
    jpeg_add_quant_table(&c, 1, TABELA_CROMINANCIA, escala, TRUE);
    // 1 × 1 on every component: no chroma subsampling.
    for (int i = 0; i < c.num_components; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    // Fixed standard Huffman tables, no arithmetic coding, as the file promises.
    c.optimize_coding = FALSE;
    c.arith_code = FALSE;
    c.write_JFIF_header = TRUE;
    // Unit 0 with 1 × 1 states only the pixel aspect ratio, square.
    c.density_unit = 0;
    c.X_density = 1;
    c.Y_density = 1;
}

// Row `linha` of the upright image: the stored row it comes from, waited
// for while it is still being decoded and mirrored into `espelhada` when the
// orientation asks. Null when it will never come.
const unsigned char* linha_de_pe(const VistaImagem& imagem, std::uint16_t orientacao, LinhasProntas* prontas,
                                 JDIMENSION linha, unsigned char* espelhada) {
    const std::uint32_t guardada = linha_guardada(linha, imagem.altura, orientacao);
    // esperar(n) covers stored rows [0, n), hence guardada + 1; when the orientation flips the
    // image, upright row 0 needs the last stored row.
    if (prontas != nullptr && !prontas->esperar(guardada + 1)) return nullptr;
    const unsigned char* origem = imagem.dados + std::size_t{guardada} * imagem.largura * 3;
    if (!espelha_linhas(orientacao)) return origem;
    // espelhada is the caller's buffer of largura × 3 bytes.
    espelhar_linha(origem, espelhada, imagem.largura, 3);
    return espelhada;
}

// The setjmp frame: nothing here has a destructor. On failure the text is
// in erro->texto and *saida may hold a buffer to free.
bool comprimir(const VistaImagem& imagem, std::uint16_t orientacao, int qualidade, LinhasProntas* prontas,
               unsigned char* espelhada, ErroJpeg* erro, unsigned char** saida, unsigned long* tamanho) {
    jpeg_compress_struct c{};
    c.err = jpeg_std_error(&erro->padrao);
    erro->padrao.error_exit = sair_com_erro;
    erro->padrao.output_message = calar;
    // sair_com_erro lands here with 1; the partly built compressor is destroyed.
    if (setjmp(erro->salto)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    // libjpeg allocates the output with malloc and stores its pointer and size in *saida and
    // *tamanho; the caller frees it.
    jpeg_mem_dest(&c, saida, tamanho);
    c.image_width = imagem.largura;
    c.image_height = imagem.altura;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    configurar(c, qualidade);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        const unsigned char* linha = linha_de_pe(imagem, orientacao, prontas, c.next_scanline, espelhada);
        // The rows stopped coming: compression is abandoned with this text, and any partial buffer
        // in *saida is still freed by the caller.
        if (linha == nullptr) {
            std::snprintf(erro->texto, sizeof erro->texto, "the image ended before all its rows were decoded");
            jpeg_destroy_compress(&c);
            return false;
        }
        // JSAMPROW is non-const, but libjpeg only reads the row.
        JSAMPROW linhas[1] = {const_cast<JSAMPROW>(linha)};
        jpeg_write_scanlines(&c, linhas, 1);
    }
    // Writes the end of the file into the memory buffer and sets *tamanho.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// libjpeg writes its quantisation tables before the frame header; the file
// we promise has the frame header right after the JFIF segment.
Codificado frame_apos_jfif(std::span<const unsigned char> bytes) {
    auto jpeg = ler_jpeg(bytes);
    if (!jpeg) return std::unexpected(jpeg.error());
    auto& segmentos = jpeg->segmentos;
    // frame is the first SOF0 segment; apos_jfif is the first segment that is not APP0.
    const auto frame = std::ranges::find(segmentos, MARCADOR_SOF0, &SegmentoJpeg::marcador);
    const auto apos_jfif = std::ranges::find_if_not(segmentos, [](const SegmentoJpeg& s) {
        return s.marcador == MARCADOR_APP0;
    });
    // Moves the frame header back to apos_jfif, shifting the segments between one place later: a
    // list reading APP0, DQT, DQT, SOF0, DHT becomes APP0, SOF0, DQT, DQT, DHT.
    if (frame != segmentos.end() && apos_jfif < frame) std::rotate(apos_jfif, frame, frame + 1);
    return escrever_jpeg(*jpeg);
}

}  // namespace

Codificado codificar_jpeg_em_chegada(const VistaImagem& rgb8, std::uint16_t orientacao, int qualidade,
                                     LinhasProntas* prontas) {
    ErroJpeg erro{};
    unsigned char* saida = nullptr;
    unsigned long tamanho = 0;
    // The scratch row is needed only for mirroring orientations; otherwise it stays empty and is
    // never written.
    std::vector<unsigned char> espelhada(espelha_linhas(orientacao) ? std::size_t{rgb8.largura} * 3 : 0);
    // Clamping to 1..100 also keeps fator_de_escala from dividing by zero.
    const bool certo = comprimir(rgb8, orientacao, std::clamp(qualidade, 1, 100), prontas, espelhada.data(), &erro,
                                 &saida, &tamanho);
    // Frees libjpeg's buffer on both paths, after frame_apos_jfif has read it.
    const std::unique_ptr<unsigned char, void (*)(void*)> dono(saida, std::free);
    if (!certo) return std::unexpected(std::string(erro.texto));
    return frame_apos_jfif({saida, tamanho});
}

Codificado codificar_jpeg(const Imagem& rgb8, int qualidade) {
    constexpr std::uint16_t DE_PE = 1;
    // A view over the image's own bytes.
    return codificar_jpeg_em_chegada({rgb8.largura, rgb8.altura, rgb8.layout, rgb8.dados.data()}, DE_PE, qualidade,
                                     nullptr);
}

}  // namespace conversao
