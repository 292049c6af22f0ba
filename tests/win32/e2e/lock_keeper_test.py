"""While the page is locked, veilora.exe under wine puts back at once what
another program, the window manager or the user takes from the lock: the
top-most state, full screen, a restored window. Unlocked, the same changes
are left as they are. Changes come from the X side (wmctrl, xdotool, as the
window manager's menus and keys do) and from the Windows side (the test
helper calling SetWindowPos and ShowWindow on the window, as another
Windows program may). Wine 8 does not tell the window that the window
manager dropped its above state (the window stays WS_EX_TOPMOST for
Windows), so that change is made from the Windows side only."""

import subprocess
import unittest

from wine_e2e import HELPER_EXE, IDENTIFIER, DesktopSession, WineVeilora, wait_for

LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


class LockKeeperTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.session.settle(self.app.window)

    def lock(self, locked):
        self.assertEqual(self.app.invoke("set_lock_state", {"locked": locked}), (True, None))

    def covered(self):
        """The window as the lock has it, seen from X and from Windows."""
        if not (LOCKED_STATES <= self.app.states() and self.app.mapped()):
            return False
        if self.app.geometry() != (0, 0) + self.session.size:
            return False
        facts = self.app.facts()
        return (facts["topmost"] and not facts["framed"] and not facts["iconic"] and facts["visible"]
                and facts["window"] == facts["monitor"])

    def poke(self, change):
        done = subprocess.run(["wine", HELPER_EXE, "poke", IDENTIFIER + "-window", "Veilora", change],
                              env=self.session.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.stdout.strip(), "done", done.stderr)

    def wmctrl(self, *args):
        subprocess.run(["wmctrl", "-i", "-r", hex(self.app.window.id), *args], env=self.session.env,
                       check=True, capture_output=True, timeout=60)

    # What each change does to a window that keeps it: (name, make it, seen).
    def changes(self):
        s, app = self.session, self.app
        full = (0, 0) + s.size
        return [
            ("Windows: not top-most", lambda: self.poke("notopmost"), lambda: not app.facts()["topmost"]),
            ("Windows: minimized", lambda: self.poke("minimize"), lambda: app.facts()["iconic"]),
            ("Windows: moved and sized", lambda: self.poke("move"),
             lambda: app.facts()["window"][:2] == [100, 100]),
            ("X: minimized", lambda: s.xdotool("windowminimize", str(app.window.id)),
             lambda: app.facts()["iconic"]),
            ("X: full screen taken away", lambda: self.wmctrl("-b", "remove,fullscreen"),
             lambda: app.geometry() != full),
        ]

    def test_a_change_taken_from_the_lock_is_put_back(self):
        self.lock(True)
        wait_for(self.covered, what="the window covering the monitor")
        for name, change, _ in self.changes():
            with self.subTest(name):
                change()
                wait_for(self.covered, what=f"the window covering the monitor again after {name}")

    def test_a_taskbar_started_anew_gives_the_locked_window_no_button(self):
        self.lock(True)
        wait_for(self.covered, what="the window covering the monitor")
        # Explorer restarted: its new taskbar gives every window a button,
        # then tells the windows it is there.
        self.poke("addtab")
        wait_for(lambda: "SKIP_TASKBAR" not in self.app.states(), what="the button given back")
        self.poke("taskbar-created")
        wait_for(self.covered, what="the window off the taskbar again")

    def test_unlocked_the_same_changes_are_left_alone(self):
        self.lock(True)
        wait_for(self.covered, what="the window covering the monitor")
        self.lock(False)
        wait_for(lambda: not (LOCKED_STATES & self.app.states()), what="no lock state left")
        self.session.settle(self.app.window)
        for name, change, seen in self.changes():
            with self.subTest(name):
                if self.app.facts()["iconic"]:
                    self.poke("restore")
                    wait_for(lambda: not self.app.facts()["iconic"], what="the window restored")
                self.session.settle(self.app.window)
                change()
                wait_for(seen, what=f"{name} seen by Windows")
                # Given time to come back, it does not: a later round trip
                # through the window's own thread sees it still.
                self.session.settle(self.app.window)
                self.app.facts()
                self.assertTrue(seen(), name)
                self.assertFalse({"ABOVE", "FULLSCREEN"} & self.app.states(), name)


if __name__ == "__main__":
    unittest.main()
