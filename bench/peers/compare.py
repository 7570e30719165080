#!/usr/bin/python3
"""Runs the floor, vistrel-dump and the peers side by side on every benchmark
picture and prints a table of medians, ratios to the floor and peak memory.

    compare.py BUILD [--rounds N] [--only SUBSTRING] [--out FILE]

Every run is a whole process, its output sent to /dev/null (pcxtoppm's PPM
included). For each file, one warm-up run of every
program (the file then sits in the page cache for all of them), then N
rounds in which every program runs once, the order turning by one place each
round so that none always goes first. Peak memory is /usr/bin/time's %M of
one more run.

The goal per file: a large file at most 1.5 x the floor and faster than
every peer that reads it (raw 24-bit TGA: at most 1.3 x stb, which writes 3
bytes a pixel and no separate DIB); a 640 x 480 file under 10 ms, whatever
its ratios (there the start of a process is most of the time); and peak
memory at most the packed DIB plus the device bitmap plus 8 MiB.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

MIB = 1024 * 1024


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


def programs_for(build, path):
    """The programs that may read path, by name, floor and vistrel first."""
    lower = os.path.basename(path).lower()
    progs = [("floor", [os.path.join(build, "bench", "bench-floor"), path]),
             ("vistrel", [os.path.join(build, "vistrel-dump"), path])]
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--rounds", type=int, default=11)
    ap.add_argument("--only", default="")
    ap.add_argument("--out", default="")
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    pictures = os.path.join(build, "bench", "pictures")
    files = sorted(f for f in os.listdir(pictures) if not f.startswith(".") and args.only in f)
    if not files:
        sys.exit(f"compare.py: no pictures in {pictures}")
    peers = ["stb", "giflib", "pcxtoppm"]
    header = ("| file | floor ms | vistrel ms | vistrel × floor | " +
              " | ".join(f"{p} × floor" for p in peers) +
              " | vistrel peak MiB | goal MiB | goal held |")
    rows = [header, "|" + "---|" * (header.count("|") - 1)]
    print(header, flush=True)
    for name in files:
        path = os.path.join(pictures, name)
        progs = programs_for(build, path)
        fields = dump_fields(progs[1][1][0], path)
        loaded = fields.get("present") == "1"
        # A peer that refuses the file drops out.
        reads = {}
        for label, argv in progs:
            ms, rc = run_once(argv)
            reads[label] = rc == 0 and (label != "vistrel" or loaded)
        times = {label: [] for label, _ in progs}
        for r in range(args.rounds):
            k = r % len(progs)
            for label, argv in progs[k:] + progs[:k]:
                ms, _ = run_once(argv)
                times[label].append(ms)
        med = {label: statistics.median(v) for label, v in times.items()}
        floor = med["floor"]
        peak = peak_kib(progs[1][1]) if loaded else None
        goal = goal_bytes(fields) if loaded else None

        def ratio(label):
            if label not in med or not reads.get(label):
                return "—" if label not in med else "cannot"
            return f"{med[label] / floor:.2f}"

        if loaded:
            v = med["vistrel"]
            raw_tga = name.startswith("tga24-")
            if "-640x480" in name:
                ok = v < 10.0
            elif raw_tga:
                ok = "stb" not in med or not reads["stb"] or v <= 1.3 * med["stb"]
            else:
                ok = v <= 1.5 * floor and all(
                    v < med[p] for p in peers if p in med and reads[p])
            if peak is not None and goal is not None:
                ok = ok and peak * 1024 <= goal
            held = "yes" if ok else "**no**"
        else:
            held = "not loaded"
        row = (f"| {name} | {floor:.1f} | " +
               (f"{med['vistrel']:.1f} | {med['vistrel'] / floor:.2f} | " if loaded else "— | — | ") +
               " | ".join(ratio(p) for p in peers) + " | " +
               (f"{peak / 1024:.1f} | {goal / MIB:.1f} | " if peak and goal else "— | — | ") +
               f"{held} |")
        rows.append(row)
        print(row, flush=True)
    if args.out:
        with open(args.out, "w") as f:
            f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
