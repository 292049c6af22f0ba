"""Another program's ordinary window, painted in one colour: what the user
has open on a monitor. Prints "ready" once it has painted.

    solid_window.py X Y WIDTH HEIGHT RED GREEN BLUE"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    x, y, width, height, red, green, blue = (int(v) for v in sys.argv[1:8])
    css = Gtk.CssProvider()
    css.load_from_data(f"window {{ background: rgb({red},{green},{blue}); }}".encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_USER)
    window = Gtk.Window(title="solid")
    window.set_default_size(width, height)
    window.move(x, y)
    painted = []

    def after_paint(*_):
        if not painted and window.get_mapped():
            painted.append(True)
            print("ready", flush=True)

    window.connect("realize", lambda w: w.get_frame_clock().connect("after-paint", after_paint))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
