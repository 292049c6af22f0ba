#!/usr/bin/python3
"""Waits until the window manager of $DISPLAY takes on new windows.

A window manager announces itself (_NET_SUPPORTING_WM_CHECK) early in its
start-up; openbox then loads its configuration and theme before it manages
anything, and a window mapped in that gap is never managed (on a system whose
caches are cold the gap lasts seconds). So a probe window is mapped, again
and again, until the window manager gives it WM_STATE; then it is destroyed.

    wm_ready.py [TIMEOUT_SECONDS]      (exit status 0 once ready, 1 on timeout)
"""

import sys
import time

from Xlib import X, display as xdisplay
from Xlib.error import XError


def wait_managing(x, timeout=30.0):
    """Returns once the window manager of the Xlib display `x` manages a newly
    mapped window; raises TimeoutError after `timeout` seconds."""
    root = x.screen().root
    check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wm_state = x.intern_atom("WM_STATE")
    deadline = time.monotonic() + timeout
    while root.get_full_property(check, X.AnyPropertyType) is None:
        if time.monotonic() > deadline:
            raise TimeoutError("no window manager announced itself")
        time.sleep(0.01)
    probe = root.create_window(0, 0, 1, 1, 0, x.screen().root_depth)
    probe.set_wm_name("window manager probe")
    try:
        for attempt in range(1, 1000):
            probe.map()
            x.sync()
            # Mapped again after a while, since a map request made during the
            # window manager's start-up is lost.
            for _ in range(min(100, 20 * attempt)):
                try:
                    if probe.get_full_property(wm_state, wm_state) is not None:
                        return
                except XError:
                    pass
                if time.monotonic() > deadline:
                    raise TimeoutError("the window manager takes on no window")
                time.sleep(0.01)
            probe.unmap()
            x.sync()
    finally:
        probe.destroy()
        x.sync()


if __name__ == "__main__":
    display = xdisplay.Display()
    try:
        wait_managing(display, float(sys.argv[1]) if len(sys.argv) > 1 else 30.0)
    except TimeoutError as error:
        print(f"wm_ready: {error}", file=sys.stderr)
        sys.exit(1)
    finally:
        display.close()
