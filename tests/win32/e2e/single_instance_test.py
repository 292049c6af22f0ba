"""One copy of veilora.exe per session, under wine: a second start hands off
to the running copy (named mutex, receiver window, WM_COPYDATA) and ends
with status 0; the running copy's window comes forward."""

import os
import signal
import subprocess
import unittest

from wine_e2e import HELPER_EXE, IDENTIFIER, DesktopSession, Helper, WineVeilora, wait_for


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.session.start_trayer()
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.session.settle(self.app.window)

    def second_start(self, args=()):
        """A second start, which must leave no window and no icon behind."""
        windows = {w.id for w in self.session.client_windows()} | {self.app.window.id}
        icons = len(self.session.docked_icons())
        second = self.app.run_second(args=args)
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        self.assertEqual(second.stdout, b"")
        self.assertEqual(second.stderr, b"")
        self.assertEqual({w.id for w in self.session.client_windows()} - windows, set())
        self.assertEqual(len(self.session.docked_icons()), icons)
        return second

    def test_a_second_start_brings_the_hidden_window_back_where_it_was(self):
        before = self.app.geometry()
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        # --show is the plain start's hand-off (other arguments are refused
        # before any hand-off, with the usage line).
        self.second_start(args=("--show",))
        wait_for(self.app.forward, what="the window forward")
        wait_for(self.app.has_focus, what="the window focused")
        self.assertEqual(self.app.geometry(), before)
        self.assertIsNone(self.app.proc.poll())
        # Brought forward, nothing else: the page is not asked to lock.
        self.assertEqual(self.app.evals(), [])

    def test_a_second_start_makes_the_window_behind_another_the_foreground(self):
        other = Helper(self.session, "window", "Another program")
        self.addCleanup(other.stop)
        wait_for(lambda: not self.app.facts()["foreground"], what="the other window in front")
        self.second_start()
        # Windows' own word. Wine 8 passes no activation of a window that is
        # already mapped on to the window manager, so the X stacking and
        # focus stay as they were here; on Windows the foreground window is
        # the one in front with the keyboard.
        wait_for(lambda: self.app.facts()["foreground"], what="the window the foreground window")

    def test_a_second_start_restores_a_minimized_window(self):
        self.session.xdotool("windowminimize", str(self.app.window.id))
        wait_for(lambda: self.app.facts()["iconic"], what="the window minimized")
        self.second_start()
        wait_for(lambda: not self.app.facts()["iconic"], what="the window restored")
        wait_for(self.app.forward, what="the window forward")

    def test_the_receiver_takes_both_payload_kinds_and_answers_every_other(self):
        # What a later copy of this or of an earlier release sends; any other
        # kind is answered and changes nothing.
        def send(kind):
            sent = subprocess.run(["wine", HELPER_EXE, "handoff", IDENTIFIER + "-sic", IDENTIFIER + "-siw",
                                   str(kind), "C:\\work|a|b"], env=self.session.env, capture_output=True,
                                  text=True, timeout=60)
            self.assertEqual(sent.stdout.strip(), "answer 1")
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        send(9999)
        self.assertFalse(self.app.facts()["visible"])
        for kind in (1542, 1543):
            send(kind)
            wait_for(self.app.mapped, what=f"the window back for kind {kind}")
            self.session.close_window(self.app.window)
            wait_for(lambda: not self.app.mapped(), what="the window hidden")

    def test_a_hung_first_copy_still_lets_the_second_end_with_0(self):
        # The running copy stops dispatching: the later copy waits for its
        # answer (10 s at most), then ends all the same.
        os.kill(self.app.proc.pid, signal.SIGSTOP)
        self.addCleanup(lambda: os.kill(self.app.proc.pid, signal.SIGCONT))
        second = self.app.run_second(timeout=60)
        self.assertEqual(second.returncode, 0)
        os.kill(self.app.proc.pid, signal.SIGCONT)
        self.assertEqual([w for w in self.session.windows_of_class("veilora-inspect.exe")
                          if self.session.window_title(w) == "Veilora"], [self.app.window])


if __name__ == "__main__":
    unittest.main()
