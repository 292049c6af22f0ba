"""The window follows the page's lock state: read back from the X server while
a person clicks the page's lock button and types the PIN on its keypad."""

import os
import unittest

from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
SCREEN = (1280, 800)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LockWindowTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(size=SCREEN).start()
        self.addCleanup(self.session.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        # The page has reported its first state once the bridge has run.
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False,
                 what="the first report of the page")

    def lock_by_click(self):
        self.app.click("#btnLock")
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="the lock states")
        wait_for(lambda: self.app.geometry() == (0, 0) + SCREEN, what="the window covering the screen")

    def unlock_by_pin(self):
        self.app.type_pin(factory_pin())
        wait_for(lambda: not (LOCK_STATES & self.app.states()), what="the lock states cleared")

    def test_lock_and_unlock_restore_the_exact_placement(self):
        s = self.session
        cases = {
            "as created": lambda: None,
            "moved": lambda: s.xdotool("windowmove", str(self.app.window.id), "100", "60"),
            "resized": lambda: s.xdotool("windowsize", str(self.app.window.id), "500", "450"),
            "maximized": lambda: s.set_maximized(self.app.window, True),
        }
        for name, prepare in cases.items():
            with self.subTest(name):
                before_geometry = self.app.geometry()
                prepare()
                if name != "as created":
                    wait_for(lambda: self.app.geometry() != before_geometry, what=f"window {name}")
                s.settle(self.app.window)
                before = self.app.geometry()
                before_states = self.app.states()
                self.lock_by_click()
                self.assertTrue(self.app.locked())
                self.unlock_by_pin()
                wait_for(lambda: self.app.geometry() == before, what=f"the geometry {before} back")
                # The window manager may report the last state it drops a little later.
                wait_for(lambda: self.app.states() - {"FOCUSED"} == before_states - {"FOCUSED"},
                         what=f"the states {sorted(before_states - {'FOCUSED'})} back")
                self.assertFalse(self.app.locked())
                if name == "maximized":
                    s.set_maximized(self.app.window, False)

    def test_a_page_that_loads_locked_brings_the_window_to_full_screen(self):
        self.lock_by_click()
        self.app.stop()
        again = Veilora(self.session, binary=INSPECT_BIN, home=self.app.home)
        self.addCleanup(again.cleanup)
        again.start()
        wait_for(lambda: LOCK_STATES <= again.states(), what="locked at start")
        wait_for(lambda: again.geometry() == (0, 0) + SCREEN, what="full screen at start")
        self.assertTrue(again.inspect_wait("document.body.classList.contains('is-locked')"))

    def test_hide_to_tray_while_locked_keeps_the_states(self):
        self.lock_by_click()
        self.assertEqual(self.app.invoke("hide_to_tray"), ("ok", None))
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        self.assertIsNone(self.app.proc.poll())
        # The window manager drops the states of a withdrawn window; brought
        # back (here by a second start) it is locked as before.
        self.assertEqual(self.app.run_second().returncode, 0)
        wait_for(self.app.mapped, what="the window shown again")
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="the lock states back")
        wait_for(lambda: self.app.geometry() == (0, 0) + SCREEN, what="still full screen")
        self.assertTrue(self.app.locked())

    def test_bad_calls_change_nothing(self):
        before = (self.app.geometry(), self.app.states())
        kind, text = self.app.invoke("set_lock_state", {"locked": "true"})
        self.assertEqual(kind, "error")
        self.assertIn("locked", text)
        kind, text = self.app.invoke("plugin:window|set_always_on_top", {"value": True})
        self.assertEqual(kind, "error")
        self.assertIn("plugin:window|set_always_on_top", text)
        # Anything the window did would show up within the page's next round trip.
        self.app.invoke("no_such_command")
        self.assertEqual((self.app.geometry(), self.app.states()), before)


if __name__ == "__main__":
    unittest.main()
