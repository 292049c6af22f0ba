"""`make run` in a terminal without a display: the program on a private
display, a screenshot, and Ctrl+C ends it all with make's status 0."""

import os
import pty
import select
import shutil
import signal
import tempfile
import time
import unittest

from veilora_e2e import BIN

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def checkout_copy(top):
    """The run script, the session it starts and the built program, laid
    out as in a checkout, so that the run writes only below `top`."""
    for part in ("scripts/run", "tests/support/with-xsession", "tests/support/wm_ready.py",
                 "tests/support/keyboard_ready.py"):
        os.makedirs(os.path.join(top, os.path.dirname(part)), exist_ok=True)
        shutil.copy2(os.path.join(SOURCE_DIR, part), os.path.join(top, part))
    build = os.path.join(top, "build")
    os.makedirs(build)
    built = os.path.dirname(BIN)
    shutil.copy2(BIN, os.path.join(build, "veilora"))
    shutil.copy2(os.path.join(built, "libveilora-ui.so"), build)
    if os.path.isdir(os.path.join(built, "web-extensions")):
        shutil.copytree(os.path.join(built, "web-extensions"), os.path.join(build, "web-extensions"))
    with open(os.path.join(top, "Makefile"), "w") as makefile:
        makefile.write("run:\n\t@scripts/run\n")


class RunScriptTest(unittest.TestCase):
    def test_ctrl_c_in_the_terminal_ends_the_run_and_make_with_status_0(self):
        top = tempfile.mkdtemp(prefix="veilora-run-")
        self.addCleanup(shutil.rmtree, top, True)
        checkout_copy(top)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=top, XDG_CONFIG_HOME=os.path.join(top, "config"),
                   XDG_DATA_HOME=os.path.join(top, "share"), XDG_RUNTIME_DIR=top)
        # make in a terminal of its own, as a user starts it.
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(top)
            os.execvpe("make", ["make", "--no-print-directory", "run"], env)
        self.addCleanup(os.close, terminal)
        said = self.read_until(terminal, b"Press Ctrl+C", 120)
        self.assertTrue(os.path.getsize(os.path.join(top, "build", "screenshots", "run.png")) > 0)
        os.write(terminal, b"\x03")  # the terminal sends SIGINT to its foreground job
        deadline = time.monotonic() + 30
        while True:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
            self.read_until(terminal, None, 0.2)
            if time.monotonic() > deadline:
                os.kill(pid, signal.SIGKILL)
                self.fail(f"make still runs after Ctrl+C: {said[-400:]!r}")
        self.assertTrue(os.WIFEXITED(status), "make ended by the signal, not by itself")
        self.assertEqual(os.WEXITSTATUS(status), 0)

    @staticmethod
    def read_until(terminal, marker, timeout):
        """What the terminal shows until `marker` (or the timeout, when None)."""
        seen = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([terminal], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(terminal, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
                if marker and marker in seen:
                    return seen
        if marker:
            raise AssertionError(f"timed out waiting for {marker!r}; the terminal showed {seen[-400:]!r}")
        return seen


if __name__ == "__main__":
    unittest.main()
