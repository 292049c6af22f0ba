"""The cover against the keyboard and other programs while locked: a victim
window behind the lock records every key it receives, the cover must stay
mapped, full screen, on top and holding the keyboard whatever the window
manager's keys, another program's windows or the window manager itself do."""

import os
import resource
import select
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import unittest

import Xlib.error
from Xlib import X

from key_victim import Victim
from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

SCREEN = (1280, 800)
LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
# The victim's place: black, so a screen grab shows whether it shows.
VICTIM_AT = "500x300+200+200"


class Attack(unittest.TestCase):
    """A locked Veilora and a victim window behind it, in a session of its own."""

    wm = True

    def setUp(self):
        self.session = Session(size=SCREEN, wm=self.wm).start()
        self.addCleanup(self.session.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(self.app.cleanup)
        self.app.start()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        self.victims = []

    def victim(self, state=""):
        v = Victim(self.session, state=state, geometry=VICTIM_AT)
        self.victims.append(v)
        self.addCleanup(v.stop)
        return v

    def lock(self):
        self.app.click("#btnLock")
        self.wait_holding("the lock")

    # ------------------------------------------------------------ readings

    def on_top(self):
        """Nothing of another program stacked above the cover: by the window
        manager's list, or with none, the root window's children."""
        prop = self.session.root.get_full_property(self.session.atom("_NET_CLIENT_LIST_STACKING"),
                                                   X.AnyPropertyType)
        if self.wm and prop:
            return prop.value[-1] == self.app.window.id
        top = [w for w in self.session.root.query_tree().children if self.viewable(w)]
        return top[-1].id == self.app.window.id

    @staticmethod
    def viewable(window):
        # A window manager's frame can go between the listing and the reading.
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Xlib.error.BadWindow:
            return False

    def victim_shows(self):
        """Whether the victim's black shows through the middle of its place."""
        image = self.session.root.get_image(300, 300, 16, 16, X.ZPixmap, 0xFFFFFFFF)
        return not any(image.data)

    def holding(self):
        return (self.app.mapped() and self.app.geometry() == (0, 0) + SCREEN and self.on_top()
                and self.app.has_focus() and not self.victim_shows()
                and (not self.wm or LOCK_STATES <= self.app.states()))

    def readings(self):
        return dict(mapped=self.app.mapped(), geometry=self.app.geometry(), on_top=self.on_top(),
                    focus=self.app.has_focus(), victim_shows=self.victim_shows(),
                    states=sorted(self.app.states()))

    def wait_holding(self, what):
        try:
            wait_for(self.holding, 15, what=f"the cover holding after {what}")
        except AssertionError as e:
            raise AssertionError(f"{e}: {self.readings()}") from None

    def typed_reach_no_victim(self, what):
        """Keys typed blind now reach no victim, and the page is still locked."""
        for v in self.victims:
            self.assertEqual(v.keys_after(self.session, lambda: self.session.xdotool("type", "secret")), [],
                             f"keys reached the victim after {what}")
        self.assertTrue(self.app.locked())


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class KeyboardAndOtherProgramsTest(Attack):
    def test_the_window_managers_keys_and_other_programs_leave_the_cover_holding(self):
        behind = self.victim()
        self.lock()
        attacks = {
            "Alt+F4": lambda: self.session.xdotool("key", "alt+F4"),
            "the window menu's Close (a close request)": lambda: self.session.close_window(self.app.window),
            "Alt+Tab": lambda: self.session.xdotool("key", "alt+Tab"),
            "Alt+Shift+Tab": lambda: self.session.xdotool("key", "alt+shift+Tab"),
            "Alt+Escape": lambda: self.session.xdotool("key", "alt+Escape"),
            "xdotool windowactivate": lambda: self.session.xdotool("windowactivate", str(behind.id)),
            "Super+D (show desktop)": lambda: self.session.xdotool("key", "super+d"),
        }
        for name, attack in attacks.items():
            with self.subTest(name):
                if not self.holding():  # an earlier attack won: start each one from a holding cover
                    self.app.run_second()
                    self.wait_holding("the cover brought back for the next attack")
                attack()
                self.wait_holding(name)
                self.typed_reach_no_victim(name)

    def test_a_window_mapped_above_or_full_screen_is_answered_by_raising_the_cover(self):
        self.lock()
        for state in ("above", "above,fullscreen", "fullscreen"):
            with self.subTest(state):
                self.victim(state)
                self.wait_holding(f"a window mapped with {state}")
                self.typed_reach_no_victim(f"a window mapped with {state}")

    def test_a_destroyed_window_is_built_again_locked(self):
        self.lock()
        first = self.app.window.id
        self.victim()
        self.session.xdotool("windowclose", str(first))
        self.app.window = None
        # The program lives on and a window comes back, locked.
        self.app.wait_window()
        self.assertNotEqual(self.app.window.id, first)
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is True, what="the page locked")
        self.wait_holding("the window destroyed")
        self.typed_reach_no_victim("the window destroyed")
        # The hotkey and a second start still reach it.
        self.assertEqual(self.app.run_second().returncode, 0)
        self.session.xdotool("key", "ctrl+alt+l")
        self.wait_holding("the hotkey")
        self.assertIsNone(self.app.proc.poll())

    def test_unlocked_a_destroyed_window_comes_back_and_can_still_lock(self):
        first = self.app.window.id
        self.session.xdotool("windowclose", str(first))
        self.app.window = None
        self.app.wait_window()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False, what="the page again")
        self.session.xdotool("key", "ctrl+alt+l")
        self.wait_holding("the hotkey after the window was destroyed")


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class WindowManagerTest(Attack):
    def wm_process(self):
        return next(p for p in self.session.pids if p.args[0] in ("openbox", "fluxbox") and p.poll() is None)

    def test_the_cover_holds_whatever_the_window_manager(self):
        self.lock()
        # Replaced by another copy of itself: the windows mapped afterwards
        # get no keyboard.
        old = self.wm_process()
        self.session.spawn(["openbox", "--replace"],
                           env=dict(self.session.env, XDG_CONFIG_HOME=os.path.join(self.session.tmp, "config")))
        old.wait(15)
        wait_for(self.session._wm_ready, what="the new openbox")
        self.wait_holding("openbox --replace")
        self.victim()
        self.wait_holding("a window mapped after openbox --replace")
        self.typed_reach_no_victim("openbox --replace")

        # No window manager at all: the cover keeps its monitor, the top
        # and the keyboard by itself.
        self.wm = False
        self.wm_process().send_signal(signal.SIGKILL)
        self.wait_holding("the window manager killed")
        self.victim()
        self.wait_holding("a window mapped with no window manager")
        self.typed_reach_no_victim("no window manager")

        # Another window manager: it is asked for the lock's states again.
        self.wm = True
        self.session.spawn(["fluxbox"],
                           env=dict(self.session.env, HOME=self.session.tmp))
        wait_for(lambda: self.session.root.get_full_property(self.session.atom("_NET_SUPPORTING_WM_CHECK"),
                                                             X.AnyPropertyType), what="fluxbox")
        self.wait_holding("fluxbox took over")
        self.victim("above")
        self.wait_holding("a window mapped above under fluxbox")
        self.typed_reach_no_victim("fluxbox")


IDENTIFIER = "com.ostrel.veilora"
SOCKET_NAME = IDENTIFIER + "-siw.sock"


class Crowd:
    """Connections to the hand-off socket that send `opening` and then hold
    on; with `renew`, each one the receiver closes is opened again at once."""

    def __init__(self, path, count, opening=b"", renew=False):
        self.path, self.opening, self.renew = path, opening, renew
        self.sockets = [self._open() for _ in range(count)]
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._keep, daemon=True)
        if renew:
            self.thread.start()

    def _open(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(self.path)
            if self.opening:
                s.send(self.opening)
        except OSError:
            pass
        return s

    def _keep(self):
        while not self.stopping.is_set():
            ready, _, _ = select.select(self.sockets, [], [], 0.05)
            for s in ready:
                try:
                    gone = s.recv(1) == b""
                except OSError:
                    gone = True
                if gone:
                    s.close()
                    self.sockets[self.sockets.index(s)] = self._open()

    def close(self):
        self.stopping.set()
        if self.renew:
            self.thread.join(5)
        for s in self.sockets:
            s.close()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class HandoffTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(size=SCREEN).start()
        self.addCleanup(self.session.stop)
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_NOFILE, (soft, hard))

    def start(self, **kw):
        app = Veilora(self.session, binary=INSPECT_BIN, **kw)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        return app

    def hidden(self, app):
        self.session.close_window(app.window)
        wait_for(lambda: not app.mapped(), what="the window hidden")

    def test_connections_held_open_do_not_starve_a_real_second_start(self):
        app = self.start()
        path = os.path.join(app.runtime, SOCKET_NAME)
        crowds = {
            "70 connections kept open and renewed": dict(count=70, renew=True),
            "1,000 held": dict(count=1000),
            "200 that promise a frame and send no more": dict(count=200, opening=b"\x07\x06\x00"),
        }
        for name, crowd in crowds.items():
            with self.subTest(name):
                self.hidden(app)
                others = Crowd(path, **crowd)
                try:
                    self.assertEqual(app.run_second().returncode, 0)
                    wait_for(app.mapped, what=f"the window brought forward despite {name}")
                finally:
                    others.close()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to act as another user")
    def test_a_squatted_temporary_folder_still_leaves_one_copy(self):
        # Another user made the per-user folder's name under the temporary
        # folder before this user's first start, and there is no runtime folder.
        home = tempfile.mkdtemp(prefix="veilora-home-")
        self.addCleanup(shutil.rmtree, home, True)
        squatted = os.path.join(home, "tmp", f"{IDENTIFIER}-{os.geteuid()}")
        os.makedirs(squatted, mode=0o700)
        os.chown(squatted, 65534, 65534)
        app = self.start(home=home)
        app.env.pop("XDG_RUNTIME_DIR")
        app.stop()
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        self.hidden(app)
        second = app.run_second()
        self.assertEqual(second.returncode, 0)
        wait_for(app.mapped, what="the first copy's window brought forward")
        self.assertEqual(len([w for w in self.session.client_windows()
                              if self.session.window_title(w) == "Veilora"]), 1)
        self.assertEqual(os.listdir(squatted), [])


@unittest.skipUnless(os.path.exists(INSPECT_BIN) and os.geteuid() == 0, "needs veilora-inspect and root to mount")
class FullDiskTest(unittest.TestCase):
    """The data folder on a small tmpfs, filled up to a few kilobytes."""

    def setUp(self):
        self.session = Session(size=SCREEN).start()
        self.addCleanup(self.session.stop)
        self.home = tempfile.mkdtemp(prefix="veilora-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, "bin", "data")
        os.makedirs(self.data, mode=0o700)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0700", "tmpfs", self.data], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.data])

    def start(self):
        app = Veilora(self.session, binary=INSPECT_BIN, home=self.home)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        return app

    def fill(self, leave=8 * 1024):
        """Fills the data folder's file system up to `leave` bytes."""
        with open(os.path.join(self.data, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        os.truncate(os.path.join(self.data, "filler"), os.path.getsize(os.path.join(self.data, "filler")) - leave)

    def notice(self, app):
        return app.inspect("(function(){var n=document.getElementById('storageNotice');"
                           "return n.hidden?null:n.textContent;})()")

    def test_a_pin_change_the_disk_cannot_keep_is_not_reported_as_kept(self):
        app = self.start()
        self.assertIsNone(self.notice(app))  # room enough: nothing said
        app.stop()
        self.fill()
        app = self.start()
        try:
            # Said once, where the user sees it, from the start.
            notice = wait_for(lambda: self.notice(app), what="the notice of a full disk")
            self.assertIn("存储空间不足", notice)
            old, new = factory_pin(), "246813" if factory_pin() != "246813" else "135792"
            app.click("#btnSettings")
            for pin in (old, new, new):
                app.type_pin(pin, pad="#settingsPadHost")
            hint = wait_for(lambda: app.inspect("document.getElementById('settingsHint').textContent")
                            not in ("", "请再次输入新密码") and
                            app.inspect("document.getElementById('settingsHint').textContent"),
                            what="the answer to the PIN change")
            self.assertNotEqual(hint, "修改成功")
            self.assertIn("未能保存", hint)
            self.assertEqual(app.inspect("document.querySelectorAll('#storageNotice').length"), 1)
        finally:
            app.stop()
        # The next start, with the disk still full, says so again; once space
        # is freed it says nothing.
        app = self.start()
        try:
            wait_for(lambda: self.notice(app), what="the notice at the next start")
        finally:
            app.stop()
        os.remove(os.path.join(self.data, "filler"))
        app = self.start()
        try:
            self.assertIsNone(self.notice(app))
        finally:
            app.cleanup()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class SignalsTest(unittest.TestCase):
    def test_an_ending_signal_ends_cleanly_and_the_lock_is_kept(self):
        session = Session(size=SCREEN).start()
        self.addCleanup(session.stop)
        home = None
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                app = Veilora(session, binary=INSPECT_BIN, home=home)
                home = app.home
                app.start()
                wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is not None, what="the page")
                if not app.locked():
                    app.click("#btnLock")
                    wait_for(lambda: LOCK_STATES <= app.states(), what="locked")
                if number == signal.SIGTERM:
                    # After renderer deaths, as when the session ends on a busy machine.
                    for _ in range(3):
                        renderers = wait_for(lambda: web_processes(app.proc.pid), what="the web process")
                        for pid in renderers:
                            os.kill(pid, signal.SIGKILL)
                        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is True,
                                 what="the page back locked")
                app.proc.send_signal(number)
                self.assertEqual(app.proc.wait(20), -number)
                app.stop()
        # The next start comes back locked.
        app = Veilora(session, binary=INSPECT_BIN, home=home)
        self.addCleanup(lambda: (app.cleanup(), subprocess.run(["rm", "-rf", home])))
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is True, what="the page locked again")


def web_processes(pid):
    from renderer_test import web_processes as find
    return find(pid)


if __name__ == "__main__":
    unittest.main()
