"""A start while locked never shows the page without its mask, nor a white or
unpainted window: the screen is captured over and over from before the
window maps until the mask is up, and the window shows up full screen."""

import os
import unittest

from mask_frames import Recorder
from veilora_e2e import BUILD_DIR, INSPECT_BIN, Session, Veilora, wait_for

SCREEN = (1024, 768)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LockedStartTest(unittest.TestCase):
    def test_captures_during_a_locked_start_always_show_the_full_mask(self):
        session = Session(size=SCREEN).start()
        self.addCleanup(session.stop)
        first = Veilora(session, binary=INSPECT_BIN)
        self.addCleanup(first.cleanup)
        first.start()
        first.inspect_wait("document.getElementById('btnLock').click(),1")
        wait_for(lambda: "FULLSCREEN" in first.states(), what="locked")
        first.stop()
        wait_for(lambda: not session.windows_of(first.proc.pid), what="the first window gone")

        for attempt in range(3):
            with self.subTest(start=attempt):
                again = Veilora(session, binary=INSPECT_BIN, home=first.home)
                again.start(wait=False)
                recorder = Recorder(session.env["DISPLAY"], again.proc.pid).start()
                try:
                    again.wait_window()
                    wait_for(lambda: again.inspect_wait(
                        "document.getElementById('lockScreen').classList.contains('is-visible')"),
                        what="the mask shown")
                    wait_for(lambda: again.geometry() == (0, 0) + SCREEN, what="full screen")
                    # The full-screen window painted with the full mask: every
                    # frame until then must have shown it too.
                    wait_for(lambda: recorder.frames and recorder.at_full_strength(recorder.frames[-1]),
                             what="a frame with the full mask")
                finally:
                    recorder.stop()
                    again.stop()
                wait_for(lambda: not session.windows_of(again.proc.pid), what="the window gone")
                bad = recorder.bare()
                self.assertEqual(recorder.first_place(), (0, 0) + SCREEN, "the first frame is full screen")
                if bad:
                    shots = recorder.save_weak_images(
                        os.path.join(BUILD_DIR, "screenshots", "e2e", f"locked-start-{attempt}"))
                    self.fail(f"{len(bad)} of {len(recorder.frames)} frames show the page through a weaker "
                              f"mask or something else, the first of them in {shots}: {bad[:5]}")


if __name__ == "__main__":
    unittest.main()
