// Test helpers for photo metadata: small images written by the real codec
// libraries, the same libraries reading results back, exiftool run on files,
// and little-endian/big-endian TIFF blocks built by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apoio.hpp"

namespace conversao::teste {

using Bytes = std::vector<unsigned char>;

Bytes como_bytes(std::string_view texto);
std::string como_texto(const Bytes& bytes);

// Encoded test pictures (a colour gradient), made by libjpeg, libpng, libwebp
// and libtiff.
Bytes jpeg_de_teste(int largura, int altura);
Bytes png_de_teste(int largura, int altura, bool alfa);
Bytes webp_de_teste(int largura, int altura, bool alfa, bool sem_perda);
Bytes tiff_de_teste(int largura, int altura, bool big_endian);

enum class Recipiente { jpeg, png, webp, tiff };

// Where foto_com_exif writes its file.
std::filesystem::path caminho_da_foto(const PastaTemporaria& pasta, Recipiente recipiente);
// A 40 x 30 picture from the codec library with EXIF written by exiftool, in
// the byte order asked: Make "Brivel", Model, Orientation 6, a date in the
// Exif IFD, GPS latitude and longitude, an Interoperability IFD and, except
// for TIFF, a thumbnail IFD. Nothing when exiftool fails.
std::optional<Bytes> foto_com_exif(const PastaTemporaria& pasta, Recipiente recipiente, bool mm);

// What a codec library read back from a file.
struct Lido {
    bool decodificou = false;  // the whole image decoded without error
    bool avisou = false;       // libjpeg warned about the data on the way
    int largura = 0;
    int altura = 0;
    // The pixels as the library hands them out, rows top first: RGB from
    // libjpeg, the stored layout from libpng (16-bit samples big-endian),
    // RGBA from libwebp.
    unsigned canais = 0;
    unsigned bits = 8;
    Bytes pixels;
    std::optional<Bytes> exif;  // as the library reports it
    std::optional<Bytes> icc;
    unsigned bandeiras_webp = 0;  // the VP8X flags libwebp's demuxer reports
};

Lido ler_com_libjpeg(std::span<const unsigned char> arquivo);
Lido ler_com_libpng(std::span<const unsigned char> arquivo);
Lido ler_com_libwebp(std::span<const unsigned char> arquivo);

// A small valid ICC profile (header, one 'desc' tag) whose description is
// `descricao`.
Bytes perfil_icc(std::string_view descricao);

// Runs a program (no shell) and returns its standard output, or nothing when
// it could not run or ended with an error.
std::optional<std::string> executar(const std::vector<std::string>& argumentos);
bool tem_exiftool();
// exiftool's value of a tag (-s3 -n form) in a file, or empty.
std::string exiftool_valor(const std::filesystem::path& arquivo, std::string_view tag);

// A hand-built TIFF structure, for blocks no tool writes (damaged, hostile,
// or with exact layouts).
class MontadorTiff {
public:
    explicit MontadorTiff(bool big_endian) : mm_(big_endian) {
        bytes_ = mm_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        u32(8);
    }
    std::size_t tamanho() const { return bytes_.size(); }
    Bytes& bytes() { return bytes_; }

    void u16(std::uint32_t v);
    void u32(std::uint32_t v);
    void em32(std::size_t pos, std::uint32_t v);  // overwrite
    void bruto(std::initializer_list<int> v);
    void bruto(std::string_view v);
    // One 12-byte entry whose value word is the 32-bit `valor`.
    void entrada(std::uint16_t tag, std::uint16_t tipo, std::uint32_t contagem, std::uint32_t valor);
    // One entry whose value word holds a SHORT, left-aligned.
    void entrada_short(std::uint16_t tag, std::uint16_t valor);

private:
    bool mm_;
    Bytes bytes_;
};

}  // namespace conversao::teste
