"""The guard while away, veilora-inspect.exe under wine: the options submenu
of the tray (check and radio marks, a choice stored in settings.json), the
system's suspend and session-lock messages sent to the program's window, and
--lock handed to the running copy."""

import json
import os
import subprocess
import unittest

from wine_e2e import ARTIFACTS, HELPER_EXE, IDENTIFIER, LOCK_TRIGGER_SCRIPT, DesktopSession, WineVeilora, wait_for

OPTIONS = "\u9009\u9879"
WITH_SYSTEM = "\u968F\u7CFB\u7EDF\u9501\u5C4F\u4E00\u8D77\u9501\u5B9A"
IDLE = "\u7A7A\u95F2\u81EA\u52A8\u9501\u5B9A"
WM_POWERBROADCAST, PBT_APMSUSPEND, PBT_APMRESUMEAUTOMATIC = 0x218, 4, 18
WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 0x2B1, 7, 8


def by_text(items, text):
    for item in items:
        if item["text"] == text:
            return item
    raise AssertionError(f"no item {text!r} in {[i['text'] for i in items]}")


class AwayCase(unittest.TestCase):
    def start(self, settings=None, args=()):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.app = WineVeilora(self.session, args=args)
        self.addCleanup(self.app.stop)
        if settings is not None:
            os.makedirs(self.data(), exist_ok=True)
            with open(os.path.join(self.data(), "settings.json"), "w") as f:
                json.dump(settings, f)
        self.app.start()
        wait_for(self.app.mapped, what="the window mapped")

    def data(self):
        return os.path.join(self.app.folder, "data")

    def send(self, message, wparam):
        done = subprocess.run(["wine", HELPER_EXE, "send", IDENTIFIER + "-away", str(message), str(wparam)],
                              env=self.session.env, capture_output=True, text=True, timeout=60)
        self.assertTrue(done.stdout.startswith("answer"), done.stdout + done.stderr)


class MessagesTest(AwayCase):
    def test_a_suspend_locks_before_its_answer_and_a_resume_does_nothing(self):
        self.start()
        self.send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC)
        self.assertEqual(self.app.evals(), [])
        self.send(WM_POWERBROADCAST, PBT_APMSUSPEND)
        # Handled when the send returns: the lock was started by then.
        self.assertEqual(self.app.evals(), [LOCK_TRIGGER_SCRIPT])

    def test_the_session_lock_locks_only_with_its_option_on(self):
        self.start()
        self.send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK)
        self.assertEqual(self.app.evals(), [], "off by default")
        self.app.stop()
        self.start(settings={"version": 1, "lock_with_system": True})
        self.send(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK)
        self.assertEqual(self.app.evals(), [])
        self.send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK)
        self.assertEqual(self.app.evals(), [LOCK_TRIGGER_SCRIPT])

    def test_lock_handed_to_the_running_copy(self):
        self.start()
        done = self.app.run_second(args=["--lock"])
        self.assertEqual(done.returncode, 0, done.stderr)
        wait_for(lambda: self.app.evals() == [LOCK_TRIGGER_SCRIPT], what="the lock trigger evaluated")
        bad = self.app.run_second(args=["--nonsense"])
        self.assertEqual(bad.returncode, 2)
        self.assertIn(b"usage: veilora [--show | --lock]", bad.stderr)


class OptionsMenuTest(AwayCase):
    def setUp(self):
        self.start(settings={"version": 1, "idle_lock_minutes": 5})
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
                        "/v", "Tahoma", "/t", "REG_MULTI_SZ", "/d", "NotoSansCJK-Regular.ttc,Noto Sans CJK SC", "/f"],
                       env=self.session.env, check=True, capture_output=True)
        self.session.start_trayer()
        self.icon = wait_for(lambda: (self.session.docked_icons() or [None])[0], 20, what="the icon docked")

    def open_menu(self):
        _, x, y, w, h = self.icon
        self.session.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
        return wait_for(lambda: [i for i in self.app.inspect("menu_tree") if i["rect"]] and
                        self.app.inspect("menu_tree"), what="the menu open")

    def click(self, rect):
        left, top, right, bottom = rect
        self.session.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1")

    def test_the_submenu_shows_the_options_and_a_choice_is_stored(self):
        items = self.open_menu()
        self.assertEqual(len(items), 4)
        self.assertEqual(items[2]["text"], OPTIONS)
        options = items[2]["children"]
        self.assertFalse(by_text(options, WITH_SYSTEM)["checked"])
        idle = by_text(options, IDLE)["children"]
        self.assertEqual([(i["radio"], i["checked"]) for i in idle],
                         [(True, False), (True, False), (True, True), (True, False), (True, False), (True, False)])
        self.click(items[2]["rect"])
        opened = wait_for(lambda: by_text(self.app.inspect("menu_tree")[2]["children"], WITH_SYSTEM)["rect"],
                          what="the submenu open")
        self.session.screenshot(os.path.join(ARTIFACTS, "win-tray-options.png"))
        self.click(opened)
        path = os.path.join(self.data(), "settings.json")
        def stored():
            if not os.path.exists(path):
                return False
            with open(path) as f:
                return json.load(f).get("lock_with_system") is True
        wait_for(stored, what="the choice stored")
        wait_for(lambda: not [i for i in self.app.inspect("menu_tree") if i["rect"]], what="the menu closed")
        self.assertTrue(by_text(self.app.inspect("menu_tree")[2]["children"], WITH_SYSTEM)["checked"])
        # and it is in force at once
        self.send(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK)
        self.assertEqual(self.app.evals(), [LOCK_TRIGGER_SCRIPT])


if __name__ == "__main__":
    unittest.main()
