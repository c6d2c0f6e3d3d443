"""Property sources: the line format, text-mode reading, long lines, byte order of
the keys, the byte-order mark and read errors."""

import os
import random
import signal
import struct
import subprocess
import unittest
import zlib

from genzov_harness import BANNER, GenzovTestCase, listing, message, read_container

REQUIRED = b"name = n\nvendor = v\ntype = t\n"
BOM = b"\xef\xbb\xbf"


class LineFormatTest(GenzovTestCase):

    def assertProperties(self, result, expected):
        """A completed run whose listing and container hold the required keys and
        the expected ones, in unsigned byte order of the keys."""
        merged = {b"name": b"n", b"vendor": b"v", b"type": b"t"}
        merged.update(expected)
        ordered = sorted(merged.items())
        self.assertRun(result, 0, listing(ordered))
        self.assertEqual(self.records(), ordered)

    def run_source(self, content):
        """Reads the required keys from one source, then content from a second."""
        self.write("required.txt", REQUIRED)
        self.write("source.txt", content)
        return self.run_genzov("required.txt", "source.txt")

    def test_lines(self):
        cases = [
            ("plain", b"k=abc\n", {b"k": b"abc"}),
            ("spaces around '='", b"k = abc\n", {b"k": b"abc"}),
            ("blanks around key and value", b" \t k \t = \t abc \t \n", {b"k": b"abc"}),
            ("inner blanks kept", b"k = a  \t b\n", {b"k": b"a  \t b"}),
            ("blanks inside the key", b"my key = v\n", {b"my key": b"v"}),
            ("'=' in the value", b"p = q = r\n", {b"p": b"q = r"}),
            ("value of '=' only", b"p = =\n", {b"p": b"="}),
            ("comment leaves an empty value", b"color = #ff0000\n", {}),
            ("comment line", b"# k = v\n  # x = y\n", {}),
            ("comment after the value", b"k = x # note\n", {b"k": b"x"}),
            ("'#' in the key", b"a#b = c\n", {}),
            ("skipped lines", b"=x\nx=\nx= \t \nx\n \t = \t \n\n", {}),
            ("later line wins", b"k = one\nk = two\n", {b"k": b"two"}),
            ("empty value does not clear", b"k = one\nk =\n", {b"k": b"one"}),
            ("last line without a line feed", b"k = end", {b"k": b"end"}),
            ("form feed and vertical tab are not blanks", b"\x0bk = v\x0c\n", {b"\x0bk": b"v\x0c"}),
            ("NUL ends the text", b"k = v\0tail\nz\0 = w\n", {b"k": b"v"}),
            ("required keys replaced", b"name = other\n", {b"name": b"other"}),
            ("bytes from 0x80", "キー = 値 ＝ 日本\n".encode(),
             {"キー".encode(): "値 ＝ 日本".encode()}),
            ("code page 932 bytes", b"\x95\x5c = \x83\x5c\x83\x67\n", {b"\x95\x5c": b"\x83\x5c\x83\x67"}),
            ("empty source", b"", {}),
        ]
        for label, content, expected in cases:
            with self.subTest(label):
                self.assertProperties(self.run_source(content), expected)

    def test_text_mode(self):
        cases = [
            ("CR LF line ends", b"a = 1\r\nb = 2\r\n", {b"a": b"1", b"b": b"2"}),
            ("CR LF after trailing blanks", b"a = 1 \t\r\n", {b"a": b"1"}),
            ("lone CR kept", b"a = x\ry\nb = 2\n", {b"a": b"x\ry", b"b": b"2"}),
            ("lone CR at the end of a value", b"a = x\r \nb = 2\n", {b"a": b"x\r", b"b": b"2"}),
            ("CR at the end of the file", b"a = x\r", {b"a": b"x\r"}),
            ("CR CR LF", b"a = x\r\r\n", {b"a": b"x\r"}),
            ("Ctrl-Z ends the stream", b"a = 1\nb = 2\x1a\nc = 3\n", {b"a": b"1", b"b": b"2"}),
            ("Ctrl-Z inside a value", b"a = 1\x1a2\nc = 3\n", {b"a": b"1"}),
            ("Ctrl-Z first", b"\x1aa = 1\n", {}),
            ("CR before Ctrl-Z", b"a = 1\r\x1ab = 2\n", {b"a": b"1\r"}),
        ]
        for label, content, expected in cases:
            with self.subTest(label):
                self.assertProperties(self.run_source(content), expected)

    def test_standard_input_in_text_mode(self):
        content = REQUIRED.replace(b"\n", b"\r\n") + b"a = x\ry\r\nb = 2\x1a\nc = 3\n"
        self.assertProperties(self.run_genzov(stdin=content), {b"a": b"x\ry", b"b": b"2"})

    def test_long_lines(self):
        v = b"v"
        cases = [
            ("value cut, rest skipped", b"k=" + v * 1030 + b"\n", {b"k": v * 1021}),
            ("line of exactly 1023 bytes", b"k=" + v * 1021 + b"\nm = n\n", {b"k": v * 1021, b"m": b"n"}),
            ("1023 bytes and CR LF", b"k=" + v * 1021 + b"\r\nm = n\n", {b"k": v * 1021, b"m": b"n"}),
            ("1022 bytes and CR LF", b"k=" + v * 1020 + b"\r\nm = n\n", {b"k": v * 1020, b"m": b"n"}),
            ("second part holds its own property", b"k=" + v * 1021 + b"z = w\n", {b"k": v * 1021, b"z": b"w"}),
            ("'=' only in the second part", b"x" * 1023 + b"a=b\n", {b"a": b"b"}),
            ("'#' cuts only its part", b"k=" + v * 1020 + b"#c = d\n", {b"k": v * 1020, b"c": b"d"}),
            ("three parts", b"k=" + v * 1021 + b"y" * 1023 + b"p = q\n", {b"k": v * 1021, b"p": b"q"}),
            ("blanks at the cut", b"k = " + b" " * 1019 + b"value\n", {}),
        ]
        for label, content, expected in cases:
            with self.subTest(label):
                self.assertProperties(self.run_source(content), expected)

    def test_key_order(self):
        content = b"".join(b"%s = %s\n" % (key, key.upper() or key) for key in
                           [b"b", b"ab", b"_x", b"\x80k", b"name", b"a", b"Name", b"~", b"1", b"B", b"\xe3\x81\x82",
                            b"type", b"vendor", b"aa", b"a0", b"A"])
        result = self.run_genzov(stdin=content)
        expected = [(b"1", b"1"), (b"A", b"A"), (b"B", b"B"), (b"Name", b"NAME"), (b"_x", b"_X"), (b"a", b"A"),
                    (b"a0", b"A0"), (b"aa", b"AA"), (b"ab", b"AB"), (b"b", b"B"), (b"name", b"NAME"),
                    (b"type", b"TYPE"), (b"vendor", b"VENDOR"), (b"~", b"~"), (b"\x80k", b"\x80K"),
                    (b"\xe3\x81\x82", b"\xe3\x81\x82")]
        self.assertRun(result, 0, listing(expected))
        self.assertEqual(self.records(), expected)

    def test_byte_order_mark(self):
        cases = [
            ("at the start", BOM + b"k = v\n", {b"k": b"v"}),
            ("before blanks", BOM + b" \tk = v\n", {b"k": b"v"}),
            ("alone", BOM, {}),
            ("on a later line", b"a = 1\n" + BOM + b"k = v\n", {b"a": b"1", BOM + b"k": b"v"}),
            ("twice", BOM + BOM + b"k = v\n", {BOM + b"k": b"v"}),
            ("part of a mark", b"\xef\xbbk = v\n", {b"\xef\xbbk": b"v"}),
            ("with CR LF", BOM + b"k = v\r\n", {b"k": b"v"}),
            # The mark takes none of the first line's 1023 bytes.
            ("before a line of 1023 bytes", BOM + b"k=" + b"v" * 1021 + b"z = w\n", {b"k": b"v" * 1021, b"z": b"w"}),
            ("before a longer line", BOM + b"k=" + b"v" * 1030 + b"\n", {b"k": b"v" * 1021}),
        ]
        for label, content, expected in cases:
            with self.subTest(label):
                self.assertProperties(self.run_source(content), expected)

    def test_first_line_without_a_mark(self):
        # The first bytes are looked at for a mark, then the line goes on as usual.
        cases = [
            ("short lines", b"k\na=1\nb\n", {b"a": b"1"}),
            ("a line of three bytes", b"k=v\nz = w\n", {b"k": b"v", b"z": b"w"}),
            ("two bytes, no newline", b"k=", {}),
            ("NUL among the first bytes", b"a\0b=c\nd = e\n", {b"d": b"e"}),
            ("first line of 1023 bytes", b"k=" + b"v" * 1021 + b"z = w\n", {b"k": b"v" * 1021, b"z": b"w"}),
            ("CR LF in the first bytes", b"a\r\nk = v\r\n", {b"k": b"v"}),
            ("end of text in the first bytes", b"k=v\x1az = w\n", {b"k": b"v"}),
        ]
        for label, content, expected in cases:
            with self.subTest(label):
                self.assertProperties(self.run_source(content), expected)

    def test_byte_order_mark_of_every_source(self):
        self.write("a.txt", BOM + b"name = n\n")
        self.write("b.txt", BOM + b"vendor = v\n")
        self.write("c.txt", BOM + b"type = t\n")
        result = self.run_genzov("a.txt", "b.txt", "c.txt")
        self.assertRun(result, 0, listing([("name", "n"), ("type", "t"), ("vendor", "v")]))

    def test_byte_order_mark_on_standard_input(self):
        result = self.run_genzov(stdin=BOM + REQUIRED)
        self.assertRun(result, 0, listing([("name", "n"), ("type", "t"), ("vendor", "v")]))


def model_properties(sources):
    """The properties a run reads from the sources, by the line rules: text mode,
    a leading byte-order mark skipped, input lines of at most 1023 bytes, the text
    cut at NUL, LF and '#', split at the first '=', blanks trimmed, later wins."""
    properties = {}
    for content in sources:
        text = content.split(b"\x1a", 1)[0].replace(b"\r\n", b"\n")
        at = len(BOM) if text.startswith(BOM) else 0
        while at < len(text):
            end = text.find(b"\n", at, at + 1023)
            end = end + 1 if end >= 0 else min(len(text), at + 1023)
            line = text[at:end]
            at = end
            for stop in (b"\0", b"\n", b"#"):
                line = line.split(stop, 1)[0]
            key, equals, value = line.partition(b"=")
            key, value = key.strip(b" \t"), value.strip(b" \t")
            if equals and key and value:
                properties[key] = value
    return sorted(properties.items())


class LargeSourceTest(GenzovTestCase):
    """Sources far larger than the program reads at a time."""

    def make_source(self, seed, size):
        rng = random.Random(seed)
        words = [b"audio", b"band", b"cache", b"x", b"zone", b"\xe3\x81\x82", b"k"]
        lines = []
        total = 0
        while total < size:
            roll = rng.random()
            if roll < 0.02:
                line = b"k=" + b"v" * rng.randrange(900, 3000) + b"z = w%d" % rng.randrange(50)
            elif roll < 0.05:
                line = b"# " + rng.choice(words) * rng.randrange(1, 20)
            elif roll < 0.07:
                line = b" \t"[rng.randrange(2):] * rng.randrange(4) + b"\r\r"
            else:
                key = b".".join(rng.choice(words) for _ in range(rng.randrange(1, 5))) + b"_%d" % rng.randrange(3000)
                value = b" ".join(rng.choice(words) for _ in range(rng.randrange(1, 4)))
                line = b"%s%s=%s%s # c" % (b" " * rng.randrange(3), key, b" " * rng.randrange(3), value)
                line = line[:rng.choice((len(line), len(line), len(line) - 4))]
            line += rng.choice((b"\n", b"\n", b"\r\n", b"\r\n", b"\r"))
            lines.append(line)
            total += len(line)
        return b"".join(lines)

    def test_a_source_read_in_two_parts(self):
        # A named source this large is read in two parts at once (where the
        # platform allows): the listing and the container are those of the same
        # bytes read whole from standard input, with values set again in the second
        # half winning and a 0x1A byte ending the text.
        first = BOM + REQUIRED + self.make_source(5, 2600000)
        second = self.make_source(6, 2600000) + b"name = again\r\n"
        for label, tail in (("whole", b""), ("ended by 0x1A", b"\x1Aafter = 1\n")):
            with self.subTest(label):
                source = first + second + tail
                self.write("big.txt", source)
                expected = model_properties([source.split(b"\x1A")[0]])
                self.assertIn((b"name", b"again"), expected)
                self.assertRun(self.run_genzov("big.txt", "-onamed"), 0, listing(expected))
                self.assertRun(self.run_genzov("-opiped", stdin=source), 0, listing(expected))
                data = self.read("named.zov")
                self.assertEqual(data, self.read("piped.zov"))
                self.assertEqual(read_container(data), expected)

    def test_sources_in_many_blocks(self):
        # About 1.5 MiB over three sources and standard input: lines, their CR LF
        # pairs and their 1023-byte parts fall across the ends of blocks; the
        # compressed bytes are what zlib gives for the whole payload at once.
        sources = [self.make_source(seed, 500000) for seed in (1, 2, 3)]
        sources[0] = BOM + REQUIRED + sources[0]
        for label, names, stdin in (("files", ("s0.txt", "s1.txt", "s2.txt"), b""),
                                    ("standard input", (), b"".join(sources))):
            with self.subTest(label):
                for i, content in enumerate(sources):
                    self.write("s%d.txt" % i, content)
                expected = model_properties(sources if names else [b"".join(sources)])
                self.assertGreater(len(expected), 10000)
                result = self.run_genzov(*names, stdin=stdin)
                self.assertRun(result, 0, listing(expected))
                data = self.read("kip.zov")
                self.assertEqual(read_container(data), expected)
                payload = b"".join(k + b"=" + v + b"\0" for k, v in expected)
                (n,) = struct.unpack_from("<I", data, 48)
                self.assertEqual(data[76:76 + n], zlib.compress(payload, 6))


class ReadErrorTest(GenzovTestCase):

    def test_read_error_on_standard_input(self):
        folder = os.path.join(self.root, "folder")
        os.mkdir(folder)
        descriptor = os.open(folder, os.O_RDONLY)
        try:
            result = self.run_genzov(stdin=descriptor)
        finally:
            os.close(descriptor)
        self.assertRun(result, 1, message(303, "-"))
        self.assertEqual(os.listdir(self.work), [])

    def test_read_error_on_standard_input_with_an_output_name(self):
        folder = os.path.join(self.root, "folder")
        os.mkdir(folder)
        descriptor = os.open(folder, os.O_RDONLY)
        try:
            result = self.run_genzov("-oout", stdin=descriptor)
        finally:
            os.close(descriptor)
        self.assertRun(result, 1, message(303, "-"))
        self.assertEqual(os.listdir(self.work), [])

    def test_read_error_in_a_named_source(self):
        # Reading the process's own memory at offset 0 fails with EIO after a
        # successful open.
        if not os.path.exists("/proc/self/mem"):
            self.skipTest("no /proc")
        self.write("a.txt", REQUIRED)
        os.symlink("/proc/self/mem", self.path("mem"))
        result = self.run_genzov("a.txt", "mem", "missing.txt")
        # Nothing is listed, the later source is never opened, nothing is written.
        self.assertRun(result, 1, message(303, "mem"))
        self.assertEqual(sorted(os.listdir(self.work)), ["a.txt", "mem"])


class LostListingTest(GenzovTestCase):
    """A listing that cannot be written whole ends the run: no container is written
    from a run whose listing was lost."""

    def run_to(self, stdout, ignore_sigpipe=False):
        def prepare():
            signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignore_sigpipe else signal.SIG_DFL)

        completed = subprocess.run(self.command("-oout"), input=REQUIRED, stdout=stdout, stderr=subprocess.PIPE,
                                   cwd=self.work, env=self.genzov_environment(), preexec_fn=prepare, timeout=120)
        return completed

    def test_full_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        with open("/dev/full", "wb") as full:
            completed = self.run_to(full)
        self.assertEqual(completed.stderr, BANNER)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(os.listdir(self.work), [])

    def test_broken_pipe_with_sigpipe_ignored(self):
        reader, writer = os.pipe()
        os.close(reader)
        try:
            completed = self.run_to(writer, ignore_sigpipe=True)
        finally:
            os.close(writer)
        self.assertEqual(completed.stderr, BANNER)
        self.assertEqual(completed.returncode, 1)
        self.assertEqual(os.listdir(self.work), [])


class MemoryTest(GenzovTestCase):

    def test_memory_running_out_while_a_source_is_read(self):
        with open(self.program, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("an address-space limit does not suit a sanitized program")
        # Far more properties than the limit lets the program hold.
        lines = b"".join(b"key%07d = value\n" % i for i in range(3000000))
        self.write("big.txt", lines)
        self.write("small.txt", REQUIRED)
        limit = 64 << 20
        result = self.run_genzov("small.txt", "big.txt", "-oout", memory_limit=limit)
        self.assertRun(result, 1, message(303, "big.txt"))
        self.assertEqual(sorted(os.listdir(self.work)), ["big.txt", "small.txt"])


if __name__ == "__main__":
    unittest.main()
