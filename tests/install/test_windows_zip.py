"""The Windows zip (GENZOV_ZIP): one folder holding the programs, the English
catalog, the README and the license, and nothing else; the programs import only
DLLs that every Windows has; the unpacked genzov.exe runs (under Wine here) and
reads the catalog as its override file."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from genzov_harness import BANNER  # noqa: E402

ZIP = os.environ.get("GENZOV_ZIP", "")
PROGRAMS = [p for p in os.environ.get("GENZOV_PROGRAMS", "genzov").split(",") if p]
OBJDUMP = os.environ.get("GENZOV_OBJDUMP", "x86_64-w64-mingw32-objdump")
WINE = shutil.which("wine")

# DLLs of Windows itself (compared in lower case).
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "shlwapi.dll", "user32.dll", "version.dll", "bcrypt.dll",
               "advapi32.dll", "ucrtbase.dll"}


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not ZIP:
            raise unittest.SkipTest("GENZOV_ZIP names no zip")
        cls.root = tempfile.mkdtemp(prefix="genzov-zip-")
        with zipfile.ZipFile(ZIP) as archive:
            cls.names = sorted(archive.namelist())
            archive.extractall(cls.root)
        cls.folder = os.path.join(cls.root, os.path.basename(ZIP)[:-len(".zip")])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_holds_the_programs_catalog_readme_and_license(self):
        top = os.path.basename(self.folder)
        expected = sorted("%s/%s" % (top, name) for name in
                          [p + ".exe" for p in PROGRAMS] + ["strings.en.txt", "README.md", "LICENSE"])
        self.assertEqual(self.names, expected)

    def test_programs_import_only_system_dlls(self):
        if not shutil.which(OBJDUMP):
            self.skipTest("no " + OBJDUMP)
        for program in PROGRAMS:
            with self.subTest(program):
                headers = subprocess.run([OBJDUMP, "-p", os.path.join(self.folder, program + ".exe")],
                                         capture_output=True, text=True, check=True).stdout
                imported = {line.split(":", 1)[1].strip().lower() for line in headers.splitlines()
                            if line.strip().startswith("DLL Name:")}
                self.assertTrue(imported, "no imports found")
                self.assertLessEqual(imported, SYSTEM_DLLS)

    def test_unpacked_program_runs_with_the_catalog_as_override_file(self):
        if not WINE:
            self.skipTest("no wine")
        shutil.copyfile(os.path.join(self.folder, "strings.en.txt"), os.path.join(self.folder, "genzov.rc"))
        self.addCleanup(os.remove, os.path.join(self.folder, "genzov.rc"))
        environment = dict(os.environ, WINEDEBUG="-all")
        result = subprocess.run([WINE, os.path.join(self.folder, "genzov.exe"), "-h"], capture_output=True,
                                env=environment, timeout=300)
        self.assertEqual(result.returncode, 1)
        # Wine may say something of its own before the banner.
        self.assertTrue(result.stderr.replace(b"\r\n", b"\n").endswith(BANNER), result.stderr)
        self.assertEqual(result.stdout.replace(b"\r\n", b"\n"), b" Usage: genzov.exe [-oOutputFile] [SourceFiles ...]\n")


if __name__ == "__main__":
    unittest.main()
