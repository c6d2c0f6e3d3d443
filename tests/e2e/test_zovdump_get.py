"""zovdump --get: the values of chosen keys, exactly as stored, for scripts.

Containers are written by genzov, or for values genzov never writes (a line feed,
blanks at the ends) by the independent writer of the zovdump tests."""

import subprocess
import unittest

from genzov_harness import WINDOWS
from test_zovdump import ZovdumpTestCase, flip, make_container, records


class GetValuesTest(ZovdumpTestCase):
    def setUp(self):
        super().setUp()
        self.genzov_container("name = Star Harbor\nvendor = Plim Works\ntype = adventure\nversion = 1.2.3\n"
                              "url = http://x/?a=b\n", "game.zov")
        # Keys in byte order; values as no source line can carry them.
        self.write("odd.zov", make_container(records([
            (b" lead", b"blank key"), (b"cr", b"ends in CR\r"), (b"lf", b"two\nlines"), (b"pad", b"  both ends  "),
            (b"raw", b"\x80\xff\xe3\x81\x82")])))
        self.write("bad.zov", flip(self.read("game.zov"), 80))

    def test_values_as_stored_one_a_line_in_the_order_asked(self):
        cases = [
            (["--get", "version", "game.zov"], b"1.2.3\n"),
            (["--get=url", "game.zov"], b"http://x/?a=b\n"),
            (["--get", "vendor", "--get=version", "--get", "name", "game.zov"], b"Plim Works\n1.2.3\nStar Harbor\n"),
            (["--get", "type", "--get", "type", "game.zov"], b"adventure\nadventure\n"),
            (["game.zov", "--get", "name"], b"Star Harbor\n"),
            (["--get", "cr", "--get", "lf", "--get", "pad", "--get", "raw", "--get", " lead", "odd.zov"],
             b"ends in CR\r\ntwo\nlines\n  both ends  \n\x80\xff\xe3\x81\x82\nblank key\n"),
            (["--get", "--json", "game.zov"], None),  # "--json" is the key here, and there is none
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.run_zovdump(*args)
                if expected is None:
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    self.assertEqual(result.stderr, b"zovdump: game.zov: no property '--json'\n")
                    continue
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected)

    def test_standard_input(self):
        result = self.run_zovdump("--get", "type", "-", stdin=self.read("game.zov"))
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"adventure\n", b""))

    def test_absent_key_or_unsound_file_prints_no_value(self):
        cases = [
            (["--get", "nope", "game.zov"], 1, b"^zovdump: game.zov: no property 'nope'\n$"),
            # One absent key withholds every value, so no line is taken for another key's.
            (["--get", "name", "--get", "nope", "--get", "Name", "game.zov"], 1,
             b"^zovdump: game.zov: no property 'nope'\nzovdump: game.zov: no property 'Name'\n$"),
            (["--get", "", "game.zov"], 1, b"^zovdump: game.zov: no property ''\n$"),
            (["--get", "name", "bad.zov"], 1, b"^zovdump: bad.zov: .+\n$"),
            (["--get", "name", "missing.zov"], 2, b"^zovdump: missing.zov: cannot open: .+\n$"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                result = self.run_zovdump(*args)
                self.assertEqual((result.returncode, result.stdout), (status, b""))
                self.assertRegex(result.stderr, message)

    def test_usage_errors(self):
        cases = [
            ["--get"],
            ["game.zov", "--get"],
            ["--get", "name"],
            ["--get", "name", "game.zov", "odd.zov"],
            ["--get", "name", "--check", "game.zov"],
            ["-i", "--get=name", "game.zov"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_zovdump(*args)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertIn(b"Try 'zovdump --help'", result.stderr)

    @unittest.skipIf(WINDOWS, "a POSIX shell")
    def test_shell_reads_one_value(self):
        script = 'version=$("$1" --get version game.zov) && printf "[%s]" "$version"'
        result = subprocess.run(["sh", "-c", script, "sh", self.zovdump], cwd=self.work, capture_output=True,
                                env=self.genzov_environment(), timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, b"[1.2.3]"))


if __name__ == "__main__":
    unittest.main()
