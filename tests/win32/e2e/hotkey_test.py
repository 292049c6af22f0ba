"""The Ctrl+Alt+L hotkey of veilora.exe under wine. Wine delivers WM_HOTKEY
only while one of its own windows has the X keyboard focus, so every press
here is made while a wine window (the main window, or another wine program's)
holds it; on Windows the combination works whatever has the focus."""

import select
import unittest

from wine_e2e import LOCK_TRIGGER_SCRIPT, DesktopSession, Helper, WineVeilora, wait_for


class HotkeyTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.session.start_trayer()
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)

    def start(self, focused=True):
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        if focused:  # for a press to reach wine
            self.app.take_focus()

    def lock_count(self):
        return self.app.evals().count(LOCK_TRIGGER_SCRIPT)

    def test_a_press_locks_once_however_long_it_is_held(self):
        self.start()
        self.session.xdotool("keydown", "ctrl+alt+l")
        try:
            wait_for(lambda: self.lock_count() == 1, what="one lock")
            # Held on: the program sees the key down time after time, and
            # whatever the system repeats is dropped, not pressed again.
            seen = self.app.inspect("hotkeys")["seen_held"]
            wait_for(lambda: self.app.inspect("hotkeys")["seen_held"] >= seen + 25,
                     what="the key seen held for a while")
            tally = self.app.inspect("hotkeys")
            self.assertEqual(tally["presses"], 1, tally)
            self.assertEqual(self.lock_count(), 1)
        finally:
            self.session.xdotool("keyup", "l", "alt", "ctrl")
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: self.lock_count() == 2, what="a second lock for a second press")

    def test_other_combinations_do_nothing(self):
        self.start()
        for keys in ("ctrl+shift+alt+l", "ctrl+l", "alt+l", "ctrl+alt+k"):
            self.session.xdotool("key", keys)
        # A real press afterwards shows the others have all been seen.
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: self.lock_count() == 1, what="the lock of the real press")
        self.assertEqual(self.app.evals(), [LOCK_TRIGGER_SCRIPT])

    def test_with_the_window_hidden_and_another_program_in_front(self):
        self.start()
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        other = Helper(self.session, "window", "Another program")
        self.addCleanup(other.stop)
        focused = wait_for(lambda: self.session.focus_window(), what="the other program focused")
        self.assertNotEqual(focused, self.app.window.id)
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: self.lock_count() == 1, what="the lock")
        wait_for(self.app.forward, what="the window forward")

    def test_altgr_l_reaches_the_focused_program_and_does_not_lock(self):
        # AltGr is the right Alt, which Windows reports as Ctrl+Alt: AltGr+L
        # types a letter on many layouts (Polish "ł"), and must reach the
        # program that has the focus.
        self.start()
        other = Helper(self.session, "window", "Another program")
        self.addCleanup(other.stop)
        wait_for(lambda: self.session.focus_window() not in (None, self.app.window.id),
                 what="the other program focused")
        self.session.xdotool("key", "ctrl+Alt_R+l")
        ready, _, _ = select.select([other.proc.stdout], [], [], 20)
        self.assertTrue(ready, "AltGr+L reached no program")
        self.assertEqual(other.proc.stdout.readline().strip(), "key 76", "AltGr+L reached the program")
        # A real press afterwards locks, and it is the only lock.
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: self.lock_count() == 1, what="the lock of the real press")
        self.assertEqual(self.app.evals(), [LOCK_TRIGGER_SCRIPT])

    def test_a_taken_combination_leaves_one_line_and_the_rest_working(self):
        holder = Helper(self.session, "hold-hotkey")
        self.addCleanup(holder.stop)
        self.assertEqual(holder.ready, "ready held")
        # No press is made, so the focus does not matter (under load wine may
        # leave it with the holder).
        self.start(focused=False)
        line = self.app.wait_stderr_line().decode(errors="replace")
        self.assertTrue(line.startswith("global shortcut unavailable: "), line)
        self.assertIn("1409", line)
        self.assertTrue(line.endswith("\n"))
        # Start-up went on: the window and the tray are there.
        wait_for(lambda: self.session.docked_icons(), 20, what="the icon docked")


if __name__ == "__main__":
    unittest.main()
