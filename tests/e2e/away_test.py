"""The guard while the user is away, on the real binary: the options in the
tray's submenu and settings.json, --lock and --show, the lock before sleep
and with the session's lock (a fake logind on a private system bus), the
idle lock, and the login start entry."""

import json
import os
import subprocess
import threading
import time
import unittest

from Xlib import X

from mask_frames import FULL_ALPHA, PATCH, patch_strength
from tray_host import TrayHost
from veilora_e2e import INSPECT_BIN, FakeLogind, Session, Veilora, wait_for

OPTIONS = "\u9009\u9879"
COVER_ALL = "\u906E\u4F4F\u6240\u6709\u5C4F\u5E55"
BEFORE_SLEEP = "\u7761\u7720\u524D\u9501\u5B9A"
WITH_SYSTEM = "\u968F\u7CFB\u7EDF\u9501\u5C4F\u4E00\u8D77\u9501\u5B9A"
LOGIN_START = "\u5F00\u673A\u65F6\u542F\u52A8"
IDLE = "\u7A7A\u95F2\u81EA\u52A8\u9501\u5B9A"
NEVER = "\u4ECE\u4E0D"
MINUTES = [NEVER] + [f"{n} \u5206\u949F" for n in (1, 5, 10, 15, 30)]
# The page itself, not the blank document before it, has reported its state.
LOADED = "document.getElementById('btnLock')!==null&&window.__lockBridgeState===false"
UNAVAILABLE = "locking before sleep unavailable: "


def loaded(app):
    wait_for(lambda: app.inspect_wait(LOADED), what="the page loaded")


def find(node, label):
    """The (id, properties, children) under `node` labelled `label`."""
    for child in node[2]:
        if child[1].get("label") == label:
            return child
    raise AssertionError(f"no item {label!r} in {[c[1].get('label') for c in node[2]]}")


class AwayCase(unittest.TestCase):
    def start_session(self, **kw):
        self.session = Session(**kw).start()
        self.addCleanup(self.session.stop)
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(self.host.stop)

    def start_app(self, settings=None, env=None, before_start=None):
        app = Veilora(self.session, binary=INSPECT_BIN, env=env)
        self.addCleanup(app.cleanup)
        if before_start:
            before_start(app)
        if settings is not None:
            os.makedirs(app.data, exist_ok=True)
            with open(self.settings_path(app), "w") as f:
                f.write(settings if isinstance(settings, str) else json.dumps(settings))
        app.start()
        loaded(app)
        return app

    def restart(self, app):
        app.stop()
        again = Veilora(self.session, binary=INSPECT_BIN, home=app.home, env=app.env)
        self.addCleanup(again.stop)
        again.start()
        loaded(again)
        return again

    @staticmethod
    def settings_path(app):
        return os.path.join(app.data, "settings.json")

    def options(self):
        """The options submenu's items as label -> (id, checked, enabled)."""
        item = self.host.item()
        _, root = item.layout()
        options = find(root, OPTIONS)
        shown = {}
        for child in options[2]:
            props = child[1]
            shown[props["label"]] = (child[0], props.get("toggle-state"), props.get("enabled"))
        idle = find(options, IDLE)
        for child in idle[2]:
            shown[child[1]["label"]] = (child[0], child[1].get("toggle-state"), child[1].get("enabled"))
        return shown

    def checked(self):
        return {label: state == 1 for label, (_, state, _) in self.options().items()}

    def choose(self, label):
        menu_id = self.options()[label][0]
        self.host.item().click(menu_id)

    def choose_and_wait(self, label, expect):
        self.choose(label)
        wait_for(lambda: self.checked()[label] is expect, what=f"{label} shown {expect}")


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class OptionsTest(AwayCase):
    def setUp(self):
        self.start_session()

    def test_the_submenu_sits_between_lock_and_quit_with_the_defaults(self):
        app = self.start_app()
        item = wait_for(self.host.item, what="the tray item")
        _, root = item.layout()
        labels = [c[1]["label"] for c in root[2]]
        self.assertEqual(labels[2], OPTIONS)
        self.assertEqual(len(labels), 4, labels)
        options = find(root, OPTIONS)
        self.assertEqual(options[1].get("children-display"), "submenu")
        self.assertEqual([c[1]["label"] for c in options[2]],
                         [COVER_ALL, BEFORE_SLEEP, WITH_SYSTEM, LOGIN_START, IDLE])
        types = {c[1]["label"]: c[1].get("toggle-type") for c in options[2]}
        self.assertEqual(types, {COVER_ALL: "checkmark", BEFORE_SLEEP: "checkmark", WITH_SYSTEM: "checkmark",
                                 LOGIN_START: "checkmark", IDLE: None})
        idle = find(options, IDLE)
        self.assertEqual([c[1]["label"] for c in idle[2]], MINUTES)
        self.assertEqual({c[1].get("toggle-type") for c in idle[2]}, {"radio"})
        checked = self.checked()
        self.assertEqual({k for k, v in checked.items() if v}, {COVER_ALL, BEFORE_SLEEP, NEVER})
        self.assertFalse(os.path.exists(self.settings_path(app)), "nothing written before a change")

    def test_each_choice_is_shown_at_once_written_with_other_keys_kept_and_kept_over_a_restart(self):
        app = self.start_app(settings={"version": 1, "later": {"kept": [1, 2]}})
        wait_for(self.host.item, what="the tray item")
        self.choose_and_wait(WITH_SYSTEM, True)
        self.choose_and_wait(COVER_ALL, False)
        self.choose_and_wait("5 \u5206\u949F", True)
        self.assertFalse(self.checked()[NEVER], "one radio item at a time")
        with open(self.settings_path(app)) as f:
            stored = json.load(f)
        self.assertEqual(stored, {"version": 1, "later": {"kept": [1, 2]}, "cover_all_screens": False,
                                  "lock_before_sleep": True, "lock_with_system": True, "idle_lock_minutes": 5})
        self.assertEqual([n for n in os.listdir(app.data) if n.startswith("settings")], ["settings.json"],
                         "no temporary file left beside it")

        self.restart(app)
        wait_for(lambda: len(self.host.registrations) >= 2, what="the new copy's tray item")
        checked = self.checked()
        self.assertEqual({k for k, v in checked.items() if v}, {BEFORE_SLEEP, WITH_SYSTEM, "5 \u5206\u949F"})

    def test_an_invalid_file_gives_the_defaults_is_kept_aside_and_said_once(self):
        for text in ("{not json", '["version", 1]', '{"lock_with_system": true}'):
            with self.subTest(text=text):
                app = self.start_app(settings=text)
                wait_for(self.host.item, what="the tray item")
                path = self.settings_path(app)
                with open(path + ".bad") as f:
                    self.assertEqual(f.read(), text)
                self.assertFalse(os.path.exists(path))
                said = [line for line in app.stderr_lines if "settings.json" in line]
                self.assertEqual(len(said), 1, app.stderr_lines)
                self.assertIn("the defaults apply", said[0])
                self.assertFalse(self.checked()[WITH_SYSTEM])
                app.cleanup()
                self.host.registrations.clear()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LoginStartTest(AwayCase):
    def setUp(self):
        self.start_session()

    def entry_path(self, app):
        return os.path.join(app.env["XDG_CONFIG_HOME"], "autostart", "veilora.desktop")

    def test_the_option_writes_and_removes_the_entry(self):
        app = self.start_app()
        wait_for(self.host.item, what="the tray item")
        path = self.entry_path(app)
        self.assertFalse(self.checked()[LOGIN_START])
        self.choose_and_wait(LOGIN_START, True)
        with open(path) as f:
            text = f.read()
        self.assertIn(f'Exec="{app.binary}"\n', text)
        self.assertIn("Type=Application\n", text)
        # what the desktop's own tool says of it
        subprocess.run(["desktop-file-validate", path], check=True, capture_output=True)
        self.choose_and_wait(LOGIN_START, False)
        self.assertFalse(os.path.exists(path))

    def test_an_entry_the_user_hid_or_edited_is_read_and_left_alone(self):
        for text, shown in (("[Desktop Entry]\nType=Application\nName=Veilora\nExec=veilora\nHidden=true\n", False),
                            ("[Desktop Entry]\nType=Application\nName=Mine\nExec=veilora --show\n", True)):
            with self.subTest(shown=shown):
                def users_entry(app):
                    path = self.entry_path(app)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write(text)
                app = self.start_app(before_start=users_entry)
                path = self.entry_path(app)
                wait_for(self.host.item, what="the tray item")
                self.assertIs(self.checked()[LOGIN_START], shown)
                before = self.host.item().layout()[0]
                self.choose(LOGIN_START)
                wait_for(lambda: self.host.item().layout()[0] > before, what="the menu built anew")
                self.assertIs(self.checked()[LOGIN_START], shown)
                with open(path) as f:
                    self.assertEqual(f.read(), text, "the user's entry is as they left it")
                app.cleanup()
                self.host.registrations.clear()


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.session = Session().start()
        self.addCleanup(self.session.stop)

    def test_lock_locks_the_running_copy_and_show_only_brings_it_forward(self):
        app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(app.cleanup)
        app.start()
        loaded(app)
        app.args = ["--show"]
        shown = app.run_second()
        self.assertEqual((shown.returncode, shown.stderr), (0, b""))
        self.assertIs(app.locked(), False)
        app.args = ["--lock"]
        locked = app.run_second()
        self.assertEqual((locked.returncode, locked.stderr), (0, b""))
        wait_for(app.locked, what="the running copy locked")
        wait_for(lambda: {"FULLSCREEN", "ABOVE"} <= app.states(), what="the lock window states")

    def test_lock_with_no_copy_running_starts_one_locked(self):
        app = Veilora(self.session, binary=INSPECT_BIN, args=["--lock"])
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("document.body.classList.contains('is-locked')"),
                 what="the new copy locked")

    def test_any_other_argument_gives_the_usage_and_starts_nothing(self):
        app = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(app.cleanup)
        for args in (["--bogus"], ["--lock", "--show"], ["file.txt"], ["--LOCK"]):
            with self.subTest(args=args):
                done = subprocess.run([app.binary, *args], env=app.env, capture_output=True, timeout=30)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stderr.decode().splitlines(), ["usage: veilora [--show | --lock]"])
                self.assertFalse(os.path.exists(app.data), "no data folder made")
                self.assertEqual(self.session.client_windows(), [w for w in self.session.client_windows()
                                                                 if self.session.window_title(w) != "Veilora"])


def screen_strength(session, x, y):
    image = session.root.get_image(x, y, PATCH, PATCH, X.ZPixmap, 0xFFFFFFFF)
    return patch_strength(image.data)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class SleepAndSessionLockTest(AwayCase):
    def setUp(self):
        self.start_session()
        self.logind = FakeLogind().start()
        self.addCleanup(self.logind.stop)

    def held(self):
        return [i for i in self.logind.inhibitors() if i[1] == "Veilora"]

    def test_sleep_locks_and_lets_go_of_the_inhibitor_once_the_mask_is_on_screen(self):
        app = self.start_app(env=self.logind.env)
        wait_for(lambda: self.held() == [("sleep", "Veilora", self.held()[0][2], "delay")],
                 what="the delay inhibitor")
        self.logind.prepare_for_sleep(True)
        # As soon as the inhibitor is gone the system may sleep: the screen
        # must be masked by then.
        wait_for(lambda: not self.held(), timeout=10, interval=0.005, what="the inhibitor let go")
        width, height = self.session.size
        for x, y in ((3, 3), (width - PATCH - 3, 3)):
            strength = screen_strength(self.session, x, y)
            self.assertIsNotNone(strength, f"the page's masked background at {x},{y}")
            self.assertGreaterEqual(strength, FULL_ALPHA - 0.05, f"the mask at full strength at {x},{y}")
        self.assertIs(app.locked(), True)
        self.logind.prepare_for_sleep(False)
        wait_for(lambda: len(self.held()) == 1, what="a new inhibitor after the resume")
        self.assertEqual(app.stderr_lines, [])

    def test_the_session_lock_locks_only_with_its_option_on(self):
        app = self.start_app(settings={"version": 1, "lock_before_sleep": False}, env=self.logind.env)
        wait_for(lambda: len(self.held()) == 1, what="the delay inhibitor")
        wait_for(self.host.item, what="the tray item")
        self.logind.lock_session()
        # The signals come in order on one connection: once the sleep after it
        # is let go (at once, with its option off), the Lock was handled.
        self.logind.prepare_for_sleep(True)
        wait_for(lambda: not self.held(), what="the sleep let go at once")
        self.assertIs(app.locked(), False, "the session's lock alone, with the option off")
        self.logind.prepare_for_sleep(False)

        self.choose_and_wait(WITH_SYSTEM, True)
        self.logind.lock_session()
        wait_for(app.locked, what="the lock with the session's")

    def test_without_a_login_manager_one_line_says_so(self):
        app = self.start_app()
        wait_for(lambda: any(l.startswith(UNAVAILABLE) for l in app.stderr_lines), what="the line")
        self.assertEqual(len([l for l in app.stderr_lines if l.startswith(UNAVAILABLE)]), 1)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class CoverAllScreensOptionTest(AwayCase):
    LEFT, RIGHT = (0, 0, 1280, 800), (1280, 0, 1280, 800)

    def covers(self, app):
        s = self.session
        return sorted(s.client_geometry(w) for w in s.windows_of(app.proc.pid)
                      if w.id != app.window.id and s.is_mapped(w))

    def test_the_option_off_covers_only_the_main_monitor_and_on_again_covers_the_other_at_once(self):
        self.start_session(size=(2560, 800))
        self.session.set_monitor("A", self.LEFT, output="screen")
        self.session.set_monitor("B", self.RIGHT)
        app = self.start_app(settings={"version": 1, "cover_all_screens": False})
        wait_for(self.host.item, what="the tray item")
        app.click("#btnLock")
        wait_for(lambda: {"ABOVE", "FULLSCREEN"} <= app.states() and app.geometry() == self.LEFT,
                 what="the main window covering its monitor")
        self.assertEqual(self.covers(app), [], "no cover on the other monitor with the option off")
        self.choose_and_wait(COVER_ALL, True)
        wait_for(lambda: self.covers(app) == [self.RIGHT], what="the other monitor covered at once")
        self.choose_and_wait(COVER_ALL, False)
        wait_for(lambda: self.covers(app) == [], what="its cover gone at once")


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class IdleLockTest(AwayCase):
    def setUp(self):
        self.start_session()

    def test_locks_after_the_idle_time_and_not_while_input_goes_on(self):
        stop = threading.Event()

        def keep_moving():
            n = 0
            while not stop.is_set():
                n += 1
                self.session.xdotool("mousemove", str(100 + n % 50), "100")
                time.sleep(0.2)
        # The user is at work from before the start on.
        mover = threading.Thread(target=keep_moving, daemon=True)
        mover.start()
        self.addCleanup(stop.set)
        # The inspection build's minute is 3 s here.
        app = self.start_app(settings={"version": 1, "idle_lock_minutes": 1},
                             env={"VEILORA_INSPECT_MINUTE_MS": "3000"})
        moving_since = time.monotonic()
        while time.monotonic() - moving_since < 6:
            self.assertIs(app.locked(), False, "locked while the user was moving the mouse")
            time.sleep(0.5)
        stop.set()
        mover.join()
        wait_for(app.locked, timeout=20, what="the idle lock")


if __name__ == "__main__":
    unittest.main()
