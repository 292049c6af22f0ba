"""A profile folder that stops taking writes (read-only, or its disk full)
keeps the lock and the PIN: the next start reads them from there instead of
starting a fresh profile, unlocked, with the factory PIN. The real binary, a
real PIN change through the page's dialog, real permissions and a real small
file system."""

import glob
import os
import shutil
import sqlite3
import subprocess
import tempfile
import threading
import unittest

from veilora_e2e import INSPECT_BIN, Session, Veilora, factory_pin, wait_for

NOBODY = 65534
NEW_PIN = "246802" if factory_pin() != "246802" else "135791"
NOT_WRITABLE = "data folder not writable: "
PAGE_READY = "document.readyState !== 'loading' && !!document.getElementById('btnLock')"
LOCKED = "document.body.classList.contains('is-locked')"


class Copy(Veilora):
    """The test build, run as `uid` when given, with its standard error kept."""

    def __init__(self, session, uid=None, **kw):
        super().__init__(session, binary=INSPECT_BIN, **kw)
        self.uid = uid
        self.stderr_lines = []

    def start(self, wait=True):
        if self.uid is not None:
            # Everything the copy needs is its own, as for a real user.
            for folder, dirs, files in os.walk(self.home):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.lchown(name, self.uid, self.uid)
        argv = [self.binary, *self.args]
        if self.uid is not None:
            argv = ["setpriv", "--reuid", str(self.uid), "--regid", str(self.uid), "--clear-groups", *argv]
        self.proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        threading.Thread(target=self._drain, daemon=True).start()
        if wait:
            self.wait_window()
            wait_for(lambda: self.page(PAGE_READY), 30, what="the page to load")
        return self

    def _drain(self):
        try:
            for line in iter(self.proc.stderr.readline, b""):
                self.stderr_lines.append(line.decode(errors="replace").rstrip("\n"))
        except (OSError, ValueError):
            pass

    def page(self, expression):
        try:
            return self.inspect(expression)
        except (OSError, AssertionError, ValueError):
            return None

    def change_pin(self, old, new):
        """Through the settings dialog, as a person does: the current PIN, then the new one twice."""
        self.click("#btnSettings")
        wait_for(lambda: self.page("!document.getElementById('settingsModal').hidden"), what="the dialog")
        for pin, step in ((old, "new"), (new, "confirm"), (new, None)):
            self.type_pin(pin, pad="#settingsPadHost")
            if step:
                wait_for(lambda: self.page("document.getElementById('settingsHint').textContent")
                         in ("\u8bf7\u8f93\u5165\u65b0\u5bc6\u7801", "\u8bf7\u518d\u6b21\u8f93\u5165\u65b0\u5bc6\u7801"),
                         what=f"the dialog's {step} step")
        wait_for(lambda: self.page("document.getElementById('settingsHint').textContent") == "\u4fee\u6539\u6210\u529f",
                 what="the new PIN saved")
        wait_for(lambda: self.page("document.getElementById('settingsModal').hidden"), what="the dialog closed")

    def stored(self, key):
        return self.page("localStorage.getItem(%r)" % key)

    def processes(self):
        """Every process started with this copy's environment: the program and
        the web view's processes, which may outlive it for a moment."""
        mark = ("VEILORA_INSPECT_SOCKET=" + self.inspect_socket).encode()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                pass
        return found


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class FolderThatStopsTakingWritesTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(bus=False).start()
        self.addCleanup(self.session.stop)

    def first_run(self, home, uid=None):
        """Changes the PIN and locks; returns the stored hash."""
        first = Copy(self.session, uid=uid, home=home)
        self.addCleanup(first.cleanup)
        first.start()
        self.assertFalse(first.page(LOCKED))
        first.change_pin(factory_pin(), NEW_PIN)
        first.click("#btnLock")
        wait_for(lambda: first.stored("ls_locked") == "1", what="the lock stored")
        stored_hash = first.stored("ls_hash")
        # The web view's own processes write the storage to disk after the
        # program has gone: the folder changes only once they are gone too.
        first.stop()
        wait_for(lambda: not first.processes(), 30, what="the web view's processes gone")
        return stored_hash

    @staticmethod
    def close_storage_cleanly(home):
        """Leaves the page's storage as a cleanly closed database leaves it:
        the journal written back and gone, so that opening it needs new files
        beside it (which a folder that takes no writes refuses)."""
        for db in glob.glob(os.path.join(home, "bin", "data", "**", "*.localstorage"), recursive=True):
            con = sqlite3.connect(db)
            try:
                con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            finally:
                con.close()
            for journal in (db + "-wal", db + "-shm"):
                if os.path.exists(journal):
                    os.unlink(journal)

    def assert_next_start_is_locked_with_the_stored_pin(self, home, stored_hash, uid=None):
        again = Copy(self.session, uid=uid, home=home)
        self.addCleanup(again.cleanup)
        again.start()
        try:
            wait_for(lambda: again.page(LOCKED), 30, what="the next start locked")
        except AssertionError as e:
            raise AssertionError(f"{e}; stored lock {again.stored('ls_locked')!r}, hash "
                                 f"{again.stored('ls_hash')!r} (want {stored_hash!r}); "
                                 f"standard error {again.stderr_lines}") from None
        self.assertEqual(again.stored("ls_hash"), stored_hash)
        data = os.path.join(home, "bin", "data")
        wait_for(lambda: any(line == NOT_WRITABLE + data for line in again.stderr_lines),
                 what="the line saying the folder is not writable")
        # The factory PIN does not open it, the stored one does.
        again.type_pin(factory_pin())
        wait_for(lambda: again.page("document.getElementById('lockHint').className").find("is-error") >= 0,
                 what="the factory PIN refused")
        self.assertTrue(again.page(LOCKED))
        again.type_pin(NEW_PIN)
        wait_for(lambda: again.page(LOCKED) is False, what="the stored PIN unlocking")
        self.assertEqual([l for l in again.stderr_lines if l.startswith(NOT_WRITABLE)], [NOT_WRITABLE + data])
        # Nothing was started elsewhere: no fresh profile beside the kept one.
        fresh = [d for d, _, _ in os.walk(home) if d.endswith(os.sep + "webview2") and not d.startswith(data)]
        self.assertEqual(fresh, [])

    @unittest.skipUnless(shutil.which("setpriv"), "needs setpriv")
    def test_a_read_only_folder_keeps_the_lock_and_the_pin(self):
        # Root writes through mode bits: the copies run as another user.
        home = tempfile.mkdtemp(prefix="veilora-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o755)
        stored_hash = self.first_run(home, uid=NOBODY)
        self.close_storage_cleanly(home)
        data = os.path.join(home, "bin", "data")
        for folder, dirs, files in os.walk(data):
            for name in [folder] + [os.path.join(folder, n) for n in files]:
                os.chmod(name, os.stat(name).st_mode & ~0o222)
        self.assert_next_start_is_locked_with_the_stored_pin(home, stored_hash, uid=NOBODY)

    def test_a_full_folder_keeps_the_lock_and_the_pin(self):
        home = tempfile.mkdtemp(prefix="veilora-home-")
        self.addCleanup(shutil.rmtree, home, True)
        data = os.path.join(home, "bin", "data")
        os.makedirs(data)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m,mode=0700", "tmpfs", data],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here: " + (mounted.stderr.strip() or "mount failed"))
        self.addCleanup(subprocess.run, ["umount", "-l", data], capture_output=True)
        stored_hash = self.first_run(home)
        self.close_storage_cleanly(home)
        # Fill it up.
        with open(os.path.join(data, "filler"), "wb") as filler:
            try:
                while True:
                    filler.write(b"\0" * 65536)
                    filler.flush()
            except OSError:
                pass
        self.assert_next_start_is_locked_with_the_stored_pin(home, stored_hash)


if __name__ == "__main__":
    unittest.main()
