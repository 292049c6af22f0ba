"""The factory reset's confirmation and its notice are the program's own
dialogs: over the main window, titled with the program's name, the page's
text as it is and the buttons in the page's language (确定 / 取消), read as a
screen reader reads them. Cancel changes nothing; OK resets."""

import os
import unittest

from accessibility_test import buttons, nodes
from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

OK, CANCEL = "确定", "取消"


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class ResetConfirmationTest(unittest.TestCase):
    def setUp(self):
        self.session = Session().start()
        self.addCleanup(self.session.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        for name in ("NO_AT_BRIDGE", "GTK_A11Y"):
            self.app.env.pop(name, None)
        self.app.start()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        os.environ["DISPLAY"] = self.session.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ.pop("NO_AT_BRIDGE", None)
        Atspi.init()

    def dialog_window(self):
        """The X window of the program's dialog: a second window of the process."""
        wins = [w for w in self.session.windows_of(self.app.proc.pid) if w.id != self.app.window.id]
        return wins[0] if wins else None

    def accessible_dialog(self):
        """The dialog as a screen reader finds it (only the interface process's
        windows are walked: the page's own waits while a dialog holds it)."""
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_process_id() != self.app.proc.pid:
                continue
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_role() in (Atspi.Role.ALERT, Atspi.Role.DIALOG):
                    return window
        return None

    def open_dialog(self, what):
        win = wait_for(self.dialog_window, what=what)
        self.assertEqual(self.session.window_title(win), "Veilora")
        self.assertEqual(win.get_wm_transient_for().id, self.app.window.id)
        accessible = wait_for(self.accessible_dialog, 20, 0.2, what=f"{what} on the accessibility bus")
        texts = " ".join(name + text for _, name, text, _ in nodes(accessible))
        return win, accessible, [name for name, _ in buttons(accessible)], texts

    def page_free(self):
        try:
            self.app.inspect("1", timeout=1)
            return True
        except OSError:
            return False

    def press(self, accessible, name):
        self.assertTrue(Atspi.Action.do_action(dict(buttons(accessible))[name], 0))

    def test_the_confirmation_and_the_notice_are_the_programs_dialogs(self):
        pin = factory_pin()
        stored = self.app.inspect("localStorage.getItem('ls_hash')")
        self.app.inspect("localStorage.setItem('ls_opacity', '35') || true")

        # Cancelled: nothing changes.
        self.app.click("#btnSettings")
        self.app.click("#btnFactoryReset")
        _, dialog, names, text = self.open_dialog("the confirmation")
        self.assertEqual(names, [CANCEL, OK])
        self.assertIn("将清除本地保存的密码与偏好设置，密码恢复为出厂值 " + pin + "，且会解除当前锁定状态。确定继续？", text)
        self.press(dialog, CANCEL)
        wait_for(lambda: self.dialog_window() is None, what="the confirmation closed")
        wait_for(self.page_free, what="the page answered")
        self.assertEqual(self.app.inspect("localStorage.getItem('ls_opacity')"), "35")
        self.assertEqual(self.app.inspect("localStorage.getItem('ls_hash')"), stored)

        # Confirmed: the reset runs, and its notice is the program's too.
        self.app.click("#btnFactoryReset")
        _, dialog, names, _ = self.open_dialog("the confirmation again")
        self.press(dialog, OK)
        wait_for(lambda: self.accessible_dialog() is not None and
                 [n for n, _ in buttons(self.accessible_dialog())] == [OK], 20, 0.2, what="the notice")
        _, notice, names, text = self.open_dialog("the notice")
        self.assertEqual(names, [OK])
        self.assertIn("已恢复出厂设置，密码为 " + pin + "。", text)
        self.press(notice, OK)
        wait_for(lambda: self.dialog_window() is None, what="the notice closed")
        wait_for(self.page_free, what="the page answered")
        self.assertIsNone(self.app.inspect("localStorage.getItem('ls_opacity')"))


if __name__ == "__main__":
    unittest.main()
