"""WebKit's processes start with the speech voice library that binds tens of
thousands of symbols to itself preloaded, so their loader resolves those at
the front of its scope; a preload set from outside stays first."""

import os
import unittest

from veilora_e2e import INSPECT_BIN, SessionTest, child_processes, process_environment, wait_for

VOICE = "libflite_cmu_time_awb.so.1"


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LoadOrderTest(SessionTest):
    def preloads_of_webkit_processes(self, env=None):
        app = self.veilora(env=env)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        found = {}
        for name in ("WebKitWebProces", "WebKitNetworkP"):
            pid = wait_for(lambda: child_processes(app.proc.pid, name), what=name)[0]
            found[name] = process_environment(pid).get("LD_PRELOAD", "")
            with open(f"/proc/{pid}/maps") as f:
                self.assertTrue(VOICE.split(".so")[0] + ".so" in f.read(), f"{name} loads the voice in any case")
        return found

    def test_the_voice_is_preloaded_by_its_full_path(self):
        for name, preload in self.preloads_of_webkit_processes().items():
            entries = preload.split(":")
            self.assertEqual(len(entries), 1, f"{name}: {preload}")
            self.assertTrue(entries[0].startswith("/") and entries[0].endswith(VOICE), f"{name}: {preload}")

    def test_a_preload_from_outside_stays_first(self):
        # A library every process here loads anyway.
        ours = "/lib/x86_64-linux-gnu/libz.so.1"
        env = {"LD_PRELOAD": ours}
        if os.environ.get("ASAN_OPTIONS"):
            # A sanitized build wants its runtime first; the order does not matter here.
            env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        for name, preload in self.preloads_of_webkit_processes(env).items():
            entries = preload.split(":")
            self.assertEqual(entries[0], ours, name)
            self.assertTrue(entries[1].endswith(VOICE), f"{name}: {preload}")


if __name__ == "__main__":
    unittest.main()
