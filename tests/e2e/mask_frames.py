"""Screen captures read straight from the X server, and what they show of
the page: whether its workspace is visible through a mask weaker than the
full one (a frame without the mask, or one of a fade), or something that is
not the page at all (a white or unpainted window)."""

import os
import shutil
import subprocess
import threading
import time

from Xlib import X, display as xdisplay
from Xlib.error import XError

PAGE_BACKGROUND = (242, 244, 247)   # the workspace's background, unmasked
MASK_COLOUR = (52, 60, 78)          # the mask's colour; its strength is the opacity
PATCH = 12                          # side of a sampled square, in pixels
# Squares near the top corners of the client area: plain page background
# when unmasked (the page's padding) and plain mask when masked (the
# overlay's content is centred). The right one keeps clear of a scroll bar.
INSET = 3
RIGHT_INSET = 32
FULL_ALPHA = 0.6                    # the mask's default strength


def mask_strength(pixel):
    """How strongly the mask covers a pixel of the page's background: 0 for
    none, the mask's alpha at full strength; None when the pixel is not the
    page's background under some mask (not painted yet, content, another
    window)."""
    r, g, b = pixel
    t = (PAGE_BACKGROUND[0] - r) / (PAGE_BACKGROUND[0] - MASK_COLOUR[0])
    if t < -0.02 or t > 1:
        return None
    eg = PAGE_BACKGROUND[1] - (PAGE_BACKGROUND[1] - MASK_COLOUR[1]) * t
    eb = PAGE_BACKGROUND[2] - (PAGE_BACKGROUND[2] - MASK_COLOUR[2]) * t
    if abs(g - eg) > 3 or abs(b - eb) > 3:
        return None
    return max(t, 0.0)


def patch_strength(data):
    """The mask's strength over a square of ZPixmap data (blue, green, red,
    pad), when most of its pixels agree; None otherwise."""
    readings = [mask_strength((data[i + 2], data[i + 1], data[i])) for i in range(0, len(data), 4)]
    known = [t for t in readings if t is not None]
    if len(known) < len(readings) * 0.8:
        return None
    return sorted(known)[len(known) // 2]


class Recorder:
    """Reads the mask's strength at the top corners of the window of `pid`
    as fast as the server answers, on a thread and connection of its own."""

    def __init__(self, display_name, pid, keep=8):
        self.display_name, self.pid = display_name, pid
        self.frames = []   # (seconds since start, strength or None for each corner)
        self.places = []   # the client area (x, y, width, height) of each frame
        # The whole window as the first `keep` weak frames showed it:
        # (seconds since start, width, height, BGRx data), to look at.
        self.weak_images, self._keep = [], keep
        self._stop = threading.Event()
        self._thread = None

    def start(self):
        self.t0 = time.monotonic()  # what the frames' times count from
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def _window(self, conn, root):
        clients = root.get_full_property(conn.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        pid_atom = conn.intern_atom("_NET_WM_PID")
        for wid in (clients.value if clients else []):
            win = conn.create_resource_object("window", wid)
            prop = win.get_full_property(pid_atom, X.AnyPropertyType)
            if prop and prop.value[0] == self.pid:
                return win
        return None

    @staticmethod
    def _place(win, root):
        g = win.get_geometry()
        origin = win.translate_coords(root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def _run(self):
        conn = xdisplay.Display(self.display_name)
        root = conn.screen().root
        t0 = self.t0
        win = None
        try:
            while not self._stop.is_set():
                try:
                    win = win or self._window(conn, root)
                    if win is None or win.get_attributes().map_state != X.IsViewable:
                        time.sleep(0.002)
                        continue
                    place = self._place(win, root)
                    x, y, width, height = place
                    corners = []
                    for cx in (x + INSET, x + width - RIGHT_INSET - PATCH):
                        data = root.get_image(cx, y + INSET, PATCH, PATCH, X.ZPixmap, 0xffffffff).data
                        corners.append(patch_strength(data))
                    if self._place(win, root) != place:
                        continue  # moved while read: the squares may not be the window's
                    frame = (time.monotonic() - t0, tuple(corners))
                    self.frames.append(frame)
                    self.places.append(place)
                    if len(self.weak_images) < self._keep and (self._is_weak(frame) or None in frame[1]):
                        image = root.get_image(x, y, width, height, X.ZPixmap, 0xffffffff).data
                        self.weak_images.append((frame[0], width, height, image))
                    # A breath for the test's own thread, which shares the interpreter.
                    time.sleep(0.001)
                except XError:
                    win = None
        finally:
            conn.close()

    def stop(self):
        self._stop.set()
        self._thread.join(10)

    @staticmethod
    def _is_weak(frame, full_alpha=FULL_ALPHA):
        return any(t is not None and t < full_alpha - 0.08 for t in frame[1])

    def weak(self, full_alpha=FULL_ALPHA):
        """Frames in which a corner shows the page through a mask clearly
        weaker than the full one, or through none."""
        return [f for f in self.frames if self._is_weak(f, full_alpha)]

    def unpainted(self):
        """Frames in which a corner shows neither the page's background nor
        the mask over it: white, empty or anything else."""
        return [f for f in self.frames if None in f[1]]

    def bare(self, full_alpha=FULL_ALPHA):
        """Every frame that shows the page through a weaker mask or shows
        something that is not the page at all."""
        return [f for f in self.frames if self._is_weak(f, full_alpha) or None in f[1]]

    def first_place(self):
        """Where the window was in the first frame captured, or None."""
        return self.places[0] if self.places else None

    def save_weak_images(self, folder):
        """Writes the kept images of weak frames as PNG files named by their
        time; returns the folder."""
        shutil.rmtree(folder, ignore_errors=True)  # only this run's
        os.makedirs(folder, exist_ok=True)
        for t, width, height, data in self.weak_images:
            subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", "-alpha", "off",
                            os.path.join(folder, f"{t:07.3f}s.png")], input=bytes(data), check=True)
        return folder

    def at_full_strength(self, frame, full_alpha=FULL_ALPHA):
        return all(t is not None and abs(t - full_alpha) < 0.04 for t in frame[1])
