"""Start-up's fatal path, seen from outside: one report, a failure status."""

import os
import subprocess
import unittest

from veilora_e2e import Session, Veilora


class StartupTest(unittest.TestCase):
    def test_without_a_display_start_up_fails_with_one_report(self):
        with Session() as session:
            app = Veilora(session)
            self.addCleanup(app.cleanup)
            env = dict(app.env, DISPLAY=":9999")
            env.pop("WAYLAND_DISPLAY", None)
            done = subprocess.run([app.binary], env=env, capture_output=True, timeout=30)
            self.assertNotEqual(done.returncode, 0)
            lines = done.stderr.decode().splitlines()
            self.assertEqual(len(lines), 1, lines)
            self.assertTrue(lines[0].startswith("error while running the application: "), lines)
            self.assertIn("display", lines[0])

    def test_a_profile_folder_that_cannot_be_made_fails_set_up_with_one_report(self):
        with Session() as session:
            app = Veilora(session)
            self.addCleanup(app.cleanup)
            # The base folder takes the probe; a file where the profile goes
            # keeps the web view from being made.
            os.makedirs(app.data)
            profile = os.path.join(app.data, "webview2")
            with open(profile, "w"):
                pass
            done = subprocess.run([app.binary], env=app.env, capture_output=True, timeout=60)
            self.assertNotEqual(done.returncode, 0)
            lines = done.stderr.decode().splitlines()
            self.assertEqual(lines, [f"Failed to setup app: cannot create the web view's profile "
                                     f"folder {profile}: Not a directory"])
            self.assertTrue(os.path.isfile(profile))


if __name__ == "__main__":
    unittest.main()
