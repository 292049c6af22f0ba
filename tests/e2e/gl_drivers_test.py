"""Where the web view paints in software, the UI process loads no GL driver:
GDK would probe GLX for its visuals (the first GTK program on an X server
does, the web process too) and WebKit's UI side would open an EGL display
(Mesa with LLVM) that nothing draws with. The web process keeps the EGL
display WebKit requires, also when it is started again after a crash, and a
composited web view keeps the UI's display, which hands its frames over."""

import os
import signal
import unittest

from veilora_e2e import INSPECT_BIN, SessionTest, child_processes, process_environment, wait_for

DRIVERS = ("libEGL_mesa", "libGLX_mesa", "swrast_dri", "libLLVM")
VENDOR_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES"


def drivers_mapped(pid):
    with open(f"/proc/{pid}/maps") as f:
        maps = f.read()
    return [driver for driver in DRIVERS if driver in maps]


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class GlDriversTest(SessionTest):
    def start(self, env=None):
        app = self.veilora(env=env)
        app.start()
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is False, what="the page loaded")
        return app

    def web_process(self, app, other_than=()):
        return wait_for(lambda: [p for p in child_processes(app.proc.pid, "WebKitWebProces") if p not in other_than],
                        what="a web process")[0]

    def test_painting_in_software_the_ui_process_loads_no_driver_and_a_restarted_renderer_works(self):
        app = self.start()
        first = self.web_process(app)
        self.assertEqual(drivers_mapped(app.proc.pid), [], "the UI process maps a GL driver")
        # A fresh X server: no GTK program has left its GLX probe's result.
        self.assertNotIn("libGLX_mesa", drivers_mapped(first), "the web process's GDK probed GLX")
        self.assertIn("libEGL_mesa", drivers_mapped(first), "the web process has its own EGL display")
        self.assertNotIn(VENDOR_FILES, process_environment(first))
        self.assertEqual(process_environment(first).get("GDK_GL"), "disable")

        os.kill(first, signal.SIGKILL)
        wait_for(lambda: any("renderer crashed" in line for line in app.stderr_lines), what="the crash seen")
        second = self.web_process(app, other_than=(first,))

        def answering():
            try:
                return app.inspect("document.readyState === 'complete' && typeof window.__lockBridgeState",
                                   timeout=2) == "boolean"
            except (OSError, AssertionError, ValueError):
                return False
        wait_for(answering, what="the page back in the new web process")
        self.assertNotIn(VENDOR_FILES, process_environment(second))
        self.assertIn("libEGL_mesa", drivers_mapped(second))
        self.assertEqual(drivers_mapped(app.proc.pid), [])
        self.assertEqual([line for line in app.stderr_lines if "EGL" in line], [])

    def test_a_vendor_list_set_from_outside_reaches_the_web_process_unchanged(self):
        mesa = "/usr/share/glvnd/egl_vendor.d/50_mesa.json"
        app = self.start(env={VENDOR_FILES: mesa})
        self.assertEqual(process_environment(self.web_process(app)).get(VENDOR_FILES), mesa)
        self.assertEqual(process_environment(app.proc.pid).get(VENDOR_FILES), mesa)

    def test_composited_the_ui_process_keeps_its_display(self):
        app = self.start(env={"WEBKIT_DISABLE_COMPOSITING_MODE": "0"})
        web = self.web_process(app)
        self.assertIn("libEGL_mesa", drivers_mapped(app.proc.pid))
        self.assertNotIn("GDK_GL", process_environment(web))


if __name__ == "__main__":
    unittest.main()
