"""veilora.exe under wine, locked, against other programs: a close request
leaves the cover up, a window of another program that takes the foreground
gives it back, a top-most window of another program put over the cover is
answered by raising the cover above it again."""

import subprocess
import unittest

from wine_e2e import HELPER_EXE, IDENTIFIER, DesktopSession, Helper, WineVeilora, wait_for

LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


class CoverAttackTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.assertEqual(self.app.invoke("set_lock_state", {"locked": True}), (True, None))
        wait_for(self.holding, what="the cover up")

    def zorder(self):
        done = subprocess.run(["wine", HELPER_EXE, "zorder", IDENTIFIER + "-window", "Veilora"],
                              env=self.session.env, capture_output=True, text=True, timeout=60)
        return done.stdout.strip()

    def holding(self):
        """Shown over the whole monitor, top-most, the foreground window, and
        in Windows' own stacking above every other program's top-most window.
        (Wine 8 leaves the X stacking of two top-most windows to the window
        manager, which does not follow a raise of Windows' z-order.)"""
        facts = self.app.facts()
        return (facts["visible"] and not facts["iconic"] and facts["topmost"] and facts["foreground"]
                and facts["window"] == facts["monitor"] and self.app.mapped() and self.zorder() == "top")

    def readings(self):
        return dict(facts=self.app.facts(), zorder=self.zorder(), mapped=self.app.mapped(), on_top=self.app.on_top(),
                    states=sorted(self.app.states()))

    def wait_holding(self, what):
        try:
            wait_for(self.holding, 30, what=f"the cover holding after {what}")
        except AssertionError as e:
            raise AssertionError(f"{e}: {self.readings()}") from None

    def helper(self, *args):
        helper = Helper(self.session, *args)
        self.addCleanup(helper.stop)
        return helper

    def test_a_close_request_while_locked_leaves_the_cover_up(self):
        self.session.close_window(self.app.window)
        # The request went through the window's own thread: a round trip
        # there after it finds the window still up.
        self.app.facts()
        self.wait_holding("a close request")
        self.assertTrue(self.app.mapped())
        # Unlocked, the same request hides the window.
        self.assertEqual(self.app.invoke("set_lock_state", {"locked": False}), (True, None))
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.facts()["visible"], what="the unlocked window hidden")

    def test_another_programs_window_taking_the_foreground_gives_it_back(self):
        self.helper("window", "intruder")
        self.wait_holding("another program's window took the foreground")

    def test_a_top_most_window_of_another_program_is_answered_by_raising_the_cover(self):
        self.helper("topmost", "intruder")
        self.wait_holding("another program's top-most window came over the cover")


if __name__ == "__main__":
    unittest.main()
