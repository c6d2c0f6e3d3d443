"""zovdump against containers that genzov writes and against damaged ones made here.

Containers are made by the program under test or, for damages and properties that
genzov never writes, by the small writer below (Python's zlib and hashlib).
"""

import json
import os
import random
import resource
import shutil
import struct
import subprocess
import unittest
import zlib
import hashlib

from genzov_harness import WINDOWS, WINE, GenzovTestCase, message, read_container, run_companion

ZOVDUMP = os.environ.get("ZOVDUMP", "")


def make_container(payload, *, stream=None, n=None, reserved=0, digest=None, u=None, length=None,
                   zov_body=None, end=b"END\0", end_check=None, end_body=0, after=b""):
    """A container of the payload; each keyword replaces the field it names."""
    stream = zlib.compress(payload, 6) if stream is None else stream
    n = len(stream) if n is None else n
    digest = hashlib.md5(stream).digest() if digest is None else digest
    u = len(payload) if u is None else u
    zov_body = 28 + len(stream) if zov_body is None else zov_body
    (end_tag,) = struct.unpack("<I", end)
    end_check = (~end_tag & 0xFFFFFFFF) if end_check is None else end_check
    body = struct.pack("<4sIIII16sI", b"ZOV\0", 0xFFA9B0A5, zov_body, n, reserved, digest, u) + stream
    body += struct.pack("<4sII", end, end_check, end_body) + after
    length = len(body) if length is None else length
    return b"Uniform Plim File Format 1.00\0\0\0" + struct.pack("<I", length) + body


def streamed_container(pieces):
    """A container of the payload that the (bytes, times) pieces make, compressed as
    it is made, so that a payload of hundreds of MiB never stands whole in memory."""
    compressor = zlib.compressobj(6)
    stream = []
    u = 0
    for piece, times in pieces:
        for _ in range(times):
            stream.append(compressor.compress(piece))
            u += len(piece)
    stream.append(compressor.flush())
    stream = b"".join(stream)
    return make_container(b"", stream=stream, u=u)


def records(pairs):
    return b"".join(k + b"=" + v + b"\0" for k, v in pairs)


def set_length(data):
    """The file with its header length made to fit its size."""
    return data[:32] + struct.pack("<I", len(data) - 36) + data[36:]


def flip(data, offset):
    return data[:offset] + bytes([data[offset] ^ 0x41]) + data[offset + 1:]


def random_source(rng):
    """Source text of random properties, with the bytes that source lines make hard."""
    alphabet = [b"a", b"b", b"Z", b"0", b"_", b".", b" ", b"\t", b"=", b"\r", b"\x0c", b"\x83\x5c", b"\xe3\x81\x82",
                b"\xef\xbb\xbf", b"\\n", b"%s"]
    lines = [b"name = n", b"vendor = v", b"type = t"]
    for _ in range(rng.randrange(0, 40)):
        key = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 8))).replace(b"=", b"")
        value = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(1, 12)))
        if rng.random() < 0.1:
            # Near the longest property a line holds.
            value = b"x" * rng.randrange(990, 1021 - len(key)) + value[:1]
        if rng.random() < 0.1:
            value += b"\r"  # a value that ends in a carriage return
        lines.append(key + b" = " + value)
    if rng.random() < 0.2:
        # A key that begins with a byte-order mark, first in key order.
        lines.append(b"\xef\xbb\xbf\xef\xbb\xbf! = first")
    rng.shuffle(lines)
    return b"\n".join(lines) + b"\n"


class ZovdumpTestCase(GenzovTestCase):
    def setUp(self):
        super().setUp()
        if not ZOVDUMP:
            self.skipTest("ZOVDUMP names no program")
        self.zovdump = os.path.join(self.bin, os.path.basename(ZOVDUMP))
        shutil.copy2(ZOVDUMP, self.zovdump)

    def zovdump_command(self, *args):
        return [WINE, self.zovdump, *args] if WINDOWS else [self.zovdump, *args]

    def run_zovdump(self, *args, stdin=b""):
        completed = run_companion(self.zovdump_command(*args), input=stdin, cwd=self.work,
                                  env=self.genzov_environment(), timeout=120)
        self.assertGreaterEqual(completed.returncode, 0, "killed by a signal: %r" % completed.stderr)
        if WINDOWS:
            # Messages, help and version are text; only the data on standard output is binary.
            completed.stderr = completed.stderr.replace(b"\r\n", b"\n")
            if "--help" in args or "--version" in args:
                completed.stdout = completed.stdout.replace(b"\r\n", b"\n")
        return completed

    def genzov_container(self, source, name="a.zov"):
        self.write("src.txt", source)
        result = self.run_genzov("-o" + name, "src.txt")
        self.assertEqual(result.status, 0, result.stdout)
        return self.read(name)


class RoundTripTest(ZovdumpTestCase):
    def test_source_lines_give_back_the_same_container(self):
        rng = random.Random(1234)
        # Every Wine start costs a fraction of a second: fewer cases there.
        for case in range(15 if WINDOWS else 60):
            with self.subTest(case=case):
                original = self.genzov_container(random_source(rng), "a.zov")
                dumped = self.run_zovdump("a.zov")
                self.assertEqual(dumped.returncode, 0, dumped.stderr)
                self.assertEqual(dumped.stderr, b"")
                self.write("a.txt", dumped.stdout)
                self.assertEqual(self.run_genzov("-ob.zov", "a.txt").status, 0)
                self.assertEqual(self.read("b.zov"), original)

    def test_standard_input_and_several_files(self):
        first = self.genzov_container("name = a\nvendor = b\ntype = c\n", "one.zov")
        self.genzov_container("name = x\nvendor = y\ntype = z\nextra = =\n", "two.zov")
        piped = self.run_zovdump("-", stdin=first)
        self.assertEqual((piped.returncode, piped.stdout), (0, b"name = a\ntype = c\nvendor = b\n"))
        both = self.run_zovdump("one.zov", "two.zov")
        self.assertEqual(both.stdout, b"name = a\ntype = c\nvendor = b\nextra = =\nname = x\ntype = z\nvendor = y\n")

    def test_longest_property_is_written_without_blanks(self):
        value = b"v" * (1022 - 4)
        self.genzov_container(b"name = a\nvendor = b\ntype = c\nlong=" + value + b"\n")
        dumped = self.run_zovdump("a.zov")
        self.assertIn(b"\nname = a\n", dumped.stdout)
        self.assertTrue(dumped.stdout.startswith(b"long=" + value + b"\n"))

    def test_properties_no_source_line_carries(self):
        cases = [
            (b"k", b"line\nfeed"),
            (b"k", b"hash # sign"),
            (b"k", b"ctrl\x1az"),
            (b"k", b" leading blank"),
            (b"k\t", b"trailing blank in key"),
            (b"k", b"x" * 1022),
        ]
        for key, value in cases:
            with self.subTest(value=value[:20]):
                pairs = sorted([(b"name", b"a"), (key, value)])
                self.write("odd.zov", make_container(records(pairs)))
                result = self.run_zovdump("odd.zov")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"name = a\n")
                self.assertRegex(result.stderr, rb"^zovdump: odd.zov: property 'k.*': .+\n$")


class ModesTest(ZovdumpTestCase):
    def setUp(self):
        super().setUp()
        self.data = self.genzov_container("name = a\nvendor = b\ntype = c\n\xe3\x81\x82 = \x80\n".encode("latin-1"))
        self.n = len(self.data) - 88
        self.expected = read_container(self.data)

    def test_check(self):
        self.write("bad.zov", flip(self.data, 60))
        result = self.run_zovdump("-c", "a.zov", "bad.zov")
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.decode().splitlines()
        u = sum(len(k) + len(v) + 2 for k, v in self.expected)
        self.assertEqual(lines[0], "a.zov: OK (4 properties, %d bytes, %d compressed)" % (u, self.n))
        self.assertEqual(lines[1], "bad.zov: ZOV chunk: the MD5 digest does not match the %d stored bytes" % self.n)
        self.assertEqual(result.stderr, b"")

    def test_info_shows_fields_at_their_offsets(self):
        result = self.run_zovdump("--info", "a.zov")
        self.assertEqual(result.returncode, 0)
        fields = {}
        for line in result.stdout.decode().splitlines()[2:]:
            parts = line.split(None, 2) if line[:12].strip() else [None] + line.split(None, 1)
            fields[(parts[0], parts[1].split()[0])] = line
        text = result.stdout.decode()
        for offset, field, value in [("0", "identification", '"Uniform Plim File Format 1.00"'),
                                     ("32", "header length", str(52 + self.n)), ("36", "chunk", "ZOV"),
                                     ("40", "check word", "0xffa9b0a5"), ("44", "body length", str(28 + self.n)),
                                     ("48", "compressed length", str(self.n)), ("52", "reserved", "0x00000000"),
                                     ("56", "MD5", hashlib.md5(self.data[76:76 + self.n]).hexdigest()),
                                     ("72", "uncompressed length", str(len(records(self.expected)))),
                                     (str(76 + self.n), "chunk", "END"), (str(88 + self.n), "file size", None)]:
            if value is None:
                self.assertRegex(text, r"\n +file size +%s\n" % offset)
            else:
                self.assertRegex(text, r"\n +%s  %s +%s\n" % (offset, field, value))
        self.assertTrue(text.endswith("verdict              OK\n"))

    def test_json_holds_fields_and_properties(self):
        result = self.run_zovdump("--json", "a.zov", "-", stdin=self.data)
        self.assertEqual(result.returncode, 0)
        first, second = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual(second["file"], "-")
        self.assertEqual(first["sound"], True)
        self.assertEqual(first["size"], len(self.data))
        self.assertEqual(first["header"], {"identification": "Uniform Plim File Format 1.00", "length": 52 + self.n})
        self.assertEqual([(c["offset"], c["tag"], c["bodyLength"]) for c in first["chunks"]],
                         [(36, "ZOV", 28 + self.n), (76 + self.n, "END", 0)])
        self.assertEqual(first["zov"]["md5"], hashlib.md5(self.data[76:76 + self.n]).hexdigest())
        # Bytes that are not UTF-8 come back through Python's surrogateescape.
        pairs = [tuple(s.encode("utf-8", "surrogateescape") for s in pair) for pair in first["properties"]]
        self.assertEqual(pairs, self.expected)
        self.assertIn(b'"\\udc80"', result.stdout)

    def test_command_line(self):
        usage_errors = [("-x",), ("--nope", "a.zov"), ("-c", "-i", "a.zov"), ("--json", "--check", "a.zov"), ()]
        for args in usage_errors:
            with self.subTest(args=args):
                result = self.run_zovdump(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"zovdump: "))
                self.assertIn(b"Try 'zovdump --help'", result.stderr)
        help_text = self.run_zovdump("--help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn(b"-c, --check", help_text.stdout)
        version = self.run_zovdump("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, rb"^zovdump \(genzov\) \d+\.\d+\.\d+\n$")
        # A name after "--" is a file even when it looks like an option.
        shutil.copy(self.path("a.zov"), self.path("-c"))
        self.assertEqual(self.run_zovdump("--", "-c").returncode, 0)

    def test_files_that_cannot_be_read(self):
        os.mkdir(self.path("folder"))
        for name in ["missing.zov", "folder"]:
            with self.subTest(name=name):
                result = self.run_zovdump(name, "a.zov")
                self.assertEqual(result.returncode, 2)
                self.assertRegex(result.stderr, ("^zovdump: %s: cannot (open|read): .+\n$" % name).encode())
                self.assertEqual(result.stdout, b"name = a\ntype = c\nvendor = b\n\xe3\x81\x82 = \x80\n")
                checked = self.run_zovdump("-c", name)
                self.assertEqual((checked.returncode, checked.stdout), (2, name.encode() + b": cannot read\n"))

    def test_output_that_cannot_be_written(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            completed = subprocess.run(self.zovdump_command("a.zov"), stdout=full, stderr=subprocess.PIPE, cwd=self.work,
                                       env=self.genzov_environment(), timeout=60)
        self.assertEqual(completed.returncode, 2)
        self.assertIn(b"write error", completed.stderr)


class OneAnswerPerFileTest(ZovdumpTestCase):
    """Every file named gets its answer, in every mode; no name forges a line."""

    def setUp(self):
        super().setUp()
        self.genzov_container("name = a\nvendor = b\ntype = c\n")
        os.mkdir(self.path("folder"))

    def test_files_that_cannot_be_read_get_an_object_and_a_block(self):
        names = ["missing.zov", "a.zov", "folder"]
        described = self.run_zovdump("--json", *names)
        self.assertEqual(described.returncode, 2)
        objects = [json.loads(line) for line in described.stdout.decode().splitlines()]
        self.assertEqual([o["file"] for o in objects], names)
        self.assertEqual([o["sound"] for o in objects], [False, True, False])
        for unreadable in (objects[0], objects[2]):
            self.assertEqual(sorted(unreadable), ["error", "file", "sound"])
            self.assertRegex(unreadable["error"], "^cannot (open|read): .+")
        info = self.run_zovdump("--info", *names)
        self.assertEqual(info.returncode, 2)
        blocks = info.stdout.decode().split("\n  %8s  %-20s %s\n" % ("offset", "field", "value"))
        self.assertEqual(len(blocks), 4, info.stdout)
        self.assertEqual(blocks[0], "missing.zov:")
        self.assertRegex(blocks[1], r"^ +error +cannot open: .+\na.zov:$")
        self.assertRegex(blocks[3], r"^ +error +cannot (open|read): .+\n$")

    @unittest.skipIf(WINDOWS, "Windows file names hold no control bytes")
    def test_names_with_control_bytes_cannot_forge_lines(self):
        forged = "x.zov: OK (3 properties, 30 bytes, 30 compressed)\nbad"
        for name, shown in [(forged + ".zov", json.dumps(forged + ".zov")), ("tab\there.zov", '"tab\\there.zov"'),
                            ("bell\x07.zov", '"bell\\u0007.zov"'), ("gone\n.zov", '"gone\\n.zov"')]:
            with self.subTest(name=name):
                if not name.startswith("gone"):
                    self.write(name, b"not a container")
                checked = self.run_zovdump("--check", name, "a.zov")
                lines = checked.stdout.decode().split("\n")
                self.assertEqual(len(lines), 3, checked.stdout)
                self.assertTrue(lines[0].startswith(shown + ": "), lines[0])
                self.assertTrue(lines[1].startswith("a.zov: OK"))
                info = self.run_zovdump("--info", name)
                self.assertEqual(info.stdout.decode().split("\n")[0], shown + ":")
                self.assertEqual(info.stderr.count(b"\n"), 0 if not name.startswith("gone") else 1)
                described = self.run_zovdump("--json", name)
                self.assertEqual(json.loads(described.stdout)["file"], name)


@unittest.skipUnless(WINDOWS, "a POSIX shell expands wildcards itself")
class WildcardTest(ZovdumpTestCase):
    """zovdump.exe expands wildcards as tools ported to Windows do; genzov.exe does not."""

    def test_zovdump_expands_and_genzov_keeps_its_arguments(self):
        self.genzov_container("name = a\nvendor = b\ntype = c\n", "one.zov")
        self.genzov_container("name = x\nvendor = y\ntype = z\n", "two.zov")
        self.write("src.txt", "name = a\nvendor = b\ntype = c\n")
        for pattern, names in [("*.zov", ["one.zov", "two.zov"]), ("?ne.zov", ["one.zov"]),
                               ("t*", ["two.zov"])]:
            with self.subTest(pattern=pattern):
                checked = self.run_zovdump("--check", pattern)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                lines = sorted(checked.stdout.decode().splitlines())
                self.assertEqual([line.split(":")[0] for line in lines], names)
        nothing = self.run_zovdump("--check", "*.none")
        self.assertEqual((nothing.returncode, nothing.stdout), (2, b"*.none: cannot read\n"))
        self.assertRun(self.run_genzov("-oout.zov", "*.txt"), 1, message(302, "*.txt", 0))
        self.assertFalse(os.path.exists(self.path("out.zov")))


class HostileFileTest(ZovdumpTestCase):
    """Memory and reading follow the file, never a field or what the stream inflates to."""

    MEMORY_LIMIT = 192 << 20

    def skip_unless_limit_fits(self):
        if WINDOWS:
            self.skipTest("Wine itself cannot start within a small address space")
        with open(self.zovdump, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("an address-space limit does not suit a sanitized program")

    def run_limited(self, *args, stdout=subprocess.PIPE):
        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (self.MEMORY_LIMIT, self.MEMORY_LIMIT))

        return subprocess.run(self.zovdump_command(*args), stdout=stdout, stderr=subprocess.PIPE, cwd=self.work,
                              env=self.genzov_environment(), preexec_fn=limit, timeout=600)

    def test_a_file_is_refused_on_its_header_while_more_may_come(self):
        header = b"Uniform Plim File Format 1.00\0\0\0"
        cases = [
            ("zeros", b"\0" * 36, "bad-identification"),
            ("another format", b"GIF89a" + b"\xff" * 30, "bad-identification"),
            ("ten bytes declared, eleven follow", header + struct.pack("<I", 10) + b"\0" * 11, "length-mismatch"),
            ("length 0, a byte follows", header + b"\0" * 5, "unfinished"),
        ]
        for what, data, reason in cases:
            with self.subTest(what=what):
                # The writer keeps the pipe open: only a reader that stops where the
                # header says it may can answer before it ends.
                process = subprocess.Popen(self.zovdump_command("--json", "-"), stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.work,
                                           env=self.genzov_environment())
                try:
                    process.stdin.write(data)
                    process.stdin.flush()
                    status = process.wait(timeout=60)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stdin.close()
                self.assertEqual(status, 1)
                verdict = json.loads(process.stdout.read())
                process.stdout.close()
                process.stderr.close()
                self.assertEqual(verdict["reason"], reason, verdict["message"])

    def test_dev_zero_in_a_small_address_space(self):
        self.skip_unless_limit_fits()
        checked = self.run_limited("--check", "/dev/zero")
        self.assertEqual((checked.returncode, checked.stdout),
                         (1, b"/dev/zero: not a container: the identification text is missing\n"))

    def test_a_512_mib_value_in_a_small_address_space(self):
        self.skip_unless_limit_fits()
        size = 512 << 20
        data = streamed_container([(b"big=", 1), (b"v" * (1 << 20), size >> 20), (b"\0name=a\0", 1)])
        self.assertLess(len(data), 1 << 20)
        self.write("big.zov", data)
        n = len(data) - 88
        u = size + 12
        checked = self.run_limited("--check", "big.zov")
        self.assertEqual(checked.stderr, b"")
        self.assertEqual((checked.returncode, checked.stdout),
                         (0, b"big.zov: OK (2 properties, %d bytes, %d compressed)\n" % (u, n)))

        with open(self.path("big.json"), "wb") as out:
            described = self.run_limited("--json", "big.zov", stdout=out)
        self.assertEqual((described.returncode, described.stderr), (0, b""))
        with open(self.path("big.json"), "rb") as f:
            head = f.read(4096)
            f.seek(-64, os.SEEK_END)
            tail = f.read()
            length = f.tell()
        start = head.index(b',"properties":[["big","') + len(b',"properties":[["big","')
        summary = json.loads(head[:start - len(b',"properties":[["big","')] + b"}")
        self.assertEqual((summary["sound"], summary["zov"]["uncompressedLength"]), (True, u))
        self.assertEqual(head[start:], b"v" * (4096 - start))
        self.assertTrue(tail.endswith(b'v"],["name","a"]]}\n'), tail)
        self.assertEqual(length, start + size + len(b'"],["name","a"]]}\n'))

        dumped = self.run_limited("big.zov")
        self.assertEqual((dumped.returncode, dumped.stdout), (1, b"name = a\n"))
        self.assertEqual(dumped.stderr, b"zovdump: big.zov: property 'big': the property is too long for one source "
                                        b"line of 1023 bytes\n")


class DamageTest(ZovdumpTestCase):
    """Every damaged file: exit status 1, its reason, nothing on standard output."""

    def damages(self):
        good = self.genzov_container("name = a\nvendor = b\ntype = c\nz = " + "many words " * 200 + "\n")
        n = len(good) - 88
        end = 76 + n
        payload = zlib.decompress(good[76:end])
        table = []
        # Truncations that cross each field, with the header length as written and made to fit.
        for size in [0, 1, 28, 29, 31, 32, 35]:
            table.append(("cut %d" % size, good[:size], "truncated-header"))
        for size in [36, 40, 47, 48, 60, 75, 76, 76 + n // 2, end - 1, end, end + 4, end + 11]:
            table.append(("cut %d" % size, good[:size], "length-mismatch"))
        fitted = {36: "missing-zov-chunk", 40: "truncated-chunk-frame", 47: "truncated-chunk-frame",
                  48: "chunk-past-end", 75: "chunk-past-end", 76: "chunk-past-end", end - 1: "chunk-past-end",
                  end: "missing-end-chunk", end + 4: "truncated-chunk-frame", end + 11: "truncated-chunk-frame"}
        for size, reason in fitted.items():
            table.append(("cut %d, length fitted" % size, set_length(good[:size]), reason))
        # A flipped byte in each field.
        flips = {0: "bad-identification", 28: "bad-identification", 30: "bad-identification",
                 33: "length-mismatch", 36: "bad-check-word", 41: "bad-check-word", 44: "bad-zov-length", 46: "chunk-past-end",
                 48: "bad-zov-length", 53: "reserved-not-zero", 56: "digest-mismatch", 71: "digest-mismatch",
                 72: "stream-too-short", 75: "stream-too-short", 76: "digest-mismatch", end - 1: "digest-mismatch",
                 end: "bad-check-word", end + 4: "bad-check-word", end + 8: "chunk-past-end"}
        for offset, reason in flips.items():
            table.append(("flip %d" % offset, flip(good, offset), reason))
        table += [
            ("not a container", b"GIF89a" + bytes(100), "bad-identification"),
            ("byte appended", good + b"\0", "length-mismatch"),
            ("byte appended, length fitted", set_length(good + b"\0"), "bytes-after-end"),
            ("length 0", good[:32] + b"\0\0\0\0" + good[36:], "unfinished"),
            ("header alone, length 0", good[:32] + b"\0\0\0\0", "missing-zov-chunk"),
            ("wrong MD5", make_container(payload, digest=b"\0" * 16), "digest-mismatch"),
            ("inflates past U", make_container(payload, u=len(payload) - 1), "stream-too-long"),
            ("U of 4 GiB", make_container(payload, u=0xFFFFFFFF), "stream-too-short"),
            ("U of 0", make_container(payload, u=0), "stream-too-long"),
            ("bytes after the stream", make_container(payload, stream=zlib.compress(payload) + b"xx"),
             "bytes-after-stream"),
            ("stream cut short", make_container(payload, stream=zlib.compress(payload)[:-6]), "stream-damaged"),
            ("Adler-32 wrong", make_container(payload, stream=flip(zlib.compress(payload), len(zlib.compress(payload)) - 1)),
             "stream-checksum"),
            ("not zlib", make_container(payload, stream=b"\x00" * 20), "stream-damaged"),
            ("preset dictionary", make_container(payload, stream=b"\x78\xbb" + b"\0" * 10), "stream-damaged"),
            ("body length below 28", make_container(payload, zov_body=20), "bad-zov-length"),
            ("N beyond the body", make_container(payload, n=n + 1), "bad-zov-length"),
            ("END chunk with a body", set_length(make_container(payload, end_body=4, after=b"\0" * 4)),
             "bad-end-chunk"),
            ("END before ZOV", set_length(good[:36] + good[end:]), "missing-zov-chunk"),
            ("second ZOV chunk", set_length(good[:end] + good[36:end] + good[end:]), "unexpected-chunk"),
            ("unknown chunk", set_length(good[:36] + struct.pack("<4sII", b"XYZ\0", ~0x005A5958 & 0xFFFFFFFF, 0)
                                         + good[36:]), "unexpected-chunk"),
            ("record without '='", make_container(b"name=a\0novalue\0"), "record-without-equals"),
            ("record without zero byte", make_container(b"name=a\0type=b"), "record-unterminated"),
            ("empty key", make_container(b"=a\0"), "empty-key"),
            ("empty value", make_container(b"name=\0"), "empty-value"),
            ("keys out of order", make_container(records([(b"type", b"a"), (b"name", b"b")])), "keys-out-of-order"),
            ("key repeated", make_container(records([(b"name", b"a"), (b"name", b"b")])), "key-repeated"),
            ("upper case after lower", make_container(records([(b"a", b"1"), (b"B", b"2")])), "keys-out-of-order"),
            ("high byte before ASCII", make_container(records([(b"\x80", b"1"), (b"a", b"2")])), "keys-out-of-order"),
        ]
        return table

    def test_damaged_files(self):
        for what, data, reason in self.damages():
            with self.subTest(what=what):
                self.write("bad.zov", data)
                dumped = self.run_zovdump("bad.zov")
                self.assertEqual(dumped.returncode, 1, dumped.stderr)
                self.assertEqual(dumped.stdout, b"")
                self.assertRegex(dumped.stderr, rb"^zovdump: bad.zov: [^\n]+\n$")
                described = self.run_zovdump("--json", "bad.zov")
                self.assertEqual(described.returncode, 1)
                verdict = json.loads(described.stdout)
                self.assertEqual(verdict["reason"], reason, verdict["message"])
                self.assertNotIn("properties", verdict)
                self.assertEqual(dumped.stderr.decode(), "zovdump: bad.zov: %s\n" % verdict["message"])
                checked = self.run_zovdump("-c", "bad.zov")
                self.assertEqual((checked.returncode, checked.stdout.decode()),
                                 (1, "bad.zov: %s\n" % verdict["message"]))
                self.assertEqual(self.run_zovdump("-i", "bad.zov").returncode, 1)

    @unittest.skipIf(WINDOWS, "hundreds of Wine starts; the reader is the same code on both platforms")
    def test_every_truncation(self):
        good = self.genzov_container("name = a\nvendor = b\ntype = c\n")
        for size in range(len(good)):
            for data in (good[:size], set_length(good[:size]) if size >= 36 else good[:size]):
                self.write("cut.zov", data)
                result = self.run_zovdump("-c", "cut.zov")
                self.assertEqual(result.returncode, 1, (size, result.stdout))
                self.assertNotIn(b"OK", result.stdout)


if __name__ == "__main__":
    unittest.main()
