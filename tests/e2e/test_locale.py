"""Catalog texts in a locale whose codeset is not UTF-8.

The string table is delivered in the locale's codeset: under a legacy Japanese
locale (EUC-JP, Shift_JIS) the texts are converted, the dump prints in that
codeset and the load reads it. Property bytes are never converted. The locales
are compiled into the test's own folder with localedef; a test is skipped where
that cannot be done.
"""

import os
import shutil
import subprocess
import unittest

from genzov_harness import PROGRAM_NAME, SOURCE_DIR, WINDOWS, GenzovTestCase, lf

class LegacyLocaleTestCase(GenzovTestCase):
    """Compiles LOCALE from ja_JP with CHARMAP into the test's folder; self.env runs
    the program under it."""

    LOCALE = None
    CHARMAP = None
    # True when the codeset is the Windows program's own code page (932 in its tests).
    WINDOWS_CODE_PAGE = False

    def setUp(self):
        super().setUp()
        if WINDOWS:
            if not self.WINDOWS_CODE_PAGE:
                self.skipTest("the Windows program prints in the system's ANSI code page, which Wine takes from "
                              "the locale's name: code page 932 in the Windows build's tests")
            self.env = {}
            return
        if shutil.which("localedef") is None:
            self.skipTest("localedef is not installed")
        self.locales = os.path.join(self.root, "locales")
        os.mkdir(self.locales)
        # Shift_JIS is not ASCII-compatible (0x5C is a yen sign in its charmap), which
        # glibc warns about; the locale is built all the same.
        made = subprocess.run(["localedef", "--no-warnings=ascii", "-i", "ja_JP", "-f", self.CHARMAP,
                               os.path.join(self.locales, self.LOCALE)], capture_output=True)
        if not os.path.isdir(os.path.join(self.locales, self.LOCALE)):
            self.skipTest("cannot compile %s: %s" % (self.LOCALE, made.stderr.decode(errors="replace")))
        # glibc keeps a few bytes for a LOCPATH locale that it never frees: that is
        # not the program's leak.
        asan = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        self.env = {"LOCPATH": self.locales, "LC_ALL": self.LOCALE, "ASAN_OPTIONS": asan}


class LegacyLocaleTest(LegacyLocaleTestCase):
    LOCALE = "ja_JP.EUC-JP"
    CHARMAP = "EUC-JP"

    def test_messages_are_printed_in_the_locale_codeset(self):
        result = self.run_genzov("-q", env=self.env)
        expected = "Zov -qなんてオプション知らないよ\n 使い方は「genzov [-oOutputFile] [SourceFiles ...]」だよ\n"
        self.assertRun(result, 1, expected.encode("euc_jp"))

    def test_dump_prints_the_table_in_the_locale_codeset(self):
        with open(os.path.join(SOURCE_DIR, "resources", "strings.ja.txt"), encoding="utf-8") as f:
            table = f.read()
        self.assertRun(self.run_genzov("-SD", env=self.env), 0, table.encode("euc_jp"))

    def test_load_reads_the_locale_codeset(self):
        line = "0011\t6\t200\tZov テスト %s\\n\n".encode("euc_jp")
        self.assertRun(self.run_genzov("-SW", stdin=line, env=self.env), 0, b"")
        self.assertEqual(self.run_genzov("-x", env=self.env).stdout.split(b"\n")[0], "Zov テスト -x".encode("euc_jp"))
        # The same text, read back under UTF-8.
        self.assertEqual(self.run_genzov("-x").stdout.split(b"\n")[0], "Zov テスト -x".encode())

    def test_property_bytes_are_not_converted(self):
        source = "name = 名前\nvendor = v\ntype = t\n".encode()
        self.write("a.txt", source)
        result = self.run_genzov("a.txt", env=self.env)
        self.assertRun(result, 0, "name = 名前\ntype = t\nvendor = v\n".encode())
        self.assertEqual(self.records()[0], (b"name", "名前".encode()))


class ShiftJisTest(LegacyLocaleTestCase):
    """Shift_JIS (code page 932): the second byte of a character may be 0x5C, the
    backslash. Such a byte belongs to its character and never starts an escape."""

    LOCALE = "ja_JP.SJIS"
    CHARMAP = "SHIFT_JIS"
    WINDOWS_CODE_PAGE = True
    # ソ 83 5C, 表 95 5C, 能 94 5C; each followed by an "n".
    TEXTS = {200: "Zov %sはソn表n能nだよ\\n", 201: "ソ\\n表\\n能\\n", 501: "能力表ソフト\\n"}

    def sjis(self, text):
        return text.encode("shift_jis")

    def table(self):
        return b"".join(b"0011\t6\t%d\t%s\n" % (number, self.sjis(text)) for number, text in sorted(self.TEXTS.items()))

    def test_texts_hold_a_backslash_byte(self):
        self.assertIn(b"\x83\x5cn", self.sjis("ソn"))

    def test_override_line(self):
        self.write_override(self.table())
        result = self.run_genzov("-q", "-oa", env=self.env)
        self.assertEqual(lf(result.stdout).split(b"\n")[0], self.sjis("Zov -qはソn表n能nだよ"))
        usage = " 使い方は「%s [-oOutputFile] [SourceFiles ...]」だよ\n" % PROGRAM_NAME
        self.assertRun(self.run_genzov("-oa", "-ob", env=self.env), 1, self.sjis("ソ\n表\n能\n") + self.sjis(usage))

    def test_load_dump_and_load_again(self):
        result = self.run_genzov("-SW", stdin=self.table(), env=self.env)
        self.assertRun(result, 0, b"")
        self.assertRun(self.run_genzov(stdin=b"", env=self.env), 1, self.sjis("能力表ソフト\n"))
        dumped = self.run_genzov("-SD", env=self.env)
        self.assertRun(dumped, 0, self.table())
        with open(self.program, "rb") as f:
            loaded = f.read()
        self.assertRun(self.run_genzov("-SW", stdin=dumped.stdout, env=self.env), 0, b"")
        with open(self.program, "rb") as f:
            self.assertEqual(f.read(), loaded, "the table changed on its way round")
        if WINDOWS:
            return  # Wine gives no UTF-8 code page to compare with.
        # The same texts, read under UTF-8.
        result = self.run_genzov("-SD")
        self.assertRun(result, 0, self.table().decode("shift_jis").encode())


if __name__ == "__main__":
    unittest.main()
