"""One version for everything that shows one. It is kept in the program's version
resource (resources/version.txt); the banner, zovdump --version, the manual
pages, CMake's project version, the CMake package and the packages must show
the same, and the resource's own four version fields must agree.

GENZOV_DEB and GENZOV_ZIP name built packages to check as well."""

import gzip
import io
import os
import re
import subprocess
import tarfile
import unittest
import zipfile

SOURCE_DIR = os.environ.get(
    "GENZOV_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BINARY_DIR = os.environ.get("GENZOV_BINARY_DIR", "")
PROJECT_VERSION = os.environ.get("GENZOV_VERSION", "")
GENZOV = os.environ.get("GENZOV", "")
ZOVDUMP = os.environ.get("GENZOV_ZOVDUMP", "")
ZOVLINT = os.environ.get("GENZOV_ZOVLINT", "")
DEB = os.environ.get("GENZOV_DEB", "")
ZIP = os.environ.get("GENZOV_ZIP", "")


def resource_versions():
    """The version fields of the version resource, each as four numbers."""
    fields = {}
    with open(os.path.join(SOURCE_DIR, "resources", "version.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] in ("FileVersion", "ProductVersion"):
                fields["fixed " + parts[0]] = tuple(int(n) for n in parts[1].split("."))
            elif parts[0] == "String" and parts[2] in ("FileVersion", "ProductVersion"):
                fields["string " + parts[2]] = tuple(int(n) for n in parts[3].split(","))
    return fields


FIELDS = resource_versions()
MAJOR, MINOR, PATCH, BUILD = FIELDS.get("fixed FileVersion", (0, 0, 0, 0))
VERSION = "%d.%d.%d" % (MAJOR, MINOR, PATCH) + (".%d" % BUILD if BUILD else "")


def built(*parts):
    if not BINARY_DIR:
        raise unittest.SkipTest("GENZOV_BINARY_DIR names no build folder")
    return os.path.join(BINARY_DIR, *parts)


def cmake_setting(path, name):
    with open(path, encoding="utf-8") as f:
        match = re.search(r'^set\(%s "([^"]*)"\)$' % name, f.read(), re.MULTILINE)
    return match.group(1) if match else None


class OneVersion(unittest.TestCase):
    def test_version_resource_fields_agree(self):
        self.assertEqual(sorted(FIELDS), ["fixed FileVersion", "fixed ProductVersion",
                                          "string FileVersion", "string ProductVersion"])
        self.assertEqual(set(FIELDS.values()), {(MAJOR, MINOR, PATCH, BUILD)}, FIELDS)

    def test_project_version(self):
        self.assertEqual(PROJECT_VERSION, VERSION)

    def test_banner(self):
        if not GENZOV:
            self.skipTest("GENZOV names no program")
        # "major.minor<patch> rel.<major>", and " beta<build>" for a build number.
        text = "%d.%d%d rel.%d" % (MAJOR, MINOR, PATCH, MAJOR) + (" beta%d" % BUILD if BUILD else "")
        result = subprocess.run([GENZOV, "-h"], capture_output=True, env={"LC_ALL": "C.UTF-8"})
        self.assertEqual(result.stderr.decode(), "Gen Zov ver.%s\n" % text)

    def test_zovdump_and_zovlint_versions(self):
        for program in (ZOVDUMP, ZOVLINT):
            if not program:
                continue
            with self.subTest(program=os.path.basename(program)):
                result = subprocess.run([program, "--version"], capture_output=True, text=True)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout.splitlines()[0].split()[-1], VERSION)

    def test_manual_pages(self):
        pages = [name for name in os.listdir(built("man")) if name.endswith(".1")]
        self.assertIn("genzov.1", pages)
        for page in pages:
            with self.subTest(page):
                with open(built("man", page), encoding="utf-8") as f:
                    header = f.readline()
                self.assertRegex(header, r'^\.TH \S+ 1 \S+ "genzov %s" ' % re.escape(VERSION))

    def test_cmake_package_and_cpack(self):
        self.assertEqual(cmake_setting(built("genzovConfigVersion.cmake"), "PACKAGE_VERSION"), VERSION)
        self.assertEqual(cmake_setting(built("CPackConfig.cmake"), "CPACK_PACKAGE_VERSION"), VERSION)

    def test_debian_package(self):
        if not DEB:
            self.skipTest("GENZOV_DEB names no package")
        self.assertRegex(os.path.basename(DEB), r"^genzov_%s_[a-z0-9]+\.deb$" % re.escape(VERSION))
        control = subprocess.run(["dpkg-deb", "-f", DEB, "Version"], capture_output=True, text=True, check=True)
        self.assertEqual(control.stdout.strip(), VERSION)
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as tar:
            changelog = gzip.decompress(tar.extractfile("./usr/share/doc/genzov/changelog.gz").read()).decode()
            page = gzip.decompress(tar.extractfile("./usr/share/man/man1/genzov.1.gz").read()).decode()
        self.assertTrue(changelog.startswith("genzov (%s) " % VERSION), changelog)
        self.assertIn('"genzov %s"' % VERSION, page.splitlines()[0])

    def test_windows_zip(self):
        if not ZIP:
            self.skipTest("GENZOV_ZIP names no package")
        self.assertEqual(os.path.basename(ZIP), "genzov-%s-win64.zip" % VERSION)
        with zipfile.ZipFile(ZIP) as archive:
            top = {name.split("/")[0] for name in archive.namelist()}
        self.assertEqual(top, {"genzov-%s-win64" % VERSION})


if __name__ == "__main__":
    unittest.main()
