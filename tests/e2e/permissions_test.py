"""What the page may ask of the host, with the real binary: the page-side API
object carries only the invoke function, and only the program's two commands
answer; every other call is refused with an error naming it and changes
nothing on the window."""

import unittest

from veilora_e2e import INSPECT_BIN, SessionTest, wait_for

PAGE_READY = "document.readyState !== 'loading' && !!document.getElementById('btnLock')"
REFUSED = [
    ("plugin:window|set_always_on_top", {"value": True}),
    ("plugin:window|set_fullscreen", {"value": True}),
    ("plugin:window|set_skip_taskbar", {"value": True}),
    ("plugin:window|hide", {}),
    ("plugin:global-shortcut|register", {"shortcut": "ctrl+alt+l"}),
    ("set_always_on_top", {"value": True}),
]


class PermissionsTest(SessionTest):
    def setUp(self):
        super().setUp()
        self.v = self.veilora().start()
        wait_for(self.page_ready, 30, what="the page to load")

    def page_ready(self):
        try:
            return self.v.inspect(PAGE_READY)
        except (OSError, AssertionError, ValueError):
            return False

    def test_the_page_side_object_carries_only_invoke(self):
        self.assertEqual(self.v.inspect(
            "[Object.keys(window.__VEILORA__).sort(), Object.keys(window.__VEILORA__.core),"
            " typeof window.__VEILORA__.invoke, typeof window.__VEILORA__.core.invoke]"),
            [["core", "invoke"], ["invoke"], "function", "function"])

    def test_calls_beyond_the_two_commands_are_refused_and_change_nothing(self):
        v = self.v
        states, geometry = v.states(), v.geometry()
        for command, args in REFUSED:
            with self.subTest(command=command):
                kind, text = v.invoke(command, args)
                self.assertEqual(kind, "error")
                self.assertIn(command, text)
        self.assertTrue(v.mapped())
        # The window manager takes requests in the order they reach the X
        # server: once it has carried out ours, sent after the calls, a state
        # they wrongly asked for is set too.
        maximized = {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"}
        v.session.set_maximized(v.window, True)
        self.assertEqual(v.states() - maximized, states - maximized)
        v.session.set_maximized(v.window, False)
        wait_for(lambda: v.geometry() == geometry, 30, what=f"the window back at {geometry}")
        self.assertFalse(v.inspect("document.body.classList.contains('is-locked')"))
        # The program's own commands need no grant.
        self.assertEqual(v.invoke("hide_to_tray"), ("ok", None))
        wait_for(lambda: not v.mapped(), 30, what="hide_to_tray to hide the window")


if __name__ == "__main__":
    unittest.main()
