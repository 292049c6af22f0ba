"""The product keeps its accessibility bridge: a screen reader reaches the
page's controls, the keypad's labelled keys among them, through AT-SPI."""

import os
import unittest

from veilora_e2e import Session, Veilora, wait_for

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

KEYPAD = ["数字 1", "数字 2", "数字 3", "数字 4", "数字 5", "数字 6", "数字 7", "数字 8", "数字 9",
          "删除", "数字 0", "确认"]


def buttons(app_accessible):
    """Names of the push buttons below an accessible application, in tree order."""
    names = []

    def walk(node, depth):
        if node is None or depth > 60:
            return
        try:
            if node.get_role() == Atspi.Role.PUSH_BUTTON:
                names.append((node.get_name(), node))
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except gi.repository.GLib.Error:
            return

    walk(app_accessible, 0)
    return names


class AccessibilityTest(unittest.TestCase):
    def test_the_lock_button_and_the_keypad_reach_a_screen_reader(self):
        with Session() as session:
            app = Veilora(session)
            self.addCleanup(app.cleanup)
            # As users run it: the bridge on.
            for name in ("NO_AT_BRIDGE", "GTK_A11Y"):
                app.env.pop(name, None)
            app.start()
            wait_for(app.mapped, what="the window mapped")

            os.environ["DISPLAY"] = session.env["DISPLAY"]
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
            os.environ.pop("NO_AT_BRIDGE", None)
            Atspi.init()

            def veilora_app():
                desktop = Atspi.get_desktop(0)
                for i in range(desktop.get_child_count()):
                    child = desktop.get_child_at_index(i)
                    if child is not None and child.get_process_id() == app.proc.pid:
                        return child
                return None

            accessible = wait_for(veilora_app, 20, 0.2, what="Veilora on the accessibility bus")
            lock = wait_for(lambda: dict(buttons(accessible)).get("锁定屏幕"), 20, 0.2,
                            what="the lock button")
            # Press it the way assistive technology does.
            action = lock.get_action_iface()
            self.assertIsNotNone(action)
            self.assertTrue(action.do_action(0))
            wait_for(lambda: "FULLSCREEN" in app.states(), what="the window locked")

            def keypad():
                names = [name for name, _ in buttons(accessible)]
                return names if all(k in names for k in KEYPAD) else None
            names = wait_for(keypad, 20, 0.2, what="the keypad's labelled keys")
            self.assertEqual([n for n in names if n in KEYPAD], KEYPAD)


if __name__ == "__main__":
    unittest.main()
