"""The lock on Wayland with the real binary: under a headless sway (which
offers layer-shell) the locked page is an overlay-layer surface; read back
with grim, driven with wtype and swaymsg. Skips where sway cannot start."""

import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

from hotkey_test import TRAY_LOCK_ITEM
from portal_shortcut_test import Portal
from tray_host import TrayHost
from veilora_e2e import INSPECT_BIN, Veilora, child_processes, factory_pin, wait_for
from wayland_session import SwaySession, Unavailable, WestonSession

VICTIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland_victim.py")
RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 255, 0)
EMPTY = (63, 63, 63)  # what sway shows where no window is
PAGE_READY = "document.readyState !== 'loading' && !!document.getElementById('btnLock')"
PAGE_LOCKED = "document.body.classList.contains('is-locked')"
# Every key the page's window receives, before the locked page's own barrier.
COUNT_KEYS = ("(window.__keys=0,window.addEventListener('keydown',function(){window.__keys++;},true),true)")


class WaylandVeilora(Veilora):
    """The test build on the compositor's display; its windows are read from sway."""

    def __init__(self, session, **kw):
        super().__init__(session, binary=INSPECT_BIN, **kw)

    def views(self):
        return [v for v in self.session.views() if v.get("pid") == self.proc.pid]

    def wait_window(self, timeout=20):
        def found():
            if self.proc.poll() is not None:
                self._join_drains()
                raise AssertionError(f"veilora exited with {self.proc.returncode}: {self.stderr_lines}")
            return self.views()
        self.window = wait_for(found, timeout, what="the Veilora window in sway's tree")[0]
        wait_for(lambda: self._answers(PAGE_READY), 20, what="the page to load")
        return self.window

    def _answers(self, expression):
        try:
            return self.inspect(expression)
        except (OSError, AssertionError, ValueError):
            return False

    def lock(self):
        self.inspect("(document.getElementById('btnLock').click(),1)")
        wait_for(lambda: self.inspect(PAGE_LOCKED), 20, what="the page to lock")

    def unlock(self):
        for key in factory_pin() + "k":
            name = "ok" if key == "k" else key
            self.inspect(f"(document.querySelector('#lockPadHost button[data-key=\"{name}\"]').click(),1)")
        wait_for(lambda: not self.inspect(PAGE_LOCKED), 20, what="the page to unlock")


class Victim:
    """wayland_victim.py: a window of one colour that records the keys it gets."""

    def __init__(self, session, colour, overlay=False):
        self.keys = tempfile.NamedTemporaryFile(prefix="veilora-victim-", delete=False).name
        argv = [sys.executable, "-u", VICTIM, ",".join(map(str, colour)), self.keys]
        self.process = session.spawn(argv + (["--overlay"] if overlay else []), stdout=subprocess.PIPE,
                                     env=dict(session.env, GDK_BACKEND="wayland"))
        if self.process.stdout.readline().strip() != b"ready":
            raise AssertionError("the victim window did not map")
        self.pid = self.process.pid

    def received(self):
        with open(self.keys) as f:
            return f.read().split()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)
        self.process.stdout.close()
        if os.path.exists(self.keys):
            os.unlink(self.keys)


class SwayLockTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        try:
            cls.session = SwaySession().start()
        except Unavailable as e:
            raise unittest.SkipTest(f"sway cannot run here: {e}")

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.session.swaymsg("workspace", "1")

    def victim(self, colour, overlay=False):
        v = Victim(self.session, colour, overlay)
        self.addCleanup(v.stop)
        return v

    def start_veilora(self):
        v = WaylandVeilora(self.session)
        self.addCleanup(v.cleanup)
        v.start()
        return v

    def colours_seen(self, *colours, output=None):
        """Which of `colours` some pixel of the screen (on a grid) has."""
        grid = set(self.session.screenshot(output).grid(20))
        return {c for c in colours if c in grid}

    def assert_covered(self, *colours, output=None):
        wait_for(lambda: not self.colours_seen(*colours, output=output), 20,
                 what=f"no pixel of {colours} on the screen")

    def assert_keys_go_to_the_page(self, v, victims):
        """Typed keys reach the locked page and none of `victims`."""
        before = v.inspect("window.__keys")
        self.session.type("abc")
        wait_for(lambda: v.inspect("window.__keys") >= before + 3, 20, what="the page to get the keys")
        for victim in victims:
            self.assertEqual(victim.received(), [], "a key reached another window under the lock")

    def test_lock_covers_keeps_the_keyboard_and_holds_through_workspaces(self):
        v = self.start_veilora()
        self.assertTrue(v.inspect(COUNT_KEYS))
        # A blue window on workspace 2, a red one full screen on workspace 1.
        self.session.swaymsg("workspace", "2")
        blue = self.victim(BLUE)
        self.session.swaymsg("workspace", "1")
        red = self.victim(RED)
        self.session.swaymsg(f"[pid={red.pid}]", "fullscreen", "enable")
        wait_for(lambda: self.colours_seen(RED), 20, what="the red window on screen")

        v.lock()
        self.assert_covered(RED)
        self.assertEqual(v.views(), [], "the locked page is no ordinary window")
        self.assert_keys_go_to_the_page(v, [red, blue])

        # The compositor gives another window the focus: the keys stay.
        self.session.swaymsg(f"[pid={red.pid}]", "focus")
        self.assert_keys_go_to_the_page(v, [red, blue])

        # Another workspace comes into view: the lock is over it too.
        self.session.swaymsg("workspace", "2")
        wait_for(lambda: any(w["name"] == "2" and w["visible"] for w in self.session.workspaces()), 20,
                 what="workspace 2 in view")
        self.assert_covered(RED, BLUE)
        self.assert_keys_go_to_the_page(v, [red, blue])

        # Sending the lock's window to another workspace, or closing it, finds
        # no window to act on.
        self.session.swaymsg(f"[pid={v.proc.pid}]", "move", "to", "workspace", "3")
        self.session.swaymsg("move", "to", "workspace", "3")
        self.session.swaymsg(f"[pid={v.proc.pid}]", "kill")
        self.assert_covered(RED, BLUE)
        self.assert_keys_go_to_the_page(v, [red, blue])
        self.assertTrue(v.inspect(PAGE_LOCKED))

        # Unlocked, it is an ordinary window again, and the others get their keys.
        v.unlock()
        wait_for(v.views, 20, what="the unlocked page in an ordinary window")
        self.session.swaymsg("workspace", "1")
        self.session.swaymsg(f"[pid={red.pid}]", "focus")
        wait_for(lambda: self.colours_seen(RED), 20, what="the red window in view again")
        self.session.type("x")
        wait_for(lambda: red.received() == ["x"], 20, what="the red window to get a key")

    def test_another_programs_overlay_mapped_after_the_lock_stays_under_it(self):
        v = self.start_veilora()
        self.assertTrue(v.inspect(COUNT_KEYS))
        # Unlocked, such an overlay covers everything and takes the keys.
        before = self.victim(GREEN, overlay=True)
        wait_for(lambda: self.colours_seen(GREEN), 20, what="the overlay on screen")
        self.session.type("q")
        wait_for(lambda: before.received() == ["q"], 20, what="the overlay to get a key")
        before.stop()

        v.lock()
        self.assert_covered(GREEN)
        after = self.victim(GREEN, overlay=True)
        # sway keeps the keyboard and the top with the lock's surface, which
        # came first in the same layer; the keys go to the page, none to it.
        self.assert_keys_go_to_the_page(v, [after])
        self.assertEqual(self.colours_seen(GREEN), set(), "the later overlay shows over the lock")
        after.stop()
        self.assert_keys_go_to_the_page(v, [])
        self.assert_covered(GREEN)
        self.assertTrue(v.inspect(PAGE_LOCKED))


    def test_the_tray_item_locks_and_the_renderer_ending_keeps_the_cover(self):
        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)
        red = self.victim(RED)
        v = self.start_veilora()
        item = wait_for(tray.item, 30, what="the tray item on Wayland")
        wait_for(lambda: self.colours_seen(RED), 20, what="the red window beside the program's")
        item.click_item(TRAY_LOCK_ITEM)
        wait_for(lambda: v.inspect(PAGE_LOCKED), 20, what="the tray's lock item to lock")
        self.assert_covered(RED)
        # The page's renderer ends: the page is loaded again in the same
        # surface, locked, and the screen stays covered meanwhile.
        renderers = child_processes(v.proc.pid, "WebKitWebProces")
        self.assertTrue(renderers)
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: any("the page's renderer" in line for line in v.stderr_lines), 20,
                 what="the report of the ended renderer")
        self.assertFalse(self.colours_seen(RED))
        wait_for(lambda: v._answers(PAGE_LOCKED), 30, what="the page locked again after the reload")
        self.assertTrue(v.inspect(COUNT_KEYS))
        self.assert_keys_go_to_the_page(v, [red])
        self.assertFalse(self.colours_seen(RED))


    def test_the_portal_shortcut_locks_a_window_hidden_to_the_tray(self):
        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)
        portal = Portal(self.session, "ok")
        self.addCleanup(portal.stop)
        red = self.victim(RED)
        v = self.start_veilora()
        wait_for(tray.item, 30, what="the tray item")
        session_path = wait_for(lambda: [c["args"][0] for c in portal.calls() if c["method"] == "BindShortcuts"],
                                30, what="the shortcut bound")[0]
        # Closed from the compositor, the window goes to the tray.
        self.session.swaymsg(f"[pid={v.proc.pid}]", "kill")
        wait_for(lambda: not v.views(), 20, what="the window hidden to the tray")
        portal.emit("Activated", session_path, "lock")
        wait_for(lambda: v.inspect(PAGE_LOCKED), 20, what="the portal's shortcut to lock")
        self.assert_covered(RED)
        self.assertTrue(v.inspect(COUNT_KEYS))
        self.assert_keys_go_to_the_page(v, [red])


    def test_the_lock_command_locks_into_the_cover(self):
        # What a compositor's own key binding runs where no portal binds the hotkey.
        red = self.victim(RED)
        v = self.start_veilora()
        wait_for(lambda: self.colours_seen(RED), 20, what="the red window beside the program's")
        second = subprocess.run([v.binary, "--lock"], env=v.env, capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        wait_for(lambda: v.inspect(PAGE_LOCKED), 20, what="the running copy to lock")
        self.assert_covered(RED)
        self.assertEqual(v.views(), [])
        self.assertTrue(v.inspect(COUNT_KEYS))
        self.assert_keys_go_to_the_page(v, [red])


class SwayOutputsTest(unittest.TestCase):
    """Two outputs: the locked page on one, a cover on the other."""

    def setUp(self):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        try:
            self.session = SwaySession().start()
        except Unavailable as e:
            raise unittest.SkipTest(f"sway cannot run here: {e}")
        self.addCleanup(self.session.stop)

    def seen(self, colour, output):
        return colour in set(self.session.screenshot(output).grid(20))

    def test_every_output_is_covered_while_locked(self):
        s = self.session
        s.swaymsg("create_output")

        def two_outputs():
            names = [o["name"] for o in json.loads(s.swaymsg("-t", "get_outputs")) if o.get("active")]
            return names if len(names) == 2 else None
        outputs = wait_for(two_outputs, 20, what="a second output")
        s.swaymsg("focus", "output", outputs[0])
        v = WaylandVeilora(s)
        self.addCleanup(v.cleanup)
        v.start()
        other = outputs[1]
        wait_for(lambda: self.seen(EMPTY, other), 20, what="the empty second output")
        v.lock()
        wait_for(lambda: not self.seen(EMPTY, other), 20, what="a cover over the second output")
        self.assertEqual(len(set(s.screenshot(other).grid(40))), 1, "the cover is one colour")
        v.unlock()
        wait_for(lambda: self.seen(EMPTY, other), 20, what="the cover gone once unlocked")


class WestonXwaylandTest(unittest.TestCase):
    """A compositor without layer-shell: the program runs through Xwayland,
    as on an X11 desktop, and still locks full screen."""

    def setUp(self):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        try:
            self.session = WestonSession().start()
        except Unavailable as e:
            raise unittest.SkipTest(f"weston cannot run here: {e}")
        self.addCleanup(self.session.stop)

    def test_the_xwayland_path_locks(self):
        s = self.session
        v = Veilora(s, binary=INSPECT_BIN)
        self.addCleanup(v.cleanup)
        v.start(wait=False)
        def window():
            if v.proc.poll() is not None:
                raise AssertionError(f"veilora exited: {v.stderr_lines}")
            return [w for w in s.top_windows() if s.window_pid(w) == v.proc.pid and s.window_title(w) == "Veilora"]
        v.window = wait_for(window, 30, what="the Veilora window on Xwayland")[0]
        wait_for(lambda: WaylandVeilora._answers(v, PAGE_READY), 20, what="the page to load")
        self.assertNotEqual(s.client_geometry(v.window)[2:], s.size)
        WaylandVeilora.lock(v)
        wait_for(lambda: "FULLSCREEN" in s.states(v.window) and s.client_geometry(v.window)[2:] == s.size, 20,
                 what=f"the window full screen on Xwayland ({s.states(v.window)}, {s.client_geometry(v.window)})")


if __name__ == "__main__":
    unittest.main()
