"""The differential check of zovlint against genzov, over any set of sources.

For each source, a line is read as a person reads it (any of CR LF, CR and LF ends a
line; the byte-order mark is invisible; a '#' after a blank that follows the value
starts a comment) and compared with what genzov stores (its listing) and what
zovlint reports (its JSON findings):
  - a property genzov stores that no line says as written is named in a finding;
  - a line that says key = value which genzov does not store so, and a line that
    holds text genzov ignores, carries a finding;
  - the last line that says a key, stored as written, carries none but
    duplicate-key.

Run on its own: python3 zovlint_differential.py GENZOV ZOVLINT FILE... (or
--find DIR... to take the configuration files below those folders).
"""

import collections
import json
import os
import re
import subprocess
import sys
import tempfile

BLANKS = b" \t"
BOM = b"\xef\xbb\xbf"
COMMENT = re.compile(rb"[ \t]#")
DIRECTIVE = re.compile(rb"^[ \t]*#[ \t]*zovlint:[ \t]*disable=")
LINE_END = re.compile(rb"\r\n|\r|\n")
CONFIG_SUFFIXES = (".conf", ".ini", ".properties", ".cfg", ".cnf", ".rc", ".config", ".defaults", ".desktop",
                   ".service", ".socket", ".timer", ".target", ".theme", ".rules", ".types", ".list", ".txt")


def quoted(text):
    """A key or value as zovlint's messages show it."""
    out = []
    at = 0
    while at < len(text):
        byte = text[at]
        length = utf8_length(text, at)
        if byte == 0x5C:
            out.append("\\\\")
        elif length == 0 or byte < 0x20 or byte == 0x7F or text[at:at + 3] == BOM:
            out.append("\\x%02X" % byte)
            length = 1
        else:
            out.append(text[at:at + length].decode())
        at += length
    return "".join(out)


def utf8_length(text, at):
    for length in (1, 2, 3, 4):
        try:
            text[at:at + length].decode()
            return length
        except UnicodeDecodeError:
            continue
    return 0


def human_lines(data):
    """(genzov line number, what the line says) for each line a person sees:
    ("says", key, value), ("ignored", None, None) or ("nothing", None, None)."""
    if data.startswith(BOM):
        data = data[3:]
    data = data.split(b"\x1a", 1)[0]
    lines = []
    at = 0
    number = 1
    silenced = False
    for match in list(LINE_END.finditer(data)) + [None]:
        end = match.start() if match else len(data)
        line = data[at:end]
        if match or line:
            # The line after a silencing comment is left to that comment.
            said = ("nothing", None, None) if silenced else read_line(line.replace(BOM, b""))
            if BOM in line and said[0] == "says":
                # Unseen by a reader, the mark is part of what genzov stores.
                said = ("altered",) + said[1:]
            lines.append((number, said))
            silenced = bool(DIRECTIVE.match(line))
        if match:
            number += match.group().count(b"\n")
            at = match.end()
    return lines


def read_line(line):
    text = line.strip(BLANKS)
    if not text or text.startswith(b"#"):
        return ("nothing", None, None)
    if b"=" not in text:
        return ("ignored", None, None)
    key, value = text.split(b"=", 1)
    key = key.strip(BLANKS)
    value = value.strip(BLANKS)
    comment = COMMENT.search(value)
    if comment:
        value = value[:comment.start()].strip(BLANKS)
    if not key or not value:
        return ("ignored", None, None)
    return ("says", key, value)


def genzov_listing(genzov, source, scratch):
    output = os.path.join(scratch, "out.zov")
    # genzov takes an argument that begins with '/' for an option: the source is
    # named from the root folder instead.
    source = os.path.abspath(source)
    completed = subprocess.run([genzov, "-o" + output, os.path.relpath(source, "/")], capture_output=True,
                               timeout=120, cwd="/")
    stored = {}
    # The listing comes first; a message about the required keys may follow it.
    for row in completed.stdout.split(b"\n")[:-1]:
        if b" = " not in row:
            continue
        key, value = row.split(b" = ", 1)
        stored[key] = value
    if os.path.exists(output):
        os.remove(output)
    return stored


def zovlint_findings(zovlint, source, options):
    completed = subprocess.run([zovlint, "-f", "json", "-Wno-missing-required", "-Wno-no-properties", *options,
                                source],
                               capture_output=True, timeout=120)
    if completed.returncode == 2:
        raise OSError(completed.stderr.decode(errors="replace"))
    return [json.loads(row) for row in completed.stdout.decode().splitlines()]


class Tally:
    def __init__(self):
        self.files = 0
        self.not_text = 0
        self.lines = 0
        self.stored = 0
        self.changed = 0
        self.ignored = 0
        self.exact = 0
        self.by_check = collections.Counter()
        self.files_by_check = collections.Counter()
        self.faults = []

    def report(self):
        rows = ["files %d (not text: %d), lines %d, properties stored %d" %
                (self.files, self.not_text, self.lines, self.stored),
                "lines said otherwise than stored %d, ignored lines with text %d, lines stored as written %d" %
                (self.changed, self.ignored, self.exact),
                "faults %d" % len(self.faults)]
        for check, count in sorted(self.by_check.items()):
            rows.append("  %-17s %6d findings in %d files" % (check, count, self.files_by_check[check]))
        return "\n".join(rows)


def check_source(genzov, zovlint, source, scratch, tally, options=()):
    with open(source, "rb") as f:
        data = f.read()
    findings = zovlint_findings(zovlint, source, options)
    tally.files += 1
    for check in {f["check"] for f in findings}:
        tally.files_by_check[check] += 1
    for finding in findings:
        tally.by_check[finding["check"]] += 1
    if any(f["check"] == "not-text" for f in findings):
        tally.not_text += 1
        return
    stored = genzov_listing(genzov, source, scratch)
    tally.stored += len(stored)
    lines = human_lines(data)
    tally.lines += len(lines)
    marked = collections.defaultdict(set)
    # What a stored line may carry: a duplicate, and on a line over 1023 bytes what
    # genzov does to the parts after the first.
    tolerated = collections.defaultdict(set)
    for finding in findings:
        if finding["line"] is not None and finding["severity"] != "note":
            marked[finding["line"]].add(finding["check"])
            if finding["check"] in ("duplicate-key", "split-line") or finding["column"] > 1023:
                tolerated[finding["line"]].add(finding["check"])

    def fault(number, what):
        tally.faults.append("%s:%d: %s (findings: %s)" % (source, number, what, sorted(marked[number])))

    # Lines that share genzov's line (CR-only line ends) share its findings: only
    # a line of its own must be free of them.
    sharing = collections.Counter(number for number, _ in lines)
    last_sayer = {}
    for index, (number, (kind, key, value)) in enumerate(lines):
        if kind == "says":
            last_sayer[key] = index
    said_as_stored = {key for _, (kind, key, value) in lines if kind == "says" and stored.get(key) == value}
    for index, (number, (kind, key, value)) in enumerate(lines):
        if kind == "ignored":
            tally.ignored += 1
            if not marked[number]:
                fault(number, "an ignored line with text and no finding")
        elif kind == "altered":
            tally.changed += 1
            if not marked[number]:
                fault(number, "a line with a byte-order mark and no finding")
        elif kind == "says" and last_sayer[key] == index:
            if stored.get(key) == value:
                tally.exact += 1
                if sharing[number] == 1 and marked[number] - tolerated[number]:
                    fault(number, "a line stored as written with a finding")
            else:
                tally.changed += 1
                if not marked[number]:
                    fault(number, "%r = %r is stored as %r, with no finding" % (key, value, stored.get(key)))
    messages = "\n".join(f["message"] for f in findings)
    for key, value in stored.items():
        if key not in said_as_stored and "'%s = " % quoted(key) not in messages and \
                "'%s'" % quoted(key) not in messages:
            tally.faults.append("%s: stored %r = %r is said by no line and named by no finding" % (source, key, value))


def config_files(folders):
    """Every file below /etc (the machine's configuration), and below other folders
    the files named like configuration or text."""
    for folder in folders:
        every = os.path.abspath(folder) == "/etc"
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(root, name)
                if not (every or name.endswith(CONFIG_SUFFIXES)) or not os.path.isfile(path) or os.path.islink(path):
                    continue
                if os.access(path, os.R_OK):
                    yield path


def main(argv):
    if len(argv) < 3:
        print("usage: %s GENZOV ZOVLINT (SOURCE... | --find FOLDER...)" % argv[0], file=sys.stderr)
        return 2
    # The programs run in a scratch folder: a relative path would name nothing there.
    genzov, zovlint, rest = os.path.abspath(argv[1]), os.path.abspath(argv[2]), argv[3:]
    for program in (genzov, zovlint):
        if not os.access(program, os.X_OK):
            print("%s: cannot run %s" % (argv[0], program), file=sys.stderr)
            return 2
    sources = list(config_files(rest[1:])) if rest and rest[0] == "--find" else rest
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        for source in sources:
            # Only a source that cannot be read is passed over; a program that
            # cannot be run is a failure, never a clean result.
            try:
                with open(source, "rb"):
                    pass
            except OSError as error:
                print("skipped %s: %s" % (source, error), file=sys.stderr)
                continue
            check_source(genzov, zovlint, source, scratch, tally)
    print(tally.report())
    for row in tally.faults[:50]:
        print("FAULT", row)
    return 1 if tally.faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
