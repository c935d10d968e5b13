#!/usr/bin/python3
# A small window that a file can be dragged from, as a file manager offers
# one: it offers the file's URI as text/uri-list. Its argument is the file's
# path, then the window's position (x y). What happens to the drag is written
# on standard output, one word a line, for the suite to follow.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def dizer(*palavras):
    print(" ".join(str(p) for p in palavras), flush=True)


def main():
    caminho, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    uri = GLib.filename_to_uri(caminho, None)

    janela = Gtk.Window(title="fonte de arrasto")
    janela.set_default_size(160, 160)
    janela.move(x, y)
    janela.connect("destroy", Gtk.main_quit)

    caixa = Gtk.EventBox()
    caixa.add(Gtk.Label(label="arraste"))
    janela.add(caixa)

    caixa.drag_source_set(
        Gdk.ModifierType.BUTTON1_MASK,
        [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
        Gdk.DragAction.COPY,
    )
    caixa.connect("drag-begin", lambda *_: dizer("inicio"))

    def dados(_widget, _contexto, selecao, _info, _tempo):
        selecao.set_uris([uri])
        dizer("dados")

    caixa.connect("drag-data-get", dados)
    caixa.connect("drag-failed", lambda _w, _c, resultado: dizer("falhou", int(resultado)) or False)
    caixa.connect("drag-end", lambda *_: dizer("fim"))

    def mapeada(*_):
        dizer("pronta")
        return False

    janela.connect("map-event", mapeada)
    janela.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
