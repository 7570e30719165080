#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the floor, vistrel-dump and the peers side by side on every benchmark
picture and prints a table of medians, ratios and peak memory.

    compare.py BUILD [--rounds N] [--only SUBSTRING] [--out FILE]
                     [--callgrind] [--startup-runs N] [--dump PATH] [--before PATH]

Every run is a whole process, its output sent to /dev/null (pcxtoppm's PPM
included). For each file, one warm-up run of every program (the file then
sits in the page cache for all of them), then N rounds in which every
program runs once, the order turning by one place each round so that none
always goes first. Peak memory is /usr/bin/time's %M of one more run.

Columns: vistrel's time over the floor's and over each peer's (below 1:
vistrel is faster), each the median of the rounds' own ratios (the two ran in
the same round, under the same load); with --callgrind also the instructions a pixel of
vistrel-dump and of the floor, whole process (valgrind --tool=callgrind,
dynamic linker and start-up included), which machine load does not move.
Callgrind takes about two seconds per megapixel and program; its runs go
first, --callgrind-jobs at a time (default 4), none beside the timed rounds.

The start-up line: a missing file's whole run, vistrel-dump against the
floor and /bin/true, --startup-runs alternating runs each (0 leaves it out).

--before OLD_DUMP runs an older vistrel-dump in the same rounds and adds its
median time and its time over the new one's, so that a change is measured
under one load; with --callgrind also its instructions a pixel.

The goals, per file (the last column names the ones missed):
  floor    a 4000 x 3000 file at most 1.3 x the floor (24-bit PCX 1.5 x,
           raw 24-bit BMP and TGA 0.9 x); a GIF at most 1.3 x at any size
  peer     a 4000 x 3000 file at most 1/1.5 of every peer that reads it; a
           640 x 480 file at most the time of the fastest peer that reads it
  instr    with --callgrind, 4000 x 3000: GIF 256 / 16 / 2 colours at most
           19 / 8.8 / 8.6 instructions a pixel, raw 24-bit BMP and TGA at most 4
  memory   peak memory at most the packed DIB + the device bitmap + 8 MiB
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1024 * 1024
PEERS = ["stb", "giflib", "pcxtoppm"]


def run_once(argv):
    """Wall time in ms of one whole process, and its exit code."""
    t0 = time.perf_counter_ns()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.wait()
    return (time.perf_counter_ns() - t0) / 1e6, p.returncode


def peak_kib(argv):
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "/dev/stdout", "--"] + argv,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lines = r.stdout.strip().splitlines()
    try:
        return int(lines[-1])
    except (IndexError, ValueError):
        return None


def instructions(argv):
    """Instructions of the whole process under callgrind, or None."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    r = subprocess.run([valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    m = re.search(r"Collected\s*:\s*([0-9]+)", r.stderr)
    return int(m.group(1)) if m else None


def dump_fields(dump, path):
    out = subprocess.run([dump, path], stdout=subprocess.PIPE, text=True).stdout
    return dict(re.findall(r"(\w+)=(\S*)", out))


def goal_bytes(fields):
    """Packed DIB (header, colour table, pixels) + device bitmap + 8 MiB."""
    try:
        w, h = int(fields["width"]), abs(int(fields["height"]))
        colors, bits = int(fields["colors"]), int(fields["bits"])
        image = int(fields["sizeimage"])
    except (KeyError, ValueError):
        return None
    if colors == 0 and bits <= 8:
        colors = 1 << bits
    return 40 + 4 * colors + image + w * h * 4 + 8 * MIB


def pixels_of(fields):
    try:
        return int(fields["width"]) * abs(int(fields["height"]))
    except (KeyError, ValueError):
        return None


def programs_for(build, dump, before, path):
    """The programs that may read path, by name, floor and vistrel first."""
    lower = os.path.basename(path).lower()
    progs = [("floor", [os.path.join(build, "bench", "bench-floor"), path]),
             ("vistrel", [dump, path])]
    if before:
        progs.append(("before", [before, path]))
    stb = os.path.join(build, "bench", "peer-stb")
    gif = os.path.join(build, "bench", "peer-giflib")
    if os.path.exists(stb) and not lower.endswith(".pcx"):
        progs.append(("stb", [stb, path]))
    if os.path.exists(gif) and lower.endswith(".gif"):
        progs.append(("giflib", [gif, path]))
    pcxtoppm = shutil.which("pcxtoppm")
    if pcxtoppm and lower.endswith(".pcx"):
        progs.append(("pcxtoppm", [pcxtoppm, path]))
    return progs


def floor_goal(name):
    if name.startswith(("bmp24-", "tga24-")):
        return 0.9
    if name.startswith("pcx24-"):
        return 1.5
    return 1.3


def instr_goal(name):
    for prefix, goal in (("gif256-", 19.0), ("gif16-", 8.8), ("gif2-", 8.6),
                         ("bmp24-", 4.0), ("tga24-", 4.0)):
        if name.startswith(prefix):
            return goal
    return None


def timed_rounds(progs, rounds):
    """Every program's time of every round, by label."""
    times = {label: [] for label, _ in progs}
    for r in range(rounds):
        k = r % len(progs)
        for label, argv in progs[k:] + progs[:k]:
            ms, _ = run_once(argv)
            times[label].append(ms)
    return times


def medians(times):
    return {label: statistics.median(v) for label, v in times.items()}


def paired(times, a, b):
    """The median of a's time over b's, round by round: both ran in the same
    round, under the same load, so this moves less than a ratio of medians."""
    return statistics.median(x / y for x, y in zip(times[a], times[b]))


def startup_line(build, dump, before, runs):
    missing = os.path.join(build, "bench", "no-such-picture.bmp")
    progs = [("vistrel", [dump, missing]),
             ("floor", [os.path.join(build, "bench", "bench-floor"), missing]),
             ("true", ["/bin/true"])]
    if before:
        progs.append(("before", [before, missing]))
    med = medians(timed_rounds(progs, runs))
    return (f"start-up, a missing file, median of {runs}: vistrel-dump {med['vistrel']:.2f} ms, " +
            (f"before {med['before']:.2f} ms, " if before else "") +
            f"floor {med['floor']:.2f} ms, /bin/true {med['true']:.2f} ms")


def settled_copies(build, dump, before):
    """The build's programs and both vistrel-dumps copied into a new folder
    laid out as BUILD is, and the copies' dump and before paths. A program
    just written by the linker ran 5-10 % slower than a copy of the very same
    bytes, so that a build made a minute ago looked slower than an old one:
    timed from copies made alike, the same build beside itself is even."""
    tools = tempfile.mkdtemp(prefix="vistrel-compare.")
    os.mkdir(os.path.join(tools, "bench"))
    for name in ("bench-floor", "peer-stb", "peer-giflib"):
        if os.path.exists(os.path.join(build, "bench", name)):
            shutil.copy2(os.path.join(build, "bench", name), os.path.join(tools, "bench", name))
    shutil.copy2(dump, os.path.join(tools, "vistrel-dump"))
    if before:
        shutil.copy2(before, os.path.join(tools, "before-dump"))
    return tools, os.path.join(tools, "vistrel-dump"), os.path.join(tools, "before-dump") if before else ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--only", default="")
    ap.add_argument("--out", default="")
    ap.add_argument("--callgrind", action="store_true",
                    help="add instructions a pixel of vistrel-dump and the floor (slow)")
    ap.add_argument("--callgrind-jobs", type=int, default=4,
                    help="callgrind runs at a time, all before the timed rounds")
    ap.add_argument("--startup-runs", type=int, default=101)
    ap.add_argument("--dump", default="", help="another vistrel-dump to measure (default BUILD's)")
    ap.add_argument("--before", default="", help="an older vistrel-dump to run beside it")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    dump = os.path.abspath(args.dump) if args.dump else os.path.join(build, "vistrel-dump")
    before = os.path.abspath(args.before) if args.before else ""
    pictures = os.path.join(build, "bench", "pictures")
    files = sorted(f for f in os.listdir(pictures) if not f.startswith(".") and args.only in f)
    if not files:
        sys.exit(f"compare.py: no pictures in {pictures}")
    tools, dump, before = settled_copies(build, dump, before)
    try:
        table(args, tools, dump, before, pictures, files)
    finally:
        shutil.rmtree(tools)


def table(args, build, dump, before, pictures, files):
    """The table of every file, printed row by row and written to --out."""
    header = ("| file | floor ms | vistrel ms | " + ("before ms | before × vistrel | " if before else "") +
              "vistrel × floor | " +
              " | ".join(f"vistrel × {p}" for p in PEERS) +
              (" | Ir/px vistrel | Ir/px floor" if args.callgrind else "") +
              (" | Ir/px before" if args.callgrind and before else "") +
              " | peak MiB | goal MiB | goals missed |")
    rows = []
    if args.startup_runs > 0:
        rows += [startup_line(build, dump, before, args.startup_runs), ""]
        print(rows[0], flush=True)
    rows += [header, "|" + "---|" * (header.count("|") - 1)]
    # Instruction counts do not depend on the load, so they are taken first,
    # several at a time, and none runs beside the timed rounds.
    counted = 3 if before else 2  # floor, vistrel and the build before
    counts = {}
    if args.callgrind:
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(max(1, args.callgrind_jobs)) as pool:
            for name in files:
                path = os.path.join(pictures, name)
                for label, argv in programs_for(build, dump, before, path)[:counted]:
                    jobs[(name, label)] = pool.submit(instructions, argv)
        counts = {key: job.result() for key, job in jobs.items()}
    print(header, flush=True)
    for name in files:
        path = os.path.join(pictures, name)
        progs = programs_for(build, dump, before, path)
        fields = dump_fields(dump, path)
        loaded = fields.get("present") == "1"
        # A peer that refuses the file drops out.
        reads = {}
        for label, argv in progs:
            ms, rc = run_once(argv)
            reads[label] = rc == 0 and (label not in ("vistrel", "before") or loaded)
        times = timed_rounds(progs, args.rounds)
        med = medians(times)
        floor = med["floor"]
        peak = peak_kib(progs[1][1]) if loaded else None
        goal = goal_bytes(fields) if loaded else None
        pixels = pixels_of(fields) if loaded else None
        ir = {}
        if args.callgrind and pixels:
            for label, _ in progs[:counted]:
                n = counts.get((name, label))
                ir[label] = n / pixels if n else None

        x = {}

        def versus(label):
            if label not in med:
                return "—"
            if not reads.get(label):
                return "cannot"
            return f"{x[label]:.2f}" if label in x else "—"

        def ir_cell(label):
            return f"{ir[label]:.1f}" if ir.get(label) else "—"

        if loaded:
            # vistrel's time over each other program's, paired round by round.
            x = {label: paired(times, "vistrel", label) for label in med
                 if label != "vistrel" and (label == "floor" or reads.get(label))}
            large = "-640x480" not in name
            missed = []
            readers = [p for p in PEERS if p in med and reads[p]]
            if (large or name.startswith("gif")) and x["floor"] > floor_goal(name):
                missed.append("floor")
            if large and any(x[p] * 1.5 > 1 for p in readers):
                missed.append("peer")
            if not large and readers and x[min(readers, key=lambda p: med[p])] > 1:
                missed.append("peer")
            if large and ir.get("vistrel") and instr_goal(name) and ir["vistrel"] > instr_goal(name):
                missed.append("instr")
            if peak is not None and goal is not None and peak * 1024 > goal:
                missed.append("memory")
            held = ", ".join(missed) if missed else "none"
        else:
            held = "not loaded"
        row = (f"| {name} | {floor:.1f} | " +
               (f"{med['vistrel']:.1f} | " if loaded else "— | ") +
               ((f"{med['before']:.1f} | {1 / x['before']:.2f} | " if loaded else "— | — | ") if before else "") +
               (f"{x['floor']:.2f} | " if loaded else "— | ") +
               " | ".join(versus(p) for p in PEERS) +
               (f" | {ir_cell('vistrel')} | {ir_cell('floor')}" if args.callgrind else "") +
               (f" | {ir_cell('before')}" if args.callgrind and before else "") + " | " +
               (f"{peak / 1024:.1f} | {goal / MIB:.1f} | " if peak and goal else "— | — | ") +
               f"{held} |")
        rows.append(row)
        print(row, flush=True)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
