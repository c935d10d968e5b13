/*
 * Builds small test images in memory from one shared gradient through libjpeg, libpng, libwebp and
 * libtiff. It reads files back through the same libraries into a Lido, and runs exiftool to stamp
 * a fixed set of EXIF tags onto such images. libjpeg and libpng report errors by longjmp, so each
 * codec call sits in its own function whose setjmp branch destroys the codec struct and returns
 * false; the public wrappers then copy out and free library-allocated buffers. Child processes
 * start through posix_spawnp, with their stdout read from a pipe. MontadorTiff writes integers in
 * the byte order chosen at construction, which perfil_icc uses to build a minimal big-endian ICC
 * profile.
 */
#include "apoio_imagem.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "apoio.hpp"

// Passed to posix_spawnp so that the child inherits the test's environment, including the PATH
// searched for the program.
extern char** environ;

namespace conversao::teste {

Bytes como_bytes(std::string_view texto) { return {texto.begin(), texto.end()}; }

std::string como_texto(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

namespace {

// Channel 0 ramps with x and channel 1 with y, channel 2 stays at 128, and a fourth channel
// alternates 255 and 100 by column. With a width of 40, x = 39 gives 39 * 255 / 40 = 248.
Bytes gradiente(int largura, int altura, int canais) {
    Bytes p(static_cast<std::size_t>(largura * altura * canais));
    for (int y = 0; y < altura; ++y) {
        for (int x = 0; x < largura; ++x) {
            unsigned char* px = &p[static_cast<std::size_t>((y * largura + x) * canais)];
            px[0] = static_cast<unsigned char>(x * 255 / largura);
            if (canais >= 3) {
                px[1] = static_cast<unsigned char>(y * 255 / altura);
                px[2] = 128;
            }
            if (canais == 4) px[3] = static_cast<unsigned char>(x % 2 == 0 ? 255 : 100);
        }
    }
    return p;
}

// libjpeg reports errors by longjmp; these frames hold nothing with a
// destructor.
struct ErroJpeg {
    jpeg_error_mgr padrao;
    std::jmp_buf salto;
};

// Replaces libjpeg's default error exit, which would end the process, with a jump back to the
// caller's setjmp.
void sair_jpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<ErroJpeg*>(info->err)->salto, 1); }

// Write callback: appends each chunk libpng emits to the Bytes given as the io pointer.
void escrever_png_memoria(png_structp png, png_bytep dados, png_size_t n) {
    auto* destino = static_cast<Bytes*>(png_get_io_ptr(png));
    destino->insert(destino->end(), dados, dados + n);
}

// Read cursor over the caller's bytes; pos counts the bytes already handed to libpng.
struct FontePng {
    std::span<const unsigned char> dados;
    std::size_t pos = 0;
};

void ler_png_memoria(png_structp png, png_bytep destino, png_size_t n) {
    auto* fonte = static_cast<FontePng*>(png_get_io_ptr(png));
    // Reading past the end raises png_error, which jumps to decodificar_png's setjmp, so a
    // truncated file yields false instead of garbage.
    if (fonte->pos + n > fonte->dados.size()) png_error(png, "fim dos dados");
    std::memcpy(destino, fonte->dados.data() + fonte->pos, n);
    fonte->pos += n;
}

// RGB input with libjpeg defaults; jpeg_mem_dest allocates *saida and grows it as needed, and the
// caller frees it.
bool codificar_jpeg(const unsigned char* pixels, int largura, int altura, unsigned char** saida,
                    unsigned long* tamanho) {
    jpeg_compress_struct c{};
    ErroJpeg erro{};
    c.err = jpeg_std_error(&erro.padrao);
    erro.padrao.error_exit = sair_jpeg;
    // setjmp returns 0 on the first pass and nonzero when sair_jpeg jumps back after an error.
    if (setjmp(erro.salto)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, saida, tamanho);
    c.image_width = static_cast<JDIMENSION>(largura);
    c.image_height = static_cast<JDIMENSION>(altura);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // const_cast only because JSAMPROW is not const; compression only reads the row.
        auto* linha = const_cast<JSAMPROW>(pixels + c.next_scanline * static_cast<unsigned>(largura) * 3);
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

bool decodificar_jpeg(std::span<const unsigned char> arquivo, Lido* lido, JOCTET** icc, unsigned* tamanho_icc,
                      Bytes* exif) {
    jpeg_decompress_struct d{};
    ErroJpeg erro{};
    d.err = jpeg_std_error(&erro.padrao);
    erro.padrao.error_exit = sair_jpeg;
    if (setjmp(erro.salto)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, arquivo.data(), static_cast<unsigned long>(arquivo.size()));
    // Markers must be marked for saving before the header is read, or they are absent from
    // marker_list. APP2 is where jpeg_read_icc_profile looks for the profile.
    jpeg_save_markers(&d, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&d, TRUE);
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        // Only an APP1 starting "Exif\0\0" counts, and it is stored without those 6 bytes, so exif
        // holds the bare TIFF block. If there are several, the last one wins.
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            exif->assign(m->data + 6, m->data + m->data_length);
        }
    }
    // Leaves *icc null when there is no profile, and otherwise allocates it for the caller to
    // free.
    jpeg_read_icc_profile(&d, icc, tamanho_icc);
    // Asks for RGB output, so every row is output_width * 3 bytes and canais is 3.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    lido->largura = static_cast<int>(d.output_width);
    lido->altura = static_cast<int>(d.output_height);
    lido->canais = 3;
    const std::size_t passo = std::size_t{d.output_width} * 3;
    lido->pixels.resize(passo * d.output_height);
    while (d.output_scanline < d.output_height) {
        // Each row is written straight into pixels at the scanline libjpeg reports next.
        JSAMPROW p = lido->pixels.data() + d.output_scanline * passo;
        jpeg_read_scanlines(&d, &p, 1);
    }
    // Counted before the end: a warning there (bytes after the image) leaves the pixels whole.
    lido->avisou = erro.padrao.num_warnings != 0;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// Writes 8-bit RGB or RGBA without interlacing and with an sRGB chunk, reading rows with a stride
// of largura * canais.
bool codificar_png(const unsigned char* pixels, int largura, int altura, bool alfa, Bytes* saida) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, saida, escrever_png_memoria, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(largura), static_cast<png_uint_32>(altura), 8,
                 alfa ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    const int canais = alfa ? 4 : 3;
    for (int y = 0; y < altura; ++y) {
        png_write_row(png, pixels + y * largura * canais);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// png_read_png with the identity transform keeps the stored depth and packing, so bits and canais
// describe the file. Rows are copied back to back at png_get_rowbytes, which means packed bits
// below 8 bits and big-endian pairs at 16.
bool decodificar_png(FontePng* fonte, Lido* lido, Bytes* icc, Bytes* exif) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, fonte, ler_png_memoria);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    lido->largura = static_cast<int>(png_get_image_width(png, info));
    lido->altura = static_cast<int>(png_get_image_height(png, info));
    lido->canais = png_get_channels(png, info);
    lido->bits = png_get_bit_depth(png, info);
    const std::size_t passo = png_get_rowbytes(png, info);
    png_bytepp linhas = png_get_rows(png, info);
    for (int y = 0; y < lido->altura; ++y) lido->pixels.insert(lido->pixels.end(), linhas[y], linhas[y] + passo);
    png_charp nome = nullptr;
    int compressao = 0;
    png_bytep perfil = nullptr;
    png_uint_32 tamanho = 0;
    // iCCP yields the decompressed profile; an empty one leaves icc empty.
    if (png_get_iCCP(png, info, &nome, &compressao, &perfil, &tamanho) != 0) icc->assign(perfil, perfil + tamanho);
    png_bytep dados_exif = nullptr;
    png_uint_32 tamanho_exif = 0;
    if (png_get_eXIf_1(png, info, &tamanho_exif, &dados_exif) != 0) {
        exif->assign(dados_exif, dados_exif + tamanho_exif);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// Returns empty if encoding fails. Freeing saida is needed in both cases, since jpeg_mem_dest may
// have allocated it before a failure.
Bytes jpeg_de_teste(int largura, int altura) {
    const Bytes pixels = gradiente(largura, altura, 3);
    unsigned char* saida = nullptr;
    unsigned long tamanho = 0;
    Bytes resultado;
    if (codificar_jpeg(pixels.data(), largura, altura, &saida, &tamanho)) resultado.assign(saida, saida + tamanho);
    std::free(saida);
    return resultado;
}

Bytes png_de_teste(int largura, int altura, bool alfa) {
    const Bytes pixels = gradiente(largura, altura, alfa ? 4 : 3);
    Bytes saida;
    // Drops any partial output, so failure always reads as an empty result.
    if (!codificar_png(pixels.data(), largura, altura, alfa, &saida)) saida.clear();
    return saida;
}

// Lossy output uses quality 80. On failure the encoder returns size 0, so the result is empty.
Bytes webp_de_teste(int largura, int altura, bool alfa, bool sem_perda) {
    const Bytes pixels = gradiente(largura, altura, alfa ? 4 : 3);
    uint8_t* saida = nullptr;
    std::size_t tamanho = 0;
    if (sem_perda) {
        tamanho = alfa ? WebPEncodeLosslessRGBA(pixels.data(), largura, altura, largura * 4, &saida)
                       : WebPEncodeLosslessRGB(pixels.data(), largura, altura, largura * 3, &saida);
    } else {
        tamanho = alfa ? WebPEncodeRGBA(pixels.data(), largura, altura, largura * 4, 80, &saida)
                       : WebPEncodeRGB(pixels.data(), largura, altura, largura * 3, 80, &saida);
    }
    Bytes resultado(saida, saida + tamanho);
    WebPFree(saida);
    return resultado;
}

// Goes through a file because TIFFOpen takes a path; "wb" and "wl" pick big- or little-endian byte
// order. Rows are grouped 8 per strip, and the bytes are read back only after TIFFClose has
// flushed them.
Bytes tiff_de_teste(int largura, int altura, bool big_endian) {
    PastaTemporaria pasta;
    const auto caminho = pasta / "teste.tif";
    TIFF* tif = TIFFOpen(caminho.c_str(), big_endian ? "wb" : "wl");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, largura);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, altura);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    Bytes pixels = gradiente(largura, altura, 3);
    for (int y = 0; y < altura; ++y) {
        TIFFWriteScanline(tif, &pixels[static_cast<std::size_t>(y * largura * 3)], static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return como_bytes(ler_arquivo(caminho));
}

std::filesystem::path caminho_da_foto(const PastaTemporaria& pasta, Recipiente recipiente) {
    switch (recipiente) {
        case Recipiente::jpeg: return pasta / "foto.jpg";
        case Recipiente::png: return pasta / "foto.png";
        case Recipiente::webp: return pasta / "foto.webp";
        // Breaking out lets the function end in a return for any value of the enum.
        case Recipiente::tiff: break;
    }
    return pasta / "foto.tif";
}

// Writes a 40 x 30 picture and an 8 x 6 JPEG thumbnail, then has exiftool rewrite the picture in
// place. mm picks the EXIF byte order and, for TIFF, the file's own byte order. The # suffix makes
// exiftool write Orientation as the raw number 6. Returns nothing if exiftool fails or cannot be
// started.
std::optional<Bytes> foto_com_exif(const PastaTemporaria& pasta, Recipiente recipiente, bool mm) {
    Bytes imagem;
    switch (recipiente) {
        case Recipiente::jpeg: imagem = jpeg_de_teste(40, 30); break;
        case Recipiente::png: imagem = png_de_teste(40, 30, false); break;
        case Recipiente::webp: imagem = webp_de_teste(40, 30, false, false); break;
        case Recipiente::tiff: imagem = tiff_de_teste(40, 30, mm); break;
    }
    const auto caminho = caminho_da_foto(pasta, recipiente);
    const auto miniatura = pasta / "mini.jpg";
    escrever_arquivo(caminho, como_texto(imagem));
    escrever_arquivo(miniatura, como_texto(jpeg_de_teste(8, 6)));
    std::vector<std::string> comando = {"exiftool", "-q", "-overwrite_original",
                                        std::string("-ExifByteOrder=") + (mm ? "MM" : "II"),
                                        "-Make=Brivel", "-Model=Teste Z", "-Orientation#=6",
                                        "-DateTimeOriginal=2024:05:06 07:08:09", "-GPSLatitude=43.4674",
                                        "-GPSLatitudeRef=N", "-GPSLongitude=11.8851", "-GPSLongitudeRef=E",
                                        "-InteropIndex=R98"};
    // A TIFF's IFD1 would be a second page, not a thumbnail.
    if (recipiente != Recipiente::tiff) comando.push_back("-ThumbnailImage<=" + miniatura.string());
    comando.push_back(caminho.string());
    if (!executar(comando)) return std::nullopt;
    return como_bytes(ler_arquivo(caminho));
}

// The profile comes from libjpeg's allocation, so it is released with std::free. An empty Exif
// payload is reported as no EXIF.
Lido ler_com_libjpeg(std::span<const unsigned char> arquivo) {
    Lido lido;
    JOCTET* icc = nullptr;
    unsigned tamanho_icc = 0;
    Bytes exif;
    lido.decodificou = decodificar_jpeg(arquivo, &lido, &icc, &tamanho_icc, &exif);
    if (icc) lido.icc = Bytes(icc, icc + tamanho_icc);
    std::free(icc);
    if (!exif.empty()) lido.exif = exif;
    return lido;
}

Lido ler_com_libpng(std::span<const unsigned char> arquivo) {
    Lido lido;
    FontePng fonte{arquivo};
    Bytes icc, exif;
    lido.decodificou = decodificar_png(&fonte, &lido, &icc, &exif);
    // libpng keeps an empty profile out of its info; an empty one reads as none.
    if (!icc.empty()) lido.icc = icc;
    if (!exif.empty()) lido.exif = exif;
    return lido;
}

// WebPGetInfo supplies the size, and the full decode always gives 4 RGBA channels. The demuxer
// then supplies the VP8X flags and the first EXIF and ICCP chunks. A file the decoder accepts but
// the demuxer rejects counts as not decoded.
Lido ler_com_libwebp(std::span<const unsigned char> arquivo) {
    Lido lido;
    lido.decodificou = WebPGetInfo(arquivo.data(), arquivo.size(), &lido.largura, &lido.altura) != 0;
    if (lido.decodificou) {
        uint8_t* rgba = WebPDecodeRGBA(arquivo.data(), arquivo.size(), nullptr, nullptr);
        lido.decodificou = rgba != nullptr;
        if (rgba) {
            lido.canais = 4;
            lido.pixels.assign(rgba, rgba + std::size_t(lido.largura) * lido.altura * 4);
        }
        WebPFree(rgba);
    }
    const WebPData dados{arquivo.data(), arquivo.size()};
    WebPDemuxer* demux = WebPDemux(&dados);
    if (!demux) {
        lido.decodificou = false;
        return lido;
    }
    lido.bandeiras_webp = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    WebPChunkIterator it;
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &it)) lido.exif = Bytes(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    // The iterator is released after every lookup, whether or not the chunk was found.
    WebPDemuxReleaseChunkIterator(&it);
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &it)) lido.icc = Bytes(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
    WebPDemuxDelete(demux);
    return lido;
}

// The description tag is a 12-byte head, the text and its NUL, then 4 + 4 + 2 + 1 + 67 zero bytes.
// For "abc" that is 94 bytes. The single tag entry points to offset 144, just past the 128-byte
// header and the 16-byte tag table.
Bytes perfil_icc(std::string_view descricao) {
    MontadorTiff be(true);  // only for its big-endian writes
    Bytes& p = be.bytes();
    p.clear();
    const auto texto_desc = std::string(descricao);
    const std::uint32_t tamanho_desc = static_cast<std::uint32_t>(12 + texto_desc.size() + 1 + 4 + 4 + 2 + 1 + 67);
    be.u32(0);  // size, filled below
    be.bruto("lcms");
    be.u32(0x02100000);  // version 2.1
    be.bruto("mntrRGB XYZ ");
    be.bruto({0x07, 0xE8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0});  // date
    be.bruto("acspAPPL");
    while (p.size() < 68) p.push_back(0);
    be.bruto({0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});  // D50 illuminant
    while (p.size() < 128) p.push_back(0);
    be.u32(1);  // one tag
    be.bruto("desc");
    be.u32(144);
    be.u32(tamanho_desc);
    be.bruto("desc");
    be.u32(0);
    be.u32(static_cast<std::uint32_t>(texto_desc.size() + 1));
    be.bruto(texto_desc);
    p.push_back(0);
    while (p.size() < 144 + tamanho_desc) p.push_back(0);
    // The total size is known only now, so it is patched into bytes 0 to 3.
    be.em32(0, static_cast<std::uint32_t>(p.size()));
    return p;
}

std::optional<std::string> executar(const std::vector<std::string>& argumentos) {
    int canos[2];
    if (pipe(canos) != 0) return std::nullopt;
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // The child's stdout becomes the pipe's write end, and its copy of the read end is closed.
    posix_spawn_file_actions_adddup2(&acoes, canos[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, canos[0]);
    std::vector<char*> argv;
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int falha = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    // The parent closes its write end so read sees end of file once the child exits. All output is
    // read before waitpid, so the child cannot stall on a full pipe.
    close(canos[1]);
    std::string saida;
    char buffer[4096];
    for (ssize_t n; falha == 0 && (n = read(canos[0], buffer, sizeof buffer)) > 0;) {
        saida.append(buffer, static_cast<std::size_t>(n));
    }
    close(canos[0]);
    // A spawn failure, such as a program not found on PATH, gives nothing, and so does any exit
    // other than a normal status 0. Only stdout is captured.
    if (falha != 0) return std::nullopt;
    int estado = 0;
    waitpid(pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return std::nullopt;
    return saida;
}

bool tem_exiftool() { return executar({"exiftool", "-ver"}).has_value(); }

std::string exiftool_valor(const std::filesystem::path& arquivo, std::string_view tag) {
    // -s3 prints the bare value and -n prints numbers unconverted. Trailing line ends are
    // stripped. A failure returns "", which looks the same as an empty value.
    auto saida = executar({"exiftool", "-s3", "-n", "-" + std::string(tag), arquivo.string()});
    if (!saida) return {};
    while (!saida->empty() && (saida->back() == '\n' || saida->back() == '\r')) saida->pop_back();
    return *saida;
}

// With mm_ set the high byte comes first: 0x1234 gives 12 34, otherwise 34 12.
void MontadorTiff::u16(std::uint32_t v) {
    const auto a = static_cast<unsigned char>(v >> 8), b = static_cast<unsigned char>(v);
    bytes_.push_back(mm_ ? a : b);
    bytes_.push_back(mm_ ? b : a);
}

// Grows by four bytes and lets em32 fill them, so both writes share one byte-order rule.
void MontadorTiff::u32(std::uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    em32(bytes_.size() - 4, v);
}

// Overwrites four existing bytes at pos, which must be at least 4 bytes before the end. This lets
// a size be patched in after later bytes are written.
void MontadorTiff::em32(std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        const int desloc = mm_ ? 8 * (3 - i) : 8 * i;
        bytes_[pos + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> desloc);
    }
}

// Raw bytes, written without any byte-order handling.
void MontadorTiff::bruto(std::initializer_list<int> v) {
    for (int b : v) bytes_.push_back(static_cast<unsigned char>(b));
}

void MontadorTiff::bruto(std::string_view v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }

// One 12-byte IFD entry: tag, type, count and the value or offset field.
void MontadorTiff::entrada(std::uint16_t tag, std::uint16_t tipo, std::uint32_t contagem, std::uint32_t valor) {
    u16(tag);
    u16(tipo);
    u32(contagem);
    u32(valor);
}

// Type 3 with count 1. The short sits in the first two bytes of the 4-byte value field and is
// padded with zero, so it is read correctly in either byte order.
void MontadorTiff::entrada_short(std::uint16_t tag, std::uint16_t valor) {
    u16(tag);
    u16(3);
    u32(1);
    u16(valor);
    u16(0);
}

}  // namespace conversao::teste
