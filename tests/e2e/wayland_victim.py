"""A native Wayland client for the tests: one window painted a single colour
that appends every key it receives to a file, as a program the lock must
keep the keyboard from.

    wayland_victim.py COLOUR KEYS_FILE [--overlay]

COLOUR is r,g,b (0-255). --overlay: an overlay-layer surface over the whole
output with the keyboard to itself, as another program's own cover would be.
Prints "ready" once the window is mapped."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    keys_file = sys.argv[2]
    overlay = "--overlay" in sys.argv[3:]
    window = Gtk.Window(title="victim-overlay" if overlay else "victim")
    if overlay:
        gi.require_version("GtkLayerShell", "0.1")
        from gi.repository import GtkLayerShell
        GtkLayerShell.init_for_window(window)
        GtkLayerShell.set_layer(window, GtkLayerShell.Layer.OVERLAY)
        for edge in (GtkLayerShell.Edge.LEFT, GtkLayerShell.Edge.RIGHT, GtkLayerShell.Edge.TOP,
                     GtkLayerShell.Edge.BOTTOM):
            GtkLayerShell.set_anchor(window, edge, True)
        GtkLayerShell.set_exclusive_zone(window, -1)
        GtkLayerShell.set_keyboard_mode(window, GtkLayerShell.KeyboardMode.EXCLUSIVE)
    else:
        window.set_default_size(400, 300)
    # Painted by a style rule: the window's background, nothing else in it.
    css = Gtk.CssProvider()
    css.load_from_data(("window { background: rgb(%s); }" % sys.argv[1]).encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)

    def key(_widget, event):
        with open(keys_file, "a") as f:
            f.write(Gdk.keyval_name(event.keyval) + "\n")
        return True
    window.connect("key-press-event", key)
    window.connect("destroy", Gtk.main_quit)

    def mapped(*_):
        print("ready", flush=True)
    window.connect("map-event", mapped)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
