"""The product keeps its accessibility bridge: a screen reader reaches the
page's controls, the keypad's labelled keys among them, through AT-SPI; under
the mask it reaches the overlay's controls and nothing of the workspace."""

import os
import unittest

from veilora_e2e import Session, Veilora, factory_pin, wait_for

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

KEYPAD = ["数字 1", "数字 2", "数字 3", "数字 4", "数字 5", "数字 6", "数字 7", "数字 8", "数字 9",
          "删除", "数字 0", "确认"]


# Texts of the workspace and the settings dialog, as a reader would find them.
UNDER_THE_MASK = ["临时的想法", "整理客户回访名单", "密码设置", "忘记密码 / 恢复出厂设置", "修改密码"]


def nodes(app_accessible):
    """(role, name, text) of every accessible below an application, with the node."""
    found = []

    def walk(node, depth):
        if node is None or depth > 60:
            return
        try:
            text = ""
            if "Text" in node.get_interfaces():
                text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
            found.append((node.get_role(), node.get_name() or "", text or "", node))
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except gi.repository.GLib.Error:
            return

    walk(app_accessible, 0)
    return found


def readable(app_accessible, fragment):
    return any(fragment in name or fragment in text for _, name, text, _ in nodes(app_accessible))


def press(node):
    """Presses a control the way assistive technology does."""
    assert Atspi.Action.do_action(node, 0)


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


def start_with_bridge(test, session):
    """Veilora as users run it (the bridge on), and its accessible application."""
    app = Veilora(session)
    test.addCleanup(app.cleanup)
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

    return app, wait_for(veilora_app, 20, 0.2, what="Veilora on the accessibility bus")


class AccessibilityTest(unittest.TestCase):
    # One session for the class: the accessibility library binds to the first
    # session bus it meets, once per process.
    @classmethod
    def setUpClass(cls):
        cls.session = Session().start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def test_the_lock_button_and_the_keypad_reach_a_screen_reader(self):
        app, accessible = start_with_bridge(self, self.session)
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

    def test_under_the_mask_a_screen_reader_reaches_the_overlay_and_nothing_else(self):
        app, accessible = start_with_bridge(self, self.session)
        lock = wait_for(lambda: dict(buttons(accessible)).get("锁定屏幕"), 20, 0.2,
                        what="the lock button")
        # Unlocked, the reader finds the workspace: the readings below see what is there.
        for fragment in UNDER_THE_MASK[:3]:
            self.assertTrue(readable(accessible, fragment), fragment)
        press(lock)
        wait_for(lambda: "FULLSCREEN" in app.states(), what="the window locked")

        # The attack: read the note and the to-do list, press "密码设置".
        for fragment in UNDER_THE_MASK:
            wait_for(lambda: not readable(accessible, fragment), 30, 0.2,
                     what=f"{fragment!r} out of the reader's reach")
        self.assertNotIn("密码设置", dict(buttons(accessible)))

        # The overlay's keypad stays usable by name: the PIN unlocks through it.
        def keypad():
            named = dict(buttons(accessible))
            return named if all(k in named for k in KEYPAD) else None
        keys = wait_for(keypad, 20, 0.2, what="the keypad's labelled keys")
        for digit in factory_pin():
            press(keys["数字 " + digit])
        press(keys["确认"])
        wait_for(lambda: "FULLSCREEN" not in app.states(), what="the window unlocked")
        for fragment in UNDER_THE_MASK[:3]:
            wait_for(lambda: readable(accessible, fragment), 30, 0.2,
                     what=f"{fragment!r} back after the unlock")


if __name__ == "__main__":
    unittest.main()
