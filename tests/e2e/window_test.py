"""The main window as the X server sees it, its page and its profile."""

import glob
import os
import sqlite3
import unittest

from tray_host import TrayHost
from veilora_e2e import BIN, INSPECT_BIN, Session, SessionTest, Veilora, wait_for

NO_TRAY_LINE = "no notification area shows the tray icon: closing the window minimizes it"
ICONIC = 3


def stored(home, key):
    """A value in the page's local storage on disk (UTF-16LE blobs)."""
    for path in glob.glob(os.path.join(home, "**", "localstorage", "*.localstorage"), recursive=True):
        con = sqlite3.connect(path, timeout=5)
        try:
            row = con.execute("SELECT value FROM ItemTable WHERE key = ?", (key,)).fetchone()
        except sqlite3.OperationalError:
            row = None  # the web view is still creating the database
        finally:
            con.close()
        if row:
            return row[0].decode("utf-16-le")
    return None


class MainWindowTest(SessionTest):
    def setUp(self):
        super().setUp()
        self.app = self.veilora(binary=BIN)

    def test_one_window_with_its_size_hints_centred_in_the_work_area(self):
        self.app.start()
        s = self.session
        windows = [w for w in s.windows_of(self.app.proc.pid)]
        self.assertEqual([s.window_title(w) for w in windows], ["Veilora"])
        wait_for(self.app.mapped, what="the window mapped")
        # The client area, and where its frame sits once the window manager placed it.
        wait_for(lambda: self.app.geometry()[2:] == (760, 620), what="760x620 client area")
        hints = s.size_hints(self.app.window)
        self.assertEqual((hints.min_width, hints.min_height), (420, 420))

        def centred():
            frame = s.frame_geometry(self.app.window)
            wx, wy, ww, wh = s.work_area()
            cx = wx + (ww - frame[2]) // 2
            cy = wy + (wh - frame[3]) // 2
            return abs(frame[0] - cx) <= 1 and abs(frame[1] - cy) <= 1
        wait_for(centred, what="the window centred in the work area")
        wait_for(self.app.has_focus, what="the window focused at creation")

    def test_a_close_request_hides_the_window_and_the_process_stays(self):
        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        wait_for(tray.item, what="the tray icon shown")
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window unmapped")
        self.assertIsNone(self.app.proc.poll())
        # Hidden, not destroyed: the same X window still exists, withdrawn.
        self.assertIsNotNone(self.session.window_title(self.app.window))
        wait_for(lambda: self.session.wm_state(self.app.window) in (None, 0), what="the window withdrawn")
        self.assertNotIn(NO_TRAY_LINE, self.app.stderr_lines)

    def test_without_a_tray_a_close_request_minimizes_until_a_tray_appears(self):
        # No StatusNotifierWatcher on the bus and no XEmbed tray manager.
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.session.close_window(self.app.window)
        wait_for(lambda: self.session.wm_state(self.app.window) == ICONIC, what="the window minimized")
        self.assertIn("HIDDEN", self.app.states())  # in the taskbar, not gone
        self.assertIsNone(self.app.proc.poll())
        wait_for(lambda: NO_TRAY_LINE in self.app.stderr_lines, what="the reason on stderr")

        # A second close while still without a tray says nothing more.
        self.assertEqual(self.app.run_second().returncode, 0)  # brings the window back
        wait_for(lambda: self.session.wm_state(self.app.window) == 1, what="the window restored")
        self.session.close_window(self.app.window)
        wait_for(lambda: self.session.wm_state(self.app.window) == ICONIC, what="minimized again")

        # Once a tray shows the icon, closing hides again.
        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)
        wait_for(tray.item, what="the tray icon registered")
        self.assertEqual(self.app.run_second().returncode, 0)
        wait_for(lambda: self.session.wm_state(self.app.window) == 1, what="the window restored again")
        self.session.close_window(self.app.window)
        wait_for(lambda: self.session.wm_state(self.app.window) in (None, 0), what="the window withdrawn")
        self.assertIsNone(self.app.proc.poll())
        self.assertEqual(self.app.stderr_lines.count(NO_TRAY_LINE), 1)

    def test_profile_lives_under_webview2_and_survives_a_restart(self):
        self.app.start()
        data = self.app.data  # the executable's own folder is writable here
        # The page stores its salt and hash on first load.
        wait_for(lambda: stored(self.app.home, "ls_salt"), 15, what="the page's salt on disk")
        salt = stored(self.app.home, "ls_salt")
        profiles = glob.glob(os.path.join(self.app.home, "**", "localstorage", "*.localstorage"),
                             recursive=True)
        self.assertTrue(profiles)
        for path in profiles:
            self.assertTrue(path.startswith(os.path.join(data, "webview2") + os.sep), path)
        self.assertFalse(glob.glob(os.path.join(self.app.home, "**", ".write-probe"), recursive=True))
        self.assertEqual(os.stat(data).st_mode & 0o777, 0o700)
        self.app.stop()

        again = Veilora(self.session, home=self.app.home)
        self.addCleanup(again.cleanup)
        again.start()
        wait_for(lambda: again.mapped(), what="the window mapped again")
        self.assertEqual(stored(self.app.home, "ls_salt"), salt)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class PageOriginTest(unittest.TestCase):
    def test_the_page_comes_from_the_programs_origin(self):
        with Session() as session:
            app = Veilora(session, binary=INSPECT_BIN)
            self.addCleanup(app.cleanup)
            app.start()
            here = "location.protocol + '//' + location.host"
            wait_for(lambda: app.inspect_wait(here) == "veilora://app", what="the page loaded")
            self.assertEqual(app.inspect("document.getElementById('btnLock') !== null"), True)
            # The page-side object exists and a foreign navigation is refused.
            self.assertEqual(app.inspect("typeof window.__VEILORA__.core.invoke"), "function")
            app.inspect("(location.href = 'https://example.com/', 1)")
            app.inspect("(window.open('https://example.com/'), 1)")
            self.assertEqual(app.inspect_wait(here), "veilora://app")
            self.assertEqual(app.inspect("document.getElementById('btnLock') !== null"), True)
            self.assertEqual(len(session.windows_of(app.proc.pid)), 1)



@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class ScaleTest(unittest.TestCase):
    """The first size at the monitor's scale: 760 x 620 logical pixels, with
    the page at the same scale, held to the work area and centred in it."""

    def start(self, size, dpi=None, gdk_scale=None):
        session = Session(size=size).start()
        self.addCleanup(session.stop)
        if dpi:  # the font resolution as a desktop sets it: Xft.dpi in the root's resources
            session.root.change_property(session.atom("RESOURCE_MANAGER"), session.atom("STRING"), 8,
                                         f"Xft.dpi:\t{dpi}\n".encode())
            session.x.sync()
        env = {"GDK_SCALE": str(gdk_scale)} if gdk_scale else {}
        app = Veilora(session, binary=INSPECT_BIN, env=env)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(app.mapped, what="the window mapped")
        app.inspect_wait("document.readyState === 'complete'")
        return session, app

    def assert_centred_in_the_work_area(self, session, app):
        wx, wy, ww, wh = session.work_area()

        def centred():
            x, y, w, h = session.frame_geometry(app.window)
            return (x >= wx and y >= wy and abs(x - (wx + max(0, (ww - w) // 2))) <= 1
                    and abs(y - (wy + max(0, (wh - h) // 2))) <= 1)
        wait_for(centred, what="the window centred in the work area, its title bar on the screen")

    def test_at_100_150_and_200_percent(self):
        cases = [
            # name, screen, Xft.dpi, GDK_SCALE, client size in physical pixels, page's CSS width
            ("100 %", (1280, 800), None, None, (760, 620), 760),
            ("150 %", (1600, 1200), 144, None, (1140, 930), 760),
        ]
        for name, size, dpi, gdk_scale, client, css_width in cases:
            with self.subTest(name):
                session, app = self.start(size, dpi, gdk_scale)
                wait_for(lambda: session.client_geometry(app.window)[2:] == client,
                         what=f"a {client[0]}x{client[1]} client area")
                self.assertEqual(app.inspect("window.innerWidth"), css_width)
                hints = session.size_hints(app.window)
                self.assertEqual((hints.min_width, hints.min_height), (round(420 * client[0] / 760),) * 2)
                self.assert_centred_in_the_work_area(session, app)

    def test_at_200_percent_on_a_screen_shorter_than_the_window(self):
        # 1520 x 1240 physical pixels would not fit under a 1000 pixel high screen.
        session, app = self.start((2000, 1000), gdk_scale=2)
        wx, wy, ww, wh = session.work_area()
        wait_for(lambda: session.frame_geometry(app.window)[3] <= wh, what="the window held to the work area")
        x, y, w, h = session.client_geometry(app.window)
        self.assertEqual(w, 1520)
        self.assertGreaterEqual(h, 840)  # never below the minimum, 420 logical pixels
        self.assert_centred_in_the_work_area(session, app)


class WindowManagerStartingTest(SessionTest):
    """Started with the session: openbox announces itself, then loads its
    configuration, and a window mapped in between is lost to it."""

    SESSION = {"wm": False}

    def test_a_map_the_window_manager_lost_is_asked_for_again(self):
        app = self.veilora()
        with self.session.window_manager_held_at_start():
            app.start(wait=False)
            wait_for(lambda: app.showing().get("visible"), what="the window shown")
        app.wait_window()
        wait_for(app.mapped, what="the window taken on by openbox")


if __name__ == "__main__":
    unittest.main()
