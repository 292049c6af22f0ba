"""Every screen covered while locked: two monitors defined through RandR on
one wide screen, a window of the user's open on each, and what the screen
shows of them, read back from the X server."""

import os
import unittest

from veilora_e2e import INSPECT_BIN, SessionTest, factory_pin, wait_for

SCREEN = (2560, 800)
LEFT = (0, 0, 1280, 800)
RIGHT = (1280, 0, 1280, 800)
LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
# The page's mask (52, 60, 78) over its background (242, 244, 247).
COVER_AT = {60: (128, 134, 146), 70: (109, 115, 129)}
# What the user has open: colours the page never shows.
GREEN, MAGENTA = (0, 200, 0), (230, 0, 230)


def near(colour, expected, tolerance=2):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class CoversTest(SessionTest):
    SESSION = {"size": SCREEN}

    def setUp(self):
        super().setUp()
        s = self.session
        s.set_monitor("A", LEFT, output="screen")
        s.set_monitor("B", RIGHT)
        # The user's windows, one on each monitor.
        s.solid_window((200, 150, 600, 400), GREEN)
        s.solid_window((1500, 150, 600, 400), MAGENTA)
        self.app = self.veilora()
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False,
                 what="the first report of the page")

    def covers(self):
        """(x, y, width, height) of each cover window the program shows."""
        s = self.session
        return sorted(s.client_geometry(w) for w in s.windows_of(self.app.proc.pid)
                      if w.id != self.app.window.id and s.is_mapped(w))

    def wait_covers(self, expected, what):
        wait_for(lambda: self.covers() == sorted(expected), what=what)

    def lock(self, covering=LEFT):
        self.app.click("#btnLock")
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="the lock states")
        wait_for(lambda: self.app.geometry() == covering, what=f"the main window covering {covering}")

    def unlock(self):
        self.app.type_pin(factory_pin())
        wait_for(lambda: not (LOCK_STATES & self.app.states()), what="the lock states cleared")

    def shows(self, rect, colour):
        return any(near(p, colour, 40) for p in self.session.pixels(rect, step=8))

    def test_a_lock_covers_both_monitors_and_the_unlock_uncovers_them(self):
        s = self.session
        wait_for(lambda: self.shows(RIGHT, MAGENTA) and self.shows(LEFT, GREEN),
                 what="the user's windows in view")
        self.lock()
        self.wait_covers([RIGHT], "a cover over the right monitor")
        # Every pixel of the right monitor is the cover's; the left one shows
        # the page under its mask; neither shows the user's windows.
        wait_for(lambda: all(near(p, COVER_AT[60]) for p in s.pixels(RIGHT, step=8)),
                 what="the right monitor in the cover's colour")
        # Where the page shows only its background, the mask over it is the
        # cover's colour too.
        wait_for(lambda: all(near(p, COVER_AT[60]) for p in s.pixels((0, 0, 40, 800), step=4)),
                 what="the main window's mask along the left monitor's edge")
        self.assertFalse(self.shows(LEFT, GREEN))
        # A click on the cover leaves the keyboard with the main window.
        s.xdotool("mousemove", "--sync", "1900", "400", "click", "1")
        s.x.sync()
        self.assertTrue(self.app.has_focus())
        # The cover shows the opacity the page's mask has.
        self.app.click('#lockScreen .chip[data-opacity="70"]')
        wait_for(lambda: all(near(p, COVER_AT[70]) for p in s.pixels(RIGHT, step=16)),
                 what="the cover at the mask's new opacity")
        self.unlock()
        self.wait_covers([], "no cover after the unlock")
        wait_for(lambda: self.shows(RIGHT, MAGENTA), what="the right monitor's window in view again")

    def test_a_cover_another_program_takes_away_comes_back_at_once(self):
        s = self.session
        self.lock()
        self.wait_covers([RIGHT], "a cover over the right monitor")
        cover = next(w for w in s.windows_of(self.app.proc.pid) if w.id != self.app.window.id)

        def drop_above():
            from Xlib import X
            from Xlib.protocol import event as xevent
            ev = xevent.ClientMessage(window=cover, client_type=s.atom("_NET_WM_STATE"),
                                      data=(32, [0, s.atom("_NET_WM_STATE_ABOVE"), 0, 1, 0]))
            s.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
            s.x.flush()

        attacks = {
            "minimized": lambda: s.xdotool("windowminimize", str(cover.id)),
            "unmapped": lambda: s.xdotool("windowunmap", str(cover.id)),
            "on top taken away": drop_above,
        }
        for name, attack in attacks.items():
            with self.subTest(name):
                attack()
                wait_for(lambda: s.is_mapped(cover) and {"ABOVE", "FULLSCREEN"} <= s.states(cover)
                         and "HIDDEN" not in s.states(cover), what=f"the cover back after being {name}")
                wait_for(lambda: not self.shows(RIGHT, MAGENTA), what="the right monitor covered again")
                self.assertTrue(self.app.has_focus())

    def test_with_the_option_off_only_the_main_monitor_is_covered(self):
        s = self.session
        self.app.stop()
        with open(os.path.join(self.app.data, "settings.json"), "w") as f:
            f.write('{"version": 1, "cover_all_screens": false}\n')
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False,
                 what="the first report of the page")
        self.lock()
        # A cover is made with the lock report, before the main window has
        # gone full screen and painted its mask: by then none came.
        wait_for(lambda: all(near(p, COVER_AT[60]) for p in s.pixels((0, 0, 40, 800), step=4)),
                 what="the main window's mask along the left monitor's edge")
        self.assertEqual(self.covers(), [])
        self.assertTrue(self.shows(RIGHT, MAGENTA))
        self.unlock()

    def test_monitors_added_and_removed_while_locked_are_covered_and_uncovered(self):
        s = self.session
        s.delete_monitor("B")
        self.lock()
        self.assertEqual(self.covers(), [])
        s.set_monitor("B", RIGHT)
        self.wait_covers([RIGHT], "the new monitor covered")
        wait_for(lambda: not self.shows(RIGHT, MAGENTA), what="the new monitor's window hidden")
        s.delete_monitor("B")
        self.wait_covers([], "the removed monitor's cover gone")
        self.assertTrue(self.app.locked())

    def test_the_main_windows_monitor_removed_moves_it_to_the_remaining_one(self):
        s = self.session
        s.xdotool("windowmove", str(self.app.window.id), "1500", "100")
        wait_for(lambda: self.app.geometry()[0] >= 1280, what="the window on the right monitor")
        s.settle(self.app.window)
        self.lock(covering=RIGHT)
        self.wait_covers([LEFT], "a cover over the left monitor")
        s.delete_monitor("B")
        wait_for(lambda: self.app.geometry() == LEFT, what="the main window full screen on the left monitor")
        self.wait_covers([], "no cover left")
        self.assertTrue(LOCK_STATES <= self.app.states())
        self.assertFalse(self.shows(LEFT, GREEN))
        self.unlock()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class CoversWhileTheWindowManagerStartsTest(SessionTest):
    """Locked while openbox still starts (a locked copy started with the
    session): the map requests it loses are made again or the keeper makes
    the cover anew, and both monitors end up covered."""

    SESSION = {"size": SCREEN, "wm": False}

    def test_both_monitors_end_up_covered(self):
        s = self.session
        s.set_monitor("A", LEFT, output="screen")
        s.set_monitor("B", RIGHT)
        app = self.veilora()

        def cover_windows():  # not managed yet: the root window's children
            return [w for w in s.root.query_tree().children
                    if s.window_pid(w) == app.proc.pid and s.window_title(w) == "Veilora cover"]

        with s.window_manager_held_at_start():
            app.start(wait=False)
            wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False,
                     what="the first report of the page")
            app.inspect("(document.getElementById('btnLock').click(), 1)")
            wait_for(cover_windows, what="the cover made")
            app.showing()  # a turn of its loop: the cover's map request is out
        app.wait_window()
        wait_for(lambda: LOCK_STATES <= app.states(), what="the lock states")

        def managed_covers():
            return [w for w in s.windows_of(app.proc.pid)
                    if s.window_title(w) == "Veilora cover" and s.is_mapped(w)]
        cover = wait_for(managed_covers, what="the cover taken on by openbox")[0]
        wait_for(lambda: s.client_geometry(cover) == RIGHT, what="the cover on the right monitor")


if __name__ == "__main__":
    unittest.main()
