"""The Windows zip (GENZOV_ZIP): one folder holding the programs, the English
catalog, the README, the license and the CMake package, and nothing else; the
programs import only DLLs that every Windows has; the unpacked genzov.exe runs
(under Wine here) and reads the catalog as its override file; a project cross-built
with the MinGW-w64 toolchain finds the programs through the unpacked package and
packs its container with genzov.exe, under Wine as the toolchain's emulator."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from genzov_harness import BANNER, SOURCE_DIR, read_container  # noqa: E402

ZIP = os.environ.get("GENZOV_ZIP", "")
PROGRAMS = [p for p in os.environ.get("GENZOV_PROGRAMS", "genzov").split(",") if p]
OBJDUMP = os.environ.get("GENZOV_OBJDUMP", "x86_64-w64-mingw32-objdump")
CMAKE = os.environ.get("GENZOV_CMAKE", "cmake")
VERSION = os.environ.get("GENZOV_VERSION", "")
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
            # Files only: the zip also lists the folders of the CMake package.
            cls.names = sorted(name for name in archive.namelist() if not name.endswith("/"))
            archive.extractall(cls.root)
        cls.folder = os.path.join(cls.root, os.path.basename(ZIP)[:-len(".zip")])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_holds_the_programs_catalog_readme_license_and_cmake_package(self):
        top = os.path.basename(self.folder)
        package = "%s/lib/cmake/genzov/" % top
        # The exported targets come in one file for each build type.
        per_build_type = [name for name in self.names if name.startswith(package + "genzovTargets-")]
        self.assertEqual(len(per_build_type), 1, self.names)
        expected = sorted(["%s/%s" % (top, name) for name in
                           [p + ".exe" for p in PROGRAMS] + ["strings.en.txt", "README.md", "LICENSE"]] +
                          [package + name for name in
                           ["genzovConfig.cmake", "genzovConfigVersion.cmake", "genzovTargets.cmake"]] +
                          per_build_type)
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


class ZipConsumerProject(unittest.TestCase):
    """tests/consumer, cross-built with the MinGW-w64 toolchain file against the
    unpacked zip's CMake package (named by genzov_DIR: the toolchain searches
    packages only below its own root)."""

    @classmethod
    def setUpClass(cls):
        if not ZIP:
            raise unittest.SkipTest("GENZOV_ZIP names no zip")
        if not WINE:
            raise unittest.SkipTest("no wine")
        cls.root = tempfile.mkdtemp(prefix="genzov-zip-consumer-")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(os.path.join(cls.root, "unpacked"))
        cls.folder = os.path.join(cls.root, "unpacked", os.path.basename(ZIP)[:-len(".zip")])
        cls.source = os.path.join(cls.root, "source")
        cls.build = os.path.join(cls.root, "build")
        shutil.copytree(os.path.join(SOURCE_DIR, "tests", "consumer"), cls.source)
        major = int(VERSION.split(".")[0]) if VERSION else 1
        cls.configured = subprocess.run(
            [CMAKE, "-S", cls.source, "-B", cls.build,
             "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(SOURCE_DIR, "cmake", "mingw-w64-x86_64.cmake"),
             "-Dgenzov_DIR=" + os.path.join(cls.folder, "lib", "cmake", "genzov"), "-DCONSUMER_VERSION=%d.0" % major],
            capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.configured.returncode, 0, self.configured.stdout + self.configured.stderr)

    def test_imported_programs_are_those_of_the_unpacked_folder(self):
        with open(os.path.join(self.build, "programs.txt")) as f:
            locations = dict(line.split("=", 1) for line in f.read().splitlines())
        self.assertEqual(sorted(locations), sorted(PROGRAMS))
        for program, location in locations.items():
            with self.subTest(program):
                self.assertEqual(os.path.realpath(location), os.path.realpath(os.path.join(self.folder, program + ".exe")))

    def test_build_rule_runs_genzov_exe_under_wine_with_the_sources(self):
        with open(os.path.join(self.build, "CMakeFiles", "game.dir", "build.make")) as f:
            rule = [line.strip() for line in f if "genzov.exe" in line and "-opacks/game.zov" in line]
        self.assertEqual(len(rule), 1, rule)
        self.assertRegex(rule[0], r"wine .*/genzov\.exe -opacks/game\.zov ../source/props/game\.properties "
                                  r"../source/props/local\.properties \./-generated\.properties$")
        environment = dict(os.environ, WINEDEBUG="-all")
        built = subprocess.run([CMAKE, "--build", self.build], capture_output=True, text=True, env=environment,
                               timeout=600)
        self.assertEqual(built.returncode, 0, built.stdout + built.stderr)
        with open(os.path.join(self.build, "packs", "game.zov"), "rb") as f:
            properties = read_container(f.read())
        self.assertEqual(properties, [(b"build.folder", self.build.encode()), (b"name", b"Star Harbor"),
                                      (b"save.slots", b"8"), (b"type", b"adventure"), (b"vendor", b"Plim Works")])


if __name__ == "__main__":
    unittest.main()
