"""veilora(-inspect).exe under wine with the fake WebView2 runtime
(tests/win32/fake_webview2): which runtime it finds, what it sets up, the page
it serves, the calls it lets through and the lock policy they reach (read
from the X server), the navigations and windows it refuses, the trigger it
evaluates and its recovery when the renderer dies.

The fake records every call of the program into a file and takes the page's
and the runtime's part from a command file (VEILORA_FAKE_WEBVIEW2_LOG and
_COMMANDS)."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from wine_e2e import ARTIFACTS, DesktopSession, WineVeilora, wait_for, windows_path

FAKE_DLL = os.environ.get("VEILORA_FAKE_WEBVIEW2_DLL", "")
PAGE_HTML = os.environ.get("VEILORA_PAGE_HTML", "")
FAKE_VERSION = "120.0.2210.91"
CLIENT_KEY = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
TRIGGER = "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();"
LOCKED = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


class Fake:
    """The fake runtime's records and commands, through its two files."""

    def __init__(self, folder):
        self.log = os.path.join(folder, "fake-calls.jsonl")
        self.commands = os.path.join(folder, "fake-commands.jsonl")
        open(self.commands, "w").close()
        self.env = {"VEILORA_FAKE_WEBVIEW2_LOG": windows_path(self.log),
                    "VEILORA_FAKE_WEBVIEW2_COMMANDS": windows_path(self.commands)}

    def records(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        # The runtime may be half-way through a line: only whole lines count.
        return [json.loads(line) for line in text.split("\n")[:-1] if line.strip()]

    def calls(self, name):
        return [r for r in self.records() if r.get("call") == name]

    def wait(self, name, count=1, what=None, timeout=30):
        return wait_for(lambda: self.calls(name) if len(self.calls(name)) >= count else None, timeout,
                        what=what or f"{count} × {name}")

    def send(self, **command):
        with open(self.commands, "a", encoding="utf-8") as f:
            f.write(json.dumps(command) + "\n")

    def token(self):
        script = self.calls("AddScriptToExecuteOnDocumentCreated")[0]["script"]
        return re.search(r'var token="([0-9a-f]+)"', script).group(1)

    def post(self, message, source="veilora://app/index.html"):
        """A web message as the page sends it; the host's answer."""
        before = len(self.calls("PostWebMessageAsJson"))
        delivered = len(self.calls("web_message_delivered"))
        self.send(cmd="web_message", source=source, json=json.dumps(json.dumps(message)))
        self.wait("web_message_delivered", delivered + 1)
        posted = self.calls("PostWebMessageAsJson")
        return json.loads(posted[-1]["json"]) if len(posted) > before else None


def call(token, cmd, args, main=True, origin="veilora://app", id=1):
    return {"token": token, "id": id, "cmd": cmd, "args": args, "origin": origin, "main": main}


class WebView2Test(unittest.TestCase):
    def setUp(self):
        self.session = DesktopSession().start()
        self.addCleanup(self.session.stop)
        self.runtime_root = tempfile.mkdtemp(prefix="veilora-runtime-")
        self.addCleanup(shutil.rmtree, self.runtime_root, True)

    def reg(self, *args):
        subprocess.run(["wine", "reg", *args], env=self.session.env, check=True, capture_output=True)

    def register_runtime(self, hive_key, version):
        """An installed runtime of `version` under the client key `hive_key`."""
        folder = os.path.join(self.runtime_root, hive_key.split("\\")[0], version)
        dll = os.path.join(folder, "EBWebView", "x64", "EmbeddedBrowserWebView.dll")
        os.makedirs(os.path.dirname(dll))
        shutil.copy2(FAKE_DLL, dll)
        root = os.path.dirname(folder)
        key = hive_key + "\\" + CLIENT_KEY
        self.reg("add", key, "/v", "pv", "/t", "REG_SZ", "/d", version, "/f")
        self.reg("add", key, "/v", "location", "/t", "REG_SZ", "/d", windows_path(root), "/f")
        self.addCleanup(self.reg, "delete", key, "/f")

    def start(self, loader_beside=True, wait=True):
        app = WineVeilora(self.session, stand_in=False)
        fake = Fake(app.folder)
        app.env.update(fake.env)
        if loader_beside:
            shutil.copy2(FAKE_DLL, os.path.join(app.folder, "WebView2Loader.dll"))
        self.addCleanup(app.stop)
        app.start(wait=wait)
        if wait:
            fake.wait("response", what="the page's document request")
        return app, fake

    # ------------------------------------------------------------ discovery

    def test_the_loader_beside_the_executable_comes_first(self):
        self.register_runtime(r"HKCU\Software", "119.0.2151.58")
        _, fake = self.start(loader_beside=True)
        created = fake.calls("create_environment")
        self.assertEqual(len(created), 1)
        self.assertEqual(created[0]["via"], "loader")
        self.assertEqual(created[0]["target_version"], FAKE_VERSION)
        self.assertEqual(created[0]["apartment"], "sta")  # the UI thread, single-threaded
        self.assertTrue(created[0]["user_data"].endswith("\\data\\webview2"), created[0]["user_data"])

    def test_the_installed_runtime_by_its_client_keys_in_order(self):
        self.register_runtime(r"HKCU\Software", "117.0.2045.33")
        self.register_runtime(r"HKLM\SOFTWARE", "117.0.2045.32")
        self.register_runtime(r"HKLM\SOFTWARE\WOW6432Node", "117.0.2045.31")
        _, fake = self.start(loader_beside=False)
        created = fake.calls("create_environment")[0]
        self.assertEqual(created["via"], "client")
        self.assertEqual(created["target_version"], "117.0.2045.31")  # WOW6432Node first
        self.assertEqual(created["runtime_type"], 0)
        self.assertTrue(created["check_running_instance"])

    def dismiss_missing_runtime_dialog(self, app, screenshot=None):
        dialog = wait_for(lambda: next((w for w in self.session.windows_of(app.proc.pid)
                                        if self.session.window_title(w) == "Error"), None), 60,
                          what="the missing-runtime dialog")
        if screenshot:
            self.session.settle(dialog)
            print("screenshot:", self.session.screenshot(os.path.join(ARTIFACTS, screenshot)))
        self.session.xdotool("windowactivate", "--sync", str(dialog.id))
        self.session.xdotool("key", "Return")
        self.assertNotEqual(app.wait_exit(60), 0)

    def test_no_runtime_shows_the_dialog_and_start_up_fails(self):
        app, fake = self.start(loader_beside=False, wait=False)
        self.dismiss_missing_runtime_dialog(app)
        self.assertEqual(fake.records(), [])
        self.assertIn(b"Failed to setup app: ", app.stderr())
        # Nothing left behind: no empty data folder beside the executable.
        self.assertFalse(os.path.exists(os.path.join(app.folder, "data")), os.listdir(app.folder))

    def test_a_runtime_too_old_for_the_origin_is_the_dialog_too(self):
        self.register_runtime(r"HKCU\Software", "109.0.1518.140")
        app, fake = self.start(loader_beside=False, wait=False)
        self.dismiss_missing_runtime_dialog(app, "win-runtime-too-old.png")
        self.assertEqual(fake.calls("create_environment"), [], "no environment of a runtime too old")
        report = app.stderr().decode(errors="replace")
        self.assertIn("Failed to setup app: no WebView2 runtime is available for this user: ", report)
        self.assertIn("too old (version 109.0.1518.140; 110.0.1587.40 or later is needed)", report)
        self.assertFalse(os.path.exists(os.path.join(app.folder, "data")), os.listdir(app.folder))

    # ------------------------------------------------------------ set-up and page

    def test_set_up_order_then_the_page_byte_for_byte(self):
        _, fake = self.start()
        names = [r["call"] for r in fake.records()]
        self.assertLess(names.index("CreateCoreWebView2Controller"), names.index("setting"))
        self.assertLess(len(names) - 1 - names[::-1].index("setting"),
                        names.index("AddScriptToExecuteOnDocumentCreated"))
        self.assertLess(len(names) - 1 - names[::-1].index("AddScriptToExecuteOnDocumentCreated"),
                        names.index("Navigate"))
        settings = {s["name"]: s["value"] for s in fake.calls("setting")}
        self.assertEqual(settings, {"IsScriptEnabled": True, "IsWebMessageEnabled": True,
                                    "AreDefaultScriptDialogsEnabled": False, "IsStatusBarEnabled": False,
                                    "AreDevToolsEnabled": False, "AreDefaultContextMenusEnabled": False,
                                    "AreHostObjectsAllowed": False, "IsZoomControlEnabled": False,
                                    "AreBrowserAcceleratorKeysEnabled": False})
        scheme = fake.calls("create_environment")[0]["schemes"]
        self.assertEqual(scheme, [{"name": "veilora", "secure": True, "authority": True,
                                   "origins": ["veilora://app"]}])
        self.assertEqual(fake.calls("AddWebResourceRequestedFilter")[0]["uri"], "veilora://app/*")
        self.assertEqual(fake.calls("Navigate")[0]["uri"], "veilora://app/index.html")
        # The bridge script is the window's one script, kept to the top document.
        scripts = [s["script"] for s in fake.calls("AddScriptToExecuteOnDocumentCreated")]
        self.assertEqual(len(scripts), 2)
        self.assertIn("window.__VEILORA__", scripts[0].replace('"', "").replace("window,", "window."))
        self.assertTrue(scripts[1].startswith("if(window===window.top){\n"))
        self.assertIn("__lockBridgeState", scripts[1])

        with open(PAGE_HTML, encoding="utf-8") as f:
            page = f.read()
        for uri in ["veilora://app/index.html", "veilora://app/", "veilora://app/index.html?a=1#x",
                    "veilora://app/anything/else"]:
            count = len(fake.calls("response"))
            fake.send(cmd="request", uri=uri)
            response = fake.wait("response", count + 1)[-1]
            self.assertEqual(response["uri"], uri)
            self.assertEqual(response["status"], 200)
            self.assertEqual(response["headers"], [["Content-Type", "text/html"],
                                                   ["Access-Control-Allow-Origin", "veilora://app"]])
            self.assertEqual(response["body"], page)

    # ------------------------------------------------------------ commands

    def test_a_call_from_the_main_frame_with_the_token_runs_the_lock_policy(self):
        app, fake = self.start()
        token = fake.token()
        answer = fake.post(call(token, "set_lock_state", {"locked": True}, id=11))
        self.assertEqual(answer, {"veilora": "answer", "id": 11, "ok": True, "value": None})
        wait_for(lambda: LOCKED <= app.states(), what="full screen, on top, off the taskbar")
        answer = fake.post(call(token, "set_lock_state", {"locked": False}, id=12))
        self.assertTrue(answer["ok"])
        wait_for(lambda: not (LOCKED & app.states()), what="the window back to normal")

    def test_other_senders_get_an_error_and_nothing_runs(self):
        app, fake = self.start()
        token = fake.token()
        cases = [
            ("no token", call("", "set_lock_state", {"locked": True}), "veilora://app/index.html"),
            ("a child frame", call(token, "set_lock_state", {"locked": True}, main=False),
             "veilora://app/index.html"),
            ("another origin", call(token, "set_lock_state", {"locked": True}, origin="https://example.com"),
             "https://example.com/"),
            ("another document claiming ours", call(token, "set_lock_state", {"locked": True}),
             "https://example.com/index.html"),
        ]
        for what, message, source in cases:
            answer = fake.post(message, source)
            self.assertFalse(answer["ok"], what)
            self.assertIn("set_lock_state", answer["error"], what)
        self.assertFalse(LOCKED & app.states())

    def test_navigations_the_host_did_not_start_and_new_windows_are_refused(self):
        _, fake = self.start()
        self.assertFalse(fake.calls("navigation_starting")[0]["cancelled"], "the host's own load")
        # The page's own address too: only the host's own load replaces the page.
        for uri, frame in [("https://example.com/", False), ("https://example.com/", True),
                           ("file:///C:/windows/win.ini", False), ("veilora://app/index.html", False),
                           ("veilora://app/index.html", True)]:
            count = len(fake.calls("navigation_starting"))
            fake.send(cmd="navigate", uri=uri, frame=frame)
            result = fake.wait("navigation_starting", count + 1)[-1]
            self.assertTrue(result["cancelled"], (uri, frame))
        fake.send(cmd="new_window", uri="https://example.com/")
        self.assertFalse(fake.wait("new_window")[0]["opened"])

    # ------------------------------------------------------------ the page's confirm

    def dialog(self, app):
        """The page's confirmation dialog: the program's other window."""
        return wait_for(lambda: next((w for w in self.session.windows_of(app.proc.pid)
                                      if w.id != app.window.id and self.session.window_title(w) == "Veilora"
                                      and self.session.is_mapped(w)), None), 30,
                        what="the confirmation dialog")

    def test_confirm_is_a_dialog_of_the_host_owned_by_the_main_window(self):
        self.session.start_trayer()
        app, fake = self.start()
        fake.send(cmd="dialog", kind=1, message="确定要恢复出厂设置吗？")
        dialog = self.dialog(app)
        self.session.xdotool("windowactivate", "--sync", str(dialog.id))
        wait_for(lambda: self.session.focus_window() == dialog.id, what="the dialog focused")
        self.session.xdotool("key", "Return")  # OK
        self.assertTrue(fake.wait("dialog_closed")[0]["accepted"])

    def test_a_lock_while_the_confirm_is_open_cancels_it_then_locks(self):
        self.session.start_trayer()
        app, fake = self.start()
        fake.send(cmd="dialog", kind=1, message="reset?")
        dialog = self.dialog(app)
        self.session.xdotool("windowactivate", "--sync", str(dialog.id))
        wait_for(lambda: self.session.focus_window() == dialog.id, what="the dialog focused")
        self.session.xdotool("key", "ctrl+alt+l")
        fake.wait("ExecuteScript", what="the lock trigger")
        names = [r["call"] for r in fake.records()]
        self.assertLess(names.index("dialog_closed"), names.index("ExecuteScript"))
        self.assertFalse(fake.calls("dialog_closed")[0]["accepted"])
        self.assertEqual(fake.calls("ExecuteScript")[0]["script"], TRIGGER)
        wait_for(lambda: not self.session.is_mapped(dialog), what="the dialog gone")


    # ------------------------------------------------------------ trigger and recovery

    def test_the_hotkey_evaluates_the_trigger_in_the_top_document(self):
        # With a notification area to dock in, wine shows no tray window of
        # its own to take the focus; wine delivers WM_HOTKEY only while one of
        # its windows has the X keyboard focus.
        self.session.start_trayer()
        app, fake = self.start()
        app.take_focus()
        self.session.xdotool("key", "ctrl+alt+l")
        run = fake.wait("ExecuteScript", what="the lock trigger")[0]
        self.assertEqual(run["script"], TRIGGER)
        self.assertEqual(run["document"], "veilora://app/index.html")

    def test_a_dead_renderer_reloads_and_the_window_keeps_its_lock_states(self):
        app, fake = self.start()
        self.assertTrue(fake.post(call(fake.token(), "set_lock_state", {"locked": True}))["ok"])
        wait_for(lambda: LOCKED <= app.states(), what="the window locked")
        loads = len([r for r in fake.calls("response") if r.get("document")])
        fake.send(cmd="fail", kind=1)
        fake.wait("Navigate", 2, what="the page loaded again")
        wait_for(lambda: len([r for r in fake.calls("response") if r.get("document")]) > loads,
                 what="the page served again")
        self.assertTrue(LOCKED <= app.states())
        self.assertEqual(app.wait_stderr_line().rstrip(), b"the page's renderer exited; loading the page again")

    def test_the_view_is_invisible_while_its_window_is_hidden_and_follows_it_when_moved(self):
        app, fake = self.start()
        self.assertEqual(fake.calls("put_IsVisible")[-1]["value"], True)
        self.assertTrue(fake.post(call(fake.token(), "hide_to_tray", {}, id=3))["ok"])
        wait_for(lambda: not app.mapped(), what="the window hidden")
        wait_for(lambda: fake.calls("put_IsVisible")[-1]["value"] is False, what="the view told it is hidden")
        self.assertEqual(app.run_second().returncode, 0)  # a second start shows the window again
        wait_for(lambda: app.mapped(), what="the window shown")
        wait_for(lambda: fake.calls("put_IsVisible")[-1]["value"] is True, what="the view told it is seen")
        moved = len(fake.calls("NotifyParentWindowPositionChanged"))
        self.session.xdotool("windowmove", "--sync", str(app.window.id), "40", "50")
        wait_for(lambda: len(fake.calls("NotifyParentWindowPositionChanged")) > moved,
                 what="the view told its window moved")


    # ------------------------------------------------------------ exit

    def test_the_tray_exit_gives_every_runtime_object_back(self):
        self.session.start_trayer()
        app, fake = self.start()
        icon = wait_for(lambda: (self.session.docked_icons() or [None])[0], 30, what="the tray icon docked")
        _, x, y, w, h = icon
        self.session.xdotool("mousemove", str(x + w // 2), str(y + h // 2), "click", "3")
        items = wait_for(lambda: app.inspect("menu") or None, 20, what="the tray menu open")
        self.assertEqual(len(items), 4)
        left, top, right, bottom = items[-1]  # exit, the last item
        self.session.xdotool("mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1")
        self.assertEqual(app.wait_exit(30), 0)
        unload = fake.calls("unload")
        self.assertEqual(len(unload), 1)
        self.assertEqual(fake.calls("Close"), [{"call": "Close"}])
        self.assertEqual(unload[0]["live_objects"], 0)
        self.assertEqual(unload[0]["held_handlers"], 0)


if __name__ == "__main__":
    unittest.main()
