"""veilora.exe under wine, where no WebView2 runtime exists: the modal task
dialog tells the user, and once it is dismissed start-up fails with the
set-up report and a failure status; no tray icon is ever shown."""

import os
import unittest

from wine_e2e import ARTIFACTS, EXE, DesktopSession, WineVeilora, wait_for


class MissingRuntimeTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.session.start_trayer()
        self.app = WineVeilora(self.session, exe=EXE, stand_in=False)
        self.addCleanup(self.app.stop)
        self.app.start(wait=False)

    def dialog(self):
        s = self.session

        def find():
            if self.app.proc.poll() is not None:
                raise AssertionError(f"ended with {self.app.proc.returncode} before any dialog")
            found = [w for w in s.windows_of(self.app.proc.pid) if s.window_title(w) == "Error"]
            return found[0] if found and s.is_mapped(found[0]) else None
        window = wait_for(find, 30, what="the dialog titled Error")
        wait_for(lambda: s.focus_window() == window.id, what="the dialog focused")
        s.settle(window)
        return window

    def check_failed_start(self):
        status = self.app.wait_exit()
        self.assertNotEqual(status, 0)
        report = self.app.stderr().decode(errors="replace")
        # One line (standard error is a text stream: CR LF on Windows).
        self.assertEqual(report, "Failed to setup app: no WebView2 runtime is available for this user\r\n")
        self.assertEqual(self.session.docked_icons(), [])

    def test_the_dialog_then_a_failed_start_without_a_tray_icon(self):
        window = self.dialog()
        s = self.session
        # Nothing else of the program is on the screen: no main window, no icon.
        self.assertEqual([s.window_title(w) for w in s.windows_of(self.app.proc.pid) if s.is_mapped(w)
                          and s.client_geometry(w)[2] > 1], ["Error"])
        self.assertEqual(s.docked_icons(), [])
        # The dialog as the user sees it, for a person to read (its text is
        # in the picture only).
        shot = s.screenshot(os.path.join(ARTIFACTS, "win-missing-runtime.png"))
        print("screenshot:", shot)
        s.xdotool("key", "Return")
        self.check_failed_start()

    def test_the_close_button_dismisses_the_dialog(self):
        # (Escape, which the dialog allows on Windows, does nothing in wine
        # 8's task dialog without a Cancel button.)
        window = self.dialog()
        self.session.close_window(window)
        self.check_failed_start()


if __name__ == "__main__":
    unittest.main()
