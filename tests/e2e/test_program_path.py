"""The program's own path: never cut, never rewritten.

A path that does not fit 259 characters counts as unknown for the override file
and the string-table commands (which then fail, naming the whole path and the code
for "name too long"), while the banner, the built-in texts and the container work
as usual. A backslash in the folder the program is installed in is part of that
folder's name."""

import errno
import os
import shutil
import unittest

from genzov_harness import GENZOV, PROGRAM_NAME, WINDOWS, GenzovTestCase, code, listing, message, program_path_of

REQUIRED = b"name = n\nvendor = v\ntype = t\n"
REQUIRED_LISTING = listing([("name", "n"), ("type", "t"), ("vendor", "v")])
REQUIRED_RECORDS = [(b"name", b"n"), (b"type", b"t"), (b"vendor", b"v")]
USAGE = message(101, PROGRAM_NAME)
MAX_PATH = 260
# What the Windows program's own path has in front of the host's: the drive "Z:".
DRIVE = 2 if WINDOWS else 0
NAME_TOO_LONG = code(errno.ENAMETOOLONG, 206)


def catalog_line(number, text):
    return b"0011\t6\t%d\t%s\n" % (number, text)


class ProgramPathTestCase(GenzovTestCase):

    def install(self, folder):
        """Copies the program into folder (made as needed); returns its path."""
        os.makedirs(folder, exist_ok=True)
        program = os.path.join(folder, PROGRAM_NAME)
        shutil.copy2(GENZOV, program)
        return program

    def read_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()


class LongProgramPathTest(ProgramPathTestCase):
    """The program lies below a folder whose name begins with the name of an
    unrelated file: cut at 259 characters, its path names that file."""

    def setUp(self):
        super().setUp()
        base = os.path.realpath(self.root)
        self.unrelated = os.path.join(base, "u" * (MAX_PATH - 1 - DRIVE - len(base) - 1))
        self.assertEqual(len(program_path_of(self.unrelated)), MAX_PATH - 1)
        self.unrelated_bytes = catalog_line(201, b"from the unrelated file\\n") + b"x" * 10
        with open(self.unrelated, "wb") as f:
            f.write(self.unrelated_bytes)
        self.long_program = self.install(self.unrelated + "more" + "/deeper" * 5)
        self.assertGreater(len(program_path_of(self.long_program)), MAX_PATH - 1)
        self.assertEqual(program_path_of(self.long_program)[:MAX_PATH - 1], program_path_of(self.unrelated))
        self.program_bytes = self.read_bytes(self.long_program)

    def tearDown(self):
        self.assertEqual(self.read_bytes(self.unrelated), self.unrelated_bytes, "the unrelated file changed")

    def test_load_fails_and_writes_nothing(self):
        result = self.run_genzov("-SW", stdin=catalog_line(201, b"new\\n"), program=self.long_program)
        self.assertRun(result, 1, message(300, program_path_of(self.long_program), NAME_TOO_LONG))
        self.assertEqual(self.read_bytes(self.long_program), self.program_bytes)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.long_program))), [PROGRAM_NAME])

    def test_dump_fails(self):
        result = self.run_genzov("-SD", program=self.long_program)
        self.assertRun(result, 1, message(302, program_path_of(self.long_program), NAME_TOO_LONG))

    def test_no_override_file_is_read(self):
        # Neither the file the cut path names nor a file beside the program.
        with open(os.path.splitext(self.long_program)[0] + ".rc", "wb") as f:
            f.write(catalog_line(201, b"from beside the program\\n"))
        self.assertRun(self.run_genzov("-oa", "-ob", program=self.long_program), 1, message(201) + USAGE)

    def test_container_banner_and_texts(self):
        # assertRun checks the banner with its version; the listing and the file
        # come as from any other program path.
        result = self.run_genzov("-oout", stdin=REQUIRED, program=self.long_program)
        self.assertRun(result, 0, REQUIRED_LISTING)
        self.assertEqual(self.records("out.zov"), REQUIRED_RECORDS)
        self.assertRun(self.run_genzov("missing.txt", program=self.long_program), 1,
                       message(302, "missing.txt", 0))


class NoRoomForTheOverrideExtensionTest(ProgramPathTestCase):

    def test_program_path_of_257_to_259_characters(self):
        base = os.path.realpath(self.root)
        for length in (MAX_PATH - 3, MAX_PATH - 2, MAX_PATH - 1):
            with self.subTest(length=length):
                folder = os.path.join(base, "p%d" % length)
                folder += "d" * (length - DRIVE - len(folder) - len("/" + PROGRAM_NAME))
                program = self.install(folder)
                self.assertEqual(len(program_path_of(program)), length)
                # A catalog line at the end of the program file itself.
                with open(program, "ab") as f:
                    f.write(b"\n" + catalog_line(201, b"from the program file\\n"))
                self.assertRun(self.run_genzov("-oa", "-ob", program=program), 1, message(201) + USAGE)
                # The table commands still work: the program's own path fits.
                self.assertRun(self.run_genzov("-SD", program=program), 0)


class BackslashInTheInstallFolderTest(ProgramPathTestCase):
    """Installed in a folder named in\\stall, beside an unrelated in/stall/genzov."""

    def setUp(self):
        super().setUp()
        self.skip_on_windows("a backslash separates directories on Windows: no folder there is named in\\stall")
        base = os.path.realpath(self.root)
        self.installed = self.install(os.path.join(base, "in\\stall"))
        self.unrelated = os.path.join(base, "in", "stall", "genzov")
        os.makedirs(os.path.dirname(self.unrelated))
        with open(self.unrelated, "wb") as f:
            f.write(b"unrelated program\n")
        with open(self.unrelated + ".rc", "wb") as f:
            f.write(catalog_line(201, b"from the unrelated folder\\n"))

    def tearDown(self):
        self.assertEqual(self.read_bytes(self.unrelated), b"unrelated program\n", "the unrelated file changed")

    def test_override_file_beside_the_program(self):
        self.assertRun(self.run_genzov("-oa", "-ob", program=self.installed), 1, message(201) + USAGE)
        with open(self.installed + ".rc", "wb") as f:
            f.write(catalog_line(201, b"from beside the program\\n"))
        self.assertRun(self.run_genzov("-oa", "-ob", program=self.installed), 1,
                       b"from beside the program\n" + USAGE)

    def test_load_and_dump_use_the_program_itself(self):
        table = catalog_line(101, b"usage\\n") + catalog_line(201, b"loaded\\n")
        self.assertRun(self.run_genzov("-SW", stdin=table, program=self.installed), 0, b"")
        self.assertRun(self.run_genzov("-oa", "-ob", program=self.installed), 1, b"loaded\nusage\n")
        self.assertRun(self.run_genzov("-SD", program=self.installed), 0, table)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.installed))), ["genzov"])

    def test_names_from_the_user_still_take_the_backslash_as_a_separator(self):
        os.makedirs(self.path("out", "sub"))
        result = self.run_genzov("-oout\\sub\\file", stdin=REQUIRED, program=self.installed)
        self.assertRun(result, 0, REQUIRED_LISTING)
        self.assertEqual(self.records(os.path.join("out", "sub", "file.zov")), REQUIRED_RECORDS)


if __name__ == "__main__":
    unittest.main()
