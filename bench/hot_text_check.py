#!/usr/bin/env python3
"""Lists the functions a three-property run of genzov executes outside the program's
gathered start-up code (the .text.hot_path section that cmake/hot-text.ld makes).

Each such function makes the kernel map another group of the program's pages for
every run. The run goes under callgrind (valgrind); the functions it names are
looked up in the program's symbol table, and those that lie in the ordinary .text
section are printed. Exit status 1 when there are any, 2 when the check cannot run.

Usage: python3 bench/hot_text_check.py [--genzov PATH]
Needs valgrind and binutils (nm, readelf); POSIX builds only.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_GENZOV = os.path.join(HERE, "..", "build", "genzov")
SOURCE = b"name = a\nvendor = b\ntype = c\n"


def section_ranges(program):
    """{name: (start, end)} of the program's sections."""
    listing = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True, check=True).stdout
    ranges = {}
    for match in re.finditer(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", listing):
        start = int(match.group(2), 16)
        ranges[match.group(1)] = (start, start + int(match.group(3), 16))
    return ranges


def executed_functions(program, folder):
    """Names of the functions callgrind saw run in one three-property run."""
    with open(os.path.join(folder, "s.txt"), "wb") as f:
        f.write(SOURCE)
    profile = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, program, "-os.zov", "s.txt"],
                   cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    names = {}
    executed = set()
    with open(profile, errors="replace") as f:
        for line in f:
            match = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if match:
                if match.group(3):
                    names[match.group(2)] = match.group(3)
                if match.group(1) == "fn":
                    executed.add(names[match.group(2)])
    return executed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--genzov", default=DEFAULT_GENZOV, help="program to check")
    args = parser.parse_args()
    program = os.path.abspath(args.genzov)
    for tool in ("valgrind", "nm", "readelf"):
        if shutil.which(tool) is None:
            print("%s not found" % tool)
            return 2
    ranges = section_ranges(program)
    if ".text.hot_path" not in ranges:
        print("%s has no .text.hot_path section (linked without cmake/hot-text.ld)" % program)
        return 2
    with tempfile.TemporaryDirectory(prefix="genzov-hot-") as folder:
        executed = executed_functions(program, folder)
    text_start, text_end = ranges[".text"]
    hot_start, hot_end = ranges[".text.hot_path"]
    symbols = subprocess.run(["nm", "-C", "--defined-only", program], capture_output=True, text=True,
                             check=True).stdout
    outside = []
    for line in symbols.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] in "tTwW" and parts[2] in executed:
            address = int(parts[0], 16)
            if text_start <= address < text_end:
                outside.append((address, parts[2]))
    print("gathered start-up code: %d bytes (%d pages); %d functions ran" %
          (hot_end - hot_start, (hot_end - hot_start + 4095) // 4096, len(executed)))
    for address, name in sorted(set(outside)):
        print("outside: %#x %s" % (address, name))
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main())
