#!/usr/bin/python3
"""Makes the XTest keyboard of $DISPLAY the one the X server's core keyboard
follows, before any program grabs a key.

The first XTest key event of a new X server switches the core keyboard over
to the XTest device's key map, and the server tells every client the map has
changed (MappingNotify). Clients that grab keys (openbox, Veilora) then let go
of their grabs and grab again; a key pressed in between reaches no grab. A
test's first key combination would race that. So one Shift press and release
is sent at once, and the change it causes is waited for.

    keyboard_ready.py [TIMEOUT_SECONDS]      (exit status 0)
"""

import sys
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest


def settle_keyboard(x, timeout=2.0):
    """Sends one XTest Shift press and release on the Xlib display `x`, and
    returns once the server has reported the key map change it causes (or
    after `timeout` seconds on a server that reports none). MappingNotify
    reaches every client, whatever it selects."""
    shift = x.keysym_to_keycode(XK.XK_Shift_L)
    xtest.fake_input(x, X.KeyPress, shift)
    xtest.fake_input(x, X.KeyRelease, shift)
    x.sync()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        while x.pending_events():
            if x.next_event().type == X.MappingNotify:
                return True
        time.sleep(0.005)
    return False


if __name__ == "__main__":
    display = xdisplay.Display()
    try:
        settle_keyboard(display, float(sys.argv[1]) if len(sys.argv) > 1 else 2.0)
    finally:
        display.close()
