// JPEG through libjpeg-turbo. libjpeg reports failures by calling back into
// us, and we leave through longjmp; every function that sets a jump point
// below holds only plain data, so no destructor is ever skipped.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "exif/exif.hpp"
#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"
#include "imagem/linhas_prontas.hpp"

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

bool calcular_saida(EstadoJpeg& e) {
    if (setjmp(e.salto)) return false;
    jpeg_calc_output_dimensions(&e.info);
    return true;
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

// Where a decoder announces its final rows: one band of the image, whose
// rows join the announced top of the image once every band above is whole.
class AnuncioDeFaixas {
public:
    AnuncioDeFaixas(LinhasProntas* prontas, std::vector<JDIMENSION> limites)
        : prontas_(prontas), limites_(std::move(limites)), feitas_(limites_.begin(), limites_.end() - 1) {}

    std::size_t faixas() const { return limites_.size() - 1; }
    JDIMENSION inicio(std::size_t faixa) const { return limites_[faixa]; }
    JDIMENSION fim(std::size_t faixa) const { return limites_[faixa + 1]; }

    // Band `faixa` has its rows up to `ate` final.
    void avancar(std::size_t faixa, JDIMENSION ate) {
        if (prontas_ == nullptr) return;
        const std::lock_guard trava(mutex_);
        feitas_[faixa] = ate;
        std::size_t i = 0;
        while (i + 1 < feitas_.size() && feitas_[i] == limites_[i + 1]) ++i;
        prontas_->avancar(feitas_[i]);
    }

private:
    LinhasProntas* prontas_;
    std::vector<JDIMENSION> limites_;  // band i is rows [limites_[i], limites_[i + 1])
    std::vector<JDIMENSION> feitas_;   // each band's rows up to here are final
    std::mutex mutex_;
};

// Rows [output_scanline, ate) go straight into the image, several per call
// as the upsampler offers them; CMYK rows pass one at a time through
// `linha_cmyk`. Each batch is announced as band `faixa`'s.
bool ler_linhas(EstadoJpeg& e, unsigned char* destino, std::size_t por_linha, JSAMPLE* linha_cmyk, JDIMENSION ate,
                AnuncioDeFaixas& anuncio, std::size_t faixa) {
    constexpr JDIMENSION MAXIMO_LINHAS = 16;
    if (setjmp(e.salto)) return false;
    while (e.info.output_scanline < ate) {
        const JDIMENSION primeira = e.info.output_scanline;
        const JDIMENSION pedidas = linha_cmyk != nullptr ? 1 : std::min(MAXIMO_LINHAS, ate - primeira);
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
        anuncio.avancar(faixa, e.info.output_scanline);
    }
    return true;
}

// Rows above a band: entropy-decoded (the state of the stream needs them)
// but neither transformed nor coloured.
bool pular_linhas(EstadoJpeg& e, JDIMENSION linhas) {
    if (setjmp(e.salto)) return false;
    if (jpeg_skip_scanlines(&e.info, linhas) != linhas) {
        std::snprintf(e.texto, sizeof e.texto, "JPEG decoder skipped fewer rows than asked");
        return false;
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

// Tells the work on the rows that no more will come, when the decode ends
// whichever way.
struct EncerrarAoSair {
    LinhasProntas& prontas;
    explicit EncerrarAoSair(LinhasProntas& p) : prontas(p) {}
    EncerrarAoSair(const EncerrarAoSair&) = delete;
    EncerrarAoSair& operator=(const EncerrarAoSair&) = delete;
    ~EncerrarAoSair() { prontas.encerrar(); }
};

std::optional<std::vector<unsigned char>> icc_de(EstadoJpeg& e) {
    JOCTET* perfil = nullptr;
    unsigned int tamanho = 0;
    if (!ler_icc(e, &perfil, &tamanho)) return std::nullopt;
    std::vector<unsigned char> copia(perfil, perfil + tamanho);
    std::free(perfil);
    return copia;
}

J_COLOR_SPACE espaco_de_saida(const jpeg_decompress_struct& info) {
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE: return JCS_GRAYSCALE;
        case JCS_CMYK: case JCS_YCCK: return JCS_CMYK;
        default: return JCS_RGB;
    }
}

// The rows of a sequential JPEG, in bands each read by a decoder of its own
// on a thread of its own: the entropy-coded stream can only be read from the
// top, but the rest of the work on each band (transform, upsampling,
// colour), which is about half, runs side by side. libjpeg delivers the same
// rows after a skip as without one. Progressive files (whose every scan
// covers the whole picture), scaled decodes, small pictures and a single
// core keep one band; a file must be whole (Rigor::estrito) to be read once.
std::vector<JDIMENSION> limites_das_faixas(const jpeg_decompress_struct& info, Rigor rigor) {
    constexpr std::uint64_t PIXELS_POR_FAIXA = 4U << 20U;
    constexpr unsigned MAIS_FAIXAS = 4;  // beyond, skipping the rows above costs more than it saves
    const JDIMENSION altura = info.output_height;
    const std::uint64_t pixels = std::uint64_t{info.output_width} * altura;
    unsigned faixas = 1;
    if (rigor == Rigor::tolerante && !info.progressive_mode && info.output_height == info.image_height) {
        const auto por_pixels = static_cast<unsigned>(std::min<std::uint64_t>(MAIS_FAIXAS, pixels / PIXELS_POR_FAIXA));
        faixas = std::max(1U, std::min({por_pixels, std::thread::hardware_concurrency(), MAIS_FAIXAS}));
    }
    // Bands start on a row of MCUs, where the upsampler needs nothing above.
    const auto linhas_mcu = static_cast<JDIMENSION>(info.max_v_samp_factor * DCTSIZE);
    std::vector<JDIMENSION> limites{0};
    for (unsigned i = 1; i < faixas; ++i) {
        const auto inicio = static_cast<JDIMENSION>(std::uint64_t{altura} * i / faixas / linhas_mcu * linhas_mcu);
        if (inicio > limites.back()) limites.push_back(inicio);
    }
    limites.push_back(altura);
    return limites;
}

struct Faixa {
    bool lida = false;
    std::string erro;
};

// Band `faixa` read by a decoder of its own, over the same file.
void ler_faixa(std::span<const unsigned char> arquivo, Rigor rigor, unsigned char* destino, std::size_t por_linha,
               AnuncioDeFaixas& anuncio, std::size_t faixa, Faixa& resultado) {
    Descompressor d(rigor == Rigor::estrito);
    EstadoJpeg& e = d.estado();
    const bool lida = [&] {
        if (!abrir(e, arquivo.data(), arquivo.size())) return false;
        e.info.out_color_space = espaco_de_saida(e.info);
        if (!iniciar(e)) return false;
        if (anuncio.inicio(faixa) > 0 && !pular_linhas(e, anuncio.inicio(faixa))) return false;
        std::vector<JSAMPLE> linha_cmyk(e.info.out_color_space == JCS_CMYK ? std::size_t{e.info.output_width} * 4 : 0);
        return ler_linhas(e, destino, por_linha, linha_cmyk.empty() ? nullptr : linha_cmyk.data(), anuncio.fim(faixa),
                          anuncio, faixa);
    }();
    resultado.lida = lida;
    if (!lida) resultado.erro = e.texto;
}

// Bands 1 and on, each on a thread of its own (or here, when none is to be
// had); band 0 on this decoder. The first band that failed, the one nearest
// the top, gives the text, as a single decoder would have stopped there.
bool ler_em_faixas(EstadoJpeg& e, std::span<const unsigned char> arquivo, Rigor rigor, unsigned char* destino,
                   std::size_t por_linha, JSAMPLE* linha_cmyk, AnuncioDeFaixas& anuncio) {
    std::vector<Faixa> faixas(anuncio.faixas());
    {
        std::vector<std::jthread> leitores;
        for (std::size_t i = 1; i < faixas.size(); ++i) {
            try {
                leitores.emplace_back([&, i] { ler_faixa(arquivo, rigor, destino, por_linha, anuncio, i, faixas[i]); });
            } catch (const std::system_error&) {
                ler_faixa(arquivo, rigor, destino, por_linha, anuncio, i, faixas[i]);
            }
        }
        faixas[0].lida = ler_linhas(e, destino, por_linha, linha_cmyk, anuncio.fim(0), anuncio, 0);
    }
    for (std::size_t i = 1; i < faixas.size(); ++i) {
        if (!faixas[0].lida) break;
        if (!faixas[i].lida) {
            std::snprintf(e.texto, sizeof e.texto, "%s", faixas[i].erro.c_str());
            return false;
        }
    }
    return faixas[0].lida;
}

}  // namespace

ResultadoDecodificacao decodificar_jpeg_acompanhado(std::span<const unsigned char> arquivo, Rigor rigor,
                                                   unsigned oitavos, const AcompanharJpeg& acompanhar) {
    Descompressor d(rigor == Rigor::estrito);
    EstadoJpeg& e = d.estado();
    if (!abrir(e, arquivo.data(), arquivo.size())) return d.falha();

    const Layout layout = e.info.jpeg_color_space == JCS_GRAYSCALE ? Layout::cinza8 : Layout::rgb8;
    // The size the file declares is what the limit judges, whatever the scale.
    if (const auto declarado = decodificacao::conferir_tamanho(e.info.image_width, e.info.image_height, layout);
        !declarado) {
        return std::unexpected(declarado.error());
    }
    e.info.out_color_space = espaco_de_saida(e.info);
    e.info.scale_num = std::clamp(oitavos, 1U, 8U);
    e.info.scale_denom = 8;
    if (!calcular_saida(e)) return d.falha();
    auto imagem = decodificacao::nova_imagem(e.info.output_width, e.info.output_height, layout);
    if (!imagem) return std::unexpected(imagem.error());

    Decodificado resultado;
    resultado.icc = icc_de(e);
    resultado.orientacao = orientacao_exif(arquivo);
    // Declared after the pixels, so that on every way out the work on them
    // is told the end and joined before they go.
    LinhasProntas prontas;
    std::jthread trabalho;
    const EncerrarAoSair encerrar{prontas};
    if (acompanhar) {
        trabalho = acompanhar({imagem->largura, imagem->altura, imagem->layout, imagem->dados.data()},
                              resultado.orientacao, prontas);
    }
    if (!iniciar(e)) return d.falha();
    AnuncioDeFaixas anuncio(trabalho.joinable() ? &prontas : nullptr, limites_das_faixas(e.info, rigor));
    std::vector<JSAMPLE> linha_cmyk(e.info.out_color_space == JCS_CMYK ? std::size_t{e.info.output_width} * 4 : 0);
    if (!ler_em_faixas(e, arquivo, rigor, imagem->dados.data(), decodificacao::bytes_por_linha(*imagem),
                       linha_cmyk.empty() ? nullptr : linha_cmyk.data(), anuncio)) {
        return d.falha();
    }
    if (rigor == Rigor::estrito && !terminar(e)) return d.falha();
    resultado.imagem = std::move(*imagem);
    return resultado;
}

ResultadoDecodificacao decodificar_jpeg_reduzido(std::span<const unsigned char> arquivo, Rigor rigor,
                                                 unsigned oitavos) {
    return decodificar_jpeg_acompanhado(arquivo, rigor, oitavos, {});
}

ResultadoDecodificacao decodificar_jpeg(std::span<const unsigned char> arquivo, Rigor rigor) {
    return decodificar_jpeg_reduzido(arquivo, rigor, 8);
}

}  // namespace conversao
