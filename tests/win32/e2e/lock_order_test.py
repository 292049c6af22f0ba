"""The order of a lock in veilora.exe under wine: the page locks first and the
window comes into view only full screen and on top, never at its own size
first. The stand-in page holds its answers to the scripts the program runs
until the test gives them (VEILORA_STAND_IN_HOLDS_ANSWERS), and the test
plays the page's report of its lock through the inspection channel, so each
step is seen in the order the program takes it: the scripts it ran, what
Windows says of the window, what the X server shows."""

import unittest

from wine_e2e import LOCK_TRIGGER_SCRIPT, DesktopSession, Helper, WineVeilora, wait_for

LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


class LockOrderTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.session.start_trayer()
        self.app = WineVeilora(self.session, env={"VEILORA_STAND_IN_HOLDS_ANSWERS": "1"})
        self.addCleanup(self.app.stop)
        self.app.start(wait=False)
        wait_for(lambda: self.inspectable(), 60, what="the inspection channel")

    def inspectable(self):
        try:
            return self.app.facts() is not None
        except (OSError, AssertionError, ValueError):
            return False

    def report(self, locked):
        """The page's report of its lock state, as its bridge sends it."""
        self.assertEqual(self.app.invoke("set_lock_state", {"locked": locked}), (True, None))

    def assert_full_screen_when_first_seen(self):
        window = self.app.wait_window()
        self.assertEqual(self.session.client_geometry(window), (0, 0) + self.session.size)
        self.assertTrue(self.app.facts()["topmost"])

    def test_a_start_shows_nothing_until_the_page_reports_and_a_locked_one_comes_up_full_screen(self):
        # The page has loaded but not reported: the window is made and hidden.
        facts = self.app.facts()
        self.assertFalse(facts["visible"])
        self.assertEqual([w for w in self.session.windows_of(self.app.proc.pid)
                          if self.session.window_title(w) == "Veilora"], [])
        self.report(True)
        self.assert_full_screen_when_first_seen()
        wait_for(lambda: LOCKED_STATES <= self.app.states(), what="the lock states")

    def test_a_hotkey_lock_from_hidden_shows_the_window_only_once_the_page_has_locked(self):
        self.report(False)
        self.app.wait_window()
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        other = Helper(self.session, "window", "Another program")  # wine takes the key only then
        self.addCleanup(other.stop)
        wait_for(lambda: self.session.focus_window(), what="the other program focused")
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: LOCK_TRIGGER_SCRIPT in self.app.evals(), what="the lock trigger run")
        # The trigger ran where the window is: hidden, and it stays so until
        # the page has locked.
        self.assertFalse(self.app.facts()["visible"], "shown before the page locked")
        self.report(True)
        wait_for(lambda: self.app.facts()["visible"], what="the window shown by the page's report")
        facts = self.app.facts()
        self.assertEqual(facts["window"], facts["monitor"], "shown full screen, not at its own size")
        self.assertTrue(facts["topmost"])
        wait_for(lambda: self.app.geometry() == (0, 0) + self.session.size and self.app.mapped(),
                 what="full screen on the X server")
        # The page's answer to the trigger (and to the cover's question
        # whether it has drawn) then brings the window forward.
        self.assertGreaterEqual(self.app.inspect("answer_evals"), 1)
        wait_for(self.app.forward, what="the window forward")

    def test_a_page_that_does_not_lock_is_brought_forward_once_it_has_answered(self):
        self.report(False)
        self.app.wait_window()
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        other = Helper(self.session, "window", "Another program")
        self.addCleanup(other.stop)
        wait_for(lambda: self.session.focus_window(), what="the other program focused")
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: LOCK_TRIGGER_SCRIPT in self.app.evals(), what="the lock trigger run")
        self.assertFalse(self.app.facts()["visible"])
        # Still loading, say: it answers without a report.
        self.assertGreaterEqual(self.app.inspect("answer_evals"), 1)
        wait_for(self.app.forward, what="the window forward as it was")
        self.assertFalse(self.app.facts()["topmost"])


if __name__ == "__main__":
    unittest.main()
