#!/usr/bin/env python3
"""The shipped veilora.exe carries none of the test build's inspection
channel or its stand-in web view; veilora-inspect.exe, built from the same
sources, does (so the check looks for the right texts).

Environment: VEILORA_EXE, VEILORA_INSPECT_EXE."""
import os
import unittest

# What only the inspection channel names (wide strings in the program).
TEST_ONLY = ["VEILORA_INSPECT_PORT_FILE", "VEILORA_STAND_IN_WEB_VIEW", "stand-in web view"]


def texts_in(path):
    with open(path, "rb") as f:
        data = f.read()
    return {text for text in TEST_ONLY
            if text.encode("utf-16-le") in data or text.encode("ascii") in data}


class ReleaseBuildTest(unittest.TestCase):
    def test_the_release_has_no_inspection_channel(self):
        self.assertEqual(texts_in(os.environ["VEILORA_INSPECT_EXE"]), set(TEST_ONLY))
        self.assertEqual(texts_in(os.environ["VEILORA_EXE"]), set())


if __name__ == "__main__":
    unittest.main()
