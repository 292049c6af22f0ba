"""The tray icon end to end: the real binary on Xvfb with openbox and a
private session bus. The test plays the StatusNotifierItem host (tray_host)
and, for the XEmbed fallback, runs a real XEmbed tray (trayer)."""

import os
import re
import shutil
import signal
import subprocess
import unittest

from Xlib import X
from Xlib.error import XError
from Xlib.protocol import event as xevent

from tray_host import GLib, TrayHost
from veilora_e2e import BUILD_DIR, INSPECT_BIN, Session, Veilora, wait_for

TOOLTIP = b"Veilora\xef\xbc\x88Ctrl+Alt+L \xe9\x94\x81\xe5\xae\x9a\xef\xbc\x89".decode()
ITEMS = [
    b"\xe6\x98\xbe\xe7\xa4\xba\xe7\xaa\x97\xe5\x8f\xa3".decode(),  # show
    b"\xe7\xab\x8b\xe5\x8d\xb3\xe9\x94\x81\xe5\xae\x9a\xe3\x80\x80Ctrl+Alt+L".decode(),  # lock
    b"\xe9\x80\x80\xe5\x87\xba".decode(),  # quit
]
SHOW, LOCK, QUIT = ITEMS
OPTIONS = "\u9009\u9879"
LOCK_STATES = {"FULLSCREEN", "ABOVE"}


def argb_network_order(rgba):
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
    return bytes(out)


# ---------------------------------------------------------------- X readings

def popup_menus(session):
    """Mapped menu popups (override-redirect, of the popup-menu type)."""
    menu_type = session.atom("_NET_WM_WINDOW_TYPE_POPUP_MENU")
    found = []
    for w in session.root.query_tree().children:
        try:
            if w.get_attributes().map_state != X.IsViewable:
                continue
            prop = w.get_full_property(session.atom("_NET_WM_WINDOW_TYPE"), X.AnyPropertyType)
        except XError:
            continue
        if prop and menu_type in prop.value:
            found.append(w)
    return found


def stacking(session):
    prop = session.root.get_full_property(session.atom("_NET_CLIENT_LIST_STACKING"),
                                          X.AnyPropertyType)
    return list(prop.value) if prop else []


def xembed_windows(session, under=None):
    """Windows carrying _XEMBED_INFO (embedded tray icons), below `under`."""
    found = []

    def walk(w):
        try:
            children = w.query_tree().children
        except XError:
            return
        for c in children:
            try:
                if c.get_full_property(session.atom("_XEMBED_INFO"), X.AnyPropertyType):
                    found.append(c)
            except XError:
                pass
            walk(c)
    walk(under or session.root)
    return found


def _wm_class(win):
    try:
        cls = win.get_wm_class()
    except XError:
        return None
    return cls[0] if cls else None


def center(session, win):
    g = win.get_geometry()
    t = win.translate_coords(session.root, 0, 0)
    return -t.x + g.width // 2, -t.y + g.height // 2


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class TrayCase(unittest.TestCase):
    """A session and a running program, with helpers that put its window into
    the states a left click on the icon must bring it back from."""

    session_args = {}

    def start_session(self):
        self.session = Session(**self.session_args).start()
        self.addCleanup(self.session.stop)

    def start_app(self, home=None):
        app = Veilora(self.session, binary=INSPECT_BIN, home=home)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(app.mapped, what="the window mapped")
        # The page's first report applies the window policy, which shows the
        # window: hide it only after that.
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") in (True, False),
                 what="the first report of the page")
        return app

    def hide(self):
        """The close button's way: the window manager asks the window to close."""
        ev = xevent.ClientMessage(window=self.app.window,
                                  client_type=self.session.atom("_NET_CLOSE_WINDOW"),
                                  data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.session.root.send_event(ev, event_mask=X.SubstructureRedirectMask
                                     | X.SubstructureNotifyMask)
        self.session.x.flush()
        wait_for(lambda: not self.app.mapped(), what="the window hidden")

    def hide_to_tray(self):
        """The page's own way, which a locked window also takes (its close
        button leaves it up)."""
        self.assertEqual(self.app.invoke("hide_to_tray"), ("ok", None))
        wait_for(lambda: not self.app.mapped(), what="the window hidden")

    def minimize(self):
        self.session.xdotool("windowminimize", str(self.app.window.id))
        wait_for(lambda: self.session.wm_state(self.app.window) == 3, what="the window minimized")
        # The program acts on what it has been told of its window, so wait
        # until it has seen the change too (the page goes hidden with it).
        wait_for(lambda: self.app.inspect("document.visibilityState") == "hidden",
                 what="the program aware of the minimized window")

    def cover(self):
        """Another program's window over ours, with the focus."""
        w, h = self.session.size
        other = self.session.spawn(["xmessage", "-geometry", f"{w}x{h}+0+0", "covering"])
        self.addCleanup(other.kill)
        cover = wait_for(lambda: next((c for c in self.session.client_windows()
                                       if _wm_class(c) == "xmessage"), None),
                         what="the covering window")
        wait_for(lambda: self.session.focus_window() == cover.id, what="the cover focused")
        wait_for(lambda: self.app.inspect("document.hasFocus()") is False,
                 what="the program aware of the lost focus")
        return cover

    def put_away(self, how):
        """Hides, minimizes or covers the window; returns the cover, if any."""
        if how == "hidden":
            self.hide()
        elif how == "minimized":
            self.minimize()
        else:
            return self.cover()
        return None

    def assert_forward(self, cover=None):
        wait_for(self.app.mapped, what="the window shown")
        wait_for(lambda: self.session.wm_state(self.app.window) == 1, what="the window restored")
        wait_for(self.app.has_focus, what="the window focused")
        if cover is not None:
            order = stacking(self.session)
            self.assertGreater(order.index(self.app.window.id), order.index(cover.id),
                               "the window is above the one that covered it")


class StatusNotifierItemTest(TrayCase):
    def setUp(self):
        self.start_session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(self.host.stop)
        self.app = self.start_app()
        self.item = wait_for(self.host.item, what="the item's registration")

    def lock_from_menu(self):
        self.item.click_item(LOCK)
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="the lock states after the lock item")
        self.assertIs(self.app.inspect("document.body.classList.contains('is-locked')"), True)

    def test_registration_and_properties(self):
        self.assertEqual(self.host.registration_count(), 1)
        service, sender = self.host.registrations[0]
        self.assertEqual(service, f"org.kde.StatusNotifierItem-{self.app.proc.pid}-1")
        owner = self.host.conn.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", GLib.Variant("(s)", (service,)), None, 0, 5000, None).unpack()[0]
        self.assertEqual(owner, sender, "the name registered is the sender's own")

        raw = self.item.raw_properties()
        types = {name: raw[name].get_type_string() for name in raw}
        for name, sig in {"Category": "s", "Id": "s", "Title": "s", "Status": "s",
                          "IconName": "s", "IconPixmap": "a(iiay)", "ToolTip": "(sa(iiay)ss)",
                          "ItemIsMenu": "b", "Menu": "o"}.items():
            self.assertEqual(types.get(name), sig, name)
        props = self.item.properties()
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Status"], "Active")
        self.assertEqual(props["Title"], "", "no title text of the program's own")
        self.assertEqual(props["ToolTip"][2], TOOLTIP)
        self.assertEqual(props["ToolTip"][3], "")
        self.assertIs(props["ItemIsMenu"], False)

        pixmaps = props["IconPixmap"]
        self.assertGreaterEqual(len(pixmaps), 3, "several sizes")
        checked = 0
        for width, height, data in pixmaps:
            self.assertEqual(width, height)
            self.assertEqual(len(data), width * height * 4)
            raw_icon = os.path.join(BUILD_DIR, "icons", f"icon_{width}.rgba")
            if os.path.exists(raw_icon):
                with open(raw_icon, "rb") as f:
                    expected = argb_network_order(f.read())
                self.assertEqual(bytes(data), expected, f"{width}px pixmap as ARGB32, A first")
                checked += 1
        self.assertGreater(checked, 0, "at least one pixmap compared with the built icon")

    def test_menu_layout_holds_the_three_plain_items(self):
        revision, (root_id, root_props, children) = self.item.layout(0, -1, [])
        self.assertEqual(root_id, 0)
        self.assertEqual(root_props.get("children-display"), "submenu")
        # The options' submenu sits between the lock and the exit items.
        self.assertEqual([c[1].get("label") for c in children], [SHOW, LOCK, OPTIONS, QUIT])
        self.assertEqual(children[2][1].get("children-display"), "submenu")
        for menu_id, props, grandchildren in [c for c in children if c[1].get("label") in ITEMS]:
            with self.subTest(props.get("label")):
                self.assertEqual(set(props) - {"label", "enabled", "visible", "type"}, set(),
                                 "no shortcut, toggle or icon")
                self.assertIn(props.get("type", "standard"), ("standard",), "no separators")
                self.assertIs(props.get("enabled", True), True)
                self.assertIs(props.get("visible", True), True)
                self.assertEqual(grandchildren, [])
        menu_props = self.item.properties("com.canonical.dbusmenu", self.item.menu_path())
        self.assertEqual(menu_props["Version"], 3)
        self.assertEqual(menu_props["Status"], "normal")

    def test_activate_brings_the_window_forward(self):
        for name in ("hidden", "minimized", "covered"):
            with self.subTest(name):
                cover = self.put_away(name)
                self.item.activate()
                self.assert_forward(cover)

    def test_show_item_brings_it_back_and_other_requests_do_not(self):
        self.hide()
        # Events other than a click, clicks on the root, a middle click and a
        # scroll leave the window where it is.
        for menu_id in (1, 2, 3):
            for event in ("opened", "closed", "hovered"):
                self.item.menu_call("Event", GLib.Variant(
                    "(isvu)", (menu_id, event, GLib.Variant("i", 0), 0)))
        self.item.click(0)
        self.item.secondary_activate()
        self.item.scroll()
        with self.assertRaises(Exception):
            self.item.click(99)
        self.item.context_menu(200, 200)
        menus = wait_for(lambda: popup_menus(self.session), what="the menu opened by ContextMenu")
        self.assertEqual(len(menus), 1)
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not popup_menus(self.session), what="the menu closed")
        self.assertFalse(self.app.mapped(), "nothing but the menu happened")
        self.assertIsNone(self.app.proc.poll())

        self.item.click_item(SHOW)
        self.assert_forward()

    def test_quit_while_locked_ends_with_0_and_the_next_start_is_locked(self):
        self.first_icon_name = self.item.properties()["IconName"]
        self.lock_from_menu()
        # The lock item on a locked page only brings the window forward (from
        # the tray: a locked window cannot be minimized, it is put back).
        self.hide_to_tray()
        self.item.click_item(LOCK)
        self.assert_forward()
        self.assertTrue(LOCK_STATES <= self.app.states())

        try:
            self.item.click_item(QUIT)
        except Exception:
            pass  # the program may be gone before its answer
        self.assertEqual(self.app.proc.wait(15), 0)
        found = [os.path.join(d, f) for d, _, files in os.walk(self.app.home) for f in files
                 if f.endswith(".localstorage")]
        self.assertTrue(found, f"a localStorage file under {self.app.home}")

        wait_for(lambda: not _owner(self.host, self.item.bus_name),
                 what="the first copy's bus name released")
        # Installed with a theme icon of its identifier, the item names it for
        # hosts that draw from the theme (without one it names none).
        self.assertEqual(self.first_icon_name, "")
        themed = os.path.join(self.app.home, "share/icons/hicolor/48x48/apps")
        os.makedirs(themed)
        shutil.copy(os.path.join(BUILD_DIR, "icons", "48x48.png"),
                    os.path.join(themed, "com.ostrel.veilora.png"))
        again = self.start_app(home=self.app.home)
        wait_for(lambda: LOCK_STATES <= again.states(), 20, what="the next start locked")
        wait_for(lambda: self.host.registration_count() == 2, what="the next start's registration")
        props = self.host.item().properties()
        self.assertEqual(props["IconName"], "com.ostrel.veilora")
        self.assertEqual(props["Id"], "com.ostrel.veilora")


def _owner(host, name):
    reply = host.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "NameHasOwner",
                                GLib.Variant("(s)", (name,)), None, 0, 5000, None)
    return reply.unpack()[0]


class XembedFallbackTest(TrayCase):
    """No StatusNotifierWatcher on the bus: the icon goes into an XEmbed tray."""

    def setUp(self):
        self.start_session()
        self.trayer = self.session.spawn(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "32", "--SetDockType", "true", "--expand", "false"])
        wait_for(lambda: self.session.x.get_selection_owner(
            self.session.atom("_NET_SYSTEM_TRAY_S0")) != X.NONE, what="trayer's tray selection")
        self.app = self.start_app()
        self.icon = wait_for(self.embedded_icon, what="the icon embedded in trayer")

    def embedded_icon(self):
        """Our icon: a mapped XEmbed client inside trayer's window."""
        owner = self.session.x.get_selection_owner(self.session.atom("_NET_SYSTEM_TRAY_S0"))
        trayer_windows = [w for w in self.session.client_windows()
                          if self.session.window_pid(w) == self.trayer.pid]
        for top in trayer_windows + ([owner] if owner != X.NONE else []):
            for w in xembed_windows(self.session, top):
                if self.session.is_mapped(w):
                    return w
        return None

    def test_the_popups_options_submenu_takes_a_check_and_shows_it_the_next_time(self):
        x, y = center(self.session, self.icon)
        settings = os.path.join(self.app.data, "settings.json")
        for _ in range(2):
            self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
            wait_for(lambda: popup_menus(self.session), what="the menu opened by the right button")
            # show, lock, options; into the submenu; its third item (the system's lock)
            self.session.xdotool("key", "--delay", "80", "Down", "Down", "Down", "Right", "Down", "Down")
            wait_for(lambda: len(popup_menus(self.session)) == 2, what="the options submenu open")
            self.session.screenshot(os.path.join(os.environ.get("VEILORA_ARTIFACTS", "/tmp"),
                                                 "xembed-options.png"))
            self.session.xdotool("key", "Return")
            wait_for(lambda: not popup_menus(self.session), what="the menu closed")
        # Chosen twice: on, then off again, each stored at once.
        wait_for(lambda: os.path.exists(settings), what="the options stored")
        import json
        with open(settings) as f:
            self.assertIs(json.load(f)["lock_with_system"], False)

    def test_a_start_and_a_quit_from_the_menu_write_no_warning(self):
        # Started again as on a desktop, with the accessibility bridge: the
        # icon then docks later, as it does for users.
        self.app.stop()
        wait_for(lambda: self.embedded_icon() is None, what="the first start's icon gone")
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        for name in ("NO_AT_BRIDGE", "GTK_A11Y"):
            self.app.env.pop(name, None)
        self.app.start()
        self.icon = wait_for(self.embedded_icon, what="the icon embedded in trayer")
        x, y = center(self.session, self.icon)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        wait_for(lambda: popup_menus(self.session), what="the menu opened by the right button")
        # show, lock, options, quit
        self.session.xdotool("key", "--delay", "80", "Down", "Down", "Down", "Down", "Return")
        self.assertEqual(self.app.proc.wait(20), 0)
        self.app.stop()
        warnings = [line for line in self.app.stderr_lines if re.search(r"-(CRITICAL|WARNING) \*\*", line)]
        self.assertEqual(warnings, [])

    def test_left_click_brings_the_window_forward_and_right_click_opens_the_menu(self):
        for name in ("hidden", "minimized", "covered"):
            with self.subTest(name):
                cover = self.put_away(name)
                x, y = center(self.session, self.icon)
                self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
                self.assert_forward(cover)

        self.hide()
        x, y = center(self.session, self.icon)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "3")
        wait_for(lambda: popup_menus(self.session), what="the menu opened by the right button")
        self.session.xdotool("key", "Escape")
        wait_for(lambda: not popup_menus(self.session), what="the menu closed")
        self.assertFalse(self.app.mapped(), "the right button only opens the menu")

    def test_a_watcher_appearing_later_takes_the_icon(self):
        with TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]) as host:
            item = wait_for(host.item, what="the registration with the new watcher")
            wait_for(lambda: self.embedded_icon() is None, what="the XEmbed icon withdrawn")
            self.hide()
            item.activate()
            self.assert_forward()


class RefusedRegistrationTest(XembedFallbackTest):
    """A watcher that refuses the item: the XEmbed icon, as without a watcher."""

    test_a_watcher_appearing_later_takes_the_icon = None
    test_a_start_and_a_quit_from_the_menu_write_no_warning = None
    test_left_click_brings_the_window_forward_and_right_click_opens_the_menu = None

    def setUp(self):
        self.start_session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"], refuse=True).start()
        self.addCleanup(self.host.stop)
        super().setUp()

    def start_session(self):
        if not hasattr(self, "session"):
            super().start_session()

    def test_the_xembed_icon_stands_in(self):
        self.assertGreaterEqual(self.host.refused_count(), 1)
        self.assertEqual(self.host.registration_count(), 0)
        self.hide()
        x, y = center(self.session, self.icon)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.assert_forward()


class NameTakenTest(RefusedRegistrationTest):
    """The item's bus name already owned by another client: the XEmbed icon,
    and the program runs on; the watcher never hears of the item."""

    def setUp(self):
        self.start_session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(self.host.stop)
        XembedFallbackTest.setUp(self)

    def start_app(self, home=None):
        # The name holds the process id: stop the process before it runs
        # the program (exec keeps the id), take the name, then let it go on.
        app = Veilora(self.session, binary=INSPECT_BIN, home=home)
        self.addCleanup(app.cleanup)
        app.proc = subprocess.Popen(["sh", "-c", 'kill -STOP $$; exec "$0"', app.binary], env=app.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.waitpid(app.proc.pid, os.WUNTRACED)
        name = f"org.kde.StatusNotifierItem-{app.proc.pid}-1"
        reply = self.host.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "RequestName",
                                         GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                                         0, 5000, None)
        self.assertEqual(reply.unpack()[0], 1, "the test holds the item's name")
        os.kill(app.proc.pid, signal.SIGCONT)
        app.wait_window()
        wait_for(app.mapped, what="the window mapped")
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") in (True, False),
                 what="the first report of the page")
        return app

    def test_the_xembed_icon_stands_in(self):
        self.assertEqual(self.host.registration_count(), 0)
        self.assertEqual(self.host.refused_count(), 0)
        self.assertIsNone(self.app.proc.poll(), "set-up did not fail")
        self.hide()
        x, y = center(self.session, self.icon)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.assert_forward()


class NoBusTest(XembedFallbackTest):
    """No session bus at all: the XEmbed icon all the same."""

    session_args = {"bus": False}

    test_a_watcher_appearing_later_takes_the_icon = None
    # The accessibility bridge, without a bus, warns and leaks of its own.
    test_a_start_and_a_quit_from_the_menu_write_no_warning = None

    def test_left_click_brings_the_window_forward_and_right_click_opens_the_menu(self):
        self.hide()
        x, y = center(self.session, self.icon)
        self.session.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")
        self.assert_forward()


if __name__ == "__main__":
    unittest.main()
