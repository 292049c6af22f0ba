"""Support for end-to-end tests on Wayland: a headless compositor started by
the test (sway, which refuses to run as root, as the user nobody; weston),
its screenshots (grim), typing (wtype) and control (swaymsg), and a private
session bus. Every process started here is stopped by its own id."""

import glob
import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile

from veilora_e2e import StartedWhileUsed, end_processes, wait_for

SWAY_CONFIG = """\
output HEADLESS-1 mode {width}x{height} position 0 0
xwayland disable
default_border none
focus_follows_mouse no
"""


class Unavailable(Exception):
    """The compositor cannot run here; the tests that need it skip."""


class WaylandSession(StartedWhileUsed):
    """A headless compositor and a session bus; `env` is what clients get."""

    def __init__(self, size=(1280, 800)):
        self.size = size
        self.pids = []
        self.tmp = tempfile.mkdtemp(prefix="veilora-wayland-")
        os.chmod(self.tmp, 0o755)
        self.runtime = os.path.join(self.tmp, "run")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_SESSION_TYPE")}
        self.env["XDG_SESSION_TYPE"] = "wayland"
        self.env["NO_AT_BRIDGE"] = "1"
        # The clients' own runtime folder: GDK needs one to open the display.
        client_runtime = os.path.join(self.tmp, "client-run")
        os.makedirs(client_runtime, mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = client_runtime

    def _spawn(self, argv, **kw):
        p = subprocess.Popen(argv, stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), env=kw.pop("env", self.env), **kw)
        self.pids.append(p)
        return p

    def spawn(self, argv, **kw):
        """A helper process in this session, stopped with the session."""
        return self._spawn(argv, **kw)

    def _start_bus(self):
        r, w = os.pipe()
        self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={w}"],
                    pass_fds=(w,))
        os.close(w)
        with os.fdopen(r) as f:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = f.readline().strip()

    def _wait_socket(self, compositor, log):
        def socket():
            if compositor.poll() is not None:
                raise Unavailable(f"{compositor.args[0]} ended: {self._tail(log)}")
            found = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*")) if not p.endswith(".lock")]
            return found[0] if found else None
        try:
            return wait_for(socket, 20, what="the compositor's socket")
        except AssertionError as e:
            raise Unavailable(str(e)) from e

    @staticmethod
    def _tail(path):
        try:
            with open(path, errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def stop(self):
        end_processes(self.pids, 3)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ readings

    def screenshot(self, output=None):
        """The screen, or one output of it, as an image (grim writes PPM)."""
        argv = ["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]
        return PPM(subprocess.run(argv, env=self.env, check=True, capture_output=True, timeout=20).stdout)


class PPM:
    """A binary PPM image: size and pixel reads."""

    def __init__(self, data):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", data)
        if not header:
            raise AssertionError("grim wrote no PPM image")
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def grid(self, step=40):
        """Pixels on a grid over the whole image."""
        return [self.pixel(x, y) for y in range(step // 2, self.height, step)
                for x in range(step // 2, self.width, step)]


class SwaySession(WaylandSession):
    """sway, headless with the pixman renderer, run as nobody on a runtime
    folder it owns; swaymsg and wtype drive it."""

    def start(self):
        for tool in ("sway", "swaymsg", "grim", "wtype", "setpriv"):
            if not shutil.which(tool):
                raise Unavailable(f"{tool} is not installed")
        # sway will not run as root: then it runs as nobody, on a runtime
        # folder of its own.
        as_root = os.getuid() == 0
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError as e:
            raise Unavailable("no user nobody") from e
        os.makedirs(self.runtime, mode=0o700)
        if as_root:
            os.chown(self.runtime, nobody.pw_uid, nobody.pw_gid)
        config = os.path.join(self.tmp, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(width=self.size[0], height=self.size[1]))
        log = os.path.join(self.tmp, "sway.log")
        env = dict(self.env, XDG_RUNTIME_DIR=self.runtime, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1", HOME=self.tmp)
        as_nobody = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                     "--clear-groups"] if as_root else []
        with open(log, "w") as out:
            compositor = self._spawn([*as_nobody, "sway", "-c", config], env=env, stdout=out,
                                     stderr=subprocess.STDOUT)
        socket = self._wait_socket(compositor, log)
        self.env["WAYLAND_DISPLAY"] = socket
        def ipc():
            found = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            return found[0] if found else None
        self.env["SWAYSOCK"] = wait_for(ipc, 20, what="sway's IPC socket")
        wait_for(lambda: self._answers(), 20, what="sway to answer")
        self._start_bus()
        return self

    def _answers(self):
        return subprocess.run(["swaymsg", "-t", "get_version"], env=self.env, capture_output=True).returncode == 0

    def swaymsg(self, *args):
        r = subprocess.run(["swaymsg", *args], env=self.env, capture_output=True, text=True, timeout=20)
        return r.stdout

    def tree(self):
        return json.loads(self.swaymsg("-t", "get_tree"))

    def workspaces(self):
        return json.loads(self.swaymsg("-t", "get_workspaces"))

    def views(self, node=None):
        """Every window sway manages, as tree nodes."""
        node = node or self.tree()
        found = []
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            if child.get("pid") and child.get("type") in ("con", "floating_con"):
                found.append(child)
            found += self.views(child)
        return found

    def type(self, *args):
        """wtype, one run for the whole sequence (separate runs lose keys)."""
        subprocess.run(["wtype", "-s", "50", *args], env=self.env, check=True, capture_output=True, timeout=20)


class WestonSession(WaylandSession):
    """weston, headless, which has no layer-shell, with its Xwayland; the X
    server is read as the X11 tests read theirs."""

    # The X readings of the X11 session, on weston's Xwayland.
    from veilora_e2e import Session as _X
    root = _X.root
    atom, atom_name, states = _X.atom, _X.atom_name, _X.states
    window_pid, window_title, client_geometry = _X.window_pid, _X.window_title, _X.client_geometry
    del _X

    def start(self):
        for tool in ("weston", "Xwayland"):
            if not shutil.which(tool):
                raise Unavailable(f"{tool} is not installed")
        os.makedirs(self.runtime, mode=0o700)
        log = os.path.join(self.tmp, "weston.log")
        env = dict(self.env, XDG_RUNTIME_DIR=self.runtime)
        with open(log, "w") as out:
            compositor = self._spawn(["weston", "--backend=headless-backend.so", "--xwayland",
                                      "--socket=wayland-1", f"--width={self.size[0]}", f"--height={self.size[1]}",
                                      "--idle-time=0"], env=env, stdout=out, stderr=subprocess.STDOUT)
        self.env["WAYLAND_DISPLAY"] = self._wait_socket(compositor, log)
        def display():
            if compositor.poll() is not None:
                raise Unavailable(f"weston ended: {self._tail(log)}")
            found = re.search(r"xserver listening on display (:\d+)", self._tail(log))
            return found[1] if found else None
        self.env["DISPLAY"] = wait_for(display, 20, what="weston's Xwayland")
        from Xlib import display as xdisplay
        self.x = xdisplay.Display(self.env["DISPLAY"])
        self._start_bus()
        return self

    def stop(self):
        if getattr(self, "x", None):
            self.x.close()
        super().stop()

    def top_windows(self):
        """The top-level X windows: weston's X window manager keeps no client list."""
        found = []
        def walk(win, depth):
            for child in win.query_tree().children:
                if self.window_pid(child):
                    found.append(child)
                elif depth < 3:
                    walk(child, depth + 1)
        walk(self.root, 0)
        return found
