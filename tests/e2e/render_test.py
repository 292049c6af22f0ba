"""The locked screen as the X server shows it: the keypad panel frosts the
text behind it, while entering a PIN, during a cool-down and when a lock is
restored at start. Measured on screen images: the fine detail inside the
panel against a strip of the same size beside it, over dense text laid under
the overlay."""

import glob
import os
import shutil
import sqlite3
import subprocess
import unittest

from Xlib import X

import frost
from veilora_e2e import BUILD_DIR, INSPECT_BIN, Session, Veilora, child_processes, thread_names, wait_for

SCREEN = (1280, 800)
SHOTS = os.path.join(BUILD_DIR, "screenshots", "e2e")

# Dense dark text over the whole viewport, under the overlay (z-index 1).
TEXT_BEHIND = ("(function(){var t=document.createElement('div');t.id='textBehind';"
               "t.style.cssText='position:absolute;left:0;top:0;width:100%;height:100vh;z-index:1;overflow:hidden;"
               "pointer-events:none;background:#fff;color:#141a24;font:14px/17px sans-serif;word-break:break-all';"
               "t.textContent=new Array(300).join('把十一月的对账表交给财务 Veilora 0123456789 ');"
               "document.body.appendChild(t);return 1;})()")
# Hides what the panel holds, so only what shows through it is measured.
HIDE_PANEL_CONTENT = ("(function(){var s=document.createElement('style');"
                      "s.textContent='.lock-panel>*{visibility:hidden}';document.head.appendChild(s);return 1;})()")
PANEL = ("(function(){var b=document.querySelector('.lock-panel').getBoundingClientRect();"
         "return [b.left,b.top,b.width,b.height,devicePixelRatio];})()")
SHOWN = "getComputedStyle(document.getElementById('lockScreen')).opacity==='1'"
# White under the darkest mask (50 %) is about 150; unmasked it is 255.
MASKED_BELOW = 200
# On a machine without a GPU (this virtual X server) the program paints in
# software and the panel stays clear; these tests take the composited path,
# which a desktop with a GPU takes on its own.
COMPOSITED = {"WEBKIT_DISABLE_COMPOSITING_MODE": "0"}
# Composited without a GPU, the program has Skia paint the layers on the CPU;
# "0" from outside keeps Skia painting through GL, as on a GPU.
PAINTED_THROUGH_GL = dict(COMPOSITED, WEBKIT_SKIA_ENABLE_CPU_RENDERING="0")


@unittest.skipUnless(os.path.exists(INSPECT_BIN), "needs veilora-inspect")
class LockScreenDrawingTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(size=SCREEN).start()
        self.addCleanup(self.session.stop)

    def start(self, home=None, env=COMPOSITED):
        app = Veilora(self.session, binary=INSPECT_BIN, home=home, env=env)
        app.start()
        wait_for(app.mapped, what="the window mapped")
        wait_for(lambda: app.inspect_wait("window.__lockBridgeState") is not None, what="the page's first report")
        return app

    def grab(self):
        root = self.session.root
        w, h = self.session.size
        return w, h, root.get_image(0, 0, w, h, X.ZPixmap, 0xffffffff).data

    def assert_frosted(self, app, name):
        """Waits for the locked, full-screen overlay and a screen on which
        the panel is frosted; fails with the last figures."""
        wait_for(lambda: app.geometry() == (0, 0) + SCREEN, what="the window covering the screen")
        wait_for(lambda: app.inspect(SHOWN), what="the overlay faded in")
        x, y, width, height, dpr = app.inspect(PANEL)
        panel = (x * dpr, y * dpr, width * dpr, height * dpr)
        last = {}

        def frosted():
            image = self.grab()
            inside, beside = frost.panel_and_beside(image, panel)
            # Under the mask the white behind the text is dark; a frame
            # without the overlay would show it bright.
            masked = frost.mean_luminance(image, frost.beside(panel)) < MASKED_BELOW
            last.update(inside=inside, beside=beside, image=image, masked=masked)
            return masked and beside > 4 and inside < 0.35 * beside

        try:
            wait_for(frosted, 20, 0.2, what=f"{name}: a frosted panel")
        except AssertionError:
            self.fail(f"{name}: the masked text behind the panel is not blurred on screen "
                      f"(detail {last.get('inside', 0):.2f} inside, {last.get('beside', 0):.2f} beside, "
                      f"masked {last.get('masked')})")
        finally:
            if last.get("image"):
                save(os.path.join(SHOTS, f"frosted-{name}.png"), last["image"])

    def test_the_panel_is_frosted_in_every_locked_state(self):
        home = None
        app = self.start()
        try:
            app.inspect(TEXT_BEHIND)
            app.inspect(HIDE_PANEL_CONTENT)
            app.click("#btnLock")
            self.assert_frosted(app, "entry")
            threads = painting_threads(app.proc.pid)
            self.assertIn("SkiaCPUWorker", threads, "layers painted on the CPU")
            self.assertNotIn("SkiaGPUWorker", threads, "no layer painted through Mesa's software GL")
            for _ in range(3):
                for key in "000001":
                    app.inspect(f"(document.querySelector('#lockPadHost button[data-key=\"{key}\"]').click(),1)")
                app.inspect("(document.querySelector('#lockPadHost button[data-key=\"ok\"]').click(),1)")
            self.assertTrue(app.inspect("document.querySelector('#lockPadHost .keypad.is-disabled')!==null"),
                            "a cool-down runs")
            self.assert_frosted(app, "cool-down")
            # The next start comes back locked, once the lock is on disk.
            wait_for(lambda: stored(app.home, "ls_locked") == "1", what="the lock stored on disk")
            home = app.home
            app.own_home = False
            self.addCleanup(shutil.rmtree, home, True)
        finally:
            app.cleanup()
        app = self.start(home=home)
        self.addCleanup(app.cleanup)
        wait_for(lambda: app.inspect("document.body.classList.contains('is-locked')"), what="the restored lock")
        app.inspect(TEXT_BEHIND)
        app.inspect(HIDE_PANEL_CONTENT)
        self.assert_frosted(app, "restored")

    def test_layers_painted_through_gl_frost_the_panel_too(self):
        app = self.start(env=PAINTED_THROUGH_GL)
        self.addCleanup(app.cleanup)
        app.inspect(TEXT_BEHIND)
        app.inspect(HIDE_PANEL_CONTENT)
        app.click("#btnLock")
        self.assert_frosted(app, "painted-through-gl")
        self.assertIn("SkiaGPUWorker", painting_threads(app.proc.pid), "layers painted through GL")

    def test_without_direct_rendering_the_web_process_paints_in_software(self):
        app = self.start(env={})
        self.addCleanup(app.cleanup)
        web = wait_for(lambda: web_processes(app.proc.pid), what="the web process")
        for pid in web:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            self.assertIn(b"WEBKIT_DISABLE_COMPOSITING_MODE=1", environ)


def web_processes(parent):
    """Ids of the web processes started by `parent`."""
    return child_processes(parent, "WebKitWebProces")


def painting_threads(parent):
    """Names of the threads of `parent`'s web processes (Skia's painting
    workers are named for where they paint)."""
    names = set()
    for pid in web_processes(parent):
        names |= thread_names(pid)
    return names


def stored(home, key):
    """A value of the page's local storage as written on disk (UTF-16LE)."""
    for path in glob.glob(os.path.join(home, "**", "localstorage", "*.localstorage"), recursive=True):
        con = sqlite3.connect(path, timeout=5)
        try:
            row = con.execute("SELECT value FROM ItemTable WHERE key = ?", (key,)).fetchone()
        except sqlite3.OperationalError:
            row = None  # still being created
        finally:
            con.close()
        if row:
            return row[0].decode("utf-16-le")
    return None


def save(path, image):
    width, height, data = image
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", "-alpha", "off", path],
                   input=bytes(data), check=True)


if __name__ == "__main__":
    unittest.main()
