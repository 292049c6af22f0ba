"""Every lock, as the screen shows it: captured over and over from before the
lock starts until the locked screen is up, no frame may show the workspace
through a mask weaker than its own at a new size or place, nor anything that
is not the page (a white or unpainted window). A window brought from out of
view shows up full screen, covered, in its first frame. The factory PIN's
digits are in no capture of the locked screen, and the keyboard unlocks."""

import json
import os
import time
import unittest

from Xlib import X

from mask_frames import Recorder
from tray_host import TrayHost
from veilora_e2e import BUILD_DIR, INSPECT_BIN, Session, Veilora, factory_pin, wait_for

LOCK_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
LOCK_ITEM = b"\xe7\xab\x8b\xe5\x8d\xb3\xe9\x94\x81\xe5\xae\x9a\xe3\x80\x80Ctrl+Alt+L".decode()  # 立即锁定
MASK_UP = "document.getElementById('lockScreen').classList.contains('is-visible')"


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LockFramesTest(unittest.TestCase):
    size = (1280, 800)

    def start(self, tray=False, home=None):
        self.session = Session(size=self.size).start()
        self.addCleanup(self.session.stop)
        if tray:
            self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
            self.addCleanup(self.host.stop)
        self.app = Veilora(self.session, binary=INSPECT_BIN, home=home)
        self.addCleanup(self.app.cleanup)
        self.app.start()
        wait_for(lambda: self.app.inspect_wait("window.__lockBridgeState") is False, what="the page's first report")
        self.session.settle(self.app.window)

    def hide(self):
        self.session.close_window(self.app.window)
        wait_for(lambda: not self.app.mapped(), what="the window hidden")

    def record(self, lock, name):
        """Runs `lock` while the screen is captured, until the locked screen
        is up full screen; returns the recorder and the time of the lock."""
        recorder = Recorder(self.session.env["DISPLAY"], self.app.proc.pid).start()
        try:
            time.sleep(0.05)  # a few frames as they were before
            started = time.monotonic() - recorder.t0
            lock()
            wait_for(lambda: LOCK_STATES <= self.app.states() and self.app.inspect(MASK_UP),
                     what="the lock states and the mask")
            wait_for(lambda: self.app.geometry() == (0, 0) + self.size, what="full screen")
            wait_for(lambda: recorder.frames and recorder.at_full_strength(recorder.frames[-1]),
                     what="a frame with the full mask")
        finally:
            recorder.stop()
        self.recorder_name = name
        return recorder, started

    def assert_nothing_bare(self, recorder, since=0.0, at_rest=None):
        """No frame from `since` on shows the page through a weaker mask at
        another place than `at_rest` (the window as it stood before a lock
        it saw the page start), nor anything that is not the page."""
        bad = [(f, place) for f, place in zip(recorder.frames, recorder.places) if f[0] >= since
               and (None in f[1] or (recorder._is_weak(f) and place != at_rest))]
        if bad:
            shots = recorder.save_weak_images(os.path.join(BUILD_DIR, "screenshots", "e2e", self.recorder_name))
            self.fail(f"{len(bad)} of {len(recorder.frames)} frames are bare, the first in {shots}: {bad[:4]}")

    def assert_first_frame_full_screen(self, recorder):
        self.assertEqual(recorder.first_place(), (0, 0) + self.size, "the first frame after the map")
        self.assertTrue(all(t is not None and t >= 0.56 for t in recorder.frames[0][1]),
                        f"the first frame covers at the mask's strength: {recorder.frames[0]}")

    # ------------------------------------------------------------ from out of view

    def test_a_hotkey_lock_from_the_tray_shows_the_window_only_full_screen_and_covered(self):
        self.start()
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                if attempt:
                    self.app.type_pin(factory_pin())
                    wait_for(lambda: not (LOCK_STATES & self.app.states()), what="unlocked")
                    self.session.settle(self.app.window)
                self.hide()
                recorder, _ = self.record(lambda: self.session.xdotool("key", "ctrl+alt+l"), f"hotkey-{attempt}")
                self.assert_nothing_bare(recorder)
                self.assert_first_frame_full_screen(recorder)

    def test_the_tray_items_lock_shows_the_window_only_full_screen_and_covered(self):
        self.start(tray=True)
        item = wait_for(self.host.item, what="the tray item")
        self.hide()
        recorder, _ = self.record(lambda: item.click_item(LOCK_ITEM), "tray-item")
        self.assert_nothing_bare(recorder)
        self.assert_first_frame_full_screen(recorder)

    def test_a_second_start_brings_a_hidden_locked_window_back_covered(self):
        self.start()
        self.app.click("#btnLock")
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="locked")
        self.assertEqual(self.app.invoke("hide_to_tray"), ("ok", None))
        wait_for(lambda: not self.app.mapped(), what="the window hidden")
        recorder, _ = self.record(lambda: self.assertEqual(self.app.run_second().returncode, 0), "hand-off")
        self.assert_nothing_bare(recorder)
        self.assert_first_frame_full_screen(recorder)

    # ------------------------------------------------------------ by click, in view

    def test_the_first_click_lock_after_start_shows_no_bare_frame(self):
        self.start()
        before = self.app.geometry()
        recorder, started = self.record(lambda: self.app.click("#btnLock"), f"click-{self.size[0]}")
        # Until the page takes the click it shows itself as it was, where it was.
        self.assert_nothing_bare(recorder, since=started, at_rest=before)

    # ------------------------------------------------------------ what the locked screen shows

    def test_the_factory_pin_is_in_no_capture_of_the_locked_screen(self):
        self.start()
        pin_rect = ("(function(){var r=document.querySelector('.factory-pin').getBoundingClientRect();"
                    "return [r.left,r.top,r.width,r.height];})()")
        # The page's own rule for the digits, overridden to show what the
        # screen would show with them drawn, or with them drawn in no colour.
        restyle = ("(function(css){var s=document.getElementById('probeStyle')||document.head.appendChild("
                   "Object.assign(document.createElement('style'),{id:'probeStyle'}));s.textContent=css;"
                   "return 1;})(%s)")

        def capture(css=""):
            self.app.inspect(restyle % json.dumps(css))

            def grab():
                x, y, _, _ = self.app.geometry()
                left, top, width, height = self.app.inspect(pin_rect)
                return self.session.root.get_image(int(x + left), int(y + top), int(width), int(height),
                                                   X.ZPixmap, 0xffffffff).data
            # Drawn once the same pixels come twice in a row, a moment apart,
            # after the time a frame takes (a change of opacity fades; a
            # loaded machine paints late).
            time.sleep(0.3)
            last = [grab()]

            def settled():
                time.sleep(0.15)
                now = grab()
                same, last[0] = now == last[0], now
                return same
            wait_for(settled, what="the region drawn")
            return last[0]

        self.app.inspect("document.querySelector('.factory-pin').scrollIntoView({block:'start'}),1")
        self.assertNotEqual(capture(), capture(".factory-pin{color:transparent}"), "the digits drawn while unlocked")
        self.app.inspect("document.getElementById('btnLock').click(),1")  # scrolled out of reach
        wait_for(lambda: LOCK_STATES <= self.app.states(), what="locked")
        self.session.settle(self.app.window)
        for opacity in ("50", "70"):
            with self.subTest(opacity=opacity):
                self.app.inspect(f"document.querySelector('#lockScreen .chip[data-opacity=\"{opacity}\"]').click(),1")
                locked = capture()
                drawn = capture(".factory-pin{visibility:visible!important}")
                none = capture(".factory-pin{visibility:visible!important;color:transparent}")
                self.assertNotEqual(drawn, none, "drawn digits would show through the mask here")
                self.assertEqual(locked, none, "what shows where the digits are is what shows without them")


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LargeScreenLockFramesTest(LockFramesTest):
    size = (2560, 1440)

    # The click lock is the case whose cost grows with the screen.
    test_a_hotkey_lock_from_the_tray_shows_the_window_only_full_screen_and_covered = None
    test_the_tray_items_lock_shows_the_window_only_full_screen_and_covered = None
    test_a_second_start_brings_a_hidden_locked_window_back_covered = None
    test_the_factory_pin_is_in_no_capture_of_the_locked_screen = None


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class TypedPinTest(unittest.TestCase):
    def test_the_keyboard_unlocks_counts_wrong_pins_and_never_reaches_the_note(self):
        session = Session().start()
        self.addCleanup(session.stop)
        app = Veilora(session, binary=INSPECT_BIN)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page's first report")
        note = "document.querySelector('.note').textContent"
        hint = "document.getElementById('lockHint').textContent"
        text = app.inspect(note)
        app.click(".note")
        session.xdotool("key", "ctrl+alt+l")
        wait_for(lambda: LOCK_STATES <= app.states() and app.has_focus(), what="locked and focused")
        for n in (1, 2):
            session.xdotool("type", "--delay", "30", "000001")
            session.xdotool("key", "Return")
            wait_for(lambda: app.inspect(hint) == f"密码不正确，请重试（已错 {n} 次）", what=f"wrong PIN {n} counted")
        session.xdotool("type", "--delay", "30", "000001")
        session.xdotool("key", "KP_Enter")
        wait_for(lambda: app.inspect(hint).startswith("错误次数过多"), what="the cool-down")
        session.xdotool("type", "--delay", "30", "12")
        self.assertEqual(app.inspect("document.querySelectorAll('#lockDots i.on').length"), 0, "inert in the cool-down")
        wait_for(lambda: app.inspect(hint) == "可以继续输入密码了", what="the cool-down over")
        session.xdotool("type", "--delay", "30", "9x")
        session.xdotool("key", "BackSpace")
        for digit in factory_pin():
            session.xdotool("key", f"KP_{digit}")
        session.xdotool("key", "Return")
        wait_for(lambda: not LOCK_STATES & app.states(), what="unlocked by the typed PIN")
        self.assertEqual(app.inspect(note), text)


if __name__ == "__main__":
    unittest.main()
