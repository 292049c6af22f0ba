"""Start-up's fatal path, seen from outside: one report, a failure status."""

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


if __name__ == "__main__":
    unittest.main()
