"""Run by ./run inside a private X session and a warm wine prefix. The first
copy is veilora-inspect.exe with the stand-in web view (there is no WebView2
runtime here), hidden to the tray before each run; each later copy is the
release veilora.exe from the same folder. Prints the medians of N runs."""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
build_dir = os.path.abspath(sys.argv[1])
runs = int(sys.argv[2])
os.environ.setdefault("VEILORA_INSPECT_EXE", os.path.join(build_dir, "veilora-inspect.exe"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "win32", "e2e"))

from Xlib import X  # noqa: E402
from Xlib.protocol import event as xevent  # noqa: E402

from wine_e2e import DesktopSession, WineVeilora, wait_for  # noqa: E402


def hide(v):
    """As the window's close button does: the program hides it."""
    s = v.session
    msg = xevent.ClientMessage(window=v.window, client_type=s.atom("_NET_CLOSE_WINDOW"),
                               data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    s.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    s.x.flush()
    wait_for(lambda: not v.mapped(), 20, what="the window to hide")


def report(what, timings):
    print(f"{what}: median {statistics.median(timings):.1f} ms over {len(timings)} runs "
          f"(min {min(timings):.1f}, max {max(timings):.1f}); information, no goal under wine")


def main():
    to_exit, to_forward = [], []
    session = DesktopSession().start()
    v = WineVeilora(session)
    release = os.path.join(v.folder, "veilora.exe")
    shutil.copy2(os.path.join(build_dir, "veilora.exe"), release)
    try:
        v.start()
        time.sleep(1.5)  # the program idle
        for _ in range(runs):
            hide(v)
            time.sleep(0.2)
            start = time.perf_counter()
            later = subprocess.Popen(["wine", release], env=v.env, cwd=v.folder,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            exited = forward = None
            while exited is None or forward is None:
                now = time.perf_counter()
                if now - start > 30:
                    raise SystemExit("the second start never brought the window forward")
                if exited is None and later.poll() is not None:
                    exited = now
                    if later.returncode != 0:
                        raise SystemExit(f"the second start ended with {later.returncode}")
                if forward is None and v.forward():
                    forward = time.perf_counter()
                time.sleep(0.001)
            to_exit.append((exited - start) * 1000)
            to_forward.append((forward - start) * 1000)
    finally:
        v.stop()
    report("windows second start under wine, exec to exit", to_exit)
    report("windows second start under wine, exec to the window forward (shown, on top, foreground)", to_forward)


if __name__ == "__main__":
    main()
