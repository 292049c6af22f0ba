"""A stand-in for a program behind the lock (a terminal, say): a plain X
window that records every key it receives. Run as a program of its own, it
prints "window <id>" once mapped, then one line "key <keysym>" per key press
"focus" whenever it gets the keyboard focus, and "mark" for each MARK
client message: keys the X server sent before a mark are printed before it.

    key_victim.py [--state above,fullscreen] [--geometry WxH+X+Y] [--title T]

Victim(session) starts it in a session and reads what it prints."""

import argparse
import os
import subprocess
import sys
import threading
import time

from Xlib import X, XK, Xatom, Xutil, display as xdisplay


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", default="")
    parser.add_argument("--geometry", default="600x400+100+100")
    parser.add_argument("--title", default="victim")
    options = parser.parse_args()
    size, _, place = options.geometry.partition("+")
    width, height = (int(v) for v in size.split("x"))
    x, y = (int(v) for v in place.split("+"))

    d = xdisplay.Display()
    screen = d.screen()
    window = screen.root.create_window(
        x, y, width, height, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
        background_pixel=screen.black_pixel,
        event_mask=X.KeyPressMask | X.FocusChangeMask | X.StructureNotifyMask)
    window.set_wm_name(options.title)
    window.change_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"), 8,
                           options.title.encode())
    window.change_property(d.intern_atom("_NET_WM_PID"), Xatom.CARDINAL, 32, [os.getpid()])
    window.set_wm_hints(flags=Xutil.InputHint | Xutil.StateHint, input=1, initial_state=Xutil.NormalState)
    window.set_wm_normal_hints(flags=Xutil.PPosition | Xutil.USPosition, x=x, y=y)
    states = [d.intern_atom("_NET_WM_STATE_" + s.upper()) for s in options.state.split(",") if s]
    if states:
        window.change_property(d.intern_atom("_NET_WM_STATE"), Xatom.ATOM, 32, states)
    window.map()
    d.flush()
    announced = False
    while True:
        event = d.next_event()
        if event.type == X.MapNotify and not announced:
            announced = True
            print(f"window {window.id}", flush=True)
        elif event.type == X.KeyPress:
            keysym = d.keycode_to_keysym(event.detail, 0)
            print(f"key {XK.keysym_to_string(keysym) or keysym}", flush=True)
        elif event.type == X.FocusIn and event.mode == X.NotifyNormal:
            print("focus", flush=True)
        elif event.type == X.ClientMessage and event.client_type == d.intern_atom("MARK"):
            print("mark", flush=True)


class Victim:
    """The program above, started in `session`; what it prints is kept."""

    def __init__(self, session, state="", geometry="600x400+100+100", title="victim"):
        self.proc = session.spawn([sys.executable, "-u", os.path.abspath(__file__), "--state", state,
                                   "--geometry", geometry, "--title", title],
                                  stdout=subprocess.PIPE)
        self.lines = []
        self.id = None
        self._mapped = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self._mapped.wait(20):
            raise AssertionError("the victim window did not appear")

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            line = raw.decode().strip()
            if line.startswith("window "):
                self.id = int(line.split()[1])
                self._mapped.set()
            self.lines.append(line)

    def keys_after(self, session, action):
        """The keys this window received while `action` ran: counted up to
        a mark sent after it, so a key that was on its way is counted too."""
        from Xlib.protocol import event as xevent
        before = len(self.keys())
        marks = self.lines.count("mark")
        action()
        window = session.x.create_resource_object("window", self.id)
        window.send_event(xevent.ClientMessage(window=window, client_type=session.atom("MARK"),
                                               data=(32, [0, 0, 0, 0, 0])))
        session.x.flush()
        deadline = time.monotonic() + 20
        while self.lines.count("mark") <= marks:
            if time.monotonic() > deadline:
                raise AssertionError("the victim did not answer its mark")
            time.sleep(0.01)
        return self.keys()[before:]

    def keys(self):
        return [line.split(" ", 1)[1] for line in self.lines if line.startswith("key ")]

    def focus_count(self):
        return self.lines.count("focus")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)


if __name__ == "__main__":
    main()
