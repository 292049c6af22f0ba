"""The main window of veilora.exe under wine: its size at the monitor's
scale, its place in the work area, its minimum size, and close → hide."""

import subprocess
import unittest

from wine_e2e import DesktopSession, WineVeilora, wait_for


def scaled(logical, dpi):
    return int(logical * dpi / 96 + 0.5)


class MainWindowTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)

    def start(self):
        app = WineVeilora(self.session)
        self.addCleanup(app.stop)
        app.start()
        wait_for(app.mapped, what="the window mapped")
        return app

    def check_size_place_and_minimum(self, app, dpi):
        s = self.session
        facts = app.facts()
        self.assertEqual(facts["dpi"], dpi)
        # What Windows made is what the X server shows: the client area, at
        # the monitor's scale.
        width, height = scaled(760, dpi), scaled(620, dpi)
        left, top, right, bottom = facts["client"]
        self.assertEqual((right - left, bottom - top), (width, height))
        wait_for(lambda: app.geometry() == (left, top, width, height), what="the X window on the client area")
        # The whole window, frame included, centred in the work area, which
        # wine takes from the X server.
        wx, wy, ww, wh = s.work_area()
        self.assertEqual(facts["work"], [wx, wy, wx + ww, wy + wh])
        outer = facts["window"]
        self.assertLessEqual(abs((outer[0] - wx) - (wx + ww - outer[2])), 1)
        self.assertLessEqual(abs((outer[1] - wy) - (wy + wh - outer[3])), 1)
        # The user cannot make the client area smaller than 420 × 420 logical
        # pixels. Wine passes no minimum to the window manager, which sizes
        # the X window as asked; the Windows window stops at its minimum.
        s.xdotool("windowsize", str(app.window.id), "100", "100")
        least = scaled(420, dpi)

        def client_size():
            left, top, right, bottom = app.facts()["client"]
            return right - left, bottom - top
        wait_for(lambda: client_size() != (width, height), what="the window resized")
        self.assertEqual(client_size(), (least, least))

    def test_760_by_620_centred_in_the_work_area_at_least_420_square(self):
        # With a notification area to dock in, wine shows no tray window of
        # its own, which would take the focus.
        self.session.start_trayer()
        app = self.start()
        wait_for(app.has_focus, what="the window focused at creation")
        self.check_size_place_and_minimum(app, 96)

    def set_dpi(self, dpi):
        subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                        "REG_DWORD", "/d", str(dpi), "/f"], env=self.session.env, check=True, capture_output=True)

    def test_at_150_percent_1140_by_930_at_least_630_square(self):
        # The scale wine gives every monitor, for the programs started after.
        self.set_dpi(144)
        self.addCleanup(self.set_dpi, 96)
        app = self.start()
        self.check_size_place_and_minimum(app, 144)

    def test_a_close_request_hides_the_window_and_the_process_stays(self):
        app = self.start()
        self.session.close_window(app.window)
        wait_for(lambda: not app.mapped(), what="the window unmapped")
        self.assertFalse(app.facts()["visible"])
        self.assertIsNone(app.proc.poll())
        # Hidden, not destroyed: the same X window still exists.
        self.assertIsNotNone(self.session.window_title(app.window))


if __name__ == "__main__":
    unittest.main()
