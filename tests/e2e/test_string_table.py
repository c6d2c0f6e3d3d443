"""End-to-end tests of the string-table commands: -SD prints the program's own
string table as catalog lines, -SW replaces it with catalog lines read from
standard input, rewriting the program file in place."""

import errno
import os
import shutil
import signal
import stat
import subprocess
import time
import unittest

from genzov_harness import (BANNER, GENZOV, PROGRAM_NAME, SOURCE_DIR, WINDOWS, GenzovTestCase, Result, code, lf, message,
                            native, printed, program_path_of)


def resource_text(name):
    with open(os.path.join(SOURCE_DIR, "resources", name), "rb") as f:
        return f.read()


# The table as the dump prints it and the load reads it: in the code page of the runs.
JAPANESE = native(resource_text("strings.ja.txt").decode())
ENGLISH = resource_text("strings.en.txt")

USAGE = " 使い方は「%s [-oOutputFile] [SourceFiles ...]」だよ\n" % PROGRAM_NAME
ENGLISH_USAGE = " Usage: %s [-oOutputFile] [SourceFiles ...]\n" % PROGRAM_NAME


def encode(text):
    return native(text) if isinstance(text, str) else text


def catalog_line(message_id, text):
    """One catalog line as the dump writes it (text given already escaped)."""
    return b"0011\t6\t%d\t%s\n" % (message_id, encode(text))


def catalog(*lines):
    """Input lines (bytes or text), each ended with a newline."""
    return b"".join(encode(line) + b"\n" for line in lines)




def failure_texts(code_200, code_101):
    """What messages 200 and 101 print once the table has neither: the failure text
    with the code of each failed load."""
    return "string resource(200) load Failure(%d)string resource(101) load Failure(%d)" % (code_200, code_101)


# The codes of a text that is not valid in the code page of the runs.
INVALID_TEXT = code(errno.EILSEQ, 1113)


class StringTableTestCase(GenzovTestCase):

    def setUp(self):
        super().setUp()
        with open(self.program, "rb") as f:
            self.original = f.read()
        # The program names itself by its resolved path in its messages.
        self.program_path = program_path_of(self.program)

    def program_bytes(self):
        with open(self.program, "rb") as f:
            return f.read()

    def dump(self, program=None):
        result = self.run_genzov("-SD", program=program)
        self.assertRun(result, 0)
        return lf(result.stdout)

    def load(self, data, program=None, stdout=b""):
        """Runs -SW with the data and checks that it succeeds and leaves no stray
        file beside the program."""
        program = program or self.program
        folder = os.path.dirname(program)
        before = sorted(os.listdir(folder))
        self.assertRun(self.run_genzov("-SW", stdin=data, program=program), 0, stdout)
        if WINDOWS:
            # The running program was renamed aside; the next run removes it.
            aside = [name for name in os.listdir(folder) if name not in before]
            self.assertEqual(len(aside), 1, "files beside the program: %r" % aside)
            self.assertTrue(aside[0].startswith(os.path.basename(program) + ".sw-old"), aside)
            self.run_genzov("-h", program=program)
        self.assertEqual(sorted(os.listdir(folder)), before, "files beside the program")

    def assertBinHolds(self, *names):
        self.assertEqual(sorted(os.listdir(self.bin)), sorted(names), "files in the program's folder")

    def assertProgramUntouched(self):
        """The program file is the original, byte for byte, and still runs."""
        self.assertEqual(self.program_bytes(), self.original, "program file changed")
        self.assertEqual(self.dump(), JAPANESE)


class DumpTest(StringTableTestCase):

    def test_dump_prints_the_built_in_table(self):
        self.assertRun(self.run_genzov("-SD"), 0, JAPANESE)

    def test_dump_option_spellings(self):
        cases = [
            ["-SD"], ["-sd"], ["-Sd"], ["/SD"], ["/sd"], ["-sdx"], ["-SD-whatever"],
            # Arguments after the command are never examined, sources before it never opened.
            ["missing.txt", "-sd"],
            ["-sd", "-q"],
            ["-SD", "-SW"],
        ]
        for args in cases:
            with self.subTest(args=args):
                self.assertRun(self.run_genzov(*args), 0, JAPANESE)
        self.assertEqual(self.program_bytes(), self.original)

    def test_other_s_options_are_rejected(self):
        for argument in ["-S", "-s", "/S", "-Sx", "-sq", "-S-", "-S "]:
            with self.subTest(argument=argument):
                self.assertRun(self.run_genzov(argument, stdin=catalog_line(200, "loaded")), 1,
                               "Zov %sなんてオプション知らないよ\n%s" % (argument, USAGE))
        self.assertProgramUntouched()

    def test_override_file_changes_messages_but_not_the_dump(self):
        self.write_override(ENGLISH)
        self.assertRun(self.run_genzov("-q"), 1, "Zov unknown option -q\n" + ENGLISH_USAGE)
        self.assertRun(self.run_genzov("-SD"), 0, JAPANESE)

    def test_stripped_program_keeps_its_resources(self):
        strip = shutil.which("x86_64-w64-mingw32-strip" if WINDOWS else "strip")
        if strip is None:
            self.skipTest("strip is not installed")
        subprocess.run([strip, self.program], check=True, capture_output=True)
        self.assertNotEqual(self.program_bytes(), self.original, "strip changed nothing")
        self.assertRun(self.run_genzov("-SD"), 0, JAPANESE)
        self.assertRun(self.run_genzov("-q"), 1, "Zov -qなんてオプション知らないよ\n" + USAGE)


class LoadTest(StringTableTestCase):

    def test_load_replaces_the_whole_table(self):
        # Out of order on input, ascending in the dump; every old text is gone.
        self.load(catalog("0011\t6\t605\tlast\\n", "0011\t6\t100\tfirst", "0011\t6\t300\tmiddle %s %d\\n"))
        self.assertEqual(self.dump(), catalog_line(100, "first") + catalog_line(300, "middle %s %d\\n")
                         + catalog_line(605, "last\\n"))
        # A message that is no longer in the table falls back to the failure text. Windows
        # reports a missing bundle of 16 texts (1814); a text missing from a bundle that
        # is there sets no code, so the last one stays: that of the missing override file.
        self.assertRun(self.run_genzov("-q"), 1, failure_texts(code(2, 1814), 2))

    def test_load_option_spellings(self):
        for number, args in enumerate([["-SW"], ["-sw"], ["/Sw"], ["-swx"], ["missing.txt", "-sw"],
                                       ["-sw", "-q"]]):
            with self.subTest(args=args):
                text = "text %d" % number
                self.assertRun(self.run_genzov(*args, stdin=catalog_line(201, text)), 0, b"")
                self.assertEqual(self.dump(), catalog_line(201, text))
        self.assertBinHolds(PROGRAM_NAME)

    def test_which_lines_are_taken(self):
        taken = [
            "0011\t6\t202\tX",
            "11\t6\t202\tX",
            "0x11\t6\t202\tX",
            "0X11\t6\t202\tX",
            "+11\t6\t202\tX",
            " 0011\t6\t202\tX",
            "0011\t65542\t202\tX",
            "0011\t-65530\t202\tX",
            "0011\t 6\t202\tX",
            "0011\t\t6\t202\tX",
            "0011\t6\t 202\tX",
            "0011\t6\t+202\tX",
            "0011\t6\t00202\tX",
        ]
        skipped = [
            "",
            "# 0011\t6\t202\tX",
            "17\t6\t202\tX",
            "0012\t6\t202\tX",
            "\t6\t202\tX",
            "0011 \t6\t202\tX",
            "0011\t7\t202\tX",
            "0011\t6 \t202\tX",
            "0011\t6\t202 \tX",
            "0011\t6\t0\tX",
            "0011\t6\tabc\tX",
            "0011\t6\t202",
            "0011\t6\t202X",
            "0011 6 202 X",
            # Numbers saturate at 32 bits: this type is not 6 ...
            "0011\t4294967302\t202\tX",
            # ... and this id, 2147483647, lands beyond the ids the dump covers.
            "0011\t6\t4294967297\tX",
        ]
        for line, expected in [(line, catalog_line(202, "X")) for line in taken] + [(line, b"") for line in skipped]:
            with self.subTest(line=line):
                # A known line around the one under test shows that neither disturbs the other.
                self.load(catalog("0011\t6\t201\tkeep", line, "0011\t6\t203\tkeep too"))
                self.assertEqual(self.dump(), catalog_line(201, "keep") + expected + catalog_line(203, "keep too"))

    def test_text_decoding(self):
        # (text field as loaded, message text the program then prints)
        cases = [
            ("plain", "plain"),
            ("a\\nb", "a\nb"),
            ("\\nstart", "\nstart"),
            ("two\\n\\nnewlines", "two\n\nnewlines"),
            ("a\\nnb", "a\nnb"),
            ("\\\\n", "\\\n"),
            ("back\\slash \\q \\N \\t", "back\\slash \\q \\N \\t"),
            ("ends in backslash\\", "ends in backslash\\"),
            ("tab\tinside\t", "tab\tinside\t"),
            ("\tleading tab", "\tleading tab"),
            ("日本語\\n", "日本語\n"),
        ]
        for field, text in cases:
            with self.subTest(field=field):
                self.load(catalog("0011\t6\t200\t" + field, "0011\t6\t101\t|"))
                self.assertRun(self.run_genzov("-q"), 1, text + "|")
                # The dump writes back exactly the field that was loaded.
                self.assertEqual(self.dump(), catalog_line(101, "|") + catalog_line(200, field))

    def test_empty_text_leaves_no_text(self):
        self.load(catalog("0011\t6\t200\t", "0011\t6\t201\tX"))
        self.assertEqual(self.dump(), catalog_line(201, "X"))

    def test_later_line_for_the_same_id_wins(self):
        self.load(catalog("0011\t6\t200\tfirst", "0011\t6\t200\tsecond"))
        self.assertEqual(self.dump(), catalog_line(200, "second"))

    def test_dump_covers_ids_1_to_2999(self):
        self.load(catalog("0011\t6\t3000\tbeyond", "0011\t6\t2999\thighest", "0011\t6\t1\tlowest"))
        self.assertEqual(self.dump(), catalog_line(1, "lowest") + catalog_line(2999, "highest"))

    def test_input_is_read_in_text_mode(self):
        data = (b"0011\t6\t200\tcrlf\r\n"
                b"0011\t6\t201\tlone\rcr\n"
                b"0011\t6\t202\tbefore end\x1a\n"
                b"0011\t6\t203\tafter end\n")
        self.load(data)
        self.assertEqual(self.dump(), catalog_line(200, "crlf") + catalog_line(201, b"lone\rcr")
                         + catalog_line(202, "before end"))

    def test_long_lines_are_read_in_parts(self):
        prefix = b"0011\t6\t200\t"
        # 2047 bytes are one part; the rest of the line is a part of its own.
        cut = prefix + b"a" * (2047 - len(prefix)) + b"0011\t6\t201\ttail\n"
        # Exactly 2047 bytes before the newline: the text is whole, the newline alone is skipped.
        whole = b"0011\t6\t202\t" + b"c" * (2047 - len(prefix)) + b"\n"
        # The rest of a long line that is no catalog line is skipped.
        rest = b"0011\t6\t203\t" + b"d" * 3000 + b"\n"
        self.load(cut + whole + rest)
        self.assertEqual(self.dump(), catalog_line(200, b"a" * 2036) + catalog_line(201, "tail")
                         + catalog_line(202, b"c" * 2036) + catalog_line(203, b"d" * 2036))

    def test_long_texts_are_dumped_and_printed_whole(self):
        long_message = "Zov " + "y" * 1500 + " [%s]\\n"
        newlines = "\\n" * 800  # 800 bytes loaded, 1600 bytes dumped
        self.load(catalog("0011\t6\t101\t" + "z" * 2000, "0011\t6\t200\t" + long_message, "0011\t6\t300\t" + newlines))
        self.assertEqual(self.dump(), catalog_line(101, "z" * 2000) + catalog_line(200, long_message)
                         + catalog_line(300, newlines))
        self.assertRun(self.run_genzov("-q"), 1, "Zov " + "y" * 1500 + " [-q]\n" + "z" * 2000)

    def test_text_invalid_in_the_codeset_is_reported_and_the_load_goes_on(self):
        # A lead byte without its second byte: UTF-8 on POSIX, code page 932 on Windows.
        cut_short = b"\x83" if WINDOWS else b"\xe3\x81"
        data = catalog("0011\t6\t200\tgood",
                       b"0011\t6\t65836\t\xff\xfe",
                       b"0011\t6\t 301\tcut short " + cut_short,
                       b"0011\t6\t4294967496\t\xff",
                       "0011\t6\t302\tgood too")
        message = "Zov %dのリソースを %sへ書き込めなかったよ(%d)\n"
        self.load(data, stdout=message % (65836, self.program_path, INVALID_TEXT)
                  + message % (301, self.program_path, INVALID_TEXT)
                  # The id as read, saturated at 32 bits.
                  + message % (2147483647, self.program_path, INVALID_TEXT))
        self.assertEqual(self.dump(), catalog_line(200, "good") + catalog_line(302, "good too"))

    def test_empty_input_leaves_no_texts(self):
        self.load(b"")
        self.assertRun(self.run_genzov("-SD"), 0, b"")
        # Windows: no string table at all (1813).
        self.assertRun(self.run_genzov("-q"), 1, failure_texts(code(2, 1813), code(2, 1813)))

    def test_dump_loads_back_unchanged(self):
        tricky = catalog("0011\t6\t100\ttab\there\\n",
                         "0011\t6\t200\tback\\slash\\q end\\",
                         "0011\t6\t201\t\\\\n\\n\\n",
                         b"0011\t6\t202\tcr\rinside",
                         "0011\t6\t203\t" + "long " * 300,
                         "0011\t6\t2999\t日本語")
        copy_folder = os.path.join(self.root, "copy")
        os.mkdir(copy_folder)
        copy = os.path.join(copy_folder, PROGRAM_NAME)
        for name, data in [("built-in table", None), ("loaded texts", tricky)]:
            with self.subTest(table=name):
                if data is not None:
                    self.load(data)
                dumped = self.dump()
                shutil.copy2(GENZOV, copy)
                self.load(dumped, program=copy)
                self.assertEqual(self.dump(program=copy), dumped)

    def test_english_catalog(self):
        self.load(ENGLISH)
        self.assertEqual(self.dump(), ENGLISH)
        self.assertRun(self.run_genzov("-q"), 1, "Zov unknown option -q\n" + ENGLISH_USAGE)
        self.assertRun(self.run_genzov("-h"), 1, ENGLISH_USAGE)
        # Messages of a later load come from the loaded table too.
        self.load(catalog(b"0011\t6\t200\t\xff"),
                  stdout="Zov cannot write resource 200 to %s (%d)\n" % (self.program_path, INVALID_TEXT))

    def test_file_mode_is_kept(self):
        self.skip_on_windows("Windows files carry no POSIX mode")
        os.chmod(self.program, 0o751)
        self.load(catalog_line(200, "x"))
        self.assertEqual(stat.S_IMODE(os.stat(self.program).st_mode), 0o751)

    def test_override_file_is_left_alone(self):
        self.write_override(ENGLISH)
        self.load(JAPANESE)
        with open(self.override_path(), "rb") as f:
            self.assertEqual(f.read(), ENGLISH)
        self.assertBinHolds(PROGRAM_NAME, os.path.basename(self.override_path()))


class LoadFailureTest(StringTableTestCase):

    def assertCommitFailed(self, result, code):
        self.assertRun(result, 1, "Zov %sへの出力ファイルへの書き込みでエラーが起きたよ(%d)\n" % (self.program_path, code))
        self.assertBinHolds(PROGRAM_NAME)
        self.assertProgramUntouched()

    def test_failed_commit_keeps_the_old_program(self):
        data = catalog_line(200, "new text")
        cases = [
            ("file size limit", dict(fsize_limit=len(self.original) // 2), errno.EFBIG),
            ("write fails", dict(failio={"FAILIO_WRITE": 1}), errno.ENOSPC),
            ("close fails", dict(failio={"FAILIO_CLOSE": 1}), errno.EIO),
        ]
        for name, options, code in cases:
            with self.subTest(name):
                self.assertCommitFailed(self.run_genzov("-SW", stdin=data, **options), code)

    def test_failed_swap_keeps_the_running_program(self):
        if not WINDOWS:
            self.skipTest("only the Windows program renames itself aside to make room for the new one")
        # A folder that holds a file takes the name the running program would move to.
        aside = self.program + ".sw-old"
        os.makedirs(os.path.join(aside, "inside"))
        result = self.run_genzov("-SW", stdin=catalog_line(200, "new text"))
        self.assertEqual(result.status, 1)
        prefix = native("Zov %sへの出力ファイルへの書き込みでエラーが起きたよ(" % self.program_path)
        self.assertTrue(result.stdout.startswith(prefix), result.stdout)
        self.assertNotIn(b"(0)", result.stdout)
        self.assertBinHolds(PROGRAM_NAME, os.path.basename(aside))
        self.assertProgramUntouched()

    def test_read_error_keeps_the_old_program(self):
        # A folder as standard input cannot be read.
        folder = os.open(self.bin, os.O_RDONLY)
        try:
            completed = subprocess.run(self.command("-SW"), stdin=folder, capture_output=True,
                                       cwd=self.work, env=self.genzov_environment(), timeout=120)
        finally:
            os.close(folder)
        self.assertEqual(completed.stderr, BANNER)
        self.assertEqual(completed.stdout, printed(native("Zov -からの読み込みでエラーが起きたよ\n")))
        self.assertEqual(completed.returncode, 1)
        self.assertBinHolds(PROGRAM_NAME)
        self.assertProgramUntouched()

    def run_with_input_file(self, data):
        """Runs -SW with a regular file as standard input; returns the completed
        run and how far the program read into that file."""
        input_path = os.path.join(self.root, "input.txt")
        with open(input_path, "wb") as f:
            f.write(data)
        with open(input_path, "rb") as stdin:
            completed = subprocess.run(self.command("-SW"), stdin=stdin, capture_output=True,
                                       cwd=self.work, env=self.genzov_environment(), timeout=120)
            position = os.lseek(stdin.fileno(), 0, os.SEEK_CUR)
        return completed, position

    def test_program_that_cannot_be_rewritten(self):
        if os.geteuid() == 0:
            self.skipTest("root may rewrite any file")
        for name, target in [("read-only program", self.program), ("read-only folder", self.bin)]:
            with self.subTest(name):
                mode = stat.S_IMODE(os.stat(target).st_mode)
                os.chmod(target, 0o555)
                try:
                    completed, position = self.run_with_input_file(catalog_line(200, "new text"))
                finally:
                    os.chmod(target, mode)
                self.assertEqual(completed.stderr, BANNER)
                expected = printed(native("Zov %sが開けないよ(%d)\n" % (self.program_path, code(errno.EACCES, 5))))
                self.assertEqual(completed.stdout.decode(errors="replace"), expected.decode(errors="replace"))
                self.assertEqual(completed.returncode, 1)
                self.assertEqual(position, 0, "standard input was read")
                self.assertBinHolds(PROGRAM_NAME)
                self.assertProgramUntouched()

    def test_killed_load_keeps_the_old_program(self):
        with subprocess.Popen(self.command("-SW"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.work, env=self.genzov_environment()) as process:
            try:
                process.stdin.write(catalog_line(200, "new text") * 20)
                process.stdin.flush()
                # The banner comes before the load starts; then wait for the program to
                # block on the input that is still open.
                self.assertEqual(process.stderr.read(len(BANNER)), BANNER)
                wait_until_sleeping(process.pid)
            finally:
                process.kill()
                process.wait(timeout=120)
        self.assertEqual(process.returncode, -signal.SIGKILL, "the load ended before it was killed")
        self.assertBinHolds(PROGRAM_NAME)
        self.assertProgramUntouched()


class InterruptedLoadTest(StringTableTestCase):

    def test_load_killed_while_writing_leaves_no_file_beside_the_program(self):
        try:
            os.close(os.open(self.bin, getattr(os, "O_TMPFILE", 0) | os.O_WRONLY))
        except OSError:
            self.skipTest("the program's folder takes no unnamed files")
        mark = os.path.join(self.root, "flushing")
        # The new program file is complete and about to be flushed when it is killed.
        env = self.genzov_environment(failio={"FAILIO_PAUSE": "fsync", "FAILIO_PAUSE_MARK": mark,
                                              "FAILIO_PAUSE_MS": 60000})
        with subprocess.Popen([self.program, "-SW"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.work, env=env) as process:
            try:
                process.stdin.write(catalog_line(200, "new text"))
                process.stdin.close()
                deadline = time.monotonic() + 60
                while not os.path.exists(mark) and process.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertTrue(os.path.exists(mark), "the load never began to flush")
                # While it is written, the new file has no name.
                self.assertBinHolds("genzov")
            finally:
                process.kill()
                process.wait(timeout=120)
        self.assertEqual(process.returncode, -signal.SIGKILL)
        self.assertBinHolds("genzov")
        self.assertProgramUntouched()


class InterruptedNamedLoadTest(StringTableTestCase):
    """A signal while the new program file has a name beside the program: the run
    removes it and ends as the signal ends a run."""

    def test_signal_removes_the_named_new_file(self):
        try:
            os.close(os.open(self.bin, getattr(os, "O_TMPFILE", 0) | os.O_WRONLY))
            unnamed_files = True
        except OSError:
            unnamed_files = False
        mark = os.path.join(self.root, "paused")
        windows = [
            # No unnamed files: a uniquely named one, complete and about to be flushed.
            ("named file", {"FAILIO_NO_TMPFILE": 1, "FAILIO_PAUSE": "fsync"}),
            # The unnamed file, linked in under a name of its own, about to be renamed.
            ("unnamed file linked in", {"FAILIO_PAUSE": "rename"}),
        ]
        for name, failio in windows:
            if name.startswith("unnamed") and not unnamed_files:
                continue
            for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                with self.subTest(name, signal=signal_number.name):
                    if os.path.exists(mark):
                        os.unlink(mark)
                    env = self.genzov_environment(failio=dict(failio, FAILIO_PAUSE_MARK=mark, FAILIO_PAUSE_MS=60000))
                    with subprocess.Popen([self.program, "-SW"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, cwd=self.work, env=env,
                                          preexec_fn=default_signal_actions) as process:
                        try:
                            process.stdin.write(catalog_line(200, "new text"))
                            process.stdin.close()
                            wait_for_file(mark, process)
                            self.assertEqual(len(os.listdir(self.bin)), 2, "no new file beside the program")
                            process.send_signal(signal_number)
                            stdout = process.stdout.read()
                            process.wait(timeout=120)
                        finally:
                            if process.poll() is None:
                                process.kill()
                                process.wait(timeout=120)
                    self.assertEqual(process.returncode, -signal_number, stdout)
                    self.assertBinHolds(PROGRAM_NAME)
                    self.assertProgramUntouched()


class ProgramFileReplacedTest(StringTableTestCase):
    """The load writes the file the program runs from, or nothing."""

    def start_load(self, command, **options):
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   cwd=self.work, env=self.genzov_environment(), **options)
        self.addCleanup(process.wait, 120)
        self.addCleanup(process.kill)
        # The banner comes before the load begins; then the program waits for its input.
        self.assertEqual(process.stderr.read(len(BANNER)), BANNER)
        wait_until_sleeping(process.pid)
        return process

    def finish_load(self, process):
        stdout, stderr = process.communicate(catalog_line(200, "new text"), timeout=120)
        self.assertEqual(stderr, b"")
        return process.returncode, lf(stdout)

    def test_program_replaced_while_the_load_reads_its_input(self):
        replacement = os.path.join(self.root, "replacement")
        cases = [
            # As a package upgrade or another load does: a new file renamed over it.
            ("replaced", lambda: os.replace(replacement, self.program), [PROGRAM_NAME]),
            ("removed", lambda: os.unlink(self.program), []),
        ]
        for name, change, left in cases:
            with self.subTest(name):
                shutil.copyfile(GENZOV, self.program)
                shutil.copy2(GENZOV, replacement)
                process = self.start_load(self.command("-SW"))
                change()
                status, stdout = self.finish_load(process)
                self.assertEqual(stdout, message(300, self.program_path, code(errno.ENOENT, 2)))
                self.assertEqual(status, 1)
                # Left alone: no file by the program's name, or the new one unchanged.
                self.assertBinHolds(*left)
                if left:
                    self.assertProgramUntouched()

    def test_path_of_a_removed_program_names_another_file(self):
        self.skip_on_windows("the path of a removed program is a POSIX system's own")
        if not os.path.exists("/proc/self/exe"):
            self.skipTest("the system has no /proc")
        # The program runs from a file that no longer has a name; a file of the name
        # that the system then gives for it stands beside it.
        running = os.open(self.program, os.O_RDONLY)
        self.addCleanup(os.close, running)
        os.unlink(self.program)
        stale = self.program + " (deleted)"
        shutil.copy2(GENZOV, stale)
        process = self.start_load(["/proc/self/fd/%d" % running, "-SW"], pass_fds=[running])
        status, stdout = self.finish_load(process)
        self.assertEqual(stdout, message(300, os.path.realpath(self.bin) + "/" + PROGRAM_NAME + " (deleted)",
                                         errno.ENOENT))
        self.assertEqual(status, 1)
        self.assertBinHolds(os.path.basename(stale))
        with open(stale, "rb") as f:
            self.assertEqual(f.read(), self.original, "the file of the stale name was written")


class ConcurrentLoadTest(StringTableTestCase):
    """Loads that run at once take turns: the program is always whole, and the
    table in place is one that a load that succeeded wrote."""

    RUNS = 5

    def test_concurrent_loads(self):
        rounds = int(os.environ.get("GENZOV_CONCURRENT_LOAD_ROUNDS", "20"))
        refused = message(300, self.program_path, code(errno.ENOENT, 2))
        for number in range(rounds):
            with self.subTest(round=number):
                # Each keeps the texts that a refused load prints.
                tables = [JAPANESE + catalog_line(2000, "round %d run %d" % (number, run))
                          + catalog_line(2001, "x" * (1 + run * 500)) for run in range(self.RUNS)]
                processes = []
                try:
                    for _ in tables:
                        processes.append(subprocess.Popen(
                            self.command("-SW"), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, cwd=self.work, env=self.genzov_environment()))
                    # All have started before any gets its input, so that their commits meet.
                    for process in processes:
                        self.assertEqual(process.stderr.read(len(BANNER)), BANNER)
                    for process, table in zip(processes, tables):
                        try:
                            process.stdin.write(table)
                            process.stdin.close()
                        except BrokenPipeError:
                            pass  # the run ended before its input: its outcome tells why
                    outcomes = []
                    for process in processes:
                        stdout = process.stdout.read()
                        process.wait(timeout=300)
                        outcomes.append((process.returncode, lf(stdout)))
                finally:
                    for process in processes:
                        if process.poll() is None:
                            process.kill()
                            process.wait(timeout=120)
                        process.stdout.close()
                        process.stderr.close()
                loaded = [table for table, outcome in zip(tables, outcomes) if outcome == (0, b"")]
                for outcome in outcomes:
                    self.assertIn(outcome, [(0, b""), (1, refused)])
                self.assertTrue(loaded, "no load succeeded: %r" % outcomes)
                # The program is whole: it runs, and its table is one that was loaded.
                self.assertIn(self.dump(), loaded)
                if WINDOWS:
                    self.run_genzov("-h")
                self.assertBinHolds(PROGRAM_NAME)


class KeptSettingsTest(StringTableTestCase):

    def test_owner_mode_and_extended_attributes_are_kept(self):
        self.skip_on_windows("Windows files carry no POSIX owner, mode or extended attributes")
        if os.geteuid() != 0:
            self.skipTest("only root gives a file to another user")
        os.chown(self.program, 4321, 4322)
        os.chmod(self.program, 0o750)
        try:
            os.setxattr(self.program, "user.genzov.origin", b"packaged")
        except OSError as error:
            if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                self.skipTest("the file system takes no extended attributes")
            raise
        # File capabilities, where they can be given here.
        setcap = shutil.which("setcap")
        if setcap is not None:
            subprocess.run([setcap, "cap_net_bind_service+ep", self.program], capture_output=True)
        before = os.stat(self.program)
        attributes = {name: os.getxattr(self.program, name) for name in os.listxattr(self.program)}
        self.assertIn("user.genzov.origin", attributes)
        self.load(catalog_line(200, "new text"))
        self.assertEqual(self.dump(), catalog_line(200, "new text"))
        after = os.stat(self.program)
        self.assertNotEqual(after.st_ino, before.st_ino, "the program file was not replaced")
        self.assertEqual((after.st_uid, after.st_gid), (4321, 4322), "owner and group")
        self.assertEqual(stat.S_IMODE(after.st_mode), 0o750)
        self.assertEqual({name: os.getxattr(self.program, name) for name in os.listxattr(self.program)}, attributes)


    def test_owner_that_may_not_be_given_is_the_loading_users(self):
        self.skip_on_windows("Windows files carry no POSIX owner or mode")
        if os.geteuid() != 0:
            self.skipTest("only root can set up a program of one user that another user may replace")
        # A program and folder that another user may write: that user replaces the
        # program but may not give it to its owner or group. The load succeeds; the
        # mode stays.
        os.chmod(self.root, 0o755)
        os.chmod(self.bin, 0o777)
        os.chown(self.program, 4321, 4322)
        os.chmod(self.program, 0o777)

        def as_another_user():
            os.setgroups([])
            os.setgid(4323)
            os.setuid(4323)

        completed = subprocess.run(self.command("-SW"), input=catalog_line(200, "new text"), capture_output=True,
                                   cwd=self.work, env=self.genzov_environment(), preexec_fn=as_another_user,
                                   timeout=120)
        self.assertRun(Result(completed.returncode, completed.stdout, completed.stderr), 0, b"")
        after = os.stat(self.program)
        self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)), (4323, 4323, 0o777))
        self.assertEqual(self.dump(), catalog_line(200, "new text"))
        self.assertBinHolds(PROGRAM_NAME)


def default_signal_actions():
    """Lets the signals of a test end the program, whatever the test runner ignores."""
    for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signal_number, signal.SIG_DFL)


def wait_for_file(path, process):
    deadline = time.monotonic() + 60
    while not os.path.exists(path) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.02)
    if not os.path.exists(path):
        raise AssertionError("the run never reached the pause (status %r)" % process.poll())


def wait_until_sleeping(pid):
    """Waits until the process is blocked (state S), where /proc shows it; a short
    pause in any case."""
    stat_path = "/proc/%d/stat" % pid
    deadline = time.monotonic() + 30
    while os.path.exists(stat_path) and time.monotonic() < deadline:
        with open(stat_path) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        if state == "S":
            break
        time.sleep(0.05)
    time.sleep(0.3)


if __name__ == "__main__":
    unittest.main()
