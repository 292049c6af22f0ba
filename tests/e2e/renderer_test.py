"""The page's renderer killed while locked: the host loads the page again, it
comes back locked with a keypad that answers, the window keeps its lock
states meanwhile and no frame shows the page without its mask."""

import os
import signal
import time
import unittest

from mask_frames import Recorder
from veilora_e2e import INSPECT_BIN, Session, Veilora, descendants, factory_pin, process_name, wait_for

SCREEN = (1024, 768)
LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}


def web_processes(pid):
    return [child for child in descendants(pid) if (process_name(child) or "").startswith("WebKitWebProces")]


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class RendererTest(unittest.TestCase):
    def test_a_killed_renderer_comes_back_locked_and_the_pin_unlocks(self):
        session = Session(size=SCREEN).start()
        self.addCleanup(session.stop)
        app = Veilora(session, binary=INSPECT_BIN)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        app.click("#btnLock")
        wait_for(lambda: LOCK_STATES <= app.states(), what="locked")
        wait_for(lambda: app.geometry() == (0, 0) + SCREEN, what="full screen")
        wait_for(lambda: app.inspect("getComputedStyle(document.getElementById('lockScreen')).opacity") == "1",
                 what="the mask up")
        renderers = wait_for(lambda: web_processes(app.proc.pid), what="the web process")

        recorder = Recorder(session.env["DISPLAY"], app.proc.pid).start()
        try:
            for pid in renderers:
                os.kill(pid, signal.SIGKILL)

            # The keypad answers again: a new page, locked.
            def answering():
                self.assertTrue(LOCK_STATES <= app.states(), "the lock states held meanwhile")
                try:
                    return app.inspect("window.__lockBridgeState === true", timeout=2)
                except (OSError, AssertionError, ValueError):
                    return False
            wait_for(answering, 30, 0.05, what="the page back and locked")
            settle = time.monotonic() + 0.5
            wait_for(lambda: time.monotonic() > settle, what="frames of the reloaded page")
        finally:
            recorder.stop()
        self.assertEqual(recorder.weak()[:3], [], "no frame shows the page through a weaker mask")
        self.assertEqual(app.geometry(), (0, 0) + SCREEN)

        # No digit twice in a row: a second click on the same spot is slow to deliver.
        wrong = "135790" if factory_pin() != "135790" else "246801"
        app.type_pin(wrong)
        wait_for(lambda: "已错 1 次" in app.inspect("document.getElementById('lockHint').textContent"),
                 what="the keypad answering a wrong PIN")
        app.type_pin(factory_pin())
        wait_for(lambda: not (LOCK_STATES & app.states()), what="unlocked by the PIN")
        reports = [line for line in app.stderr_lines if "renderer" in line]
        self.assertEqual(reports, ["the page's renderer crashed; loading the page again"])


if __name__ == "__main__":
    unittest.main()
