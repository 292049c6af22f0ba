"""Another program's window that offers a link to drag: a small unmanaged
window (it stacks above everything, a full-screen window too) whose drag
carries `uri` as text/uri-list. Prints "ready X Y" (its middle, in root
coordinates) once shown, and "drag-end" when a drag has finished.

    drag_source.py URI X Y"""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

SIZE = 80


def main():
    uri, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    window = Gtk.Window(type=Gtk.WindowType.POPUP)
    window.move(x, y)
    window.set_default_size(SIZE, SIZE)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="link"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                        [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                        Gdk.DragAction.COPY | Gdk.DragAction.LINK | Gdk.DragAction.MOVE)

    def data_get(_widget, _context, data, _info, _time):
        data.set_uris([uri])

    def drag_end(*_):
        print("drag-end", flush=True)

    def mapped(*_):
        print(f"ready {x + SIZE // 2} {y + SIZE // 2}", flush=True)
        return False

    box.connect("drag-data-get", data_get)
    box.connect("drag-end", drag_end)
    window.connect("map-event", mapped)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, Gtk.main_quit)
    Gtk.main()


if __name__ == "__main__":
    main()
