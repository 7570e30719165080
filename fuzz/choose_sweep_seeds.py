#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Chooses the fuzz seeds the corruption sweep of `make test` takes
(tests/robustness/sweep_seeds/): per loader, the seeds that reach the most
code the tests' own files (the corpus and the damaged folders) leave
unreached, one by one, until the next adds fewer than MIN_GAIN edges.

    python3 fuzz/choose_sweep_seeds.py [FUZZ_BUILD [MIN_GAIN]]

FUZZ_BUILD holds the libFuzzer targets (default build-fuzz, as fuzz/run.sh
builds them). The edges of one file are those libFuzzer's merge reports for
a corpus of that file alone. Run it again after new seeds or a minimisation;
the sweep over every seed is `make sweep`.
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "robustness", "sweep_seeds")
MAX_SWEPT_FILE = 64 * 1024  # the sweep's own limit
# Fuzz targets whose inputs are not picture files.
NOT_PICTURES = {"wndproc"}
EXTENSIONS = {"bmp": (".bmp", ".dib")}


def edges(target, path):
    with tempfile.TemporaryDirectory() as scratch:
        corpus = os.path.join(scratch, "in")
        os.mkdir(corpus)
        os.mkdir(os.path.join(scratch, "out"))
        os.symlink(os.path.abspath(path), os.path.join(corpus, "input"))
        control = os.path.join(scratch, "control")
        subprocess.run([target, "-merge=1", "-merge_control_file=" + control, os.path.join(scratch, "out"), corpus],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        found = set()
        if os.path.exists(control):
            for line in open(control):
                if line.startswith("COV "):
                    found.update(int(e) for e in line.split()[2:])
        return found


def own_files(fmt):
    extensions = EXTENSIONS.get(fmt, ("." + fmt,))
    folders = [os.path.join(ROOT, "tests", "data", "corpus")]
    folders += [os.path.join(ROOT, "tests", d, "damaged") for d in sorted(os.listdir(os.path.join(ROOT, "tests")))]
    for folder in folders:
        for top, _, names in os.walk(folder):
            for name in sorted(names):
                path = os.path.join(top, name)
                if name.lower().endswith(extensions) and os.path.getsize(path) <= MAX_SWEPT_FILE:
                    yield path


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-fuzz"
    min_gain = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seeds_root = os.path.join(ROOT, "fuzz", "seeds")
    os.makedirs(OUT, exist_ok=True)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1))
    for fmt in sorted(os.listdir(seeds_root)):
        target = os.path.join(build, "fuzz", "fuzz_" + fmt)
        if fmt in NOT_PICTURES or not os.access(target, os.X_OK):
            continue
        folder = os.path.join(seeds_root, fmt)
        seeds = [os.path.join(folder, n) for n in sorted(os.listdir(folder))
                 if os.path.getsize(os.path.join(folder, n)) <= MAX_SWEPT_FILE]
        own = list(own_files(fmt))
        reached = dict(zip(own + seeds, pool.map(lambda p: edges(target, p), own + seeds)))
        covered = set().union(*(reached[p] for p in own))
        every = covered.union(*(reached[p] for p in seeds))
        print(f"{fmt}: {len(own)} files of the tests reach {len(covered)} of the {len(every)} edges "
              f"they and the {len(seeds)} seeds reach")
        chosen = []
        while True:
            # The largest gain; of equal gains the smaller file, cheaper to sweep.
            gain, _, best = max(((len(reached[p] - covered), -os.path.getsize(p), p) for p in seeds), default=(0, 0, None))
            if gain < min_gain:
                break
            covered |= reached[best]
            chosen.append(best)
            print(f"  {os.path.basename(best)}: {gain} more, {100 * len(covered) / len(every):.1f} %")
        for old in os.listdir(OUT):
            if old.startswith(fmt + "_"):
                os.remove(os.path.join(OUT, old))
        for seed in chosen:
            stem = os.path.splitext(os.path.basename(seed))[0][:16]
            shutil.copyfile(seed, os.path.join(OUT, f"{fmt}_{stem}.{fmt}"))


if __name__ == "__main__":
    main()
