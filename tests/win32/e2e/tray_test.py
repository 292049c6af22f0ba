"""The tray icon of veilora.exe under wine: docked in a real XEmbed
notification area (trayer), driven with real pointer clicks."""

import os
import subprocess
import unittest

from wine_e2e import ARTIFACTS, LOCK_TRIGGER_SCRIPT, DesktopSession, WineVeilora, wait_for

# The options' submenu sits between the lock and the exit items.
SHOW, LOCK, OPTIONS, QUIT = range(4)


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        # The menu's texts are Chinese: wine's interface font gets a CJK
        # fallback, as Windows has one.
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
                        "/v", "Tahoma", "/t", "REG_MULTI_SZ", "/d", "NotoSansCJK-Regular.ttc,Noto Sans CJK SC", "/f"],
                       env=self.session.env, check=True, capture_output=True)
        self.session.start_trayer()
        self.app = WineVeilora(self.session)
        self.addCleanup(self.app.stop)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")
        self.icon = wait_for(lambda: (self.session.docked_icons() or [None])[0], 20, what="the icon docked")

    # (No --sync: it waits for a move that never comes when the pointer is
    # there already; the server takes XTest's events in order either way.)
    def click_icon(self, button):
        _, x, y, w, h = self.icon
        self.session.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", str(button))

    def open_menu(self):
        self.click_icon(3)
        return wait_for(lambda: self.app.inspect("menu") or None, what="the menu open")

    def choose(self, index):
        items = self.open_menu()
        self.assertEqual(len(items), 4)
        left, top, right, bottom = items[index]
        self.session.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2),
                             "click", "1")
        if index != QUIT:
            wait_for(lambda: not self.app.inspect("menu"), what="the menu closed")

    def hide(self):
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")

    def test_a_left_click_brings_the_hidden_window_back(self):
        self.hide()
        self.click_icon(1)
        wait_for(self.app.forward, what="the window forward")
        self.assertEqual(self.app.evals(), [])

    def test_the_menu_opens_on_the_right_button_only(self):
        self.click_icon(1)
        self.assertEqual(self.app.inspect("menu"), [])
        items = self.open_menu()
        # Four items, top to bottom, each a row of its own.
        self.assertEqual(len(items), 4)
        self.assertTrue(all(items[i][3] <= items[i + 1][1] for i in range(3)), items)
        shot = self.session.screenshot(os.path.join(ARTIFACTS, "win-tray-menu.png"))
        print("screenshot:", shot)
        # A click elsewhere closes it and chooses nothing. (Wine's menus take
        # no keys from XTest.)
        self.session.xdotool("mousemove", "600", "600", "click", "1")
        wait_for(lambda: not self.app.inspect("menu"), what="the menu closed")
        self.assertIsNone(self.app.proc.poll())
        self.assertEqual(self.app.evals(), [])

    def test_show_lock_and_quit_items(self):
        self.hide()
        self.choose(SHOW)
        wait_for(self.app.forward, what="the window forward")
        self.assertEqual(self.app.evals(), [])

        self.hide()
        self.choose(LOCK)
        wait_for(lambda: self.app.evals() == [LOCK_TRIGGER_SCRIPT], what="the lock trigger evaluated")
        wait_for(self.app.forward, what="the window forward")

        self.choose(QUIT)
        self.assertEqual(self.app.wait_exit(), 0)
        wait_for(lambda: self.session.docked_icons() == [], what="the icon gone")

    def test_the_icon_comes_back_when_the_taskbar_starts_again(self):
        # As when Explorer ends and starts again: the icon is gone, then the
        # new taskbar announces itself to every top-level window.
        self.assertTrue(self.app.inspect("drop_tray_icon"))
        wait_for(lambda: self.session.docked_icons() == [], what="the icon gone")
        self.assertTrue(self.app.inspect("announce_taskbar"))
        self.icon = wait_for(lambda: (self.session.docked_icons() or [None])[0], 20, what="the icon back")
        self.hide()
        self.click_icon(1)
        wait_for(self.app.forward, what="the window forward")


if __name__ == "__main__":
    unittest.main()
