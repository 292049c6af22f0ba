"""The lock window policy of veilora.exe under wine, driven by the page's
command set_lock_state (through the inspection channel: the stand-in has no
page), read from the X server and from Windows."""

import unittest

from wine_e2e import DesktopSession, WineVeilora, wait_for

LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


class LockPolicyTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.session.start_trayer()
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.session.settle(self.app.window)
        self.before = self.app.geometry()

    def lock(self, locked):
        self.assertEqual(self.app.invoke("set_lock_state", {"locked": locked}), (True, None))

    def wait_locked(self):
        s = self.session
        wait_for(lambda: LOCKED_STATES <= self.app.states(), what="above, full screen and off the taskbar")
        wait_for(lambda: self.app.geometry() == (0, 0) + s.size, what="the window over the whole monitor")
        facts = self.app.facts()
        self.assertTrue(facts["topmost"])
        self.assertFalse(facts["framed"])
        self.assertEqual(facts["window"], facts["monitor"])

    def wait_unlocked(self, geometry):
        wait_for(lambda: not (LOCKED_STATES & self.app.states()), what="no lock state left")
        wait_for(lambda: self.app.geometry() == geometry, what=f"the geometry {geometry} back")
        facts = self.app.facts()
        self.assertFalse(facts["topmost"])
        self.assertTrue(facts["framed"])

    def test_lock_then_unlock_gives_back_the_exact_geometry(self):
        s = self.session
        # Somewhere of the user's own first, so "back" means something.
        s.xdotool("windowmove", str(self.app.window.id), "137", "91")
        s.xdotool("windowsize", str(self.app.window.id), "651", "503")
        s.settle(self.app.window)
        before = self.app.geometry()
        self.assertNotEqual(before[2:], (760, 620))
        placement = self.app.facts()["normal_position"]

        self.lock(True)
        self.wait_locked()
        wait_for(self.app.has_focus, what="the locked window focused")
        # A second lock changes nothing, and above all does not save the
        # full-screen placement as the one to go back to.
        self.lock(True)
        self.wait_locked()

        self.lock(False)
        self.wait_unlocked(before)
        self.assertEqual(self.app.facts()["normal_position"], placement)
        wait_for(self.app.has_focus, what="the unlocked window focused")

    def test_a_maximized_window_comes_back_maximized(self):
        s = self.session
        s.set_maximized(self.app.window, True)
        s.settle(self.app.window)
        maximized = self.app.geometry()
        wait_for(lambda: self.app.facts()["zoomed"], what="Windows to see the window maximized")
        self.lock(True)
        self.wait_locked()
        self.lock(False)
        self.wait_unlocked(maximized)
        self.assertTrue(self.app.facts()["zoomed"])

    def test_hide_to_tray_while_locked_keeps_the_states_and_unlock_shows_it(self):
        self.lock(True)
        self.wait_locked()
        self.assertEqual(self.app.invoke("hide_to_tray"), (True, None))
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        facts = self.app.facts()
        self.assertFalse(facts["visible"])
        self.assertTrue(facts["topmost"])
        self.assertFalse(facts["framed"])
        # Unlocked while hidden: shown, brought forward, and back to where it
        # was before the lock.
        self.lock(False)
        wait_for(self.app.forward, what="the window shown and forward")
        self.wait_unlocked(self.before)

    def test_bad_calls_change_nothing(self):
        before = self.app.geometry()
        for args in ({"locked": "true"}, {"locked": 1}, {}, {"locked": None}):
            ok, value = self.app.invoke("set_lock_state", args)
            self.assertFalse(ok, args)
            self.assertIn("locked", value)
        ok, value = self.app.invoke("no_such_command")
        self.assertFalse(ok)
        self.assertEqual(self.app.geometry(), before)
        self.assertFalse(LOCKED_STATES & self.app.states())
        self.assertFalse(self.app.facts()["topmost"])


if __name__ == "__main__":
    unittest.main()
