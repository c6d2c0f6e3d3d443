"""Failures while the container is written: failed writes and closes, a file size
limit, outputs that are not regular files, a file held by another opener, and the
clean-up of a failed output racing another run or reached through a link."""

import fcntl
import hashlib
import os
import socket
import stat
import struct
import subprocess
import time
import unittest

from genzov_harness import BANNER, GenzovTestCase, code, listing, message, printed, read_container

REQUIRED = b"name = n\nvendor = v\ntype = t\n"
REQUIRED_LISTING = listing([("name", "n"), ("type", "t"), ("vendor", "v")])
REQUIRED_RECORDS = [(b"name", b"n"), (b"type", b"t"), (b"vendor", b"v")]

ENOSPC = 28
EIO = 5
EFBIG = 27
EWOULDBLOCK = 11
EINVAL = 22
EISDIR = 21


class FailedWriteTest(GenzovTestCase):

    def test_each_write_failing(self):
        # The writes are: the header, the properties chunk's 40 bytes, the compressed
        # bytes, the end chunk and the header once more.
        for number in range(1, 6):
            with self.subTest(write=number):
                result = self.run_genzov(stdin=REQUIRED, failio={"FAILIO_WRITE": number})
                self.assertRun(result, 1, REQUIRED_LISTING + message(301, "kip.zov", ENOSPC))
                self.assertEqual(os.listdir(self.work), [])

    def test_writes_after_the_last_one_do_not_matter(self):
        result = self.run_genzov(stdin=REQUIRED, failio={"FAILIO_WRITE": 6})
        self.assertRun(result, 0, REQUIRED_LISTING)
        self.assertEqual(self.records(), REQUIRED_RECORDS)

    def test_failing_close(self):
        result = self.run_genzov("-oout", stdin=REQUIRED, failio={"FAILIO_CLOSE": 1})
        self.assertRun(result, 1, REQUIRED_LISTING + message(301, "out.zov", EIO))
        self.assertEqual(os.listdir(self.work), [])

    def test_file_size_limit(self):
        self.assertRun(self.run_genzov(stdin=REQUIRED), 0)
        n = struct.unpack_from("<I", self.read("kip.zov"), 48)[0]
        os.remove(self.path("kip.zov"))
        # Cut inside the header, the chunk framing, the compressed bytes and the end chunk.
        for limit in (0, 1, 35, 36, 60, 75, 76, 76 + n - 1, 76 + n, 88 + n - 1):
            with self.subTest(limit=limit):
                result = self.run_genzov(stdin=REQUIRED, fsize_limit=limit)
                self.assertRun(result, 1, REQUIRED_LISTING + message(301, "kip.zov", EFBIG))
                self.assertEqual(os.listdir(self.work), [])
        result = self.run_genzov(stdin=REQUIRED, fsize_limit=88 + n)
        self.assertRun(result, 0, REQUIRED_LISTING)
        self.assertEqual(self.records(), REQUIRED_RECORDS)

    def test_earlier_file_is_gone_after_a_failure(self):
        cases = [
            ("first write", {"failio": {"FAILIO_WRITE": 1}}, ENOSPC),
            ("compressed bytes", {"failio": {"FAILIO_WRITE": 3}}, ENOSPC),
            ("close", {"failio": {"FAILIO_CLOSE": 1}}, EIO),
            ("size limit", {"fsize_limit": 50}, EFBIG),
        ]
        for label, settings, code in cases:
            with self.subTest(label):
                self.write("kip.zov", b"an earlier file" * 100)
                result = self.run_genzov(stdin=REQUIRED, **settings)
                self.assertRun(result, 1, REQUIRED_LISTING + message(301, "kip.zov", code))
                self.assertEqual(os.listdir(self.work), [])

    def test_directory_made_for_the_output_remains(self):
        os.mkdir(self.path("new"))
        for argument, shown, made in (("-oout/file", "out/file.zov", "out"),
                                      ("-onew\\sub\\file", "new\\sub\\file.zov", "new/sub")):
            with self.subTest(argument=argument):
                result = self.run_genzov(argument, stdin=REQUIRED, failio={"FAILIO_WRITE": 2})
                self.assertRun(result, 1, REQUIRED_LISTING + message(301, shown, ENOSPC))
                self.assertTrue(os.path.isdir(self.path(made)))
                self.assertEqual(os.listdir(self.path(made)), [])


# The code for an output that is not a file: Wine answers ERROR_INVALID_PARAMETER for
# the host's pipes, devices and sockets.
NOT_A_FILE = code(EINVAL, 87)


class NonRegularOutputTest(GenzovTestCase):
    """An output name that stands for a pipe, a device, a socket or a directory is
    refused before anything is opened for writing; nothing there is touched."""

    def assertRefused(self, name, code):
        result = self.run_genzov("-o" + name, stdin=REQUIRED, timeout=30)
        self.assertRun(result, 1, REQUIRED_LISTING + message(300, name, code))

    def test_pipe_without_a_reader(self):
        os.mkfifo(self.path("pipe.zov"))
        # Opening it for writing would wait for a reader for ever.
        self.assertRefused("pipe.zov", NOT_A_FILE)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("pipe.zov")).st_mode))

    def test_pipe_with_a_reader(self):
        os.mkfifo(self.path("pipe.zov"))
        reader = os.open(self.path("pipe.zov"), os.O_RDONLY | os.O_NONBLOCK)
        try:
            self.assertRefused("pipe.zov", NOT_A_FILE)
            self.assertEqual(os.read(reader, 100), b"", "bytes reached the reader")
        finally:
            os.close(reader)

    def test_devices(self):
        for device in ("/dev/null", "/dev/full"):
            if not os.path.exists(device):
                continue
            with self.subTest(device):
                name = os.path.basename(device) + ".zov"
                os.symlink(device, self.path(name))
                self.assertRefused(name, NOT_A_FILE)
                self.assertEqual(os.readlink(self.path(name)), device)
                self.assertTrue(stat.S_ISCHR(os.stat(device).st_mode))

    def test_socket(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
            listener.bind(self.path("socket.zov"))
            self.assertRefused("socket.zov", NOT_A_FILE)
            self.assertTrue(stat.S_ISSOCK(os.lstat(self.path("socket.zov")).st_mode))

    def test_directory(self):
        os.mkdir(self.path("folder.zov"))
        self.write("folder.zov/inside", b"kept")
        self.assertRefused("folder.zov", code(EISDIR, 5))
        self.assertEqual(self.read("folder.zov/inside"), b"kept")


class CleanupTest(GenzovTestCase):
    """A failed output is removed while the run still holds it, and only the file
    the run wrote."""

    def wait_for(self, path, process):
        deadline = time.monotonic() + 60
        while not os.path.exists(path):
            self.assertIsNone(process.poll(), "the run ended before its clean-up")
            self.assertLess(time.monotonic(), deadline, "the clean-up never began")
            time.sleep(0.02)

    def test_run_finishing_during_a_clean_up_keeps_its_container(self):
        mark = os.path.join(self.root, "cleaning")
        # The first run fails its second write, then dwells in its clean-up.
        slow = self.genzov_environment(failio={"FAILIO_WRITE": 2, "FAILIO_PAUSE": "unlink",
                                               "FAILIO_PAUSE_MARK": mark, "FAILIO_PAUSE_MS": 1500})
        with subprocess.Popen([self.program, "-oout"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.work, env=slow) as first:
            first.stdin.write(REQUIRED)
            first.stdin.close()
            self.wait_for(mark, first)
            second = self.run_genzov("-oout", stdin=REQUIRED)
            first_output = first.stdout.read()
            first.wait(timeout=120)
        self.assertEqual(first.returncode, 1)
        self.assertEqual(first_output, REQUIRED_LISTING + message(301, "out.zov", ENOSPC))
        # The file is still held: the second run is refused rather than reporting a
        # container that the clean-up then removes.
        self.assertRun(second, 1, REQUIRED_LISTING + message(300, "out.zov", EWOULDBLOCK))
        self.assertEqual(os.listdir(self.work), [])
        # Once the first run is gone, the output is free.
        self.assertRun(self.run_genzov("-oout", stdin=REQUIRED), 0, REQUIRED_LISTING)
        self.assertEqual(self.records("out.zov"), REQUIRED_RECORDS)

    def test_failure_through_a_link_removes_the_target_and_keeps_the_link(self):
        os.mkdir(self.path("real"))
        os.symlink(os.path.join("real", "good.zov"), self.path("out.zov"))
        # Written through the link, the target holds the container.
        self.assertRun(self.run_genzov("-oout", stdin=REQUIRED), 0, REQUIRED_LISTING)
        self.assertEqual(self.records(os.path.join("real", "good.zov")), REQUIRED_RECORDS)
        self.assertTrue(os.path.islink(self.path("out.zov")))
        for settings, code in (({"failio": {"FAILIO_WRITE": 2}}, ENOSPC), ({"failio": {"FAILIO_CLOSE": 1}}, EIO)):
            with self.subTest(settings):
                self.assertRun(self.run_genzov("-oout", stdin=REQUIRED), 0)
                result = self.run_genzov("-oout", stdin=REQUIRED, **settings)
                self.assertRun(result, 1, REQUIRED_LISTING + message(301, "out.zov", code))
                # No partial container anywhere; the link stays as it was.
                self.assertEqual(os.listdir(self.path("real")), [])
                self.assertEqual(os.readlink(self.path("out.zov")), os.path.join("real", "good.zov"))


class ExclusiveOutputTest(GenzovTestCase):

    def test_file_held_by_another_opener(self):
        self.skip_on_windows("Wine's share modes do not see a POSIX lock; the Windows unit tests hold the output "
                             "with a handle that shares nothing")
        held = b"bytes of the holder\n" * 50
        self.write("kip.zov", held)
        with open(self.path("kip.zov"), "rb+") as holder:
            fcntl.flock(holder.fileno(), fcntl.LOCK_EX)
            result = self.run_genzov(stdin=REQUIRED)
            self.assertRun(result, 1, REQUIRED_LISTING + message(300, "kip.zov", EWOULDBLOCK))
            self.assertEqual(self.read("kip.zov"), held)
        # Once released, the file is the run's again.
        self.assertRun(self.run_genzov(stdin=REQUIRED), 0, REQUIRED_LISTING)
        self.assertEqual(self.records(), REQUIRED_RECORDS)

    def test_concurrent_runs_never_interleave(self):
        properties = {b"name": b"n", b"vendor": b"v", b"type": b"t"}
        for i in range(20000):
            key = b"p%05d" % i
            properties[key] = hashlib.sha1(key).hexdigest().encode()
        expected = sorted(properties.items())
        source = os.path.join(self.root, "input.txt")
        with open(source, "wb") as f:
            f.write(b"".join(k + b" = " + v + b"\n" for k, v in properties.items()))
        shown = printed(listing(expected))
        # Windows refuses the second opener with a sharing violation.
        refused = shown + printed(message(300, "kip.zov", code(EWOULDBLOCK, 32)))
        environment = self.genzov_environment()

        for attempt in range(5):
            with self.subTest(attempt=attempt):
                if os.path.exists(self.path("kip.zov")):
                    os.remove(self.path("kip.zov"))
                runs = []
                for index in range(2):
                    streams = [open(source, "rb")] + [open(os.path.join(self.root, "%s%d" % (name, index)), "wb+")
                                                      for name in ("out", "err")]
                    process = subprocess.Popen(self.command(), stdin=streams[0], stdout=streams[1],
                                               stderr=streams[2], cwd=self.work, env=environment)
                    runs.append((process, streams))
                statuses = []
                for process, streams in runs:
                    status = process.wait(timeout=300)
                    outputs = []
                    for stream in streams[1:]:
                        stream.seek(0)
                        outputs.append(stream.read())
                    for stream in streams:
                        stream.close()
                    self.assertEqual(outputs[1], BANNER)
                    self.assertIn(status, (0, 1))
                    # The listing is long: only its end is shown on a mismatch.
                    self.assertTrue(outputs[0] == (shown if status == 0 else refused),
                                    "status %d, output ending %r" % (status, outputs[0][-200:]))
                    statuses.append(status)
                self.assertIn(0, statuses)
                self.assertEqual(read_container(self.read("kip.zov")), expected)


if __name__ == "__main__":
    unittest.main()
