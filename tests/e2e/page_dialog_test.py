"""A lock does not wait for a page dialog: with the factory reset's
confirmation open, the hot key or the tray's lock item locks at once, the
confirmation is answered no, and a passer-by's Return keys reset nothing."""

import os
import unittest

from tray_host import TrayHost
from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

LOCK_STATES = {"ABOVE", "FULLSCREEN"}
TRAY_LOCK_ITEM = "立即锁定\u3000Ctrl+Alt+L"


def other_pin():
    return "246813" if factory_pin() != "246813" else "135792"


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class PageDialogTest(unittest.TestCase):
    def setUp(self):
        self.session = Session().start()
        self.addCleanup(self.session.stop)
        self.tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(self.tray.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        self.app.start()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        self.item = wait_for(self.tray.item, what="the tray item")

    def change_pin(self, old, new):
        self.app.click("#btnSettings")
        for pin in (old, new, new):
            self.app.type_pin(pin, pad="#settingsPadHost")
        wait_for(lambda: self.app.inspect("document.getElementById('settingsModal').hidden"),
                 what="the dialog closed after the change")

    def page_held(self):
        """True while the page's script does not answer: a dialog holds it."""
        try:
            self.app.inspect("1", timeout=1)
            return False
        except OSError:
            return True

    def test_a_lock_with_the_reset_confirmation_open_locks_at_once_and_resets_nothing(self):
        pin = other_pin()
        self.change_pin(factory_pin(), pin)
        lockers = {
            "hot key": lambda: self.session.xdotool("key", "ctrl+alt+l"),
            "tray lock item": lambda: self.item.click_item(TRAY_LOCK_ITEM),
        }
        for name, lock in lockers.items():
            with self.subTest(name):
                stored = self.app.inspect("localStorage.getItem('ls_hash')")
                self.app.click("#btnSettings")
                self.app.click("#btnFactoryReset")
                wait_for(self.page_held, what="the confirmation holding the page")
                lock()
                wait_for(lambda: LOCK_STATES <= self.app.states(), what=f"locked by the {name}")
                # The passer-by confirms whatever is in front.
                self.session.xdotool("key", "Return")
                self.session.xdotool("key", "Return")
                self.assertTrue(self.app.inspect_wait("document.body.classList.contains('is-locked')"))
                self.assertEqual(self.app.inspect("localStorage.getItem('ls_hash')"), stored,
                                 "the PIN was not reset")
                self.app.inspect_wait("document.getElementById('lockScreen').classList.contains('is-visible')")
                self.app.type_pin(factory_pin())
                wait_for(lambda: "已错 1 次" in self.app.inspect(
                    "document.getElementById('lockHint').textContent"), what="the factory PIN refused")
                self.assertTrue(LOCK_STATES <= self.app.states())
                self.app.type_pin(pin)
                wait_for(lambda: not (LOCK_STATES & self.app.states()), what="unlocked by the old PIN")
                wait_for(lambda: not self.app.inspect("document.body.classList.contains('is-locked')"),
                         what="the unlock finished")


if __name__ == "__main__":
    unittest.main()
