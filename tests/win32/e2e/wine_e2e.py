"""Support for end-to-end tests of veilora.exe under wine. Each test runs
inside tests/support/with-xsession (a private Xvfb with openbox) and
tests/support/with-wine --private (a wine prefix and a warm wine server of
its own): DISPLAY and WINEPREFIX come from there. The X server is read as on
Linux (tests/e2e/veilora_e2e.py); the program's own view of its window comes
through the test-only inspection channel of veilora-inspect.exe."""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../e2e"))
from veilora_e2e import Session, inspection_request, wait_for  # noqa: E402,F401
from Xlib import X, display as xdisplay  # noqa: E402
from Xlib.error import XError  # noqa: E402

EXE = os.environ.get("VEILORA_EXE", "")
INSPECT_EXE = os.environ.get("VEILORA_INSPECT_EXE", "")
HELPER_EXE = os.environ.get("VEILORA_WINE_HELPER_EXE", "")
ARTIFACTS = os.environ.get("VEILORA_ARTIFACTS", tempfile.gettempdir())


def _drain(stream, sink):
    """Reads a child's stream to its end, so that a child with much to say
    never stalls on a full pipe."""
    with stream:
        for chunk in iter(lambda: stream.read1(4096), b""):
            sink.append(chunk)


def _identifier():
    """The application identifier, from the build's generated identity header."""
    try:
        with open(os.environ["VEILORA_IDENTITY"], encoding="utf-8") as f:
            for line in f:
                if line.startswith("#define VEILORA_IDENTIFIER "):
                    return line.split('"')[1]
    except (KeyError, OSError):
        pass
    return "com.ostrel.veilora"


IDENTIFIER = _identifier()

# What the lock hotkey and the tray's lock item make the window evaluate.
LOCK_TRIGGER_SCRIPT = "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();"


def windows_path(path):
    """The name wine gives a Linux path (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class DesktopSession(Session):
    """The X session this test runs in, read as the Linux tests read theirs."""

    def start(self):
        self.env["DISPLAY"] = os.environ["DISPLAY"]
        self.x = xdisplay.Display(self.env["DISPLAY"])
        screen = self.x.screen()
        self.size = (screen.width_in_pixels, screen.height_in_pixels)
        return self

    def windows_of_class(self, name):
        """Mapped top-level client windows whose WM_CLASS names `name`."""
        found = []
        for w in self.client_windows():
            try:
                cls = w.get_wm_class()
            except XError:
                continue
            if cls and name in cls:
                found.append(w)
        return found

    def start_trayer(self, strut=False):
        """An XEmbed notification area at the top right, 32 pixels high; with
        `strut` it takes its height from the work area."""
        self.trayer = self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                  "--width", "100", "--heighttype", "pixel", "--height", "32",
                                  "--SetDockType", "true", "--SetPartialStrut", "true" if strut else "false"])
        wait_for(lambda: self.trayer_panel(), 10, what="trayer")
        if strut:
            wait_for(lambda: self.work_area()[1] > 0, 10, what="the work area without the panel")
        return self.trayer

    def trayer_panel(self):
        for w in self.client_windows():
            try:
                if w.get_wm_name() == "panel":
                    return w
            except XError:
                pass
        return None

    def docked_icons(self):
        """The client windows docked in trayer's panel (XEmbed), as (window, x, y, w, h)."""
        panel = self.trayer_panel()
        if panel is None:
            return []
        icons = []
        try:
            sockets = panel.query_tree().children
        except XError:
            return []
        for socket_window in sockets:
            try:
                for child in socket_window.query_tree().children:
                    if child.get_attributes().map_state != X.IsViewable:
                        continue
                    x, y, w, h = self.client_geometry(child)
                    if w > 1 and h > 1:
                        icons.append((child, x, y, w, h))
            except XError:
                continue
        return icons


class WineVeilora:
    """veilora(-inspect).exe started with wine, in a folder of its own (its
    data folder, the first candidate, is beside it)."""

    def __init__(self, session, exe=None, stand_in=True, env=None, args=()):
        self.session = session
        self.folder = tempfile.mkdtemp(prefix="veilora-wine-")
        source = exe or INSPECT_EXE
        self.exe = os.path.join(self.folder, os.path.basename(source))
        shutil.copy2(source, self.exe)
        self.port_file = os.path.join(self.folder, "inspect.port")
        self.env = dict(session.env)
        self.env["VEILORA_INSPECT_PORT_FILE"] = windows_path(self.port_file)
        if stand_in:
            self.env["VEILORA_STAND_IN_WEB_VIEW"] = "1"
        self.env.update(env or {})
        self.args = list(args)
        self.proc = None
        self.window = None

    def start(self, wait=True):
        self.proc = subprocess.Popen(["wine", self.exe, *self.args], env=self.env, cwd=self.folder,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._stdout, self._stderr = [], []
        self._drains = [threading.Thread(target=_drain, args=(stream, sink), daemon=True)
                        for stream, sink in ((self.proc.stdout, self._stdout), (self.proc.stderr, self._stderr))]
        for thread in self._drains:
            thread.start()
        if wait:
            self.wait_window()
            wait_for(lambda: os.path.exists(self.port_file), 20, what="the inspection channel")
        return self

    def run_second(self, timeout=60, args=()):
        """Another start with the same environment; the finished process."""
        return subprocess.run(["wine", self.exe, *args], env=self.env, cwd=self.folder, capture_output=True,
                              timeout=timeout)

    def stderr(self):
        """What the program has written on standard error so far; all of it
        once it has ended."""
        if self.proc.poll() is not None:
            for thread in self._drains:
                thread.join(10)
        return b"".join(self._stderr)

    def wait_stderr_line(self, timeout=30):
        """The first whole line on standard error, with its line end."""
        def line():
            text = self.stderr()
            return text[:text.index(b"\n") + 1] if b"\n" in text else None
        return wait_for(line, timeout, what="a line on standard error")

    def wait_window(self, timeout=30):
        def find():
            if self.proc.poll() is not None:
                raise AssertionError(
                    f"{os.path.basename(self.exe)} exited with {self.proc.returncode}: "
                    f"{self.stderr().decode(errors='replace')}")
            wins = [w for w in self.session.windows_of(self.proc.pid)
                    if self.session.window_title(w) == "Veilora"]
            return wins[0] if wins else None
        self.window = wait_for(find, timeout, what="the Veilora window")
        return self.window

    def inspect(self, op, timeout=20, **fields):
        """One request on the inspection channel; its value."""
        with open(self.port_file) as f:
            port = int(f.read())
        sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        return inspection_request(sock, dict(op=op, **fields), timeout)

    def invoke(self, name, args=None):
        """A command call as the page makes it: (ok, value)."""
        answer = self.inspect("invoke", name=name, args=args if args is not None else {})
        return answer["ok"], answer["value"]

    def facts(self):
        return self.inspect("window")

    def evals(self):
        return self.inspect("evals")

    def states(self):
        return self.session.states(self.window)

    def geometry(self):
        return self.session.client_geometry(self.window)

    def mapped(self):
        return self.session.is_mapped(self.window)

    def has_focus(self):
        return self.session.focus_window() == self.window.id

    def take_focus(self):
        """Gives the window the X focus, which wine needs to pass it key
        presses, where the window manager has not given it (a precondition of
        a test, not what it tests)."""
        if not self.has_focus():
            self.session.xdotool("windowactivate", str(self.window.id))
        wait_for(self.has_focus, what="the window focused")

    def on_top(self):
        """Above every other application window in the window manager's
        stacking order (panels such as trayer's are above all of them)."""
        s = self.session
        prop = s.root.get_full_property(s.atom("_NET_CLIENT_LIST_STACKING"), X.AnyPropertyType)
        dock = s.atom("_NET_WM_WINDOW_TYPE_DOCK")
        for wid in reversed(prop.value if prop else []):
            window = s.x.create_resource_object("window", wid)
            try:
                kind = window.get_full_property(s.atom("_NET_WM_WINDOW_TYPE"), X.AnyPropertyType)
            except XError:
                continue
            if kind and dock in kind.value:
                continue
            return wid == self.window.id
        return False

    def forward(self):
        """Shown, at the top of the stacking order and, for Windows, the
        foreground window. (Wine 8 does not ask the window manager to focus
        a window it activates; openbox gives the X focus to a window shown
        again only when the window's user time allows it, so the X focus is
        checked where a person's input comes first.)"""
        return self.mapped() and self.on_top() and self.facts()["foreground"]

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{os.path.basename(self.exe)} did not end within {timeout}s")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            # A stream is closed by its reader at its end; one a leftover wine
            # process still holds open is left to the reader's daemon thread.
            for thread in self._drains:
                thread.join(5)
        shutil.rmtree(self.folder, ignore_errors=True)


class Helper:
    """The test helper program under wine (tests/win32/e2e/wine_helper.cpp):
    `hold-hotkey` takes Ctrl+Alt+L, `window <title>` shows a window. It says
    "ready" on its standard output once it is, and ends when its input closes."""

    def __init__(self, session, *args):
        self.proc = subprocess.Popen(["wine", HELPER_EXE, *args], env=session.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("ready"):
            raise AssertionError(f"helper {args}: {line!r} {self.proc.stderr.read()}")
        self.ready = line

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()
