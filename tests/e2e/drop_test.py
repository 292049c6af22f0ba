"""Nothing but the host's own load replaces the page: a link dropped onto the
window from another program, or a navigation the page's script asks for,
leaves the page, the note typed into it and, while locked, its mask."""

import os
import subprocess
import sys
import time
import unittest

from mask_frames import Recorder
from veilora_e2e import INSPECT_BIN, SessionTest, wait_for

SCREEN = (1024, 768)
HERE = os.path.dirname(os.path.abspath(__file__))
NOTE = "note 4711"


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class DropTest(SessionTest):
    SESSION = dict(size=SCREEN)

    def setUp(self):
        super().setUp()
        self.app = self.veilora().start()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False,
                 what="the page loaded")
        self.app.click(".note")
        self.session.xdotool("key", "ctrl+End")
        self.session.xdotool("type", "--delay", "20", " " + NOTE)
        wait_for(lambda: NOTE in self.app.inspect("document.querySelector('.note').textContent"),
                 what="the note typed")

    def drop_link(self, uri, target):
        """Drags `uri` from another program's window and drops it at `target`."""
        source = self.session.spawn([sys.executable, os.path.join(HERE, "drag_source.py"), uri, "20", "20"],
                                    stdout=subprocess.PIPE, text=True)
        words = source.stdout.readline().split()
        self.assertEqual(words[0], "ready", "the drag source is up")
        sx, sy = int(words[1]), int(words[2])
        tx, ty = target
        self.session.xdotool("mousemove", "--sync", str(sx), str(sy), "mousedown", "1")
        for i in range(1, 21):
            self.session.xdotool("mousemove", "--sync", str(sx + (tx - sx) * i // 20),
                                 str(sy + (ty - sy) * i // 20))
            time.sleep(0.02)
        self.session.xdotool("mouseup", "1")
        self.assertEqual(source.stdout.readline().strip(), "drag-end", "the drag has finished")
        source.terminate()
        source.wait(5)
        source.stdout.close()

    def wait_refused(self, before, what):
        """The window refused a navigation since `before` refusals: what was
        asked for has been decided, and went nowhere."""
        wait_for(lambda: self.app.refused_navigations() > before, what=f"the navigation of {what} refused")

    def assert_page_kept(self):
        self.assertTrue(self.app.inspect_wait("window.__sameDocument === true"), "the same document")
        self.assertIn(NOTE, self.app.inspect("document.querySelector('.note').textContent"))

    def test_a_dropped_link_of_the_own_origin_does_not_replace_the_page(self):
        cases = ["veilora://app/index.html", "veilora://app/other", "https://example.org/"]
        # Onto the page's background, beside the cards.
        x, y, w, _ = self.app.geometry()
        target = (x + w - 6, y + 12)
        for uri in cases:
            with self.subTest(uri=uri):
                self.app.inspect("window.__sameDocument = true")
                refused = self.app.refused_navigations()
                self.drop_link(uri, target)
                self.wait_refused(refused, "the dropped link")
                self.assert_page_kept()

    def test_navigations_the_page_asks_for_are_refused(self):
        cases = {
            "reload": "location.reload()",
            "same address": "location.assign('veilora://app/index.html')",
            "other path": "location.href = 'veilora://app/other'",
            "history": "history.go(0)",
            "link": "var a = document.createElement('a'); a.href = 'veilora://app/x';"
                    "document.body.appendChild(a); a.click()",
            "form post": "var f = document.createElement('form'); f.method = 'post';"
                         "f.action = 'veilora://app/index.html'; document.body.appendChild(f); f.submit()",
        }
        for name, script in cases.items():
            with self.subTest(name):
                self.app.inspect("window.__sameDocument = true")
                refused = self.app.refused_navigations()
                # After the answer, so the inspection channel is not cut short.
                self.app.inspect("setTimeout(function () { %s }, 0), 1" % script)
                self.wait_refused(refused, name)
                self.assert_page_kept()

    def test_a_link_dropped_onto_the_mask_leaves_the_page_locked_and_masked(self):
        self.app.click("#btnLock")
        wait_for(lambda: "FULLSCREEN" in self.app.states(), what="locked")
        wait_for(lambda: self.app.geometry() == (0, 0) + SCREEN, what="full screen")
        wait_for(lambda: self.app.inspect(
            "getComputedStyle(document.getElementById('lockScreen')).opacity") == "1", what="the mask up")
        self.app.inspect("window.__sameDocument = true")
        refused = self.app.refused_navigations()
        recorder = Recorder(self.session.env["DISPLAY"], self.app.proc.pid).start()
        try:
            self.drop_link("veilora://app/index.html", (SCREEN[0] // 2, SCREEN[1] // 2))
            self.wait_refused(refused, "the link dropped onto the mask")
        finally:
            recorder.stop()
        self.assertGreater(len(recorder.frames), 10)
        weak = recorder.weak()
        self.assertEqual(weak[:3], [], f"{len(weak)} frames show the page through a weaker mask")
        self.assert_page_kept()
        self.assertTrue(self.app.locked())


if __name__ == "__main__":
    unittest.main()
