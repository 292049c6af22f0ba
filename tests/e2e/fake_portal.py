"""A desktop portal with only the GlobalShortcuts interface, on the session
bus named by DBUS_SESSION_BUS_ADDRESS, for the tests: it records every call,
answers requests with the Request/Response exchange (the request's path made
from the caller's name and its handle_token), and sends Activated and
Deactivated when the test asks through its control interface.

    fake_portal.py MODE     MODE: ok, refuse-session, refuse-bind, no-interface

The control interface (org.veilora.test.FakePortal on /control):
  Calls() -> s              the calls so far, as JSON
  Emit(s member, s session, s id, b spoofed)
                            sends GlobalShortcuts.<member>; spoofed: from
                            another connection of this process, which is not
                            the portal's name
"""

import json
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"

PORTAL_XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>"""

CONTROL_XML = """
<node>
  <interface name="org.veilora.test.FakePortal">
    <method name="Calls"><arg type="s" direction="out"/></method>
    <method name="Emit">
      <arg type="s" name="member" direction="in"/>
      <arg type="s" name="session" direction="in"/>
      <arg type="s" name="id" direction="in"/>
      <arg type="b" name="spoofed" direction="in"/>
    </method>
  </interface>
</node>"""


def escaped(sender):
    return sender.lstrip(":").replace(".", "_")


class FakePortal:
    def __init__(self, mode, address):
        self.mode = mode
        self.calls = []
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.other = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        if mode != "no-interface":
            info = Gio.DBusNodeInfo.new_for_xml(PORTAL_XML).interfaces[0]
            self.bus.register_object(PATH, info, self.on_portal_call, self.on_get_property, None)
        control = Gio.DBusNodeInfo.new_for_xml(CONTROL_XML).interfaces[0]
        self.bus.register_object("/control", control, self.on_control_call, None, None)
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "RequestName", GLib.Variant("(su)", (NAME, 4)), None,
                                   Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            raise SystemExit("the portal's name is taken")

    def on_get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def respond(self, sender, request, code, results):
        # After the method's reply, as a real portal answers.
        def send():
            self.bus.emit_signal(sender, request, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (code, results)))
            return False
        GLib.idle_add(send)

    def on_portal_call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        options = args[-1]
        token = options.get("handle_token", "t")
        request = f"{PATH}/request/{escaped(sender)}/{token}"
        record = {"method": method, "sender": sender, "args": args, "request": request}
        if method == "CreateSession":
            session = f"{PATH}/session/{escaped(sender)}/{options.get('session_handle_token', 's')}"
            record["session"] = session
            code = 1 if self.mode == "refuse-session" else 0
            results = {"session_handle": GLib.Variant("s", session)} if code == 0 else {}
        else:
            code = 2 if self.mode == "refuse-bind" else 0
            bound = [(sid, {"description": props.get("description", ""),
                            "trigger_description": props.get("preferred_trigger", "")})
                     for sid, props in args[1]]
            results = {"shortcuts": GLib.Variant("a(sa{sv})", [
                (sid, {k: GLib.Variant("s", v) for k, v in props.items()}) for sid, props in bound])}
            if code:
                results = {}
        self.calls.append(record)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        self.respond(sender, request, code, results)

    def on_control_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Calls":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.calls),)))
            return
        member, session, shortcut, spoofed = parameters.unpack()
        signal = GLib.Variant("(osta{sv})", (session, shortcut, 0, {}))
        if spoofed:
            self.other.emit_signal(None, PATH, SHORTCUTS, member, signal)
            # The bus has routed it once it answers this connection's next call.
            self.other.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetId", None, None, Gio.DBusCallFlags.NONE, -1, None)
        else:
            self.bus.emit_signal(None, PATH, SHORTCUTS, member, signal)
        invocation.return_value(None)


def main():
    import os
    FakePortal(sys.argv[1], os.environ["DBUS_SESSION_BUS_ADDRESS"])
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
