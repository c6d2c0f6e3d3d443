#!/usr/bin/env python3
"""Benchmark of genzov against the zlib floor and gzip -6 on generated property sources.

For every size it writes a deterministic property source (dotted keys, mixed
values, a few comments and blank lines, keys in random order), runs genzov on
it, and the zlib floor (bench/floor/zlib_floor.c: one zlib stream at level 6,
its MD5, written out) and gzip -6 on the bytes genzov compresses (the records
"key=value\\0" in key order), and reports wall time and peak memory. A start-up
case times a run on three properties against a static program that only
creates one file (bench/floor/create_floor.c) and gzip -6 on a tiny file, and a
batch case packs a thousand such files one per process with xargs -P2 beside
gzip -6 -k doing the same. It reports figures only;
it fails only when genzov fails or writes a container that does not hold the
expected records.

Usage: python3 bench/run_bench.py [--genzov PATH] [--sizes 10000,100000,1000000]
                                  [--large] [--line-bytes N] [--comments F]
                                  [--duplicates F] [--repeat N] [--seed N]
                                  [--startup-runs N] [--batch-files N] [--batch-rounds N]
                                  [--plot PNG] [--keep DIR]
"""

import argparse
import hashlib
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_GENZOV = os.path.join(ROOT, "build-bench", "genzov")

WORDS = """
app audio axis back band base beam bias blend bloom blur bone bound box brush
buffer bus cache camera cap cell chain channel clip cloud code color core count
cull curve data decal delay depth detail device dir disk dock draw edge effect
emit engine entry env event face fade field file fill filter flag flow fog font
frame gain gamma glow grid group hint host hud icon image index input item join
key lag layer level light limit line link load lock log loop lod map mask mesh
menu mesh mip mode model motion mouse net node noise offset opt order page pan
part path peer pitch pixel player pool port post pose quad quality queue rate
ray realm region render rig ring role root rule scale scene screen seed shader
shadow shape size skin sky slot sound space speed sprite stage state step
stream style sun sync tab task temp tex text theme tile time tone tool track
trail tree ui unit user value vert view voice volume wave wind window world zone
""".split()

VALUE_WORDS = """
low medium high ultra auto none default linear nearest cubic fast slow left
right center top bottom red green blue black white dark light on off primary
secondary local remote stereo mono alpha beta stable debug release
""".split()

PATH_DIRS = "assets data res cfg textures sounds maps fonts shaders ui models".split()
PATH_EXTS = "png ogg dat cfg ttf glsl json bin".split()


def make_key(rng):
    parts = [rng.choice(WORDS) for _ in range(rng.choice((2, 3, 3, 3, 4, 4)))]
    key = ".".join(parts)
    roll = rng.random()
    if roll < 0.50:
        key += "_%d" % rng.randrange(1000)
    elif roll < 0.60:
        key += "%d" % rng.randrange(10)
    return key


def make_value(rng):
    roll = rng.random()
    if roll < 0.30:
        return str(rng.randrange(-500, 100000))
    if roll < 0.45:
        return "%.2f" % rng.uniform(0, 100)
    if roll < 0.63:
        return rng.choice(VALUE_WORDS)
    if roll < 0.75:
        return rng.choice(("true", "false", "yes", "no"))
    if roll < 0.88:
        return "%s/%s.%s" % (rng.choice(PATH_DIRS), rng.choice(WORDS), rng.choice(PATH_EXTS))
    if roll < 0.94:
        return "%d.%d.%d" % (rng.randrange(4), rng.randrange(20), rng.randrange(100))
    return "%s %s" % (rng.choice(VALUE_WORDS), rng.choice(WORDS))


def parse_line(line):
    """The property a source line sets, as genzov reads it, or None."""
    text = line.split(b"\n", 1)[0].split(b"#", 1)[0]
    key, equals, value = text.partition(b"=")
    if not equals:
        return None
    key = key.strip(b" \t")
    value = value.strip(b" \t")
    if not key or not value:
        return None
    return key, value


def generate(count, seed):
    """The source text of count property lines, and the payload genzov compresses."""
    rng = random.Random(seed)
    lines = [b"# generated property source, %d properties\n" % count,
             b"name = bench_%d\n" % count, b"vendor = genzov bench\n", b"type = properties\n"]
    properties = {}
    for i in range(count - 3):
        if rng.random() < 0.01:
            lines.append(b"\n" if rng.random() < 0.5 else
                         b"# section %s\n" % rng.choice(WORDS).encode())
        key = make_key(rng)
        value = make_value(rng)
        roll = rng.random()
        if roll < 0.95:
            line = "%s = %s\n" % (key, value)
        elif roll < 0.98:
            line = "%s=%s\n" % (key, value)
        else:
            line = "\t%s  =  %s   # note\n" % (key, value)
        lines.append(line.encode())
    source = b"".join(lines)
    for line in lines:
        parsed = parse_line(line)
        if parsed is not None:
            properties[parsed[0]] = parsed[1]
    payload = b"".join(b"%s=%s\0" % (k, properties[k]) for k in sorted(properties))
    return source, payload, len(properties)



def make_shaped_key(rng, length):
    """A dotted key of about length bytes, ending in a number."""
    suffix = "_%d" % rng.randrange(1000000)
    parts = []
    size = len(suffix)
    while size < length:
        word = rng.choice(WORDS)
        parts.append(word)
        size += len(word) + 1
    key = ".".join(parts)[:max(1, length - len(suffix))]
    return key.rstrip(".") + suffix


def make_shaped_value(rng, length):
    """A value of about length bytes: a number, words or a path."""
    roll = rng.random()
    if roll < 0.3 or length <= 6:
        value = str(rng.randrange(10 ** max(1, min(length, 18))))
    elif roll < 0.6:
        value = "%s/%s" % (rng.choice(PATH_DIRS), rng.choice(WORDS))
        while len(value) < length:
            value += "/" + rng.choice(WORDS)
    else:
        value = rng.choice(VALUE_WORDS)
        while len(value) < length:
            value += " " + rng.choice(VALUE_WORDS + WORDS)
    return value[:length].rstrip() or "0"


def generate_shaped(count, seed, line_bytes, comments, duplicates):
    """Like generate, with about line_bytes bytes a property line, a comment or
    blank line after a fraction comments of the lines, and a fraction duplicates
    of the lines setting a key again (0: every key is new)."""
    rng = random.Random(seed)
    lines = [b"name = bench_%d\n" % count, b"vendor = genzov bench\n", b"type = properties\n"]
    properties = {b"name": b"bench_%d" % count, b"vendor": b"genzov bench", b"type": b"properties"}
    keys = []
    # "key = value\n": four bytes besides key and value, the key taking about 60 %.
    body = max(2, line_bytes - 4)
    for _ in range(count - 3):
        if comments and rng.random() < comments:
            lines.append(b"\n" if rng.random() < 0.5 else b"# section %s\n" % rng.choice(WORDS).encode())
        key_length = max(1, int(round(body * 0.6 + rng.uniform(-0.15, 0.15) * body)))
        value_length = max(1, body - key_length)
        if keys and duplicates and rng.random() < duplicates:
            key = rng.choice(keys)
        else:
            key = make_shaped_key(rng, key_length).encode()
            while key in properties:
                key = make_shaped_key(rng, key_length).encode()
            keys.append(key)
        value = make_shaped_value(rng, value_length).encode()
        properties[key] = value
        lines.append(b"%s = %s\n" % (key, value))
    source = b"".join(lines)
    payload = b"".join(b"%s=%s\0" % (k, properties[k]) for k in sorted(properties))
    return source, payload, len(properties)


# Runs one program and prints "status wall_seconds maxrss_kib". It runs in a
# fresh, small interpreter because a child's ru_maxrss also counts the memory
# of the process it was forked from, up to its exec: forked from this script,
# which holds the generated data, every child would seem to use that much.
# A plain fork (not vfork or posix_spawn, which share all of the parent's
# memory) keeps that floor to the interpreter's own few MiB, printed as the
# launcher floor.
LAUNCHER = r"""
import os, sys, time
cwd, out, err = sys.argv[1:4]
argv = sys.argv[4:]
start = time.perf_counter()
pid = os.fork()
if pid == 0:
    try:
        os.chdir(cwd)
        fd = os.open(os.devnull, os.O_RDONLY)
        os.dup2(fd, 0)
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 1)
        fd = os.open(err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 2)
        os.execv(argv[0], argv)
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
wall = time.perf_counter() - start
print(os.waitstatus_to_exitcode(status), repr(wall), usage.ru_maxrss)
"""


def build_floors(workdir):
    """Compiles the two floor programs and the peak launcher with the C compiler
    (cc, or $CC) into workdir; returns (zlib floor, create-one-file floor,
    peak launcher)."""
    cc = os.environ.get("CC", "cc")
    zlib_floor = os.path.join(workdir, "zlib_floor")
    create_floor = os.path.join(workdir, "create_floor")
    peak_of = os.path.join(workdir, "peak_of")
    floor_dir = os.path.join(HERE, "floor")
    subprocess.run([cc, "-O2", "-o", zlib_floor, os.path.join(floor_dir, "zlib_floor.c"), "-lz", "-lmd"], check=True)
    subprocess.run([cc, "-O2", "-static", "-o", create_floor, os.path.join(floor_dir, "create_floor.c")], check=True)
    subprocess.run([cc, "-O2", "-static", "-o", peak_of, os.path.join(floor_dir, "peak_of.c")], check=True)
    return zlib_floor, create_floor, peak_of


def run_child(argv, cwd=".", stdout=os.devnull, stderr=os.devnull):
    """Runs argv; returns (exit status, wall seconds, peak RSS in bytes)."""
    launcher = subprocess.run([sys.executable, "-S", "-I", "-c", LAUNCHER, cwd, stdout, stderr] + argv,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True)
    status, wall, maxrss = launcher.stdout.split()
    # ru_maxrss is in KiB on Linux.
    return int(status), float(wall), int(maxrss) * 1024


def check_container(path, payload):
    """Problems found in the container at path, as a list of texts."""
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if len(data) < 36 + 40 + 12:
        return ["container is only %d bytes" % len(data)]
    if not data.startswith(b"Uniform Plim File Format 1.00"):
        problems.append("bad identification")
    (rest,) = struct.unpack_from("<I", data, 32)
    if rest != len(data) - 36:
        problems.append("header length %d, file has %d after the header" % (rest, len(data) - 36))
    tag, check, body, csize, zero = struct.unpack_from("<5I", data, 36)
    digest = data[56:72]
    (plain_size,) = struct.unpack_from("<I", data, 72)
    if tag != 0x00564F5A or check != (~tag & 0xFFFFFFFF) or body != 28 + csize or zero != 0:
        problems.append("bad properties chunk header")
    compressed = data[76:76 + csize]
    if hashlib.md5(compressed).digest() != digest:
        problems.append("MD5 of the compressed bytes does not match")
    if plain_size != len(payload):
        problems.append("payload size field %d, expected %d" % (plain_size, len(payload)))
    try:
        plain = zlib.decompress(compressed)
    except zlib.error as error:
        problems.append("zlib: %s" % error)
    else:
        if plain != payload:
            problems.append("decompressed records differ from the expected payload")
    end = data[76 + csize:]
    if end != struct.pack("<3I", 0x00444E45, ~0x00444E45 & 0xFFFFFFFF, 0):
        problems.append("bad end chunk")
    return problems


STARTUP_SOURCE = b"name = a\nvendor = b\ntype = c\n"
STARTUP_PAYLOAD = b"name=a\0type=c\0vendor=b\0"


def spawn_wall(argv, cwd, stdout_path=None):
    """Wall seconds of one run of argv, from spawn to reaping; standard output goes
    to stdout_path (created or truncated by the child, as a shell redirection does)
    or is discarded."""
    null = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
        if stdout_path is not None:
            actions[1] = (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        here = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
            _, status = os.waitpid(pid, 0)
            wall = time.perf_counter() - start
        finally:
            os.chdir(here)
    finally:
        os.close(null)
    return os.waitstatus_to_exitcode(status), wall


def startup_peak(peak_of, argv, cwd, runs=11):
    """Median peak resident KiB of argv over a few runs, started from the small
    static launcher so that the figure is the program's own."""
    peaks = []
    for _ in range(runs):
        done = subprocess.run([peak_of] + argv, cwd=cwd, stdout=subprocess.PIPE, check=True)
        status, peak = done.stdout.split()
        if int(status) != 0:
            return None
        peaks.append(int(peak))
    return statistics.median(peaks)


def startup_case(genzov, gzip, create_floor, peak_of, workdir, runs):
    """Times genzov on three properties against gzip -6 -c on a tiny file, in
    alternating pairs; prints one row for a fresh output and one for an output
    that is already there. gzip writes its output into a file of its own, so in
    both rows each program creates or replaces one small file. Returns False when
    a run failed."""
    with open(os.path.join(workdir, "startup.txt"), "wb") as f:
        f.write(STARTUP_SOURCE)
    with open(os.path.join(workdir, "startup.bin"), "wb") as f:
        f.write(STARTUP_PAYLOAD)
    output = os.path.join(workdir, "startup.zov")
    gzip_output = os.path.join(workdir, "startup.gz")
    genzov_argv = [genzov, "-ostartup.zov", "startup.txt"]
    gzip_argv = [gzip, "-6", "-c", "startup.bin"]
    floor_output = os.path.join(workdir, "startup.floor")
    floor_argv = [create_floor, "startup.floor"]
    rows = []
    for fresh in (True, False):
        g_walls, z_walls, f_walls = [], [], []
        for run in range(runs + 10):
            if fresh:
                for path in (output, gzip_output, floor_output):
                    if os.path.exists(path):
                        os.remove(path)
            status, g_wall = spawn_wall(genzov_argv, workdir)
            if status != 0 or not os.path.isfile(output):
                print("genzov failed on the start-up source (exit %d)" % status)
                return False
            status, z_wall = spawn_wall(gzip_argv, workdir, gzip_output)
            if status != 0:
                print("gzip failed on the start-up payload (exit %d)" % status)
                return False
            status, f_wall = spawn_wall(floor_argv, workdir)
            if status != 0:
                print("the create-one-file floor failed (exit %d)" % status)
                return False
            # The first runs warm the caches and are not counted.
            if run >= 10:
                g_walls.append(g_wall)
                z_walls.append(z_wall)
                f_walls.append(f_wall)
        floor_ratios = [g / f for g, f in zip(g_walls, f_walls)]
        gzip_ratios = [g / z for g, z in zip(g_walls, z_walls)]
        rows.append(("3 properties, %s output" % ("fresh" if fresh else "existing"),
                     "%.3f" % (statistics.median(g_walls) * 1000), "%.3f" % (statistics.median(f_walls) * 1000),
                     "%.3f" % (statistics.median(z_walls) * 1000), "%.2f" % statistics.median(floor_ratios),
                     "%.2f" % statistics.median(gzip_ratios),
                     "%.2f" % statistics.median([z / f for z, f in zip(z_walls, f_walls)])))
    print()
    print("start-up: %d alternating triples after 10 unmeasured, median wall (posix_spawn to reaping);"
          " ratios are medians of the triples' ratios" % runs)
    print_table(("case", "genzov ms", "floor ms", "gzip -6 -c ms", "genzov/floor", "genzov/gzip", "gzip/floor"),
                rows)
    # Every resident page of a short run was mapped and is unmapped again at its
    # end; with two runs at once on the same files that work is shared and costs more.
    peaks = [startup_peak(peak_of, argv, workdir) for argv in (genzov_argv, floor_argv, [gzip, "-6", "-k", "-f",
                                                                                       "startup.bin"])]
    if None not in peaks:
        print("peak resident KiB of one run (median of 11): genzov %d, floor %d, gzip -6 -k -f %d" % tuple(peaks))
    return True


def run_batch(argv, names, cwd):
    """Wall and CPU seconds (user + system of the children) of one xargs batch."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, input=names, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return done.returncode, wall, cpu


def batch_case(genzov, gzip, workdir, files, rounds):
    """Packs files three-property sources one per process with xargs -P2 (no
    shell), against gzip -6 -k on the same files, in rounds of random order;
    prints one row for fresh outputs (removed before each batch) and one for
    outputs already there. Returns False when a batch failed."""
    xargs = shutil.which("xargs")
    if xargs is None:
        print("xargs not found: no batch case")
        return True
    folder = os.path.join(workdir, "batch")
    os.makedirs(folder, exist_ok=True)
    names = []
    for i in range(files):
        name = "s%05d.txt" % i
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"name=game%05d\nvendor=acme\ntype=demo\n" % i)
        names.append(name)
    listed = ("\n".join(names) + "\n").encode()
    commands = {
        "genzov": [xargs, "-P2", "-I{}", genzov, "-o{}.zov", "{}"],
        "gzip": [xargs, "-P2", "-I{}", gzip, "-6", "-k", "-f", "{}"],
    }
    rng = random.Random(1)
    rows = []
    for fresh in (True, False):
        walls = {k: [] for k in commands}
        cpus = {k: [] for k in commands}
        for _ in range(rounds):
            order = list(commands)
            rng.shuffle(order)
            for kind in order:
                if fresh:
                    for name in names:
                        for ext in (".zov", ".gz"):
                            path = os.path.join(folder, name + ext)
                            if os.path.exists(path):
                                os.remove(path)
                # The last batch's files go to disk before this one starts, and
                # the journal's own work after a sync settles, so that neither
                # program pays for the other's writes.
                os.sync()
                time.sleep(0.3)
                status, wall, cpu = run_batch(commands[kind], listed, folder)
                if status != 0:
                    print("%s failed in the batch case (xargs exit %d)" % (kind, status))
                    return False
                walls[kind].append(wall)
                cpus[kind].append(cpu)
        wall_ratios = [g / z for g, z in zip(walls["genzov"], walls["gzip"])]
        cpu_ratios = [g / z for g, z in zip(cpus["genzov"], cpus["gzip"])]
        rows.append(("%d files, %s outputs" % (files, "fresh" if fresh else "existing"),
                     "%.3f" % statistics.median(walls["genzov"]), "%.3f" % statistics.median(walls["gzip"]),
                     "%.3f" % statistics.median(wall_ratios), "%.2f-%.2f" % (min(wall_ratios), max(wall_ratios)),
                     "%.3f" % statistics.median(cpu_ratios)))
    print()
    print("batch: one process per three-property file with xargs -P2, %d rounds in random order;"
          " ratios are medians of the rounds' ratios (CPU: user + system of the children)" % rounds)
    print_table(("case", "genzov wall s", "gzip -6 -k wall s", "genzov/gzip", "round ratios",
                 "genzov/gzip CPU"), rows)
    return True


def print_table(header, rows):
    table = [header] + list(rows)
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for i, row in enumerate(table):
        print("  ".join(cell.rjust(widths[j]) for j, cell in enumerate(row)))
        if i == 0:
            print("  ".join("-" * w for w in widths))


def write_plot(path, rows):
    """Time and memory against the number of properties, as a PNG; a note instead
    when matplotlib is missing."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("plot skipped: %s cannot import matplotlib (Debian: apt-get install python3-matplotlib,"
              " for /usr/bin/python3)" % sys.executable)
        return
    counts = [r["count"] for r in rows]
    figure, (times, memory) = plt.subplots(1, 2, figsize=(11, 4.5))
    times.plot(counts, [r["g_wall"] for r in rows], "o-", label="genzov")
    times.plot(counts, [r["z_wall"] for r in rows], "s--", label="gzip -6")
    times.set_ylabel("wall time (s)")
    memory.plot(counts, [r["g_peak"] / 1048576.0 for r in rows], "o-", label="genzov peak")
    memory.plot(counts, [r["source"] / 1048576.0 for r in rows], ":", label="source size")
    memory.set_ylabel("MiB")
    for axes in (times, memory):
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.set_xlabel("properties")
        axes.grid(True, which="both", alpha=0.3)
        axes.legend()
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    print("plot written to %s" % path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--genzov", default=DEFAULT_GENZOV, help="program to measure")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="property counts, comma-separated")
    parser.add_argument("--large", action="store_true", help="add 10^7 properties (a few hundred MB of source)")
    parser.add_argument("--line-bytes", type=int, default=0,
                        help="about this many bytes a property line (default: the standard mix, about 29)")
    parser.add_argument("--comments", type=float, default=None,
                        help="with --line-bytes: fraction of lines followed by a comment or blank line (default 0)")
    parser.add_argument("--duplicates", type=float, default=None,
                        help="with --line-bytes: fraction of lines that set an earlier key again (default 0)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per program and size (best wall time kept)")
    parser.add_argument("--seed", type=int, default=20240611, help="seed of the generated sources")
    parser.add_argument("--startup-runs", type=int, default=200, help="pairs of the start-up case (0: none)")
    parser.add_argument("--batch-files", type=int, default=1000, help="files of the batch case (0: none)")
    parser.add_argument("--batch-rounds", type=int, default=5, help="rounds of the batch case")
    parser.add_argument("--plot", metavar="PNG", help="also draw time and memory against size into PNG")
    parser.add_argument("--keep", metavar="DIR", help="write the files to DIR and keep them")
    args = parser.parse_args()

    genzov = os.path.abspath(args.genzov)
    if not os.access(genzov, os.X_OK):
        sys.exit("genzov not found at %s (build it, or pass --genzov)" % genzov)
    gzip = shutil.which("gzip")
    if gzip is None:
        sys.exit("gzip not found")
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    if args.large and 10000000 not in sizes:
        sizes.append(10000000)
    repeat = max(1, args.repeat)
    shaped = args.line_bytes > 0
    if not shaped and (args.comments is not None or args.duplicates is not None):
        sys.exit("--comments and --duplicates shape the input of --line-bytes")
    comments = args.comments or 0.0
    duplicates = args.duplicates or 0.0

    if args.keep:
        workdir = os.path.abspath(args.keep)
        os.makedirs(workdir, exist_ok=True)
    else:
        workdir = tempfile.mkdtemp(prefix="genzov-bench-")

    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print("cores: %s (usable by this process: %s)" % (os.cpu_count(), usable))
    print("genzov: %s" % genzov)
    zlib_floor, create_floor, peak_of = build_floors(workdir)
    print("floor:  zlib_floor payload payload.floor (bench/floor/zlib_floor.c)")
    print("gzip:   %s -6 -c payload > payload.gz" % gzip)
    if shaped:
        print("input:  about %d bytes a line, comments %.3g, duplicates %.3g" % (args.line_bytes, comments, duplicates))
    else:
        print("input:  standard mix (comments, blank lines, some duplicate keys)")
    print("runs:   best wall time of %d; peak = largest ru_maxrss of those runs" % repeat)
    true = shutil.which("true")
    if true:
        print("launcher floor: %.1f MiB (peak reported for %s)" % (run_child([true])[2] / 1048576.0, true))
    print()

    rows = []
    failed = False
    try:
        for count in sizes:
            if shaped:
                source, payload, distinct = generate_shaped(count, args.seed + count, args.line_bytes, comments,
                                                            duplicates)
            else:
                source, payload, distinct = generate(count, args.seed + count)
            # genzov runs in workdir with relative names: an argument that starts
            # with '/' would be taken for an option.
            source_name = "source_%d.txt" % count
            output_name = "out_%d.zov" % count
            source_path = os.path.join(workdir, source_name)
            payload_path = os.path.join(workdir, "payload_%d.bin" % count)
            output_path = os.path.join(workdir, output_name)
            stderr_path = os.path.join(workdir, "stderr_%d.txt" % count)
            with open(source_path, "wb") as f:
                f.write(source)
            with open(payload_path, "wb") as f:
                f.write(payload)
            source_size = len(source)
            payload_size = len(payload)
            del source

            g_walls, g_peaks, z_walls, f_walls = [], [], [], []
            gzip_output = payload_path + ".gz"
            floor_output = payload_path + ".floor"
            for run in range(repeat):
                for path in (output_path, gzip_output, floor_output):
                    if os.path.exists(path):
                        os.remove(path)
                status, wall, peak = run_child([genzov, "-o" + output_name, source_name], cwd=workdir,
                                               stderr=stderr_path)
                if status != 0 or not os.path.isfile(output_path):
                    # Messages go to stdout with the listing: run once more to show them.
                    again = subprocess.run([genzov, "-o" + output_name, source_name], cwd=workdir,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.STDOUT)
                    with open(stderr_path, "rb") as err:
                        messages = err.read().decode(errors="replace").strip()
                    messages += " | " + again.stdout[-400:].decode(errors="replace").strip()
                    print("genzov failed on %d properties (exit %d): %s" % (count, status, messages))
                    failed = True
                    break
                if run == 0:
                    problems = check_container(output_path, payload)
                    if problems:
                        print("container for %d properties is wrong: %s" % (count, "; ".join(problems)))
                        failed = True
                        break
                g_walls.append(wall)
                g_peaks.append(peak)
                # gzip writes its output into a file, as genzov writes its container.
                status, wall, _ = run_child([gzip, "-6", "-c", payload_path], stdout=gzip_output)
                if status != 0:
                    print("gzip failed on %d properties (exit %d)" % (count, status))
                    failed = True
                    break
                z_walls.append(wall)
                status, wall, _ = run_child([zlib_floor, payload_path, floor_output])
                if status != 0:
                    print("the zlib floor failed on %d properties (exit %d)" % (count, status))
                    failed = True
                    break
                f_walls.append(wall)
            if len(f_walls) < repeat:
                continue
            rows.append(dict(count=count, distinct=distinct, source=source_size, payload=payload_size,
                             zov=os.path.getsize(output_path), g_wall=min(g_walls),
                             g_peak=max(g_peaks), z_wall=min(z_walls), f_wall=min(f_walls)))
            del payload
            if not args.keep:
                for path in (source_path, payload_path, output_path, gzip_output, floor_output):
                    if os.path.exists(path):
                        os.remove(path)

        mib = 1024.0 * 1024.0
        table = []
        for r in rows:
            table.append(("%d" % r["count"], "%d" % r["source"], "%.3f" % r["g_wall"], "%.1f" % (r["g_peak"] / mib),
                          "%.2f" % (r["g_peak"] / r["source"]), "%.3f" % r["f_wall"], "%.3f" % r["z_wall"],
                          "%.2f" % (r["g_wall"] / r["f_wall"]), "%.2f" % (r["g_wall"] / r["z_wall"])))
        print_table(("properties", "source bytes", "genzov wall s", "genzov peak MiB", "peak/source",
                     "floor wall s", "gzip -6 wall s", "genzov/floor", "genzov/gzip"), table)
        if rows:
            print()
            print("distinct keys, payload bytes and container bytes:")
            for r in rows:
                print("  %d lines: %d distinct keys, payload %d bytes (%.1f B/line of source), container %d bytes,"
                      " %.1f ns a property" % (r["count"], r["distinct"], r["payload"], r["source"] / r["count"],
                                               r["zov"], r["g_wall"] / r["count"] * 1e9))
        if args.startup_runs > 0 and not startup_case(genzov, gzip, create_floor, peak_of, workdir, args.startup_runs):
            failed = True
        if args.batch_files > 0 and not batch_case(genzov, gzip, workdir, args.batch_files, max(1, args.batch_rounds)):
            failed = True
        if args.plot and rows:
            print()
            write_plot(args.plot, rows)
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
