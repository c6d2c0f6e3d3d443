"""zovlint run as a user runs it: findings, formats, exit statuses, and the
differential check against genzov on generated sources full of the cases."""

import json
import os
import random
import shutil
import subprocess
import unittest

import zovlint_differential
from genzov_harness import WINDOWS, WINE, GenzovTestCase, run_companion

ZOVLINT = os.environ.get("ZOVLINT", "")
REQUIRED = b"name = n\nvendor = v\ntype = t\n"


class ZovlintTestCase(GenzovTestCase):
    def setUp(self):
        super().setUp()
        if not ZOVLINT:
            self.skipTest("ZOVLINT names no program")
        self.zovlint = os.path.join(self.bin, os.path.basename(ZOVLINT))
        shutil.copy2(ZOVLINT, self.zovlint)

    def lint(self, *args, stdin=b""):
        command = [WINE, self.zovlint, *args] if WINDOWS else [self.zovlint, *args]
        completed = run_companion(command, input=stdin, cwd=self.work,
                                  env=self.genzov_environment(), timeout=120)
        self.assertGreaterEqual(completed.returncode, 0, "killed by a signal: %r" % completed.stderr)
        if WINDOWS:
            completed.stdout = completed.stdout.replace(b"\r\n", b"\n")
            completed.stderr = completed.stderr.replace(b"\r\n", b"\n")
        return completed

    def findings(self, source, *args):
        """The findings on one source (with the required keys given first) as
        (line, column, severity, check) and the messages."""
        self.write("req.txt", REQUIRED)
        self.write("a.txt", source)
        completed = self.lint("-f", "json", *args, "req.txt", "a.txt")
        rows = [json.loads(row) for row in completed.stdout.decode().splitlines()]
        return [(r["line"], r["column"], r["severity"], r["check"]) for r in rows], [r["message"] for r in rows]


class ChecksTest(ZovlintTestCase):
    def test_each_check_at_its_line_and_column(self):
        long_value = b"y" * 1016
        cases = [
            ("plain lines", b"a = 1\n# comment\n\n  \nb=2 # note\n", [], []),
            ("no-equals", b"a = 1\n  just text\n", [(2, 3, "warning", "no-equals")], []),
            ("text before a comment", b"url#x = y\n", [(1, 1, "warning", "no-equals")], []),
            ("empty-key", b"  = nokey\n", [(1, 3, "warning", "empty-key")], []),
            ("empty-value", b"novalue =   \n", [(1, 9, "warning", "empty-value")], []),
            ("hash after a byte", b"url = http://e.com/a=b#frag\n", [(1, 23, "warning", "hash-in-value")],
             ["'url = http://e.com/a=b'"]),
            ("hash leaves the value empty", b"color = #FF8800\n", [(1, 9, "warning", "hash-in-value")],
             ["'color'"]),
            ("hash after a blank is a comment", b"a = b\t# c\n", [], []),
            ("split-line", b"long = " + long_value + b"yyyyyyyz = zz\n", [(1, 1024, "warning", "split-line")],
             ["'yyyyyyyz = zz'"]),
            ("duplicate-key", b"k = 1\nk = 1\nk = 2\n",
             [(3, 1, "warning", "duplicate-key"), (2, 1, "note", "duplicate-key")], ["a.txt:2"]),
            ("carriage-return", b"a = 1\rb = 2\r", [(1, 6, "warning", "carriage-return")], ["1\\x0Db = 2"]),
            ("CR LF is a line end", b"a = 1\r\nb = 2\r\n", [], []),
            ("byte-order-mark", b"a = 1\n\xef\xbb\xbfb = 2\n", [(2, 1, "warning", "byte-order-mark")],
             ["'\\xEF\\xBB\\xBFb = 2'"]),
            ("a mark at the start is skipped", b"\xef\xbb\xbfa = 1\n", [], []),
            ("a final 0x1A", b"a = 1\n\x1a", [], []),
            ("end-of-text", b"a = 1\n\x1ab = 2\n", [(2, 1, "warning", "end-of-text")], []),
            ("silenced", b"# zovlint: disable=no-equals, empty-key\ntext\n= x\ntext\n",
             [(3, 1, "warning", "empty-key"), (4, 1, "warning", "no-equals")], []),
        ]
        for what, source, expected, texts in cases:
            with self.subTest(what):
                found, messages = self.findings(source)
                self.assertEqual(found, expected)
                for text in texts:
                    self.assertTrue(any(text in m for m in messages), (text, messages))

    def test_zero_bytes(self):
        found, _ = self.findings(b"a = x\0y\n", "-Wno-not-text")
        self.assertEqual(found, [(1, 6, "warning", "nul-byte")])
        found, _ = self.findings(b"a = x\n" * 2000 + b"b = x\0y\n")
        self.assertEqual(found, [(2001, 6, "warning", "nul-byte")])
        found, _ = self.findings(b"a = 1\nb = x\0y\n")
        self.assertEqual(found, [(2, 6, "error", "not-text")])

    def test_a_container_is_not_text(self):
        found, _ = self.findings(b"Uniform Plim File Format 1.00\0\0\0\x10\0\0\0name=x\n")
        self.assertEqual(found, [(1, 1, "error", "not-text")])

    def test_encoding(self):
        source = b"a = caf\xc3\xa9\nb = caf\xe9\n"
        self.assertEqual(self.findings(source)[0], [])
        self.assertEqual(self.findings(source, "--encoding=UTF-8")[0], [(2, 8, "warning", "encoding")])
        self.assertEqual(self.findings(b"a = \x82\xa0\n", "--encoding=CP932")[0], [])
        self.assertEqual(self.findings(b"a = \x82\n", "--encoding=cp932")[0], [(1, 5, "warning", "encoding")])
        self.assertEqual(self.findings(b"a = \xa4\xa2\n", "--encoding=EUC-JP")[0], [])
        self.assertEqual(self.findings(source, "--encoding=UTF-8", "-Wno-encoding")[0], [])

    def test_set_wide_findings(self):
        self.write("a.txt", b"name = n\nvendor =\n")
        completed = self.lint("a.txt")
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(completed.stdout.decode().splitlines()[1:], [
            "zovlint: error: the required key 'vendor' has no value: genzov writes no container [missing-required]",
            "zovlint: error: the required key 'type' has no value: genzov writes no container [missing-required]"])
        self.write("b.txt", b"# nothing\n")
        completed = self.lint("-f", "json", "b.txt")
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(json.loads(completed.stdout), {
            "file": None, "line": None, "column": None, "severity": "error", "check": "no-properties",
            "message": "the sources give no usable property: genzov writes no container"})

    def test_duplicates_across_sources(self):
        self.write("one.txt", REQUIRED + b"k = 1\n")
        self.write("two.txt", b"k = 2\n")
        completed = self.lint("one.txt", "two.txt")
        self.assertEqual(completed.returncode, 0)
        self.assertEqual(completed.stdout.decode().splitlines(), [
            "two.txt:1:1: warning: 'k' is set again: genzov keeps the later value, '2', and drops the one set at "
            "one.txt:4 [duplicate-key]",
            "one.txt:4:1: note: the earlier value of 'k' was set here [duplicate-key]"])


class CommandLineTest(ZovlintTestCase):
    def test_formats(self):
        self.write("a.txt", REQUIRED + b"color = #FF8800\n")
        expected = {
            "gcc": "a.txt:4:9: warning: '#' starts a comment here and leaves 'color' without a value: genzov "
                   "skips the line [hash-in-value]\n",
            "msvc": "a.txt(4,9): warning hash-in-value: '#' starts a comment here and leaves 'color' without a "
                    "value: genzov skips the line\n",
        }
        for name, text in expected.items():
            with self.subTest(name):
                completed = self.lint("-f", name, "a.txt")
                self.assertEqual((completed.returncode, completed.stdout.decode()), (0, text))
        self.write("b.txt", b"x = 1\n")
        completed = self.lint("-f", "msvc", "b.txt")
        self.assertIn("zovlint : error missing-required: the required key 'name'", completed.stdout.decode())

    def test_exit_statuses(self):
        self.write("clean.txt", REQUIRED)
        self.write("warn.txt", REQUIRED + b"text\n")
        cases = [
            ((["clean.txt"]), 0),
            ((["warn.txt"]), 0),
            ((["-Werror", "warn.txt"]), 1),
            ((["-Werror", "-Wno-no-equals", "warn.txt"]), 0),
            ((["-Wno-no-equals", "-W", "no-equals", "-Werror", "warn.txt"]), 1),
            ((["missing.txt"]), 2),
            ((["-f", "xml", "clean.txt"]), 2),
            ((["-Wnothing", "clean.txt"]), 2),
            ((["-W", "encoding", "clean.txt"]), 2),
            ((["--encoding=KOI8-X", "clean.txt"]), 2),
            ((["--frobnicate"]), 2),
            ((["-f"]), 2),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                completed = self.lint(*args)
                self.assertEqual(completed.returncode, status, completed.stdout + completed.stderr)
                self.assertEqual(completed.stderr != b"", status == 2, completed.stderr)

    def test_standard_input_and_dash(self):
        for args in ([], ["-"], ["--", "-"]):
            with self.subTest(args=args):
                completed = self.lint(*args, stdin=REQUIRED + b"text\n")
                self.assertEqual(completed.stdout.decode(),
                                 "<stdin>:4:1: warning: no '=' in this line: genzov skips it [no-equals]\n")
        self.write("-x.txt", REQUIRED)
        self.assertEqual(self.lint("--", "-x.txt").returncode, 0)

    def test_help_version_and_checks(self):
        help_text = self.lint("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("Usage: zovlint", help_text.stdout.decode())
        self.assertEqual(self.lint("-h").stdout, help_text.stdout)
        self.assertRegex(self.lint("--version").stdout, rb"^zovlint \(genzov\) \d+\.\d+\.\d+\n$")
        listed = self.lint("--list-checks").stdout.decode().split()
        for name in ("no-equals", "empty-key", "empty-value", "hash-in-value", "split-line", "duplicate-key",
                     "carriage-return", "byte-order-mark", "nul-byte", "end-of-text", "not-text",
                     "missing-required", "no-properties", "encoding"):
            self.assertIn(name, listed)


def generated_source(rng):
    """A source made of the cases zovlint names, mixed with plain lines."""
    pieces = [b"name = n", b"vendor = v", b"type = t", b"plain = value", b"spaced  =  a  b  ", b"x = 1 # note",
              b"url = http://e.com/a=b#frag", b"color = #FF8800", b"novalue =", b"= nokey", b"just text",
              b"# comment", b"", b"  ", b"k = 1", b"k = 2", b"k = 1", b"\xef\xbb\xbfmark = 1", b"cr = a\rb = c",
              b"tab\t=\tv\t", b"eq = a = b", b"caf\xe9 = \xff\xfe", b"dup = same", b"dup = same"]
    out = []
    for _ in range(rng.randrange(5, 40)):
        choice = rng.random()
        if choice < 0.1:
            out.append(b"long%d = " % rng.randrange(9) + bytes(rng.choice(b"abc= #\t") for _ in range(
                rng.randrange(1000, 2600))))
        elif choice < 0.15:
            out.append(b"nul = a\0b")
        else:
            out.append(rng.choice(pieces))
    ends = [b"\n", b"\r\n", b"\r"]
    source = b"".join(line + rng.choice(ends if rng.random() < 0.2 else [b"\n"]) for line in out)
    if rng.random() < 0.2:
        source = b"\xef\xbb\xbf" + source
    if rng.random() < 0.1 and not WINDOWS:
        source += b"\x1a" + rng.choice([b"", b"after = 1\n"])
    return source


class DifferentialTest(ZovlintTestCase):
    def test_generated_sources(self):
        self.skip_on_windows("genzov and zovlint are compared on POSIX, where they start fast; the reading is "
                             "the same code on both")
        rng = random.Random(15)
        tally = zovlint_differential.Tally()
        for case in range(150):
            name = self.write("g%d.txt" % case, generated_source(rng))
            zovlint_differential.check_source(self.program, self.zovlint, name, self.work, tally, ["-Wno-not-text"])
        self.assertEqual(tally.faults, [])
        self.assertGreater(tally.changed, 0)
        self.assertGreater(tally.exact, 0)

    def test_this_machines_configuration_files(self):
        # Real files hold what no generator thinks of: every file under /etc, and
        # the configuration-like files under /usr/share.
        self.skip_on_windows("the machine's configuration files are POSIX files")
        tally = zovlint_differential.Tally()
        for name in zovlint_differential.config_files(["/etc", "/usr/share"]):
            try:
                with open(name, "rb"):
                    pass
            except OSError:
                continue
            zovlint_differential.check_source(self.program, self.zovlint, name, self.work, tally)
        if tally.files == 0:
            self.skipTest("no configuration files here")
        self.assertEqual(tally.faults[:20], [])


if __name__ == "__main__":
    unittest.main()
