#!/usr/bin/env python3
"""The portable zip (`make package`): veilora.exe alone in a folder; unpacked
anywhere writable and started there under wine, it makes its data folder
beside itself.

Runs under tests/support/with-wine (ctest of the Windows build).
Environment: VEILORA_BUILD_DIR, VEILORA_PORTABLE_ZIP."""
import os
import subprocess
import tempfile
import unittest
import zipfile

BUILD = os.environ["VEILORA_BUILD_DIR"]
ZIP = os.environ["VEILORA_PORTABLE_ZIP"]
FOLDER = os.path.basename(ZIP)[:-len(".zip")]


class PortableZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD, "--target", "portable_zip"], check=True,
                       stdout=subprocess.DEVNULL)

    def test_holds_the_program_alone(self):
        with zipfile.ZipFile(ZIP) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            self.assertEqual(names, [f"{FOLDER}/veilora.exe"])
            self.assertEqual(z.read(names[0])[:2], b"MZ")

    def test_unpacked_copy_keeps_its_data_beside_it(self):
        with tempfile.TemporaryDirectory(prefix="portable ü ") as tmp:
            with zipfile.ZipFile(ZIP) as z:
                z.extractall(tmp)
            folder = os.path.join(tmp, FOLDER)
            data = os.path.join(folder, "data")
            program = subprocess.Popen(["wine", os.path.join(folder, "veilora.exe")], cwd=tmp,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            try:
                # The data folder is the first thing the program makes. Without
                # a display start-up then fails and the program ends by itself;
                # stopping it earlier could leave it half-way through its
                # probe, or through making its first window on the shared
                # wine server.
                try:
                    program.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    pass
                self.assertTrue(os.path.isdir(data), "no data folder beside the program")
            finally:
                if program.poll() is None:
                    program.kill()
                program.wait(timeout=30)
            self.assertFalse(os.path.exists(os.path.join(data, ".write-probe")))


if __name__ == "__main__":
    unittest.main()
