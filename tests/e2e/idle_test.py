"""The locked page at rest: the garbage collector of its web process marks on
one thread, so a collection wakes no pool of helper threads (a value given
from outside still wins), and the program's web process extension has made
the allocator's scavenger look for memory to hand back once a second."""

import os
import struct
import subprocess
import unittest

from renderer_test import web_processes
from veilora_e2e import INSPECT_BIN, Session, Veilora, thread_names, wait_for

SHOWN = "getComputedStyle(document.getElementById('lockScreen')).opacity==='1'"
# An object only a weak reference holds: gone once a collection has run.
WATCH = "(window.__watched=new WeakRef({payload:new Array(64).fill(7)}),1)"
COLLECTED = "window.__watched.deref()===undefined"
# About 20 MB of short-lived objects: enough to start a young collection.
GARBAGE = "(function(){var k;for(var i=0;i<200000;i++){k={n:i,s:'x'+i,a:[i,i]};}return 1;})()"


def library_variable(pid, library, symbol):
    """The 8 bytes of the exported variable `symbol` of the shared `library`
    (a part of its file name) in the running process `pid`."""
    path = base = None
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 6 and library in fields[5] and int(fields[2], 16) == 0:
                path, base = fields[5], int(fields[0].split("-")[0], 16)
                break
    if path is None:
        raise AssertionError(f"{library} is not mapped in {pid}")
    table = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True)
    [value] = [int(line.split()[0], 16) for line in table.stdout.splitlines() if line.endswith(" " + symbol)]
    with open(f"/proc/{pid}/mem", "rb") as mem:
        mem.seek(base + value)
        return mem.read(8)


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class IdleLockTest(unittest.TestCase):
    def start_locked(self, env=None):
        session = Session().start()
        self.addCleanup(session.stop)
        app = Veilora(session, binary=INSPECT_BIN, env=env)
        self.addCleanup(app.cleanup)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        app.inspect("(document.getElementById('btnLock').click(),1)")
        wait_for(lambda: app.inspect(SHOWN), what="the overlay shown")
        [web] = wait_for(lambda: web_processes(app.proc.pid), what="the web process")
        return app, web

    def test_the_scavenger_looks_once_a_second(self):
        app, web = self.start_locked()
        raw = library_variable(web, "libjavascriptcoregtk", "pas_scavenger_period_in_milliseconds")
        self.assertEqual(struct.unpack("<d", raw)[0], 1000.0, "the period in milliseconds")
        with open(f"/proc/{web}/maps") as f:
            loaded = "/web-extensions/libveilora-web.so" in f.read()
        self.assertTrue(loaded, "the program's web process extension is loaded")

    def collect_and_watch_threads(self, env):
        """Locks, makes garbage until a collection has run, and returns every
        thread name the web process showed meanwhile."""
        app, web = self.start_locked(env)
        app.inspect(WATCH)
        seen = set()

        def collected():
            app.inspect(GARBAGE)
            seen.update(thread_names(web))
            return app.inspect(COLLECTED)

        wait_for(collected, 60, 0.05, what="a garbage collection in the web process")
        seen.update(thread_names(web))
        return seen

    def test_a_collection_wakes_no_helper_threads(self):
        cases = [
            ("as the program starts it", {}, False),
            ("with markers given from outside", {"JSC_numberOfGCMarkers": "4"}, True),
        ]
        for name, env, helpers in cases:
            with self.subTest(name):
                seen = self.collect_and_watch_threads(env)
                self.assertEqual("HeapHelper" in seen, helpers, f"{name}: threads {sorted(seen)}")


if __name__ == "__main__":
    unittest.main()
