"""Support for end-to-end tests: a private desktop session (Xvfb, openbox,
session bus), the real Veilora binary started in it, and readings taken from
the X server. Every process started here is stopped by its own id."""

import atexit
import contextlib
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import sys
import time
import unittest

# The tests use Debian's python3 modules (python3-xlib, python3-gi): a test
# file started with another python3 that comes first on PATH runs itself
# again with /usr/bin/python3, and says so.
SYSTEM_PYTHON = "/usr/bin/python3"
try:
    import Xlib  # noqa: F401
except ImportError:
    if os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON) and os.path.exists(SYSTEM_PYTHON):
        print(f"{sys.executable} has no Xlib module: running again with {SYSTEM_PYTHON}", file=sys.stderr)
        sys.stderr.flush()
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
    raise SystemExit(f"the end-to-end tests need python3-xlib for {SYSTEM_PYTHON} (scripts/install-deps)")

from Xlib import X, Xatom, display as xdisplay
from Xlib.error import XError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from keyboard_ready import settle_keyboard  # noqa: E402
from wm_ready import wait_managing  # noqa: E402

BIN = os.environ.get("VEILORA_BIN", os.path.join(os.path.dirname(__file__), "../../build/veilora"))
INSPECT_BIN = os.environ.get("VEILORA_INSPECT_BIN") or os.path.join(
    os.path.dirname(BIN), "veilora-inspect")
BUILD_DIR = os.environ.get("VEILORA_BUILD_DIR", os.path.dirname(BIN))


def factory_pin():
    """The build's factory PIN, from its CMake cache (default 907318)."""
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith("DEFAULT_PIN:"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return "907318"


def wait_for(predicate, timeout=30.0, interval=0.02, what="condition"):
    """Polls `predicate` until it returns a true value, which is returned.
    The timeout only bounds a failure: a loaded machine may take long.
    A window read while it goes away raises an X error: that reading says
    only that the windows are changing, and is taken again."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except XError as error:
            value, last_error = None, error
        else:
            last_error = None
        if value:
            return value
        if time.monotonic() > deadline:
            cause = f" (last reading: {last_error})" if last_error else ""
            raise AssertionError(f"timed out after {timeout}s waiting for {what}{cause}")
        time.sleep(interval)


def thread_stacks(pid):
    """Where each thread of `pid` is, from gdb when the machine has it."""
    if not shutil.which("gdb"):
        return "thread stacks: no gdb here"
    try:
        done = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 25"],
                              capture_output=True, text=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as error:
        return f"thread stacks: {error}"
    frames = [line for line in done.stdout.splitlines() if line.startswith(("Thread ", "#"))]
    return "thread stacks:\n" + "\n".join(frames)


def process_stat(pid):
    """(parent id, session id, CPU ticks in user and kernel mode) of `pid`,
    from /proc; None for a process that is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            data = f.read()
    except OSError:
        return None
    fields = data[data.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[3]), int(fields[11]) + int(fields[12])


def process_stats():
    """process_stat of every process there is, by id."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            stat = process_stat(int(entry))
            if stat:
                stats[int(entry)] = stat
    return stats


def descendants(pid):
    """Ids of the processes below `pid`."""
    children = {}
    for child, (parent, _, _) in process_stats().items():
        children.setdefault(parent, []).append(child)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def process_tree(root):
    """`root`, all its descendants, and any process left in its session
    (helpers that detached from their parent but not from the session)."""
    stats = process_stats()
    tree = {root, *descendants(root)} | {pid for pid, (_, session, _) in stats.items() if session == root}
    return {pid for pid in tree if pid in stats}


def process_name(pid, tid=None):
    """The kernel's name of `pid` (or of its thread `tid`); None when gone."""
    path = f"/proc/{pid}/task/{tid}/comm" if tid is not None else f"/proc/{pid}/comm"
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def child_processes(parent, name):
    """Ids of the processes whose name starts with `name` (the kernel keeps
    15 characters of it) started by `parent`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == parent and f"({name}" in stat:
            found.append(int(entry))
    return found


def process_environment(pid):
    """The environment `pid` was started with."""
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.decode(errors="replace").split("=", 1) for item in f.read().split(b"\0") if b"=" in item)


def thread_names(pid):
    """Names of the threads `pid` has now."""
    names = set()
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                names.add(f.read().strip())
        except OSError:
            continue  # the thread ended
    return names


def inspection_request(sock, request, timeout):
    """One request on a test build's inspection channel, over the connected
    stream socket `sock` (the Unix socket on Linux, a TCP port under wine):
    one JSON line {"op": ...} out, one JSON line {"ok", "value" | "error"}
    back. The value, or AssertionError with the channel's error."""
    import json
    sock.settimeout(timeout)
    with sock:
        sock.sendall((json.dumps(request) + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
    answer = json.loads(data.decode())
    if not answer.get("ok"):
        raise AssertionError(f"inspection {request} failed: {answer.get('error')}")
    return answer["value"]


def _drain(stream, sink):
    """Reads `stream` line by line into the list `sink` until it ends."""
    try:
        for line in iter(stream.readline, b""):
            sink.append(line.decode(errors="replace").rstrip("\n"))
    except (OSError, ValueError):
        pass  # closed under the reader


def end_processes(processes, grace):
    """Ends `processes`, the last started first: SIGTERM to each, then SIGKILL
    to one still there after `grace` seconds."""
    for p in reversed(processes):
        if p.poll() is None:
            p.terminate()
    for p in reversed(processes):
        try:
            p.wait(grace)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


class StartedWhileUsed:
    """`with session as s`: started on entry, stopped on exit."""

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Session(StartedWhileUsed):
    """Xvfb on a free display, optionally openbox and a private session bus."""

    def __init__(self, wm=True, bus=True, size=(1280, 800)):
        self.wm, self.bus, self.size = wm, bus, size
        self.pids = []
        self.tmp = tempfile.mkdtemp(prefix="veilora-session-")
        # Also when a run is cut short (Ctrl+C): nothing stays in /tmp.
        atexit.register(shutil.rmtree, self.tmp, True)
        self.env = dict(os.environ)
        self.display = None

    def _spawn(self, argv, **kw):
        p = subprocess.Popen(argv, stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL),
                             env=kw.pop("env", self.env), **kw)
        self.pids.append(p)
        return p

    def start(self):
        r, w = os.pipe()
        w_, h_ = self.size
        self._spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{w_}x{h_}x24",
                     "-nolisten", "tcp", "-noreset"], pass_fds=(w,))
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("XDG_SESSION_TYPE", None)  # an X11 session, whatever runs the tests
        if self.bus:
            r, w = os.pipe()
            self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                         f"--print-address={w}"], pass_fds=(w,))
            os.close(w)
            with os.fdopen(r) as f:
                self.env["DBUS_SESSION_BUS_ADDRESS"] = f.readline().strip()
        else:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.tmp, "no-bus")
        self.x = xdisplay.Display(self.env["DISPLAY"])
        settle_keyboard(self.x)
        if self.wm:
            self._spawn_openbox()
            wait_managing(self.x, 30)
        return self

    def _spawn_openbox(self):
        # An empty configuration folder keeps openbox from reading the user's own.
        config = os.path.join(self.tmp, "config")
        os.makedirs(config, exist_ok=True)
        return self._spawn(["openbox"], env=dict(self.env, XDG_CONFIG_HOME=config))

    @contextlib.contextmanager
    def window_manager_held_at_start(self):
        """Starts openbox in a session made without one and holds it
        (SIGSTOP) from the moment it announces itself, before it manages
        anything, until the block ends: a window mapped meanwhile has its map
        request lost to it, as on a machine where openbox starts slowly."""
        openbox = self._spawn_openbox()
        wait_for(self._wm_ready, interval=0.002, what="openbox announced")
        os.kill(openbox.pid, signal.SIGSTOP)
        try:
            yield openbox
        finally:
            os.kill(openbox.pid, signal.SIGCONT)

    def _wm_ready(self):
        prop = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
        return prop is not None

    @property
    def root(self):
        return self.x.screen().root

    def atom(self, name):
        return self.x.intern_atom(name)

    def atom_name(self, atom):
        return self.x.get_atom_name(atom)

    def spawn(self, argv, **kw):
        """A helper process in this session, stopped with the session."""
        return self._spawn(argv, **kw)

    def stop(self):
        try:
            self.x.close()
        except Exception:
            pass
        end_processes(self.pids, 2)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ------------------------------------------------------------ X readings

    def client_windows(self):
        prop = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        return [self.x.create_resource_object("window", w) for w in (prop.value if prop else [])]

    def window_pid(self, win):
        try:
            prop = win.get_full_property(self.atom("_NET_WM_PID"), X.AnyPropertyType)
        except XError:
            return None
        return prop.value[0] if prop else None

    def window_title(self, win):
        try:
            prop = win.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if prop:
                return prop.value.decode() if isinstance(prop.value, bytes) else prop.value
            return win.get_wm_name()
        except XError:
            return None

    def windows_of(self, pid):
        return [w for w in self.client_windows() if self.window_pid(w) == pid]

    def states(self, win):
        """The window's _NET_WM_STATE as a set of names without the prefix."""
        try:
            prop = win.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
        except XError:
            return set()
        names = set()
        for a in (prop.value if prop else []):
            names.add(self.atom_name(a).replace("_NET_WM_STATE_", ""))
        return names

    def is_mapped(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except XError:
            return False

    def describe_start(self, pid):
        """What a start that shows no window looks like from outside: the
        program's top-level windows as the X server has them, and what it and
        the window manager are doing."""
        lines = [f"load average: {open('/proc/loadavg').read().strip()}"]
        managed = {w.id for w in self.client_windows()}
        try:
            for w in self.root.query_tree().children:
                if self.window_pid(w) != pid:
                    continue
                attributes = w.get_attributes()
                lines.append(f"window 0x{w.id:x} {self.window_title(w)!r}: map state {attributes.map_state}, "
                             f"WM_STATE {self.wm_state(w)}, managed {w.id in managed}")
        except XError as error:
            lines.append(f"windows unreadable: {error}")
        wm = [p for p in self.pids if p.args and p.args[0] == "openbox"]
        for name, process in [("veilora", pid)] + [("openbox", p.pid) for p in wm]:
            try:
                with open(f"/proc/{process}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{process}/wchan") as f:
                    wchan = f.read().strip()
                threads = len(os.listdir(f"/proc/{process}/task"))
                lines.append(f"{name} {process}: state {fields[0]}, waiting in {wchan or '-'}, "
                             f"cpu {int(fields[11]) + int(fields[12])} ticks, {threads} threads")
            except OSError:
                lines.append(f"{name} {process}: gone")
        lines.append(thread_stacks(pid))
        return "\n".join(lines)

    def wm_state(self, win):
        """ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic (None when absent)."""
        try:
            prop = win.get_full_property(self.atom("WM_STATE"), self.atom("WM_STATE"))
        except XError:
            return None
        return prop.value[0] if prop else None

    def client_geometry(self, win):
        """(x, y, width, height) of the client area in root coordinates."""
        g = win.get_geometry()
        t = win.translate_coords(self.root, 0, 0)
        return (-t.x, -t.y, g.width, g.height)

    def frame_geometry(self, win):
        """(x, y, width, height) of the window with its frame, from _NET_FRAME_EXTENTS."""
        x, y, w, h = self.client_geometry(win)
        prop = win.get_full_property(self.atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
        left, right, top, bottom = prop.value if prop else (0, 0, 0, 0)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def close_window(self, win):
        """Asks the window manager to close `win`, as its close button does."""
        from Xlib.protocol import event as xevent
        ev = xevent.ClientMessage(window=win, client_type=self.atom("_NET_CLOSE_WINDOW"),
                                  data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()

    def set_maximized(self, win, on):
        """Asks the window manager to maximize or restore `win`, as its title bar button does."""
        from Xlib.protocol import event as xevent
        ev = xevent.ClientMessage(window=win, client_type=self.atom("_NET_WM_STATE"),
                                  data=(32, [1 if on else 0, self.atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                                             self.atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
        self.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.x.flush()
        want = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
        wait_for(lambda: (want <= self.states(win)) == on, what="maximized" if on else "restored")

    def settle(self, win, quiet=0.15, timeout=5):
        """Waits until the window's geometry has stopped changing."""
        last = [None, time.monotonic()]
        def still():
            now = self.client_geometry(win)
            if now != last[0]:
                last[:] = [now, time.monotonic()]
                return False
            return time.monotonic() - last[1] >= quiet
        wait_for(still, timeout, what="the window to settle")

    def work_area(self):
        prop = self.root.get_full_property(self.atom("_NET_WORKAREA"), X.AnyPropertyType)
        return tuple(prop.value[:4]) if prop else (0, 0) + self.size

    def active_window(self):
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return prop.value[0] if prop and prop.value[0] else None

    def focus_window(self):
        """The X input focus, as the id of the top-level client that holds it."""
        focus = self.x.get_input_focus().focus
        if not hasattr(focus, "id"):
            return None
        clients = {w.id for w in self.client_windows()}
        w = focus
        while w is not None and hasattr(w, "id"):
            if w.id in clients:
                return w.id
            try:
                tree = w.query_tree()
            except XError:
                return None
            if tree.parent == 0 or tree.parent.id == tree.root.id:
                return w.id if w.id in clients else None
            w = tree.parent
        return None

    def size_hints(self, win):
        return win.get_wm_normal_hints()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    # ------------------------------------------------------------ monitors

    def xrandr(self, *args):
        return subprocess.run(["xrandr", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def set_monitor(self, name, rect, output="none"):
        """Defines (or redefines) the RandR monitor `name` on `rect` (x, y,
        width, height) of the screen; the screen's one output can show one
        monitor, "none" makes one no output shows."""
        x, y, w, h = rect
        self.xrandr("--setmonitor", name, f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}", output)

    def delete_monitor(self, name):
        self.xrandr("--delmonitor", name)

    def pixels(self, rect, step=1):
        """The screen's pixels in `rect`, every `step`-th across and down, as
        (red, green, blue)."""
        x, y, w, h = rect
        data = self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff).data
        return [(data[i + 2], data[i + 1], data[i])
                for r in range(0, h, step) for i in range(r * w * 4, (r * w + w) * 4, 4 * step)]

    def solid_window(self, rect, rgb):
        """Another program's window painted in `rgb` on `rect` (x, y, width,
        height), for what the user has open; returns once it has painted."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "solid_window.py")
        p = self._spawn(["/usr/bin/python3", script, *map(str, rect), *map(str, rgb)],
                        stdout=subprocess.PIPE, env=dict(self.env, NO_AT_BRIDGE="1"))
        ready = p.stdout.readline().strip()
        p.stdout.close()
        if ready != b"ready":
            raise AssertionError("the solid window did not paint")
        return p

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True,
                             capture_output=True).stdout
        subprocess.run(["convert", "xwd:-", path], input=xwd, check=True)
        return path


class SessionTest(unittest.TestCase):
    """A test with a session of its own, started for each test (SESSION:
    Session's keyword arguments) and stopped after it, and the copies of the
    program it starts ended with it."""

    SESSION = {}

    def setUp(self):
        self.session = Session(**self.SESSION).start()
        self.addCleanup(self.session.stop)

    def veilora(self, binary=INSPECT_BIN, **kw):
        """A copy of the program in the session (Veilora's keyword arguments),
        not started yet; cleaned up with the test."""
        app = Veilora(self.session, binary=binary, **kw)
        self.addCleanup(app.cleanup)
        return app


class Veilora:
    """The real binary in a session, with a home of its own."""

    def __init__(self, session, binary=None, home=None, env=None, args=()):
        self.session = session
        self.home = home or tempfile.mkdtemp(prefix="veilora-home-")
        self.own_home = home is None
        if self.own_home:  # removed also when a run is cut short (Ctrl+C)
            atexit.register(shutil.rmtree, self.home, True)
        # A copy of its own, so the profile beside the executable (bin/data)
        # belongs to this test alone.
        source = binary or BIN
        self.binary = os.path.join(self.home, "bin", os.path.basename(source))
        os.makedirs(os.path.dirname(self.binary), exist_ok=True)
        if not os.path.exists(self.binary):
            shutil.copy2(source, self.binary)
            # and the interface module it loads from beside itself
            module = os.path.join(os.path.dirname(source), f"lib{os.path.basename(source)}-ui.so")
            if os.path.exists(module):
                shutil.copy2(module, os.path.dirname(self.binary))
            # and the web process extension's folder beside the module
            extensions = os.path.join(os.path.dirname(source), "web-extensions")
            if os.path.isdir(extensions):
                shutil.copytree(extensions, os.path.join(os.path.dirname(self.binary), "web-extensions"))
        self.data = os.path.join(self.home, "bin", "data")
        self.runtime = os.path.join(self.home, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(session.env, HOME=self.home,
                        XDG_DATA_HOME=os.path.join(self.home, "share"),
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"),
                        XDG_RUNTIME_DIR=self.runtime,
                        TMPDIR=os.path.join(self.home, "tmp"),
                        # never the machine's own login manager; a test that
                        # wants one passes a FakeLogind's address
                        DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(self.home, "no-system-bus"),
                        NO_AT_BRIDGE="1", GTK_A11Y="none")
        os.makedirs(self.env["TMPDIR"], exist_ok=True)
        self.inspect_socket = os.path.join(self.home, "inspect.sock")
        self.env["VEILORA_INSPECT_SOCKET"] = self.inspect_socket
        self.env.update(env or {})
        self.args = list(args)
        self.proc = None
        self.window = None
        self.stdout_lines = []
        self.stderr_lines = []
        self._drains = []

    def start(self, wait=True):
        self.proc = subprocess.Popen([self.binary, *self.args], env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Both pipes are read as the program writes, so a chatty program never
        # blocks on a full pipe; the lines are kept for the tests.
        self.stdout_lines, self.stderr_lines = [], []
        self._drains = [threading.Thread(target=_drain, args=(stream, sink), daemon=True)
                        for stream, sink in ((self.proc.stdout, self.stdout_lines),
                                             (self.proc.stderr, self.stderr_lines))]
        for thread in self._drains:
            thread.start()
        if wait:
            self.wait_window()
        return self

    def _join_drains(self, timeout=5):
        for thread in self._drains:
            thread.join(timeout)

    def run_second(self, timeout=30):
        """Another start with the same environment; returns the finished process."""
        return subprocess.run([self.binary, *self.args], env=self.env, capture_output=True,
                              timeout=timeout)

    def wait_window(self, timeout=20):
        def find():
            if self.proc.poll() is not None:
                self._join_drains()
                stderr = "\n".join(self.stderr_lines)
                raise AssertionError(f"veilora exited with {self.proc.returncode}: {stderr}")
            wins = [w for w in self.session.windows_of(self.proc.pid)
                    if self.session.window_title(w) == "Veilora"]
            return wins[0] if wins else None
        try:
            self.window = wait_for(find, timeout, what="the Veilora window")
        except AssertionError as e:
            said = "\n".join(self.stderr_lines[-5:])
            try:
                showing = f"its window, as it sees it: {self._request({'op': 'showing'}, 5)}"
            except (OSError, ValueError, AssertionError) as error:
                showing = f"its window, as it sees it: not told ({error})"
            raise AssertionError(f"{e}\n{self.session.describe_start(self.proc.pid)}\n{showing}\n"
                                 f"its last lines on stderr:\n{said}") from None
        return self.window

    def states(self):
        return self.session.states(self.window)

    def _request(self, request, timeout=10):
        import socket
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.settimeout(timeout)
            sock.connect(self.inspect_socket)
        except OSError:
            sock.close()
            raise
        return inspection_request(sock, request, timeout)

    def inspect(self, expression, timeout=10):
        """Evaluates `expression` in the page (veilora-inspect only); returns its JSON value."""
        return self._request({"op": "eval", "expression": expression}, timeout)

    def showing(self):
        """How far the program sees its main window and page (veilora-inspect
        only); empty while it does not listen yet."""
        try:
            return self._request({"op": "showing"})
        except OSError:
            return {}

    def refused_navigations(self):
        """How many navigations the main window has refused so far (veilora-inspect only)."""
        return self._request({"op": "refused_navigations"})

    def inspect_wait(self, expression, timeout=15):
        """inspect() once the page answers (it may still be loading)."""
        last = []
        def attempt():
            try:
                last[:] = [self.inspect(expression)]
                return True
            except (OSError, AssertionError, ValueError):
                return False
        wait_for(attempt, timeout, 0.05, what=f"the page to answer {expression!r}")
        return last[0]

    def geometry(self):
        return self.session.client_geometry(self.window)

    def mapped(self):
        return self.session.is_mapped(self.window)

    def has_focus(self):
        return self.session.focus_window() == self.window.id

    # ------------------------------------------------------------ the page, as a person uses it

    def element_center(self, selector):
        """Screen coordinates of the middle of the page element `selector`,
        once the page is laid out for the window's present size (after a
        resize the web view follows the window a while later)."""
        import json
        query = ("(function(){var e=document.querySelector(%s);if(!e)return null;"
                 "var r=e.getBoundingClientRect(),d=devicePixelRatio;"
                 "return [r.left+r.width/2,r.top+r.height/2,d,innerWidth*d,innerHeight*d];})()"
                 % json.dumps(selector))
        found = []

        def laid_out():
            found[:] = [self.inspect_wait(query), self.geometry()]
            rect, (_, _, width, height) = found
            return rect is None or (round(rect[3]), round(rect[4])) == (width, height)
        wait_for(laid_out, what=f"the page laid out for the window before finding {selector}")
        rect, (x, y, _, _) = found
        if rect is None:
            raise AssertionError(f"no element {selector}")
        return int(x + rect[0] * rect[2]), int(y + rect[1] * rect[2])

    def click(self, selector):
        """A real pointer click (XTest) on the page element `selector`."""
        x, y = self.element_center(selector)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    PIN_DOTS = {"#lockPadHost": "#lockDots", "#settingsPadHost": "#settingsDots"}

    def type_pin(self, pin, pad="#lockPadHost"):
        """Clicks the digits of `pin` and then OK on the keypad `pad`, once the
        window has stopped moving; each digit is seen taken (one more filled
        dot) before the next is clicked."""
        self.session.settle(self.window)
        filled = f"document.querySelectorAll('{self.PIN_DOTS[pad]} i.on').length"
        before = self.inspect_wait(filled)
        for n, digit in enumerate(pin, 1):
            self.click(f'{pad} button[data-key="{digit}"]')
            wait_for(lambda: self.inspect(filled) >= before + n, what=f"digit {n} of the PIN taken")
        self.click(f'{pad} button[data-key="ok"]')

    def locked(self):
        return self.inspect("document.body.classList.contains('is-locked')")

    def invoke(self, command, args=None):
        """Calls a host command through the page-side API object; ('ok', value) or ('error', text)."""
        import json
        self.inspect("(window.__t=null,window.__VEILORA__.core.invoke(%s,%s).then("
                     "function(v){window.__t=['ok',v]},function(e){window.__t=['error',String(e)]}),1)"
                     % (json.dumps(command), json.dumps(args) if args is not None else "undefined"))
        return tuple(wait_for(lambda: self.inspect("window.__t"), what=f"the answer to {command}"))

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self._join_drains()
            for stream in (self.proc.stdout, self.proc.stderr):
                if stream:
                    stream.close()

    def cleanup(self):
        self.stop()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


class FakeLogind:
    """A private bus standing in for the system bus, with python3-dbusmock's
    logind template on it and one session (`session_id`) for this user. Give
    the program `env` (the bus address and the session id)."""

    MANAGER = "/org/freedesktop/login1"

    def __init__(self, session_id="c1"):
        self.session_id = session_id
        self.procs = []
        self.conn = None
        self.env = {}

    def start(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
        r, w = os.pipe()
        self.procs.append(subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            f"--print-address={w}"], pass_fds=(w,),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        os.close(w)
        with os.fdopen(r) as f:
            address = f.readline().strip()
        self.procs.append(subprocess.Popen(
            ["/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"],
            env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.conn = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        wait_for(lambda: self._call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", ("s", ("org.freedesktop.login1",)))[0],
                 what="the fake logind on its bus")
        self.session_path = self._call("org.freedesktop.login1", self.MANAGER, "org.freedesktop.DBus.Mock",
                                       "AddSession", ("ssusb", (self.session_id, "seat0", os.getuid(),
                                                                "tester", True)))[0]
        self.env = {"DBUS_SYSTEM_BUS_ADDRESS": address, "XDG_SESSION_ID": self.session_id}
        return self

    def _call(self, name, path, interface, method, args=None):
        from gi.repository import GLib, Gio
        variant = GLib.Variant("(" + args[0] + ")", args[1]) if args else None
        reply = self.conn.call_sync(name, path, interface, method, variant, None,
                                    Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else ()

    def inhibitors(self):
        """(what, who, why, mode) of each inhibitor held."""
        [held] = self._call("org.freedesktop.login1", self.MANAGER, "org.freedesktop.login1.Manager",
                            "ListInhibitors")
        return [tuple(i[:4]) for i in held]

    def prepare_for_sleep(self, starting):
        from gi.repository import GLib
        self._call("org.freedesktop.login1", self.MANAGER, "org.freedesktop.DBus.Mock", "EmitSignal",
                   ("sssav", ("org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                              [GLib.Variant("b", starting)])))

    def lock_session(self):
        """What `loginctl lock-session` makes logind do: the session's Lock signal."""
        self._call("org.freedesktop.login1", self.session_path, "org.freedesktop.login1.Session", "Lock")

    def stop(self):
        if self.conn is not None:
            self.conn.close_sync(None)
            self.conn = None
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.procs = []
