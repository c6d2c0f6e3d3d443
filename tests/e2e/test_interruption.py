"""An interrupted run removes the output it holds and ends by the signal.

A large source keeps the run compressing long enough to catch it with its
unfinished header (length 0) on disk; the run is then sent SIGINT, SIGTERM or
SIGHUP. Afterwards no file may be left at the output path, only the file the run
created is ever removed, and the run ends as the signal ends a process.
"""

import os
import random
import signal
import struct
import subprocess
import time
import unittest

from genzov_harness import IDENTIFICATION, WINDOWS, GenzovTestCase, read_container

# Wine turns SIGINT into the console's Ctrl-C event, and nothing into Ctrl-Break or
# a console close (the Windows unit tests call the control routine for those).
SIGNALS = (signal.SIGINT,) if WINDOWS else (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
PROPERTIES = 300000


def interrupted_status(signum):
    """How a run ended by signum ends: by the signal itself on POSIX; on Windows with
    STATUS_CONTROL_C_EXIT, of which a POSIX parent of Wine sees the low byte."""
    return 0xC000013A & 0xFF if WINDOWS else -signum


def unfinished(path):
    """True when path holds a header that says its file is not finished."""
    try:
        with open(path, "rb") as f:
            head = f.read(36)
    except FileNotFoundError:
        return False
    return len(head) == 36 and head[:29] == IDENTIFICATION and struct.unpack_from("<I", head, 32)[0] == 0


class InterruptionTest(GenzovTestCase):

    @classmethod
    def setUpClass(cls):
        rng = random.Random(13)
        lines = ["name = big", "vendor = v", "type = t"]
        alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
        lines += ["key%06d = %s" % (i, "".join(rng.choice(alphabet) for _ in range(40))) for i in range(PROPERTIES)]
        cls.big = "\n".join(lines) + "\n"

    def setUp(self):
        super().setUp()
        self.source = self.write("big.txt", self.big)
        self.small = self.write("small.txt", "name = n\nvendor = v\ntype = t\n")

    def finished_container(self, name):
        """A finished container at name (below the working folder), and its bytes."""
        result = self.run_genzov("-o" + name, "small.txt")
        self.assertEqual(result.status, 0, result.stderr)
        data = self.read(name)
        read_container(data)
        return data

    def start(self, output, preexec_fn=None):
        return subprocess.Popen(self.command("-o" + output, "big.txt"), cwd=self.work,
                                env=self.genzov_environment(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=preexec_fn)

    def interrupt_while_unfinished(self, process, watched, signum, before=None):
        """Waits until the file at watched says it is unfinished, then sends signum."""
        deadline = time.monotonic() + 60
        while not unfinished(watched):
            self.assertIsNone(process.poll(), "the run ended before its output was caught unfinished")
            self.assertLess(time.monotonic(), deadline, "the output never appeared")
            time.sleep(0.002)
        if before is not None:
            before()
        process.send_signal(signum)
        _, stderr = process.communicate(timeout=60)
        return stderr

    def test_interrupted_run_leaves_no_file(self):
        for signum in SIGNALS:
            with self.subTest(signal=signum.name):
                self.finished_container("out.zov")
                with self.start("out") as process:
                    self.interrupt_while_unfinished(process, self.path("out.zov"), signum)
                self.assertEqual(process.returncode, interrupted_status(signum))
                # The old container was emptied when the run began; no stub replaces it.
                self.assertFalse(os.path.lexists(self.path("out.zov")))
                self.assertEqual(sorted(os.listdir(self.work)), ["big.txt", "small.txt"])

    def test_link_stays_and_its_target_goes(self):
        self.skip_on_windows("Wine removes a file marked through its handle by the name it was opened with")
        os.mkdir(self.path("real"))
        for signum in SIGNALS:
            with self.subTest(signal=signum.name):
                for leftover in (self.path("out.zov"), self.path("real", "target.zov")):
                    if os.path.lexists(leftover):
                        os.unlink(leftover)
                os.symlink(os.path.join("real", "target.zov"), self.path("out.zov"))
                self.finished_container("out.zov")
                with self.start("out") as process:
                    self.interrupt_while_unfinished(process, self.path("real", "target.zov"), signum)
                self.assertEqual(process.returncode, interrupted_status(signum))
                # What the run wrote goes, as when a write fails; the link is not the run's.
                self.assertEqual(os.listdir(self.path("real")), [])
                self.assertEqual(os.readlink(self.path("out.zov")), os.path.join("real", "target.zov"))

    def test_file_put_in_its_place_stays(self):
        self.skip_on_windows("Wine removes a file marked through its handle by the name it was opened with")
        for signum in SIGNALS:
            with self.subTest(signal=signum.name):
                other = self.finished_container("other.zov")

                def replace():
                    # Another run's finished container now has the name.
                    os.replace(self.path("other.zov"), self.path("out.zov"))

                with self.start("out") as process:
                    self.interrupt_while_unfinished(process, self.path("out.zov"), signum, before=replace)
                self.assertEqual(process.returncode, interrupted_status(signum))
                self.assertEqual(self.read("out.zov"), other)
                os.unlink(self.path("out.zov"))

    def test_signal_before_the_output_is_created_keeps_the_old_container(self):
        old = self.finished_container("out.zov")
        for signum in SIGNALS:
            with self.subTest(signal=signum.name):
                # Reading standard input that never ends, the run has not touched its output.
                with subprocess.Popen(self.command("-oout"), cwd=self.work, env=self.genzov_environment(),
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE) as process:
                    process.stdin.write(b"name = n\n")
                    process.stdin.flush()
                    # The banner comes first: the run has started.
                    self.assertTrue(process.stderr.readline())
                    process.send_signal(signum)
                    # Standard input stays open: only the signal can end the run.
                    process.wait(timeout=60)
                # Under Wine the status is what its own Ctrl-C handling makes of a
                # read from a pipe; the container is the point there.
                if not WINDOWS:
                    self.assertEqual(process.returncode, interrupted_status(signum))
                self.assertEqual(self.read("out.zov"), old)

    def test_ignored_hangup_stays_ignored(self):
        self.skip_on_windows("no hang-up signal reaches a Windows program")
        self.finished_container("out.zov")

        def ignore_hangup():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        with self.start("out", preexec_fn=ignore_hangup) as process:
            self.interrupt_while_unfinished(process, self.path("out.zov"), signal.SIGHUP)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(len(read_container(self.read("out.zov"))), PROPERTIES + 3)


if __name__ == "__main__":
    unittest.main()
