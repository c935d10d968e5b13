// The application context: everything the window is made from, assembled
// once at start-up and never changed afterwards.
#pragma once

#include <memory>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "janela/ativos.hpp"

namespace brivel::janela {

struct LiberarPixbuf {
    void operator()(GdkPixbuf* pixbuf) const { g_object_unref(pixbuf); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, LiberarPixbuf>;

struct Contexto {
    const ConjuntoAtivos* ativos;
    // The window icon in each size the program carries; empty when none
    // could be read, and the window then simply has no icon of its own.
    std::vector<Pixbuf> icones;
};

// Never fails: an icon that cannot be read is left out.
Contexto contexto_do_app(const ConjuntoAtivos& ativos);

}  // namespace brivel::janela
