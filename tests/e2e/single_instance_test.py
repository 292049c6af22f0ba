"""Starting the program again, with the real binary: the later copy hands off
to the running one and ends with status 0; the running copy's window comes
forward with its page as it was. Window states and focus are read from the X
server, the page through the test build's inspection channel, the tray
through a StatusNotifierWatcher played on the session bus."""

import os
import signal
import subprocess
import time
import unittest

from Xlib import X, display as xdisplay
from Xlib.protocol import event as xevent

from tray_host import TrayHost
from veilora_e2e import INSPECT_BIN, Session, SessionTest, Veilora, wait_for

IDENTIFIER = "com.ostrel.veilora"
SOCKET_NAME = IDENTIFIER + "-siw.sock"
PAGE_READY = "document.readyState !== 'loading' && !!document.getElementById('btnLock')"
LOCKED_STATES = {"ABOVE", "FULLSCREEN", "SKIP_TASKBAR"}
NOTE_TEXT = "document.querySelector('.note').textContent"


class WindowCreations:
    """Top-level windows created while it is open, grouped by the X client
    that made them (the resource base of the window id)."""

    def __init__(self, session):
        self.x = xdisplay.Display(session.env["DISPLAY"])
        self.mask = self.x.display.info.resource_id_mask
        self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def client_of(self, window_id):
        return window_id & ~self.mask

    def clients(self):
        self.x.sync()
        made = set()
        while self.x.pending_events():
            ev = self.x.next_event()
            if ev.type == X.CreateNotify:
                made.add(self.client_of(ev.window.id))
        return made

    def close(self):
        self.x.close()


def hide_by_close_button(v):
    msg = xevent.ClientMessage(window=v.window, client_type=v.session.atom("_NET_CLOSE_WINDOW"),
                               data=(32, [X.CurrentTime, 2, 0, 0, 0]))
    v.session.root.send_event(msg, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    v.session.x.flush()
    wait_for(lambda: not v.mapped(), 30, what="the window to hide")


def page_ready(v):
    try:
        return v.inspect(PAGE_READY)
    except (OSError, AssertionError, ValueError):
        return False


def came_forward(v):
    return v.mapped() and v.session.wm_state(v.window) == 1 and v.has_focus()


class SingleInstanceTest(SessionTest):
    def first_copy(self, **kw):
        v = self.veilora(**kw)
        v.start()
        wait_for(lambda: page_ready(v), 30, what="the page to load")
        return v

    def assert_handed_off(self, finished):
        self.assertEqual(finished.returncode, 0, finished.stderr.decode(errors="replace"))
        self.assertEqual(finished.stdout, b"")
        self.assertEqual(finished.stderr, b"")

    def test_second_start_brings_the_hidden_or_minimized_window_forward_as_it_was(self):
        tray = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(tray.stop)
        v = self.first_copy()
        wait_for(lambda: tray.registration_count() == 1, 30, what="the tray icon")
        openbox = self.session.root.get_full_property(
            self.session.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType).value[0]

        # An edit of the note and a page global: both are gone if the page reloads.
        v.click(".note")
        v.session.xdotool("key", "--clearmodifiers", "ctrl+End")
        v.session.xdotool("type", "--delay", "20", " handoff-edit")
        wait_for(lambda: v.inspect(NOTE_TEXT).endswith(" handoff-edit"), 30, what="the typed note")
        v.inspect("(window.__handoffMarker = 42)")

        for put_away in ("hidden", "minimized"):
            with self.subTest(put_away):
                geometry_before = v.geometry()
                if put_away == "hidden":
                    hide_by_close_button(v)
                else:
                    v.session.xdotool("windowminimize", "--sync", str(v.window.id))
                    wait_for(lambda: v.session.wm_state(v.window) == 3, 30, what="the window to minimize")
                self.assertFalse(v.has_focus())
                creations = WindowCreations(self.session)
                try:
                    self.assert_handed_off(v.run_second())
                    wait_for(lambda: came_forward(v), 30, what="the window shown, restored and focused")
                    made_by = creations.clients() - {creations.client_of(v.window.id),
                                                     creations.client_of(openbox)}
                finally:
                    creations.close()
                self.assertEqual(made_by, set(), "the later copy made a window")
                self.assertEqual(tray.registration_count(), 1, "the later copy registered a tray icon")
                self.assertEqual(v.inspect("window.__handoffMarker"), 42, "the page was reloaded")
                self.assertTrue(v.inspect(NOTE_TEXT).endswith(" handoff-edit"))
                # (openbox animates a restore; the window ends where it was)
                wait_for(lambda: v.geometry() == geometry_before, 5, what=f"the window back at {geometry_before}")
        self.assertIsNone(v.proc.poll())

    def test_second_start_while_locked_keeps_the_lock(self):
        v = self.first_copy()
        v.inspect("(document.getElementById('btnLock').click(), true)")
        wait_for(lambda: LOCKED_STATES <= v.states(), 30, what="the lock window policy")
        self.assert_handed_off(v.run_second())
        wait_for(lambda: came_forward(v), 30, what="the locked window in front")
        self.assertTrue(v.inspect("document.body.classList.contains('is-locked')"))
        self.assertLessEqual(LOCKED_STATES, v.states())

    def test_twenty_starts_at_once_leave_one_running_copy(self):
        v = Veilora(self.session, binary=INSPECT_BIN)
        self.addCleanup(v.cleanup)
        procs = [subprocess.Popen([v.binary], env=v.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL) for _ in range(20)]

        def stop_all():
            for p in procs:
                if p.poll() is None:
                    p.terminate()
                    p.wait(10)
        self.addCleanup(stop_all)

        wait_for(lambda: sum(p.poll() is not None for p in procs) >= 19, 60, interval=0.1,
                 what="nineteen copies to end")
        ended = [p for p in procs if p.poll() is not None]
        running = [p for p in procs if p.poll() is None]
        self.assertEqual(len(ended), 19)
        self.assertEqual([p.returncode for p in ended], [0] * 19)
        self.assertEqual(len(running), 1)
        v.proc = running[0]
        v.wait_window(30)
        # Every other copy has ended, so no other window can still come.
        veilora_windows = [w for w in self.session.client_windows()
                           if self.session.window_title(w) == "Veilora"]
        self.assertEqual([self.session.window_pid(w) for w in veilora_windows], [running[0].pid])
        self.assertIsNone(running[0].poll())

    def test_second_start_gives_up_on_a_stopped_first_copy(self):
        v = self.first_copy()
        hide_by_close_button(v)
        os.kill(v.proc.pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            finished = v.run_second(timeout=120)
            waited = time.monotonic() - started
        finally:
            os.kill(v.proc.pid, signal.SIGCONT)
        self.assert_handed_off(finished)
        # It waited for the answer (about ten seconds), not for ever.
        self.assertGreater(waited, 8)
        self.assertLess(waited, 60)
        # The hand-off that waited in the socket is still taken, and the
        # vanished sender does not harm the first copy.
        wait_for(lambda: came_forward(v), 30, what="the window after the first copy resumed")
        self.assertIsNone(v.proc.poll())

    def test_after_the_first_copy_is_killed_a_new_start_runs_normally(self):
        v = self.first_copy()
        stale = os.path.join(v.runtime, SOCKET_NAME)
        self.assertTrue(os.path.exists(stale))
        v.proc.kill()
        v.proc.wait()
        self.assertTrue(os.path.exists(stale), "the killed copy's socket should be left behind")

        w = Veilora(self.session, binary=INSPECT_BIN, home=v.home)
        self.addCleanup(w.stop)
        w.start()
        wait_for(lambda: page_ready(w), 30, what="the page of the new first copy")
        hide_by_close_button(w)
        self.assert_handed_off(w.run_second())
        wait_for(lambda: came_forward(w), 30, what="the new first copy's window")
        self.assertIsNone(w.proc.poll())


if __name__ == "__main__":
    unittest.main()
