"""The tray icon in a real StatusNotifierItem host that nobody here wrote:
xfce4-panel with its StatusNotifier plugin. The panel draws the icon, opens
the menu from it (this host opens an item's menu on the left button), and the
lock item chosen there locks the page."""

import os
import unittest

from veilora_e2e import INSPECT_BIN, Session, Veilora, wait_for
import xfce_panel

LOCK_STATES = {"FULLSCREEN", "ABOVE"}


@unittest.skipUnless(xfce_panel.available(), "needs xfce4-panel with the StatusNotifier plugin")
@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class XfcePanelTest(unittest.TestCase):
    def setUp(self):
        self.session = Session().start()
        self.addCleanup(self.session.stop)
        self.panel = xfce_panel.XfcePanel(self.session).start()
        self.addCleanup(self.panel.stop)

    def test_the_panel_shows_the_icon_and_its_menu_locks_the_page(self):
        self.assertIsNone(self.panel.drawn_box(), "an empty tray before the program starts")
        app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False,
                 what="the first report of the page")
        items = wait_for(self.panel.registered_items, 20, what="the item's registration")
        self.assertEqual(len(items), 1)
        self.assertIn(f"StatusNotifierItem-{app.proc.pid}-1", items[0])

        x0, y0, x1, y1 = wait_for(self.panel.drawn_box, 20, what="the icon drawn in the panel")
        self.assertGreaterEqual(min(x1 - x0, y1 - y0) + 1, 16, "an icon-sized image")
        tooltips = {w.id for w, _ in self.panel.menus()}
        self.session.xdotool("mousemove", "--sync", str((x0 + x1) // 2), str((y0 + y1) // 2),
                             "click", "1")
        menu, geometry = wait_for(lambda: next(iter(self.panel.menus(tooltips)), None),
                                  what="the menu opened from the icon")
        self.assertFalse(LOCK_STATES & app.states())

        # Four rows (show, lock, the options' submenu, exit): the second is
        # the lock item.
        t = menu.translate_coords(self.session.root, 0, 0)
        self.session.xdotool("mousemove", "--sync", str(-t.x + geometry.width // 2),
                             str(-t.y + geometry.height * 3 // 8), "click", "1")
        wait_for(lambda: LOCK_STATES <= app.states(), 20, what="the lock item's lock")
        self.assertIs(app.locked(), True)


if __name__ == "__main__":
    unittest.main()
