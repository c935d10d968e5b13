/*
 * Builds the window's context by decoding each embedded PNG icon into a pixbuf, keeping those that
 * decode, in their order.
 */
#include "janela/contexto.hpp"

#include "janela/embutidos.hpp"

namespace brivel::janela {

namespace {

// Yields a null Pixbuf when the loader cannot be made, or when the write or the close fails.
Pixbuf ler_png(std::string_view png) {
    GdkPixbufLoader* leitor = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (leitor == nullptr) return nullptr;
    const bool escrito =
        gdk_pixbuf_loader_write(leitor, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) != 0;
    // Closed once whatever happened, as the loader wants.
    const bool fechado = gdk_pixbuf_loader_close(leitor, nullptr) != 0;
    Pixbuf pixbuf;
    if (escrito && fechado) {
        // The loader owns its pixbuf, so a reference is taken before the loader is released below.
        if (GdkPixbuf* imagem = gdk_pixbuf_loader_get_pixbuf(leitor)) pixbuf.reset(GDK_PIXBUF(g_object_ref(imagem)));
    }
    g_object_unref(leitor);
    return pixbuf;
}

}  // namespace

Contexto contexto_do_app(const ConjuntoAtivos& ativos) {
    Contexto contexto{&ativos, {}};
    for (const std::string_view png : ICONES_PNG) {
        if (Pixbuf icone = ler_png(png)) contexto.icones.push_back(std::move(icone));
    }
    return contexto;
}

}  // namespace brivel::janela
