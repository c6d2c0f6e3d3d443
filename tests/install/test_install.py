"""Installs the built tree into a temporary prefix, as `cmake --install` does for
a user, and runs what was installed: the programs end to end, their manual pages,
their bash completions, zovdump as git's text conversion of containers, and a
project that uses genzov through the installed CMake package.

Containers are read with the independent reader of the end-to-end tests."""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from genzov_harness import BANNER, SOURCE_DIR, listing, read_container  # noqa: E402

BINARY_DIR = os.environ.get("GENZOV_BINARY_DIR", "")
CMAKE = os.environ.get("GENZOV_CMAKE", "cmake")
VERSION = os.environ.get("GENZOV_VERSION", "")
PROGRAMS = [p for p in os.environ.get("GENZOV_PROGRAMS", "genzov").split(",") if p]

PREFIX = None
# Where Debian's bash-completion loads a program's completion from, by its name.
COMPLETIONS = "share/bash-completion/completions"


def install(prefix, destdir=None):
    """Installs the build folder under prefix (below destdir when given)."""
    environment = dict(os.environ)
    environment.pop("DESTDIR", None)
    if destdir:
        environment["DESTDIR"] = destdir
    subprocess.run([CMAKE, "--install", BINARY_DIR, "--prefix", prefix], check=True, env=environment,
                   stdout=subprocess.DEVNULL)


def setUpModule():
    global PREFIX
    if not BINARY_DIR:
        raise unittest.SkipTest("GENZOV_BINARY_DIR names no build folder")
    PREFIX = tempfile.mkdtemp(prefix="genzov-prefix-")
    install(PREFIX)


def tearDownModule():
    if PREFIX:
        shutil.rmtree(PREFIX, ignore_errors=True)


def installed(*parts):
    return os.path.join(PREFIX, *parts)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, cwd, stdin=b"", env=None):
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            environment[name] = os.environ[name]
    environment.update(env or {})
    return subprocess.run(args, cwd=cwd, input=stdin, capture_output=True, env=environment, timeout=120)


class InstalledTree(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="genzov-work-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def test_files_land_in_the_gnu_layout(self):
        expected = {
            "share/genzov/strings.en.txt": os.path.join(SOURCE_DIR, "resources", "strings.en.txt"),
            "share/doc/genzov/README.md": os.path.join(SOURCE_DIR, "README.md"),
            "share/doc/genzov/LICENSE": os.path.join(SOURCE_DIR, "LICENSE"),
        }
        for relative, source in expected.items():
            with self.subTest(relative):
                self.assertEqual(read_bytes(installed(relative)), read_bytes(source))
        for relative in ["lib/cmake/genzov/genzovConfig.cmake", "lib/cmake/genzov/genzovConfigVersion.cmake"]:
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(installed(relative)))
        completion = read_bytes(os.path.join(SOURCE_DIR, "completion", "genzov.bash"))
        for program in PROGRAMS:
            with self.subTest(program):
                self.assertTrue(os.access(installed("bin", program), os.X_OK))
                self.assertTrue(os.path.isfile(installed("share/man/man1", program + ".1.gz")))
                self.assertEqual(read_bytes(installed(COMPLETIONS, program)), completion)
        # The Debian package's own files stay out of a plain install.
        for relative in ["share/doc/genzov/copyright", "share/doc/genzov/changelog.gz"]:
            with self.subTest(relative):
                self.assertFalse(os.path.exists(installed(relative)))

    def test_manual_pages_are_compressed_as_debian_wants(self):
        for program in PROGRAMS:
            with self.subTest(program):
                data = read_bytes(installed("share/man/man1", program + ".1.gz"))
                # gzip -9n: no file name (flag bit 3), no time stamp, best compression (XFL 2).
                self.assertEqual(data[:3], b"\x1f\x8b\x08")
                self.assertEqual(data[3] & 0x08, 0, "file name stored")
                self.assertEqual(data[4:8], b"\0\0\0\0", "time stamp stored")
                self.assertEqual(data[8], 2, "not compressed with -9")
                page = gzip.decompress(data).decode()
                self.assertTrue(page.startswith(".TH %s 1 " % program.upper()), page[:80])

    def test_installed_program_writes_a_container(self):
        with open(os.path.join(self.work, "game.properties"), "w") as f:
            f.write("name = Star Harbor\nvendor = Plim Works\ntype = adventure\n")
        result = run([installed("bin", "genzov"), "-oout/game", "game.properties"], self.work)
        self.assertEqual(result.stderr, BANNER)
        self.assertEqual(result.returncode, 0, result.stdout)
        properties = [(b"name", b"Star Harbor"), (b"type", b"adventure"), (b"vendor", b"Plim Works")]
        self.assertEqual(result.stdout, listing(properties))
        self.assertEqual(read_container(read_bytes(os.path.join(self.work, "out", "game.zov"))), properties)
        if "zovdump" in PROGRAMS:
            checked = run([installed("bin", "zovdump"), "--check", "out/game.zov"], self.work)
            self.assertEqual((checked.returncode, checked.stderr), (0, b""))
            self.assertTrue(checked.stdout.startswith(b"out/game.zov: OK (3 properties, "), checked.stdout)

    def test_installed_program_keeps_its_string_table(self):
        result = run([installed("bin", "genzov"), "-sd"], self.work)
        self.assertEqual((result.returncode, result.stderr), (0, BANNER))
        self.assertEqual(result.stdout, read_bytes(os.path.join(SOURCE_DIR, "resources", "strings.ja.txt")))

    def test_override_file_beside_the_installed_program(self):
        # Found beside the program's real file, also when it is started through PATH.
        override = installed("bin", "genzov.rc")
        shutil.copyfile(installed("share/genzov/strings.en.txt"), override)
        self.addCleanup(os.remove, override)
        result = run(["genzov", "-h"], self.work, env={"PATH": installed("bin") + os.pathsep + "/usr/bin:/bin"})
        self.assertEqual(result.stderr, BANNER)
        self.assertEqual((result.returncode, result.stdout), (1, b" Usage: genzov [-oOutputFile] [SourceFiles ...]\n"))

    def test_destdir_stages_below_the_prefix(self):
        stage = os.path.join(self.work, "stage")
        install("/usr", destdir=stage)
        for program in PROGRAMS:
            with self.subTest(program):
                self.assertTrue(os.access(os.path.join(stage, "usr/bin", program), os.X_OK))
        self.assertTrue(os.path.isfile(os.path.join(stage, "usr/share/genzov/strings.en.txt")))
        result = run([os.path.join(stage, "usr/bin/genzov"), "-h"], self.work)
        self.assertEqual((result.returncode, result.stderr), (1, BANNER))


class BashCompletion(unittest.TestCase):
    """The installed completion, loaded in bash as bash-completion loads it, asked
    what it offers for a command line in a folder of containers and sources. All
    programs share one file; zovlint's part is checked from genzov's file too
    where zovlint was not built."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="genzov-completion-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        for name in ["game.zov", "old.ZOV", "game.properties", "notes.txt", "with space.zov"]:
            open(os.path.join(self.work, name), "w").close()
        os.mkdir(os.path.join(self.work, "packs"))

    def complete(self, line):
        """The words offered for the last word of line (empty after a blank)."""
        program = line.split()[0]
        script = installed(COMPLETIONS, program if program in PROGRAMS else "genzov")
        driver = (
            'source "$1" && COMP_LINE=$2 && COMP_POINT=${#COMP_LINE} && read -ra COMP_WORDS <<<"$COMP_LINE" && '
            '{ [[ $COMP_LINE != *" " ]] || COMP_WORDS+=(""); } && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && '
            'function=$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \\([^ ]*\\) .*/\\1/p") && '
            '"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null; '
            'printf "%s\\n" "${COMPREPLY[@]}"')
        result = subprocess.run(["bash", "--norc", "--noprofile", "-c", driver, "bash", script, line], cwd=self.work,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return sorted(word for word in result.stdout.splitlines() if word)

    def test_options_containers_and_sources(self):
        cases = [
            ("zovdump --ch", ["--check"]),
            ("zovdump -", ["--", "--check", "--get", "--help", "--info", "--json", "--version", "-c", "-h", "-i"]),
            ("zovdump ", ["game.zov", "old.ZOV", "packs/", "with\\ space.zov"]),
            ("zovdump --check g", ["game.zov"]),
            ("zovdump --get ", []),
            ("zovdump -- ", ["game.zov", "old.ZOV", "packs/", "with\\ space.zov"]),
            ("genzov -s", ["-sd", "-sw"]),
            ("genzov -o", ["-ogame.zov", "-oold.ZOV", "-opacks/", "-owith\\ space.zov"]),
            ("genzov -og", ["-ogame.zov"]),
            ("genzov -ogame.zov g", ["game.properties", "game.zov"]),
            ("genzov n", ["notes.txt"]),
            ("zovlint -f ", ["gcc", "json", "msvc"]),
            ("zovlint -f m", ["msvc"]),
            ("zovlint --enc", ["--encoding="]),
            ("zovlint -Wno", ["-Wno-"]),
            ("zovlint -W", ["-W", "-Werror", "-Wno-"]),
            ("zovlint --l", ["--list-checks"]),
            ("zovlint g", ["game.properties", "game.zov"]),
        ]
        for line, expected in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), sorted(expected))


class GitTextConversion(unittest.TestCase):
    """`*.zov diff=zov` in .gitattributes and `git config diff.zov.textconv zovdump`,
    as the README says: git diff and git log -p show the changed property as a
    source line, and nothing else."""

    def setUp(self):
        if "zovdump" not in PROGRAMS:
            self.skipTest("zovdump was not built")
        if not shutil.which("git"):
            self.skipTest("no git")
        self.work = tempfile.mkdtemp(prefix="genzov-git-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.environment = {"PATH": installed("bin") + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
                            "HOME": self.work, "GIT_CONFIG_NOSYSTEM": "1", "GIT_AUTHOR_NAME": "a",
                            "GIT_AUTHOR_EMAIL": "a@example.org", "GIT_COMMITTER_NAME": "a",
                            "GIT_COMMITTER_EMAIL": "a@example.org", "LC_ALL": "C.UTF-8"}

    def git(self, *args):
        result = subprocess.run(["git", "-c", "core.pager=cat", *args], cwd=self.work, capture_output=True,
                                env=self.environment, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def pack(self, version):
        with open(os.path.join(self.work, "game.properties"), "w") as f:
            f.write("name = Star Harbor\nvendor = Plim Works\ntype = adventure\nversion = %s\n" % version)
        result = run(["genzov", "-ogame.zov", "game.properties"], self.work, env=self.environment)
        self.assertEqual(result.returncode, 0, result.stdout)

    @staticmethod
    def changes(diff):
        return [line for line in diff.decode().splitlines()
                if line[:1] in "+-" and not line.startswith(("+++", "---"))]

    def test_diff_shows_the_changed_property(self):
        self.git("init", "-q")
        with open(os.path.join(self.work, ".gitattributes"), "w") as f:
            f.write("*.zov diff=zov\n")
        self.git("config", "diff.zov.textconv", "zovdump")
        self.pack("1.0.0")
        self.git("add", ".gitattributes", "game.zov")
        self.git("commit", "-qm", "first")
        self.pack("1.1.0")
        self.assertEqual(self.changes(self.git("diff", "--", "game.zov")), ["-version = 1.0.0", "+version = 1.1.0"])
        self.git("commit", "-qam", "second")
        self.assertEqual(self.changes(self.git("log", "-p", "-1", "--format=", "--", "game.zov")),
                         ["-version = 1.0.0", "+version = 1.1.0"])


class ConsumerProject(unittest.TestCase):
    """tests/consumer, configured against the installed tree: genzov_add_container
    builds its container once and again only when a source or genzov changed."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="genzov-consumer-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.source = os.path.join(self.root, "source")
        self.build = os.path.join(self.root, "build")
        shutil.copytree(os.path.join(SOURCE_DIR, "tests", "consumer"), self.source)
        self.major = int(VERSION.split(".")[0]) if VERSION else 1

    def configure(self, *definitions):
        return subprocess.run([CMAKE, "-S", self.source, "-B", self.build, "-DCMAKE_PREFIX_PATH=" + PREFIX,
                               "-DCONSUMER_VERSION=%d.0" % self.major, *definitions],
                              capture_output=True, text=True)

    def build_project(self):
        result = subprocess.run([CMAKE, "--build", self.build], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def container(self):
        return read_container(read_bytes(os.path.join(self.build, "packs", "game.zov")))

    def touch_later(self, path):
        """Moves a file's time just past the container's, as an edit would; the
        rebuild, a process start later, writes a container newer again."""
        later = os.stat(os.path.join(self.build, "packs", "game.zov")).st_mtime_ns + 1_000_000
        os.utime(path, ns=(later, later))

    def assertPacked(self, output, packed):
        self.assertEqual("Packing packs/game.zov" in output, packed, output)

    def test_container_is_rebuilt_only_when_an_input_changes(self):
        configured = self.configure()
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        self.assertPacked(self.build_project(), True)
        self.assertEqual(self.container(), [(b"build.folder", self.build.encode()), (b"name", b"Star Harbor"),
                                            (b"save.slots", b"8"), (b"type", b"adventure"),
                                            (b"vendor", b"Plim Works")])
        container_time = os.stat(os.path.join(self.build, "packs", "game.zov")).st_mtime_ns

        self.assertPacked(self.build_project(), False)
        self.assertEqual(os.stat(os.path.join(self.build, "packs", "game.zov")).st_mtime_ns, container_time)

        local = os.path.join(self.source, "props", "local.properties")
        with open(local, "w") as f:
            f.write("save.slots = 16\n")
        self.touch_later(local)
        self.assertPacked(self.build_project(), True)
        self.assertIn((b"save.slots", b"16"), self.container())

        for changed in [os.path.join(self.source, "props", "game.properties"),
                        os.path.join(self.build, "-generated.properties"), installed("bin", "genzov")]:
            with self.subTest(changed=changed):
                self.touch_later(changed)
                self.assertPacked(self.build_project(), True)
                self.assertPacked(self.build_project(), False)

    def test_lint_runs_before_genzov_in_the_same_step(self):
        if "zovlint" not in PROGRAMS:
            self.skipTest("zovlint is not built")
        warned = os.path.join(self.source, "props", "warned.properties")
        finding = "%s:2:9: warning: '#' starts a comment here and leaves 'color' without a value: genzov skips the " \
                  "line [hash-in-value]" % warned
        cases = [("clean", True, False), ("warned", True, True), ("werror", False, True)]
        for lint, builds, warns in cases:
            with self.subTest(lint=lint):
                shutil.rmtree(self.build, ignore_errors=True)
                configured = self.configure("-DCONSUMER_LINT=" + lint)
                self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
                result = subprocess.run([CMAKE, "--build", self.build], capture_output=True, text=True)
                log = result.stdout + result.stderr
                self.assertEqual(result.returncode == 0, builds, log)
                self.assertEqual(finding in log, warns, log)
                self.assertEqual(os.path.exists(os.path.join(self.build, "packs", "linted.zov")), builds)

    def test_wrong_calls_stop_the_configuration(self):
        cases = [
            (["-DCONSUMER_MISUSE=no-output"], "OUTPUT names no file"),
            (["-DCONSUMER_MISUSE=empty-output"], "OUTPUT names no file"),
            (["-DCONSUMER_MISUSE=no-sources"], "SOURCES names no source"),
            (["-DCONSUMER_MISUSE=no-extension"], "OUTPUT game has no extension"),
            (["-DCONSUMER_MISUSE=unexpected"], "unexpected arguments: extra"),
            (["-DCONSUMER_MISUSE=werror-alone"], "WERROR goes with LINT"),
            (["-DCONSUMER_VERSION=%d.0" % (self.major + 1)], "genzovConfig.cmake, version: %s" % VERSION),
        ]
        for definitions, reason in cases:
            with self.subTest(definitions=definitions):
                shutil.rmtree(self.build, ignore_errors=True)
                result = self.configure(*definitions)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn(reason, result.stderr.replace("\n  ", " "))


if __name__ == "__main__":
    unittest.main()
