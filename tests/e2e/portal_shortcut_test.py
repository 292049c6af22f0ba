"""The lock hotkey through the desktop portal's GlobalShortcuts, as a Wayland
session offers it: a fake portal (fake_portal.py) on the session's own bus
records what the real binary asks for and sends the presses. The program
runs on the X server of the test session, as it does through XWayland; the
session says it is a Wayland one."""

import json
import os
import subprocess
import sys
import unittest

from gi.repository import Gio, GLib

from hotkey_test import COUNT_LOCK_CLICKS, LOCK_CLICKS, LOCKED_STATES, PAGE_LOCKED, InspectedVeilora, hide
from veilora_e2e import INSPECT_BIN, Session, wait_for

FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
PREFIX = "global shortcut unavailable: "
WAYLAND = {"XDG_SESSION_TYPE": "wayland"}


class Portal:
    """fake_portal.py in `session`, and a connection of the test's own to drive it."""

    def __init__(self, session, mode):
        self.process = session.spawn([sys.executable, "-u", FAKE_PORTAL, mode], stdout=subprocess.PIPE)
        if self.process.stdout.readline().strip() != b"ready":
            raise AssertionError("the fake portal did not start")
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            session.env["DBUS_SESSION_BUS_ADDRESS"], flags, None, None)

    def _control(self, method, args=None):
        return self.bus.call_sync("org.freedesktop.portal.Desktop", "/control", "org.veilora.test.FakePortal",
                                  method, args, None, Gio.DBusCallFlags.NONE, 10000, None).unpack()

    def calls(self):
        return json.loads(self._control("Calls")[0])

    def emit(self, member, session, shortcut, spoofed=False):
        self._control("Emit", GLib.Variant("(sssb)", (member, session, shortcut, spoofed)))

    def stop(self):
        if self.process.poll() is None:
            self.bus.close_sync(None)
            self.process.terminate()
            self.process.wait(5)
            self.process.stdout.close()


class PortalShortcutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(INSPECT_BIN, os.X_OK):
            raise unittest.SkipTest(f"no test build at {INSPECT_BIN}")
        cls.session = Session().start()

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def start_portal(self, mode):
        portal = Portal(self.session, mode)
        self.addCleanup(portal.stop)
        return portal

    def start_veilora(self, env=WAYLAND):
        v = InspectedVeilora(self.session, env=env)
        self.addCleanup(v.cleanup)
        v.start()
        return v

    def bound_session(self, portal):
        """The session the program made and bound its shortcut in, once it has."""
        def bound():
            calls = portal.calls()
            return calls if [c["method"] for c in calls] == ["CreateSession", "BindShortcuts"] else None
        create, bind = wait_for(bound, 30, what="CreateSession, then BindShortcuts")
        return create, bind

    def test_binds_the_lock_shortcut_and_its_activation_locks(self):
        portal = self.start_portal("ok")
        v = self.start_veilora()
        create, bind = self.bound_session(portal)

        # Both requests carry a token of their own, and the session one too.
        self.assertTrue(create["args"][0]["handle_token"])
        self.assertTrue(create["args"][0]["session_handle_token"])
        self.assertNotEqual(create["args"][0]["handle_token"], bind["args"][3]["handle_token"])
        session_path, shortcuts, parent, _ = bind["args"]
        self.assertEqual(session_path, create["session"])
        self.assertEqual(parent, "")
        self.assertEqual(len(shortcuts), 1)
        name, properties = shortcuts[0]
        self.assertEqual(name, "lock")
        self.assertEqual(properties["preferred_trigger"], "CTRL+ALT+l")
        self.assertTrue(properties["description"])

        hide(v)
        self.assertTrue(v.page(COUNT_LOCK_CLICKS))
        # None of these is the portal activating this program's lock: another
        # shortcut, another session, and another program sending as if it
        # were the portal.
        portal.emit("Activated", session_path, "other")
        portal.emit("Activated", session_path.rsplit("/", 1)[0] + "/someone_else", "lock")
        portal.emit("Activated", session_path, "lock", spoofed=True)
        self.assertFalse(v.page(PAGE_LOCKED))
        # The real one last: once it has locked, those were all handled.
        portal.emit("Activated", session_path, "lock")
        wait_for(lambda: v.mapped() and LOCKED_STATES <= v.states(), 30,
                 what=f"the window locked by the portal's shortcut (states {v.states()})")
        self.assertTrue(v.page(PAGE_LOCKED))
        self.assertEqual(v.page(LOCK_CLICKS), 1)
        # A release locks nothing; the next activation is the next attempt.
        portal.emit("Deactivated", session_path, "lock")
        portal.emit("Activated", session_path, "lock")
        wait_for(lambda: v.page(LOCK_CLICKS) == 2, 30, what="the second activation")

        v.stop()
        self.assertEqual([line for line in v.stderr_lines if line.startswith(PREFIX)], [])

    def test_a_portal_that_cannot_bind_leaves_one_line_and_start_up_goes_on(self):
        # Each runs through XWayland here, where the X grab takes over.
        fallback = "; ctrl+alt+l works only while an X window has the keyboard"
        cases = [
            ("no portal", None, "no desktop portal on the session bus"),
            ("no GlobalShortcuts", "no-interface", "the desktop portal offers no global shortcuts"),
            ("session cancelled", "refuse-session", "the desktop portal's shortcut session was cancelled by the user"),
            ("binding refused", "refuse-bind", "the desktop portal refused the shortcut ctrl+alt+l (response 2)"),
        ]
        for name, mode, reason in cases:
            with self.subTest(name):
                portal = self.start_portal(mode) if mode else None
                v = self.start_veilora()
                try:
                    line = PREFIX + reason + fallback
                    wait_for(lambda: line in v.stderr_lines, 30, what=f"the line {line!r} in {v.stderr_lines}")
                    hide(v)
                    self.session.xdotool("key", "ctrl+alt+l")
                    wait_for(lambda: v.mapped() and LOCKED_STATES <= v.states(), 30,
                             what="the X grab to lock")
                    v.stop()
                    self.assertEqual([l for l in v.stderr_lines if l.startswith(PREFIX)], [line])
                finally:
                    v.cleanup()
                    if portal:
                        portal.stop()

    def test_an_x11_session_keeps_the_x_grab_and_leaves_the_portal_alone(self):
        portal = self.start_portal("ok")
        v = self.start_veilora(env={})
        hide(v)
        self.session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: v.mapped() and LOCKED_STATES <= v.states(), 30, what="the X grab to lock")
        self.assertEqual(portal.calls(), [])


if __name__ == "__main__":
    unittest.main()
