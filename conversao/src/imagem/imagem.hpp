// Decoded pixels as they travel from the decoders through the resize to the
// encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "exif/exif.hpp"
#include "so/memoria.hpp"

namespace conversao {

// The most memory one decoded image may take, when opened and when verified.
inline constexpr std::size_t LIMITE_MEMORIA_IMAGEM = 512U * 1024U * 1024U;

// The ten pixel layouts the decoders deliver. 16-bit and float samples are in
// the machine's byte order.
enum class Layout : std::uint8_t {
    cinza8,
    cinza_alfa8,
    rgb8,
    rgba8,
    cinza16,
    cinza_alfa16,
    rgb16,
    rgba16,
    rgb32f,
    rgba32f,
};

constexpr unsigned canais(Layout l) {
    switch (l) {
        case Layout::cinza8: case Layout::cinza16: return 1;
        case Layout::cinza_alfa8: case Layout::cinza_alfa16: return 2;
        case Layout::rgb8: case Layout::rgb16: case Layout::rgb32f: return 3;
        case Layout::rgba8: case Layout::rgba16: case Layout::rgba32f: return 4;
    }
    return 0;
}

constexpr unsigned bytes_por_canal(Layout l) {
    switch (l) {
        case Layout::cinza8: case Layout::cinza_alfa8: case Layout::rgb8: case Layout::rgba8: return 1;
        case Layout::cinza16: case Layout::cinza_alfa16: case Layout::rgb16: case Layout::rgba16: return 2;
        case Layout::rgb32f: case Layout::rgba32f: return 4;
    }
    return 0;
}

constexpr unsigned bytes_por_pixel(Layout l) { return canais(l) * bytes_por_canal(l); }

// Grey with alpha and RGBA at any depth; the other five have none.
constexpr bool tem_alfa(Layout l) { return canais(l) == 2 || canais(l) == 4; }

// Memory for pixels that comes zeroed from calloc, so that making room for
// them writes nothing: a large picture gets fresh pages from the system,
// zero already (asked for in large pages, which take far fewer faults to
// fill), where a value-initialising vector would write every byte once
// before the decoder writes it all again. New elements are zero all the
// same, except that growing back within the capacity after shrinking finds
// the dropped bytes as they were.
template <typename T>
struct AlocadorZerado {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    using value_type = T;
    // From here on a picture's pages are asked for large.
    static constexpr std::size_t GRANDE = std::size_t{8} << 20U;

    AlocadorZerado() = default;
    template <typename U>
    explicit(false) AlocadorZerado(const AlocadorZerado<U>&) noexcept {}

    T* allocate(std::size_t n) {
        void* memoria = std::calloc(n, sizeof(T));
        if (memoria == nullptr) throw std::bad_alloc();
        if (n * sizeof(T) >= GRANDE) so::preferir_paginas_grandes({static_cast<unsigned char*>(memoria), n * sizeof(T)});
        return static_cast<T*>(memoria);
    }
    void deallocate(T* memoria, std::size_t) noexcept { std::free(memoria); }

    // Value-initialisation writes nothing: the elements are the bytes calloc
    // zeroed.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* lugar, Args&&... args) {
        ::new (static_cast<void*>(lugar)) U(static_cast<Args&&>(args)...);
    }

    friend bool operator==(const AlocadorZerado&, const AlocadorZerado&) { return true; }
};

using BytesPixels = std::vector<unsigned char, AlocadorZerado<unsigned char>>;

// One still image: rows top to bottom, pixels left to right, no padding.
// Its storage is raw bytes: read 16-bit and float samples with std::memcpy
// (or std::bit_cast), never through a cast pointer.
struct Imagem {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    Layout layout = Layout::rgb8;
    BytesPixels dados;
};

// An image's pixels seen without owning them, laid out as an Imagem's.
struct VistaImagem {
    std::uint32_t largura = 0;
    std::uint32_t altura = 0;
    Layout layout = Layout::rgb8;
    const unsigned char* dados = nullptr;
};

// Bytes an image of this size and layout takes; none when the product
// overflows or exceeds LIMITE_MEMORIA_IMAGEM. Checked before every
// allocation of pixels.
constexpr std::optional<std::size_t> tamanho_pixels(std::uint64_t largura, std::uint64_t altura, Layout l) {
    const std::uint64_t por_linha = largura * bytes_por_pixel(l);  // < 2^35: cannot overflow
    if (altura != 0 && por_linha > LIMITE_MEMORIA_IMAGEM / altura) return std::nullopt;
    return static_cast<std::size_t>(por_linha * altura);
}

// An opened source image: its pixels turned upright (HEIF and AVIF by the
// file's own transformations, which libheif applies; a frame FFmpeg grabs is
// taken as delivered), its parsed EXIF and its ICC profile (never one for
// HEIF and AVIF).
struct ImagemAberta {
    Imagem pixels;
    std::optional<ExifLido> exif;
    std::optional<std::vector<unsigned char>> icc;
};

}  // namespace conversao
