"""The Windows and the POSIX programs write byte-identical containers for the same
input. Runs where both programs are given: GENZOV (under test) and GENZOV_POSIX."""

import hashlib
import os
import subprocess
import unittest

from genzov_harness import WINDOWS, GenzovTestCase, read_container

POSIX_PROGRAM = os.environ.get("GENZOV_POSIX", "")


def large_source(count):
    """count properties whose values hardly compress: the container grows with them."""
    lines = [b"name = large\n", b"vendor = v\n", b"type = t\n"]
    for i in range(count):
        key = b"key%06d" % i
        lines.append(key + b" = " + hashlib.sha256(key).hexdigest().encode() * 2 + b"\n")
    return b"".join(lines)


class SameBytesTest(GenzovTestCase):

    def setUp(self):
        super().setUp()
        if not WINDOWS or not POSIX_PROGRAM:
            self.skipTest("needs the Windows program under test and the POSIX program (GENZOV_POSIX)")

    def posix_container(self, source, name):
        output = os.path.join(self.root, name)
        completed = subprocess.run([POSIX_PROGRAM, "-o" + output, source], capture_output=True, cwd=self.work,
                                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"},
                                   timeout=300)
        self.assertEqual(completed.returncode, 0, completed.stdout[-200:])
        with open(output, "rb") as f:
            return f.read()

    def test_containers_are_identical(self):
        cases = [
            ("smallest", b"name=a\nvendor=b\ntype=c\n"),
            ("code page 932 and CR LF", "name = 名前\r\nvendor = ソ表\\\r\ntype = t # note\r\n".encode("cp932")),
            ("long lines and byte-order mark", b"\xef\xbb\xbfname = n\nvendor = " + b"v" * 3000 + b"\ntype = t\n"),
            ("over 1 MiB", large_source(25000)),
        ]
        for label, data in cases:
            with self.subTest(label):
                # Named relative to the working folder: a leading '/' would make an option.
                source = label.replace(" ", "_") + ".txt"
                self.write(source, data)
                result = self.run_genzov("-owindows.zov", source)
                self.assertEqual(result.status, 0, result.stdout[-200:])
                windows = self.read("windows.zov")
                self.assertEqual(windows, self.posix_container(source, "posix.zov"))
                read_container(windows)
                if label == "over 1 MiB":
                    self.assertGreater(len(windows), 1 << 20)


if __name__ == "__main__":
    unittest.main()
