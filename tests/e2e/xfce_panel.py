"""A real StatusNotifierItem host for tests: xfce4-panel with its
StatusNotifier plugin, configured through a private xfconf channel, in a
veilora_e2e.Session."""

import os
import shutil
import subprocess
import tempfile

from Xlib import X

from veilora_e2e import wait_for

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"
PANEL_HEIGHT = 32

# One panel along the top: an expanding separator, then the tray plugin.
PANEL_CHANNEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%d"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="sntray"/>
  </property>
</channel>
""" % PANEL_HEIGHT


def available():
    return os.path.exists(XFCONFD) and shutil.which("xfce4-panel") is not None and \
        os.path.exists("/usr/share/xfce4/panel/plugins/sntray.desktop")


class XfcePanel:
    def __init__(self, session, log=None):
        self.session = session
        self.log = log
        self.config = tempfile.mkdtemp(prefix="veilora-xfce-")

    def start(self):
        xml_dir = os.path.join(self.config, "xfce4/xfconf/xfce-perchannel-xml")
        os.makedirs(xml_dir)
        with open(os.path.join(xml_dir, "xfce4-panel.xml"), "w") as f:
            f.write(PANEL_CHANNEL)
        env = dict(self.session.env, XDG_CONFIG_HOME=self.config, GSETTINGS_BACKEND="memory",
                   NO_AT_BRIDGE="1", GTK_A11Y="none")
        # xfconfd started here rather than by the bus, so it reads this channel.
        self.session.spawn([XFCONFD], env=env)
        out = open(self.log, "w") if self.log else subprocess.DEVNULL
        self.session.spawn(["xfce4-panel", "--disable-wm-check"], env=env, stdout=out,
                           stderr=subprocess.STDOUT)
        wait_for(lambda: self.bus_has("org.kde.StatusNotifierWatcher"), 30,
                 what="the panel's StatusNotifierWatcher")
        return self

    def stop(self):
        shutil.rmtree(self.config, ignore_errors=True)

    def bus_has(self, name):
        out = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.ListNames"],
                             env=self.session.env, capture_output=True, text=True).stdout
        return f'"{name}"' in out

    def registered_items(self):
        out = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                              "org.freedesktop.DBus.Properties.Get",
                              "string:org.kde.StatusNotifierWatcher",
                              "string:RegisteredStatusNotifierItems"],
                             env=self.session.env, capture_output=True, text=True).stdout
        return [line.split('"')[1] for line in out.splitlines() if "StatusNotifierItem-" in line]

    def drawn_box(self):
        """Bounding box (x0, y0, x1, y1) of what the panel drew in its right
        half that differs from its background, or None. The panel's border
        (its outermost columns and rows) does not count."""
        width = self.session.size[0]
        image = self.session.root.get_image(0, 0, width, PANEL_HEIGHT, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        stride = len(data) // PANEL_HEIGHT
        background = data[stride * 16 + 4:stride * 16 + 8]
        xs, ys = [], []
        for y in range(2, PANEL_HEIGHT - 2):
            row = y * stride
            for x in range(width // 2, width - 2):
                if data[row + 4 * x:row + 4 * x + 4] != background:
                    xs.append(x)
                    ys.append(y)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None

    def menus(self, skip=()):
        """Mapped override-redirect windows of menu size, other than `skip`."""
        found = []
        for w in self.session.root.query_tree().children:
            try:
                a = w.get_attributes()
                g = w.get_geometry()
            except Exception:
                continue
            if a.override_redirect and a.map_state == X.IsViewable and w.id not in skip \
                    and g.width > 40 and g.height > 40:
                found.append((w, g))
        return found
