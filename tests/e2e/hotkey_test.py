"""The global lock hotkey with the real binary: real key presses through XTest
(xdotool), window states read from the X server, the page read through the
test build's inspection channel."""

import os
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, XK, error as xerror
from Xlib.ext import record
from Xlib.protocol import rq
from Xlib import display as xdisplay

from tray_host import TrayHost
from veilora_e2e import INSPECT_BIN, Session, Veilora, wait_for

LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
TRAY_LOCK_ITEM = "\u7acb\u5373\u9501\u5b9a\u3000Ctrl+Alt+L"  # 立即锁定, U+3000, Ctrl+Alt+L
X_GRAB_KEY, X_UNGRAB_KEY = 33, 34  # the core protocol's request codes
UNAVAILABLE_LINE = "global shortcut unavailable: ctrl+alt+l is already grabbed by another program"

PAGE_READY = "document.readyState !== 'loading' && !!document.getElementById('btnLock')"
PAGE_LOCKED = "document.body.classList.contains('is-locked')"
# Counts every click on the lock button: the lock trigger script clicks it once
# per lock attempt, whether or not the page is already locked.
COUNT_LOCK_CLICKS = ("(function(){window.__lockClicks=0;document.getElementById('btnLock')"
                     ".addEventListener('click',function(){window.__lockClicks++;});return true;})()")
LOCK_CLICKS = "window.__lockClicks"


def hide(v):
    v.session.close_window(v.window)
    wait_for(lambda: not v.mapped(), 30, what="the window to hide")


class InspectedVeilora(Veilora):
    """The test build, with its inspection channel."""

    def __init__(self, session, **kw):
        super().__init__(session, binary=INSPECT_BIN, **kw)

    def start(self, wait=True):
        super().start(wait=False)
        if wait:
            self.wait_window()
            wait_for(lambda: self._ready(), 20, what="the page to load")
        return self

    def _ready(self):
        try:
            return self.page(PAGE_READY)
        except (OSError, AssertionError):
            return False

    def page(self, expression):
        return self.inspect(expression)


class Recording:
    """An X RECORD context over every client, read on a thread of its own;
    `ranges` names what is recorded (the context's other ranges stay empty)."""

    def __init__(self, display_name, **ranges):
        self.data_display = xdisplay.Display(display_name)
        self.control = xdisplay.Display(display_name)
        recorded = {"core_requests": (0, 0), "core_replies": (0, 0),
                    "ext_requests": (0, 0, 0, 0), "ext_replies": (0, 0, 0, 0),
                    "delivered_events": (0, 0), "device_events": (0, 0),
                    "errors": (0, 0), "client_started": False, "client_died": False}
        recorded.update(ranges)
        self.context = self.control.record_create_context(0, [record.AllClients], [recorded])
        self.control.sync()
        self.started = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        # Whatever a test does next is recorded.
        if not self.started.wait(10):
            raise AssertionError("the X server did not start recording")

    def _run(self):
        self.data_display.record_enable_context(self.context, self._on_any_reply)

    def _on_any_reply(self, reply):
        if reply.category == record.StartOfData:
            self.started.set()
        else:
            self._on_reply(reply)

    def _on_reply(self, reply):
        raise NotImplementedError

    def close(self):
        self.control.record_disable_context(self.context)
        self.control.sync()
        self.thread.join(5)
        self.control.record_free_context(self.context)
        self.control.close()
        self.data_display.close()


class KeyRecorder(Recording):
    """Counts the key events the X server takes from the devices, whoever
    they go to, so a test can tell that the server repeated a held key."""

    def __init__(self, display_name):
        self.counts = {}
        super().__init__(display_name, device_events=(X.KeyPress, X.KeyRelease))

    def _on_reply(self, reply):
        data = reply.data
        while data:
            ev, data = rq.EventField(None).parse_binary_value(data, self.data_display.display, None, None)
            key = (ev.type, ev.detail)
            self.counts[key] = self.counts.get(key, 0) + 1

    def presses(self, keycode):
        return self.counts.get((X.KeyPress, keycode), 0)


class RequestRecorder(Recording):
    """Lists, in order, the key grab requests (GrabKey, UngrabKey) and the
    requests of the extension `extension` that clients make: (the client's
    resource id base, the major opcode, the request's second byte, which is
    the key code of a grab request)."""

    def __init__(self, display_name, extension):
        self.requests = []
        super().__init__(display_name, core_requests=(X_GRAB_KEY, X_UNGRAB_KEY),
                         ext_requests=(extension, extension, 0, 255))

    def _on_reply(self, reply):
        if reply.category == record.FromClient:
            self.requests.append((reply.id_base, reply.data[0], reply.data[1]))

    def of(self, client, major):
        return [r for r in list(self.requests) if r[0] == client and r[1] == major]


class HotkeyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        cls.session = Session().start()
        cls.keycode_l = cls.session.x.keysym_to_keycode(XK.string_to_keysym("l"))

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def setUp(self):
        self.helpers = []

    def tearDown(self):
        self.stop_helpers()

    def stop_helpers(self):
        for helper in reversed(self.helpers):
            if helper.poll() is None:
                helper.terminate()
                helper.wait(5)
        self.helpers = []

    def start_veilora(self):
        v = InspectedVeilora(self.session)
        self.addCleanup(v.cleanup)
        v.start()
        return v

    def helper(self, argv, **kw):
        p = self.session.spawn(argv, **kw)
        self.helpers.append(p)
        return p

    # ------------------------------------------------------------ X helpers

    def stacking(self):
        s = self.session
        prop = s.root.get_full_property(s.atom("_NET_CLIENT_LIST_STACKING"), X.AnyPropertyType)
        return list(prop.value) if prop else []

    def start_cover(self):
        """An xlogo window in front of everything, with the keyboard focus."""
        self.helper(["xlogo"])

        def find():
            for w in self.session.client_windows():
                try:
                    cls = w.get_wm_class()
                except xerror.XError:
                    continue
                if cls and "xlogo" in cls:
                    return w
            return None
        cover = wait_for(find, 30, what="the xlogo window")
        self.session.xdotool("windowactivate", "--sync", str(cover.id))
        wait_for(lambda: self.session.focus_window() == cover.id, 30, what="xlogo to take the focus")
        return cover

    def assert_forward_and_locked(self, v):
        wait_for(lambda: v.mapped() and LOCKED_STATES <= v.states(), 30,
                 what=f"the window to be shown full screen and on top (states {v.states()})")
        wait_for(v.has_focus, 30, what="the window to take the focus")
        self.assertEqual(self.stacking()[-1], v.window.id, "the window is not in front")
        self.assertEqual(v.geometry()[2:], self.session.size)
        self.assertTrue(v.page(PAGE_LOCKED))

    # ------------------------------------------------------------ tests

    def test_press_brings_the_window_forward_and_locks_the_page(self):
        def minimized(v):
            self.session.xdotool("windowminimize", "--sync", str(v.window.id))
            wait_for(lambda: self.session.wm_state(v.window) == 3, 30, what="the window to minimize")

        def covered(v):
            cover = self.start_cover()
            order = self.stacking()
            self.assertLess(order.index(v.window.id), order.index(cover.id))

        for name, prepare in (("hidden", hide), ("minimized", minimized), ("covered", covered)):
            with self.subTest(name):
                v = self.start_veilora()
                try:
                    prepare(v)
                    self.assertFalse(v.page(PAGE_LOCKED))
                    self.session.xdotool("key", "ctrl+alt+l")
                    self.assert_forward_and_locked(v)
                    self.assertEqual(self.session.wm_state(v.window), 1)
                finally:
                    v.cleanup()
                    self.stop_helpers()

    def test_press_locks_with_caps_lock_or_num_lock_on(self):
        for lock_key in ("Caps_Lock", "Num_Lock"):
            with self.subTest(lock_key):
                v = self.start_veilora()
                self.session.xdotool("key", lock_key)
                try:
                    hide(v)
                    self.session.xdotool("key", "ctrl+alt+l")
                    self.assert_forward_and_locked(v)
                finally:
                    self.session.xdotool("key", lock_key)
                    v.cleanup()

    def test_holding_the_keys_is_one_lock_attempt(self):
        v = self.start_veilora()
        hide(v)
        self.assertTrue(v.page(COUNT_LOCK_CLICKS))
        recorder = KeyRecorder(self.session.env["DISPLAY"])
        try:
            self.session.xdotool("keydown", "ctrl+alt+l")
            try:
                self.assert_forward_and_locked(v)
                # Held on: the X server keeps repeating the press meanwhile.
                wait_for(lambda: recorder.presses(self.keycode_l) >= 20, 30,
                         what="the X server to repeat the held key")
            finally:
                self.session.xdotool("keyup", "ctrl+alt+l")
            wait_for(lambda: (X.KeyRelease, self.keycode_l) in recorder.counts, 30,
                     what="the release")
        finally:
            recorder.close()
        self.assertGreaterEqual(recorder.presses(self.keycode_l), 20)
        # The page is evaluated after the release reached the program (the
        # inspection channel is served by the same event loop, in order).
        self.assertEqual(v.page(LOCK_CLICKS), 1)
        # A new real press is a new attempt; the locked page stays locked.
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: v.page(LOCK_CLICKS) == 2, 30, what="the second press")
        self.assertTrue(v.page(PAGE_LOCKED))
        self.assertTrue(LOCKED_STATES <= v.states())

    def test_other_combinations_do_nothing(self):
        v = self.start_veilora()
        hide(v)
        self.assertTrue(v.page(COUNT_LOCK_CLICKS))
        for combination in ("ctrl+shift+alt+l", "ctrl+l", "alt+l", "ctrl+alt+k", "super+ctrl+alt+l"):
            self.session.xdotool("key", combination)
        # The real combination last: once it has locked, everything typed
        # before it has been through the program too.
        self.session.xdotool("key", "ctrl+alt+l")
        self.assert_forward_and_locked(v)
        self.assertEqual(v.page(LOCK_CLICKS), 1)

    def test_combination_taken_by_another_program(self):
        home = tempfile.mkdtemp(prefix="veilora-xbindkeys-")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", home]))
        pressed = os.path.join(home, "pressed")
        rc = os.path.join(home, "xbindkeysrc")
        with open(rc, "w") as f:
            f.write(f'"touch {pressed}"\n    control+alt + l\n')
        self.helper(["xbindkeys", "-n", "-f", rc], env=dict(self.session.env, HOME=home))

        # Seen by pressing the key until xbindkeys answers: a probe that took
        # the grab itself would make xbindkeys' own grab fail when they meet.
        def xbindkeys_has_the_key():
            self.session.xdotool("key", "ctrl+alt+l")
            again = time.monotonic() + 0.5   # the next press, if this one found no grab
            while time.monotonic() < again and not os.path.exists(pressed):
                time.sleep(0.02)
            return os.path.exists(pressed)
        wait_for(xbindkeys_has_the_key, 30, what="xbindkeys to grab ctrl+alt+l")
        os.remove(pressed)

        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)

        v = self.start_veilora()
        wait_for(lambda: UNAVAILABLE_LINE in v.stderr_lines, 30, what="the stderr line")
        self.assertTrue(v.mapped(), "start-up did not go on to show the window")
        self.assertFalse(v.page(PAGE_LOCKED))

        # The key belongs to xbindkeys now and does nothing for the program.
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: os.path.exists(pressed), 30, what="xbindkeys to get the key")
        self.assertFalse(v.page(PAGE_LOCKED))
        self.assertFalse(LOCKED_STATES & v.states())

        # The tray's lock item still works.
        item = wait_for(tray.item, 30, what="the tray icon to register")
        item.click_item(TRAY_LOCK_ITEM)
        self.assert_forward_and_locked(v)

        v.stop()
        prefixed = [line for line in v.stderr_lines if line.startswith("global shortcut unavailable: ")]
        self.assertEqual(prefixed, [UNAVAILABLE_LINE])


class KeyboardMapChangeTest(unittest.TestCase):
    """The hotkey follows the keyboard map while the program runs: a new
    layout moves the L key, a new modifier map moves Alt. Each test has a
    session of its own, so no changed map outlives it."""

    def setUp(self):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        self.session = Session().start()
        self.addCleanup(self.session.stop)
        self.v = InspectedVeilora(self.session)
        self.addCleanup(self.v.cleanup)
        self.v.start()
        hide(self.v)
        self.assertTrue(self.v.page(COUNT_LOCK_CLICKS))

    def fresh_display(self):
        """A new connection, which reads the keyboard map as it is now."""
        d = xdisplay.Display(self.session.env["DISPLAY"])
        self.addCleanup(d.close)
        return d

    def keycode(self, name):
        d = xdisplay.Display(self.session.env["DISPLAY"])
        try:
            return d.keysym_to_keycode(XK.string_to_keysym(name))
        finally:
            d.close()

    def grabbed_elsewhere(self, keycode, mods):
        """Whether another client holds a grab of `keycode` with `mods` on the root."""
        if not hasattr(self, "probe"):
            self.probe = self.fresh_display()
        d = self.probe
        catch = xerror.CatchError(xerror.BadAccess)
        d.screen().root.grab_key(keycode, mods, False, X.GrabModeAsync, X.GrabModeAsync, onerror=catch)
        d.sync()
        if catch.get_error():
            return True
        d.screen().root.ungrab_key(keycode, mods)
        d.sync()
        return False

    def assert_grab_moved(self, old, new):
        """The program's grab is at `new` (key code, modifiers) and no longer at `old`."""
        wait_for(lambda: self.grabbed_elsewhere(*new), 30, what=f"the grab at {new}")
        self.assertFalse(self.grabbed_elsewhere(*old), f"the old grab at {old} is let go")

    def assert_locks_once(self):
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: self.v.mapped() and LOCKED_STATES <= self.v.states(), 30,
                 what=f"the window locked by the hotkey (states {self.v.states()})")
        self.assertTrue(self.v.page(PAGE_LOCKED))
        self.assertEqual(self.v.page(LOCK_CLICKS), 1)

    def test_a_new_layout_moves_the_grab_with_the_key(self):
        ctrl_alt = X.ControlMask | X.Mod1Mask
        old = self.keycode("l")
        self.assertTrue(self.grabbed_elsewhere(old, ctrl_alt))
        subprocess.run(["setxkbmap", "-layout", "us", "-variant", "dvorak"], env=self.session.env,
                       check=True, capture_output=True)
        wait_for(lambda: self.keycode("l") != old, 30, what="the new layout")
        self.assert_grab_moved((old, ctrl_alt), (self.keycode("l"), ctrl_alt))
        self.assert_locks_once()

    def test_a_map_change_that_leaves_the_key_in_place_keeps_the_grab(self):
        # Letting go and grabbing again at every change (the server follows
        # another keyboard, a key is added) would leave a moment in which
        # Ctrl+Alt+L reaches the focused program.
        d = self.fresh_display()
        program = self.v.window.id & ~d.display.info.resource_id_mask
        xkb = d.query_extension("XKEYBOARD").major_opcode
        first, count = d.display.info.min_keycode, d.display.info.max_keycode - d.display.info.min_keycode + 1
        spare = max(first + i for i, syms in enumerate(d.get_keyboard_mapping(first, count)) if not any(syms))
        recorder = RequestRecorder(self.session.env["DISPLAY"], xkb)
        self.addCleanup(recorder.close)
        d.change_keyboard_mapping(spare, [(XK.string_to_keysym("F20"),)])
        d.sync()
        # The program reads the new map (XKB) when it works its grabs out again.
        wait_for(lambda: recorder.of(program, xkb), 30, what="the program to read the new map")
        self.v.page("1")  # a round trip through the program's loop, where the grabs are renewed
        self.assertTrue(self.grabbed_elsewhere(self.keycode("l"), X.ControlMask | X.Mod1Mask))
        self.assertEqual(recorder.of(program, X_UNGRAB_KEY), [], "the grab was let go")
        self.assertEqual(recorder.of(program, X_GRAB_KEY), [], "the key was grabbed again")
        self.assert_locks_once()

    def test_a_new_modifier_map_moves_the_grab_with_alt(self):
        d = self.fresh_display()
        mapping = [list(keys) for keys in d.get_modifier_mapping()]
        alt_keys = [k for k in mapping[3] if k]  # Mod1
        self.assertTrue(alt_keys, "Alt sits on Mod1 at first")
        mapping[3] = []
        mapping[5] = alt_keys + [k for k in mapping[5] if k]  # Mod3
        width = max(len(keys) for keys in mapping)
        self.assertEqual(d.set_modifier_mapping([keys + [0] * (width - len(keys)) for keys in mapping]),
                         X.MappingSuccess)
        d.sync()
        code = self.keycode("l")
        self.assert_grab_moved((code, X.ControlMask | X.Mod1Mask), (code, X.ControlMask | X.Mod3Mask))
        self.assert_locks_once()

if __name__ == "__main__":
    unittest.main()
