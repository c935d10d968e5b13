// GIF through giflib: the first frame, drawn on the logical screen as an
// animation's first picture would be. A frame that reaches beyond the screen
// grows the canvas to hold it (the header reader reports the same size), and
// what the frame does not cover stays transparent.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "imagem/decodificadores/comum.hpp"
#include "imagem/decodificadores/decodificadores.hpp"

namespace conversao {

namespace {

// Tracks how far giflib has read through the file held in memory. pos never passes dados.size(),
// since ler_bytes copies at most what remains.
struct Memoria {
    std::span<const unsigned char> dados;
    std::size_t pos = 0;
};

// This is giflib's read callback. It copies up to n bytes from pos and returns how many it copied,
// so near the end of the file it returns fewer than n, down to 0.
int ler_bytes(GifFileType* gif, GifByteType* destino, int n) {
    auto& m = *static_cast<Memoria*>(gif->UserData);
    const std::size_t copia = std::min(static_cast<std::size_t>(n), m.dados.size() - m.pos);
    std::memcpy(destino, m.dados.data() + m.pos, copia);
    m.pos += copia;
    return static_cast<int>(copia);
}

// Owns the GifFileType opened over memoria_. giflib keeps memoria_'s address as UserData, so the
// object is neither copied nor assigned, and memoria_ is declared before gif_.
class ArquivoGif {
public:
    explicit ArquivoGif(std::span<const unsigned char> dados) : memoria_{dados} {
        // DGifOpen reads the header at once. On failure gif_ stays null and erro_ holds giflib's
        // code.
        gif_ = DGifOpen(&memoria_, ler_bytes, &erro_);
    }
    ~ArquivoGif() {
        if (gif_ != nullptr) DGifCloseFile(gif_, nullptr);
    }
    ArquivoGif(const ArquivoGif&) = delete;
    ArquivoGif& operator=(const ArquivoGif&) = delete;

    GifFileType* gif() const { return gif_; }
    // Gives the opened file's own error code when there is one, or else the code DGifOpen left in
    // erro_.
    std::unexpected<std::string> falha() const {
        const char* texto = GifErrorString(gif_ != nullptr ? gif_->Error : erro_);
        return std::unexpected(std::string(texto != nullptr ? texto : "GIF error"));
    }

private:
    Memoria memoria_;
    int erro_ = 0;
    GifFileType* gif_ = nullptr;
};

// Skips extensions up to the first image descriptor, keeping the
// transparent colour of the graphic control block that precedes it.
bool ate_a_primeira_imagem(GifFileType* gif, int& transparente) {
    // Record types other than image, extension and terminator are passed over. A later graphic
    // control block overwrites the transparent colour set by an earlier one.
    for (;;) {
        GifRecordType tipo = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &tipo) == GIF_ERROR) return false;
        if (tipo == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (tipo == TERMINATE_RECORD_TYPE) {
            gif->Error = D_GIF_ERR_NO_IMAG_DSCR;
            return false;
        }
        if (tipo != EXTENSION_RECORD_TYPE) continue;
        int codigo = 0;
        GifByteType* bloco = nullptr;
        if (DGifGetExtension(gif, &codigo, &bloco) == GIF_ERROR) return false;
        // bloco[0] is the length of the extension's data, and bloco + 1 is where that data starts.
        if (codigo == GRAPHICS_EXT_FUNC_CODE && bloco != nullptr) {
            GraphicsControlBlock gcb{};
            if (DGifExtensionToGCB(bloco[0], bloco + 1, &gcb) == GIF_OK) transparente = gcb.TransparentColor;
        }
        // The remaining sub-blocks must be consumed so that the next record type is read from the
        // right place.
        while (bloco != nullptr) {
            if (DGifGetExtensionNext(gif, &bloco) == GIF_ERROR) return false;
        }
    }
}

// The rows of an interlaced frame arrive in four passes.
std::vector<int> ordem_das_linhas(int altura, bool entrelacada) {
    std::vector<int> ordem;
    ordem.reserve(static_cast<std::size_t>(altura));
    if (!entrelacada) {
        for (int y = 0; y < altura; ++y) ordem.push_back(y);
        return ordem;
    }
    // The four passes take rows 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…. For a height of 5
    // the order is 0, 4, 2, 1, 3.
    constexpr int INICIO[] = {0, 4, 2, 1};
    constexpr int PASSO[] = {8, 8, 4, 2};
    for (int passo = 0; passo < 4; ++passo) {
        for (int y = INICIO[passo]; y < altura; y += PASSO[passo]) ordem.push_back(y);
    }
    return ordem;
}

}  // namespace

// Rigor is not used, so a tolerant decode and a strict one behave the same.
ResultadoDecodificacao decodificar_gif(std::span<const unsigned char> arquivo, Rigor) {
    ArquivoGif arquivo_gif(arquivo);
    GifFileType* gif = arquivo_gif.gif();
    if (gif == nullptr) return arquivo_gif.falha();
    int transparente = NO_TRANSPARENT_COLOR;
    if (!ate_a_primeira_imagem(gif, transparente)) return arquivo_gif.falha();

    const GifImageDesc& quadro = gif->Image;
    if (quadro.Width <= 0 || quadro.Height <= 0) return std::unexpected("GIF frame has a width or height of 0");
    const ColorMapObject* cores = quadro.ColorMap != nullptr ? quadro.ColorMap : gif->SColorMap;
    if (cores == nullptr) return std::unexpected(GifErrorString(D_GIF_ERR_NO_COLOR_MAP));

    // With a 100 x 50 screen and a frame at Left 90 that is 20 wide, the canvas becomes 110 wide.
    const auto largura = std::max<std::int64_t>(gif->SWidth, std::int64_t{quadro.Left} + quadro.Width);
    const auto altura = std::max<std::int64_t>(gif->SHeight, std::int64_t{quadro.Top} + quadro.Height);
    // Only a frame that fills the whole canvas with no transparent index is decoded as rgb8, at 3
    // bytes a pixel.
    const bool cobre_tudo = quadro.Left == 0 && quadro.Top == 0 && quadro.Width == largura && quadro.Height == altura;
    const bool opaca = cobre_tudo && transparente == NO_TRANSPARENT_COLOR;
    auto imagem = decodificacao::nova_imagem(static_cast<std::uint64_t>(largura), static_cast<std::uint64_t>(altura),
                                             opaca ? Layout::rgb8 : Layout::rgba8);
    if (!imagem) return std::unexpected(imagem.error());

    const std::size_t n = opaca ? 3 : 4;
    std::vector<GifPixelType> indices(static_cast<std::size_t>(quadro.Width));
    // Lines arrive in stored order and each is placed at its own row y of the frame.
    for (const int y : ordem_das_linhas(quadro.Height, quadro.Interlace)) {
        if (DGifGetLine(gif, indices.data(), quadro.Width) == GIF_ERROR) return arquivo_gif.falha();
        // The offset is row Top + y and column Left of a canvas imagem->largura pixels wide, at n
        // bytes a pixel.
        unsigned char* p = imagem->dados.data() +
                           (std::size_t(quadro.Top + y) * imagem->largura + std::size_t(quadro.Left)) * n;
        for (const GifPixelType i : indices) {
            // An index past the colour table shows black, as most viewers do.
            const GifColorType cor = i < cores->ColorCount ? cores->Colors[i] : GifColorType{0, 0, 0};
            p[0] = cor.Red;
            p[1] = cor.Green;
            p[2] = cor.Blue;
            // In rgba8, canvas pixels the frame never covers keep nova_imagem's zeroes and stay
            // transparent.
            if (!opaca) p[3] = i == transparente ? 0 : 255;
            p += n;
        }
    }
    return decodificacao::so_pixels(std::move(*imagem));
}

}  // namespace conversao
