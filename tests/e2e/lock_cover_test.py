"""The cover stays on while the page is locked, tried as a person at the
keyboard would take it off: window-manager commands from another program
(wmctrl, xdotool), the window manager's own window menu and desktop keys.
Window states, desktops and stacking are read back from the X server."""

import os
import subprocess
import unittest

from Xlib import X, display as xdisplay
from Xlib.error import XError

from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

SCREEN = (1280, 800)
LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
ALL_DESKTOPS = 0xFFFFFFFF


class PropertyWatch:
    """Counts PropertyNotify events of one window's properties, on a
    connection of its own, so a state that was taken away and put back at
    once is still seen to have changed."""

    def __init__(self, session, window_id):
        self.x = xdisplay.Display(session.env["DISPLAY"])
        self.window = self.x.create_resource_object("window", window_id)
        self.window.change_attributes(event_mask=X.PropertyChangeMask)
        self.x.sync()
        self.counts = {}

    def count(self, name):
        while self.x.pending_events():
            ev = self.x.next_event()
            if ev.type == X.PropertyNotify:
                atom = self.x.get_atom_name(ev.atom)
                self.counts[atom] = self.counts.get(atom, 0) + 1
        return self.counts.get(name, 0)

    def close(self):
        self.x.close()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class CoverTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(size=SCREEN).start()
        self.addCleanup(self.session.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False,
                 what="the first report of the page")

    # ------------------------------------------------------------ readings

    def cardinal(self, window, name):
        try:
            prop = window.get_full_property(self.session.atom(name), X.AnyPropertyType)
        except XError:
            return None
        return prop.value[0] & 0xFFFFFFFF if prop else None

    def window_desktop(self):
        return self.cardinal(self.app.window, "_NET_WM_DESKTOP")

    def current_desktop(self):
        return self.cardinal(self.session.root, "_NET_CURRENT_DESKTOP")

    def on_top(self):
        prop = self.session.root.get_full_property(self.session.atom("_NET_CLIENT_LIST_STACKING"),
                                                   X.AnyPropertyType)
        return bool(prop) and prop.value[-1] == self.app.window.id

    def covering(self):
        """Everything the locked window policy asks for, as the X server has it."""
        states = self.app.states()
        return (LOCK_STATES <= states and "HIDDEN" not in states
                and self.window_desktop() == ALL_DESKTOPS
                and self.app.mapped() and self.session.wm_state(self.app.window) == 1
                and self.app.geometry() == (0, 0) + SCREEN and self.on_top())

    def plain(self):
        """Unlocked: none of the lock states, on the desktop in view."""
        return (not (LOCK_STATES & self.app.states()) and self.app.mapped()
                and self.window_desktop() == self.current_desktop())

    def readings(self):
        return dict(states=sorted(self.app.states()), desktop=self.window_desktop(),
                    mapped=self.app.mapped(), wm_state=self.session.wm_state(self.app.window),
                    geometry=self.app.geometry(), on_top=self.on_top())

    def wait_covering(self, what):
        try:
            wait_for(self.covering, what=f"the cover back after {what}")
        except AssertionError as e:
            raise AssertionError(f"{e}: {self.readings()}") from None

    # ------------------------------------------------------------ actions

    def lock(self):
        self.app.click("#btnLock")
        self.wait_covering("the lock")
        wait_for(self.app.has_focus, what="the locked window focused")

    def wmctrl(self, *args):
        subprocess.run(["wmctrl", "-i", "-r", str(self.app.window.id), *args], env=self.session.env,
                       check=True, capture_output=True)

    def frame(self):
        w = self.app.window
        while True:
            parent = w.query_tree().parent
            if parent.id == self.session.root.id:
                return w
            w = parent

    def menus_open(self):
        """Mapped top-level windows of the window manager other than our
        window's frame: its menus."""
        frame = self.frame()
        mask = self.session.x.display.info.resource_id_mask
        count = 0
        for w in self.session.root.query_tree().children:
            try:
                viewable = w.get_attributes().map_state == X.IsViewable
            except XError:
                continue
            if viewable and w.id != frame.id and (w.id & ~mask) == (frame.id & ~mask):
                count += 1
        return count

    def window_menu(self, *path):
        """Opens the window menu (Alt+Space) and walks it with the keys `path`;
        each Right opens a submenu, the last key chooses."""
        closed = self.menus_open()
        self.session.xdotool("key", "alt+space")
        wait_for(lambda: self.menus_open() > closed, what="the window menu")
        depth = closed + 1
        for key in path:
            self.session.xdotool("key", key)
            if key == "Right":
                depth += 1
                wait_for(lambda: self.menus_open() >= depth, what="the submenu")
        wait_for(lambda: self.menus_open() == closed, what="the menu closed")

    # ------------------------------------------------------------ attacks

    def test_window_manager_commands_do_not_take_the_cover_off(self):
        # (what the attacker does, the property it changes)
        attacks = {
            "wmctrl -b remove,fullscreen": (lambda: self.wmctrl("-b", "remove,fullscreen"), "_NET_WM_STATE"),
            "wmctrl -b remove,above": (lambda: self.wmctrl("-b", "remove,above"), "_NET_WM_STATE"),
            "wmctrl -b remove,skip_taskbar": (lambda: self.wmctrl("-b", "remove,skip_taskbar"),
                                              "_NET_WM_STATE"),
            "window menu Layer > Normal": (lambda: self.window_menu("Down", "Down", "Right", "Down", "Return"),
                                           "_NET_WM_STATE"),
            "xdotool windowminimize": (
                lambda: self.session.xdotool("windowminimize", str(self.app.window.id)), "_NET_WM_STATE"),
            "wmctrl -t 1 (moved to another desktop)": (lambda: self.wmctrl("-t", "1"), "_NET_WM_DESKTOP"),
            "window menu Send to desktop > 2": (lambda: self.window_menu("Down", "Right", "Down", "Return"),
                                                "_NET_WM_DESKTOP"),
        }
        self.lock()
        for name, (attack, changed) in attacks.items():
            with self.subTest(name):
                watch = PropertyWatch(self.session, self.app.window.id)
                try:
                    attack()
                    # Taken away and put back: the property changed at least twice.
                    wait_for(lambda: watch.count(changed) >= 2, 30, what=f"{changed} changed by {name}")
                finally:
                    watch.close()
                self.wait_covering(name)
                wait_for(self.app.has_focus, what=f"the focus back after {name}")
                self.assertTrue(self.app.locked())

    def test_a_desktop_switch_does_not_leave_the_screen_uncovered(self):
        self.lock()
        switches = {
            "Ctrl+Alt+Right": (lambda: self.session.xdotool("key", "ctrl+alt+Right"), 1),
            "wmctrl -s 2": (lambda: subprocess.run(["wmctrl", "-s", "2"], env=self.session.env, check=True), 2),
            "Ctrl+Alt+Left": (lambda: self.session.xdotool("key", "ctrl+alt+Left"), 1),
        }
        for name, (switch, desktop) in switches.items():
            with self.subTest(name):
                switch()
                wait_for(lambda: self.current_desktop() == desktop, what=f"desktop {desktop} in view")
                self.wait_covering(name)
                self.assertTrue(self.app.locked())

    def test_a_second_start_after_an_unmap_brings_the_cover_back(self):
        self.lock()
        self.session.xdotool("windowunmap", str(self.app.window.id))
        # The window manager lets go of the window and forgets its states. The
        # program may see a lock state go with it and put the whole cover back
        # before a reading catches the window withdrawn: that is the outcome the
        # second start must give as well.
        wait_for(lambda: (not self.app.mapped() and self.session.wm_state(self.app.window) in (None, 0))
                 or self.covering(), what="the window withdrawn")
        self.assertEqual(self.app.run_second().returncode, 0)
        self.wait_covering("a second start")
        wait_for(self.app.has_focus, what="the window focused")
        self.assertTrue(self.app.locked())

    def test_only_the_unlock_and_hiding_take_the_cover_down(self):
        self.lock()
        self.wmctrl("-b", "remove,fullscreen")
        self.wait_covering("full screen removed")
        # The close button leaves the locked window up; the page's
        # hide_to_tray hides it, and it stays hidden.
        self.session.close_window(self.app.window)
        self.app.inspect("1")  # a round trip through the program's loop
        self.wait_covering("a close request")
        self.assertEqual(self.app.invoke("hide_to_tray"), ("ok", None))
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        self.app.inspect("1")  # a round trip through the program's loop
        self.assertFalse(self.app.mapped())
        self.assertEqual(self.app.run_second().returncode, 0)
        self.wait_covering("showing it again")
        # The unlock gives a plain window back, on the desktop in view only.
        self.app.type_pin(factory_pin())
        wait_for(self.plain, what="the cover taken down by the unlock")
        self.assertFalse(self.app.locked())
        # Unlocked, what the window manager is asked to do stays done.
        self.wmctrl("-b", "add,above")
        wait_for(lambda: "ABOVE" in self.app.states(), what="above added by wmctrl")
        self.wmctrl("-b", "remove,above")
        wait_for(lambda: "ABOVE" not in self.app.states(), what="above removed by wmctrl")
        self.app.inspect("1")
        self.assertNotIn("ABOVE", self.app.states())

    def test_activation_fetches_the_window_from_another_desktop(self):
        # Unlocked, on another desktop: a second start brings it to the desktop in view.
        self.wmctrl("-t", "1")
        wait_for(lambda: self.window_desktop() == 1 and not self.app.mapped(),
                 what="the window on desktop 2, out of view")
        self.assertEqual(self.app.run_second().returncode, 0)
        wait_for(lambda: self.window_desktop() == self.current_desktop() == 0 and self.app.mapped(),
                 what="the window on the desktop in view")
        wait_for(self.app.has_focus, what="the window focused")
        # Again, and the hotkey brings it and locks.
        self.wmctrl("-t", "2")
        wait_for(lambda: self.window_desktop() == 2 and not self.app.mapped(),
                 what="the window on desktop 3, out of view")
        self.session.xdotool("key", "ctrl+alt+l")
        self.wait_covering("the hotkey")
        self.assertTrue(self.app.locked())
        self.assertEqual(self.current_desktop(), 0)


if __name__ == "__main__":
    unittest.main()
