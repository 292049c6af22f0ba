"""A StatusNotifierItem tray host played on a session bus: it owns
org.kde.StatusNotifierWatcher, takes the items' registrations, and reads and
drives a registered item (properties, Activate, the dbusmenu layout and
events) the way a panel would."""

import os
import threading

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
MENU_INTERFACE = "com.canonical.dbusmenu"
_XML = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                    "../../host/src/shell/gtk/dbus/org.kde.StatusNotifierWatcher.xml")


def connect(address):
    return Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


class Item:
    """A registered item: the bus name and object path it lives at."""

    def __init__(self, conn, bus_name, path):
        self.conn, self.bus_name, self.path = conn, bus_name, path

    def call(self, interface, method, args=None, reply=None, path=None, timeout=10000):
        result = self.conn.call_sync(self.bus_name, path or self.path, interface, method, args,
                                     GLib.VariantType(reply) if reply else None,
                                     Gio.DBusCallFlags.NO_AUTO_START, timeout, None)
        return result.unpack() if result is not None else None

    def raw_properties(self, interface=ITEM_INTERFACE, path=None):
        """Every property as a GLib.Variant, to check the D-Bus types."""
        reply = self.conn.call_sync(self.bus_name, path or self.path,
                                    "org.freedesktop.DBus.Properties", "GetAll",
                                    GLib.Variant("(s)", (interface,)), GLib.VariantType("(a{sv})"),
                                    Gio.DBusCallFlags.NO_AUTO_START, 10000, None)
        props = reply.get_child_value(0)
        return {props.get_child_value(i).get_child_value(0).get_string():
                props.get_child_value(i).get_child_value(1).get_variant()
                for i in range(props.n_children())}

    def properties(self, interface=ITEM_INTERFACE, path=None):
        return {k: v.unpack() for k, v in self.raw_properties(interface, path).items()}

    def activate(self, x=10, y=10):
        self.call(ITEM_INTERFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def context_menu(self, x=10, y=10):
        self.call(ITEM_INTERFACE, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    def secondary_activate(self, x=10, y=10):
        self.call(ITEM_INTERFACE, "SecondaryActivate", GLib.Variant("(ii)", (x, y)))

    def scroll(self, delta=1, orientation="vertical"):
        self.call(ITEM_INTERFACE, "Scroll", GLib.Variant("(is)", (delta, orientation)))

    def menu_path(self):
        return self.properties()["Menu"]

    def menu_call(self, method, args, reply=None):
        return self.call(MENU_INTERFACE, method, args, reply, path=self.menu_path())

    def layout(self, parent=0, depth=-1, names=()):
        """(revision, (id, properties, children)) with children unpacked too."""
        return self.menu_call("GetLayout", GLib.Variant("(iias)", (parent, depth, list(names))),
                              "(u(ia{sv}av))")

    def menu_items(self):
        """[(dbusmenu id, properties)] of the menu's top level, in order."""
        _, (_, _, children) = self.layout()
        return [(child[0], child[1]) for child in children]

    def click(self, menu_id, timestamp=0):
        self.menu_call("Event", GLib.Variant("(isvu)", (menu_id, "clicked",
                                                         GLib.Variant("i", 0), timestamp)))

    def click_item(self, text):
        """Clicks the top-level item with that label; returns its dbusmenu id."""
        for menu_id, props in self.menu_items():
            if props.get("label") == text:
                self.click(menu_id)
                return menu_id
        raise AssertionError(f"no menu item labelled {text!r}")


class TrayHost:
    """org.kde.StatusNotifierWatcher with a host, on its own connection and
    its own main loop thread."""

    def __init__(self, address, host_registered=True, refuse=False):
        self.address = address
        self.host_registered = host_registered
        self.refuse = refuse  # answer every registration with an error
        self.registrations = []  # (service as sent, sender)
        self.refused = []  # services whose registration was refused
        self._lock = threading.Lock()
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop(self._context)
        self._thread = None
        self.conn = None
        self._reg_id = 0

    def start(self):
        self._context.push_thread_default()
        try:
            self.conn = connect(self.address)
            with open(_XML) as f:
                info = Gio.DBusNodeInfo.new_for_xml(f.read()).interfaces[0]
            self._reg_id = self.conn.register_object(WATCHER_PATH, info, self._on_call,
                                                     self._on_get_property, None)
        finally:
            self._context.pop_thread_default()
        self._thread = threading.Thread(target=self._loop.run, daemon=True)
        self._thread.start()
        reply = self.conn.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    GLib.Variant("(su)", (WATCHER_NAME, 4)),
                                    GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
        if reply.unpack()[0] != 1:
            raise RuntimeError("could not own " + WATCHER_NAME)
        return self

    def stop(self):
        if self.conn is None:
            return
        self.conn.unregister_object(self._reg_id)
        self.conn.close_sync(None)
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(5)
        self.conn = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # ------------------------------------------------------------ watcher

    def _on_call(self, conn, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem" and self.refuse:
            with self._lock:
                self.refused.append(params.unpack()[0])
            invocation.return_dbus_error("org.freedesktop.DBus.Error.AccessDenied", "not taken")
        elif method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            with self._lock:
                self.registrations.append((service, sender))
            conn.emit_signal(None, WATCHER_PATH, interface, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (service,)))
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_get_property(self, conn, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [s for s, _ in self.registrations])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host_registered)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    # ------------------------------------------------------------ items

    def item(self, index=-1):
        """The item of a registration (the last by default), or None."""
        with self._lock:
            if not self.registrations:
                return None
            service, sender = self.registrations[index]
        if service.startswith("/"):
            return Item(self.conn, sender, service)
        name, _, path = service.partition("/")
        return Item(self.conn, name, "/" + path if path else "/StatusNotifierItem")

    def refused_count(self):
        with self._lock:
            return len(self.refused)

    def registration_count(self):
        with self._lock:
            return len(self.registrations)
