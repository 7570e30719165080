#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every picture decoded by vistrel-dump and by independent decoders.

    crosscheck.py --dump BUILD/vistrel-dump [--stb BUILD/crosscheck-stb]
                  [--decoders fast|all] [--jobs N] [--verbose] [--repository] [PATH ...]

Each PATH is a picture or a folder searched for pictures (by extension, or
by the fuzz seed folder they lie in); without one, or with --repository as
well, the repository's own pictures: tests, samples, fuzz seeds, and the
bench pictures when built.
Every picture is decoded by vistrel-dump (the device bitmap a paint shows)
and by each independent decoder installed (Pillow, ImageMagick,
GraphicsMagick, netpbm, ffmpeg, stb_image), all as black boxes, to RGB. The
viewer's deliberate differences are applied first (FORMATS below). A file
is a difference when two or more independent decoders agree with each
other and the viewer agrees with none of them, or refuses the file.

Differences listed in differences.txt (next to this script) are reported
and pass; any other fails the run (exit 1). Exit 77 (skipped) when fewer
than three independent decoders are installed.
"""
import argparse
import concurrent.futures
import fnmatch
import os
import shutil
import subprocess
import sys
import tempfile
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SKIPPED = 77
TIMEOUT = 20  # seconds a decoder may take for one file before it counts as refusing
MAX_SIDE = 32767  # the viewer shows the first 32767 rows and columns of a larger side


# ---- Pictures ------------------------------------------------------------------


class Picture:
    """RGB bytes, three a pixel, rows from the top."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def crop(self, left, top, width, height):
        if (left, top, width, height) == (0, 0, self.width, self.height):
            return self
        rows = []
        for y in range(top, top + height):
            start = 3 * (y * self.width + left)
            rows.append(self.rgb[start:start + 3 * width])
        return Picture(width, height, b"".join(rows))

    def masked(self, mask):
        if mask == 0xFF:
            return self
        table = bytes(v & mask for v in range(256))
        return Picture(self.width, self.height, self.rgb.translate(table))


def parse_pnm(data):
    """A binary PPM, PGM or PBM as RGB; None when it is none or cut short."""
    if len(data) < 3 or data[0:1] != b"P" or data[1:2] not in b"456":
        return None
    kind = data[1:2]
    fields, pos = [], 2
    wanted = 2 if kind == b"4" else 3
    while len(fields) < wanted:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while pos < len(data) and data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while pos < len(data) and data[pos:pos + 1].isdigit():
            pos += 1
        if start == pos:
            return None
        fields.append(int(data[start:pos]))
    pos += 1
    width, height = fields[0], fields[1]
    if kind == b"4":
        row = (width + 7) // 8
        body = data[pos:pos + row * height]
        if len(body) < row * height:
            return None
        out = bytearray()
        for y in range(height):
            for x in range(width):
                bit = body[y * row + x // 8] >> (7 - x % 8) & 1
                out += b"\x00\x00\x00" if bit else b"\xff\xff\xff"
        return Picture(width, height, bytes(out))
    if fields[2] != 255:
        return None
    channels = 3 if kind == b"6" else 1
    body = data[pos:pos + channels * width * height]
    if len(body) < channels * width * height:
        return None
    if channels == 1:
        body = bytes(v for v in body for _ in range(3))
    return Picture(width, height, body)


def run(command):
    """A command's standard output, or None when it fails or hangs."""
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return done.stdout if done.returncode == 0 else None


# ---- The decoders --------------------------------------------------------------
# Each takes the path (its name ends in the format's extension) and the
# format's name and gives a Picture, or None when it refuses the file.

NETPBM = {"gif": ["giftopnm"], "pcx": ["pcxtoppm"], "tga": ["tgatoppm"], "bmp": ["bmptopnm"]}


# PNG and JPEG are asked of the decoders that can do it as the viewer
# shows them: transparency put over black, the EXIF orientation applied.
# stb_image, netpbm and ffmpeg do neither, and agree where neither matters.


def over_black(im):
    """Pillow's picture with its alpha (or transparent colour) put over black,
    each channel c * a / 255 rounded, as the viewer does."""
    px = im.convert("RGBA").tobytes()
    out = bytearray(3 * (len(px) // 4))
    for i in range(0, len(px) // 4):
        a = px[4 * i + 3]
        for j in range(3):
            out[3 * i + j] = (px[4 * i + j] * a + 127) // 255
    return bytes(out)


def decode_pillow(path, fmt):
    try:
        from PIL import Image, ImageOps
        with Image.open(path) as im:
            im.seek(0)
            if fmt == "jpeg":
                im = ImageOps.exif_transpose(im)
            if fmt == "png" and (im.mode in ("RGBA", "LA", "PA") or "transparency" in im.info):
                return Picture(im.width, im.height, over_black(im))
            rgb = im.convert("RGB")
            return Picture(rgb.width, rgb.height, rgb.tobytes())
    except Exception:  # any refusal of any kind is a refusal
        return None


def quiet_pillow():
    """A fuzz seed's header may claim a giant picture: beyond 2^26 pixels
    Pillow refuses it rather than decode it, and no warning is printed."""
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = 1 << 25
    warnings.simplefilter("ignore", Image.DecompressionBombWarning)


MAGICK_AS_SHOWN = {"png": ["-background", "black", "-alpha", "remove", "-alpha", "off"], "jpeg": ["-auto-orient"]}


def decode_imagemagick(path, fmt):
    return parse_pnm(run(["convert", path + "[0]"] + MAGICK_AS_SHOWN.get(fmt, []) + ["-depth", "8", "ppm:-"]) or b"")


GM_AS_SHOWN = {"png": ["-background", "black", "-flatten"], "jpeg": ["-auto-orient"]}


def decode_graphicsmagick(path, fmt):
    return parse_pnm(run(["gm", "convert", path + "[0]"] + GM_AS_SHOWN.get(fmt, []) + ["-depth", "8", "ppm:-"])
                     or b"")


def decode_netpbm(path, fmt):
    if fmt not in NETPBM:
        return None
    return parse_pnm(run(NETPBM[fmt] + [path]) or b"")


def decode_ffmpeg(path, fmt):
    return parse_pnm(run(["ffmpeg", "-v", "quiet", "-i", path, "-frames:v", "1", "-f", "image2pipe",
                          "-vcodec", "ppm", "-"]) or b"")


def decode_stb(path, fmt, stb=None):
    return parse_pnm(run([stb, path]) or b"")


def have_pillow():
    try:
        import PIL  # noqa: F401
        return True
    except ImportError:
        return False


# name: (decode, is installed, formats it reads, fast enough for `make test`)
DECODERS = {
    "Pillow": (decode_pillow, have_pillow, None, True),
    "ImageMagick": (decode_imagemagick, lambda: shutil.which("convert"), None, False),
    "GraphicsMagick": (decode_graphicsmagick, lambda: shutil.which("gm"), None, True),
    "netpbm": (decode_netpbm, lambda: shutil.which("giftopnm"), set(NETPBM), True),
    "ffmpeg": (decode_ffmpeg, lambda: shutil.which("ffmpeg"), None, False),
    "stb_image": (decode_stb, None, {"gif", "tga", "bmp", "png", "jpeg"}, True),
}


# ---- The formats and the viewer's deliberate differences --------------------------
# For each format: its extensions, and a function of the file's bytes that
# gives how the comparison takes it: the channel mask (the bits the viewer
# keeps), whether the viewer's picture may be up to 3 columns wider (the
# 4-pixel alignment), and the part of a reference's picture to compare (the
# first image of a GIF, in place of its logical screen). Another format is
# one more entry here and its decoders' extensions above.


def u16(data, at):
    return data[at] | data[at + 1] << 8 if len(data) >= at + 2 else 0


def gif_rules(data):
    # The first image's place on the logical screen: decoders that give the
    # screen are cut to it.
    rules = {"mask": 0xFC, "aligned": False}
    if len(data) < 13:
        return rules
    screen = (u16(data, 6), u16(data, 8))
    pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while pos < len(data) and data[pos] == 0x21:
        pos += 2
        while pos < len(data) and data[pos] != 0:
            pos += data[pos] + 1
        pos += 1
    if pos + 10 <= len(data) and data[pos] == 0x2C:
        rules["image"] = (u16(data, pos + 1), u16(data, pos + 3), u16(data, pos + 5), u16(data, pos + 7))
        rules["screen"] = screen
    return rules


def pcx_rules(data):
    return {"mask": 0xFF, "aligned": True}


def tga_rules(data):
    # Five-bit channels reach 248 here, 255 in most other decoders.
    if len(data) < 18:
        return {"mask": 0xFF, "aligned": True}
    mapped = data[2] in (1, 9) and data[1] != 0
    bits = data[7] if mapped else data[16]
    return {"mask": 0xF8 if bits in (15, 16) else 0xFF, "aligned": True}


def bmp_rules(data):
    # Channels narrower than 8 bits (16-bit pictures, bitfields) are widened
    # by other rules elsewhere: their top 4 bits are compared.
    at = 14 if data[:2] == b"BM" else 0
    bits = u16(data, at + 14)
    compression = u16(data, at + 16)
    narrow = bits == 16 or compression in (3, 6)
    return {"mask": 0xF0 if narrow else 0xFF, "aligned": False}


def photo_rules(data):
    # PNG and JPEG: every bit compared (the decoders are asked for the
    # picture as shown, see MAGICK_AS_SHOWN); 16-bit PNG channels scaled as
    # ImageMagick and GraphicsMagick scale them.
    return {"mask": 0xFF, "aligned": False}


FORMATS = {
    "gif": ((".gif",), gif_rules),
    "pcx": ((".pcx",), pcx_rules),
    "tga": ((".tga",), tga_rules),
    "bmp": ((".bmp", ".dib"), bmp_rules),
    "png": ((".png",), photo_rules),
    "jpeg": ((".jpg", ".jpeg"), photo_rules),
}


def format_of(path):
    lower = path.lower()
    for fmt, (extensions, _) in FORMATS.items():
        if lower.endswith(extensions):
            return fmt
    return None


# ---- Finding the pictures -------------------------------------------------------


def fuzz_seed_format(path):
    """The format of a fuzz seed or corpus file by its folder, and the bytes to skip: the
    window procedure's seeds start with a message script before a TGA."""
    parent = os.path.basename(os.path.dirname(path))
    if os.path.basename(os.path.dirname(os.path.dirname(path))) not in ("seeds", "corpus"):
        return None, 0
    if parent == "wndproc":
        return "tga", None
    return (parent, 0) if parent in FORMATS else (None, 0)


def find_pictures(paths):
    """(shown name, file, format, bytes to skip) for every picture."""
    found = []
    for top in paths:
        files = [top] if os.path.isfile(top) else sorted(
            os.path.join(d, f) for d, _, names in os.walk(top) for f in names)
        for f in files:
            fmt, skip = format_of(f), 0
            if not fmt:
                fmt, skip = fuzz_seed_format(f)
            if fmt:
                found.append((os.path.relpath(f, REPO) if f.startswith(REPO + os.sep) else f, f, fmt, skip))
    return found


def repository_paths():
    paths = [os.path.join(REPO, p) for p in ("tests", "samples", "fuzz/seeds")]
    for build in ("build-bench", "build"):
        bench = os.path.join(REPO, build, "bench", "pictures")
        if os.path.isdir(bench):
            paths.append(bench)
            break
    return [p for p in paths if os.path.exists(p)]


# ---- One file --------------------------------------------------------------------


def vistrel(dump, path, scratch):
    out = os.path.join(scratch, "vistrel.ppm")
    if os.path.exists(out):
        os.remove(out)
    line = run([dump, "--ppm", out, path])
    if not line or b"result=1" not in line or b"bitmap=1" not in line or not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        return parse_pnm(f.read())


def prepared(picture, rules):
    """A reference's picture as the viewer shows it: the first image alone,
    the first 32767 rows and columns, the kept bits."""
    if picture is None:
        return None
    image = rules.get("image")
    if image and (picture.width, picture.height) == rules["screen"] and image[2:] != rules["screen"]:
        left, top, w, h = image
        if left + w <= picture.width and top + h <= picture.height:
            picture = picture.crop(left, top, w, h)
    picture = picture.crop(0, 0, min(picture.width, MAX_SIDE), min(picture.height, MAX_SIDE))
    return picture.masked(rules["mask"])


def same(mine, theirs, rules):
    if mine is None or theirs is None or mine.height != theirs.height:
        return False
    if mine.width != theirs.width:
        if not rules["aligned"] or not 0 < mine.width - theirs.width < 4:
            return False
        mine = mine.crop(0, 0, theirs.width, mine.height)
    return mine.masked(rules["mask"]).rgb == theirs.rgb


def check_file(item, dump, decoders, scratch_root):
    shown, path, fmt, skip = item
    scratch = tempfile.mkdtemp(dir=scratch_root)
    try:
        with open(path, "rb") as f:
            data = f.read()
        if skip is None:  # a message script of data[0] bytes, then the picture
            data = data[1 + data[0]:] if data else b""
        target = os.path.join(scratch, "picture" + FORMATS[fmt][0][0])
        with open(target, "wb") as f:
            f.write(data)
        rules = FORMATS[fmt][1](data)
        mine = vistrel(dump, target, scratch)
        theirs = {}
        for name, decode in decoders.items():
            if DECODERS[name][2] is not None and fmt not in DECODERS[name][2]:
                continue
            theirs[name] = prepared(decode(target, fmt), rules)
        agreeing = [n for n, p in theirs.items() if same(mine, p, rules)]
        if agreeing:
            return shown, fmt, "agrees", agreeing
        # Groups of references that agree with each other.
        groups = []
        for name, p in theirs.items():
            if p is None:
                continue
            for g in groups:
                if theirs[g[0]].width == p.width and theirs[g[0]].height == p.height and theirs[g[0]].rgb == p.rgb:
                    g.append(name)
                    break
            else:
                groups.append([name])
        consensus = max(groups, key=len) if groups else []
        if len(consensus) < 2:
            return shown, fmt, "no consensus", [n for n, p in theirs.items() if p is not None]
        return shown, fmt, "refuses" if mine is None else "differs", consensus
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# ---- The listed differences ---------------------------------------------------------


def read_differences(path):
    """(pattern, kind, reason) lines: a glob over the shown name, differs,
    refuses or *, and why; # starts a comment."""
    listed = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split("\t")
            parts = [p for p in parts if p != ""]
            if len(parts) != 3 or parts[1] not in ("differs", "refuses", "*"):
                sys.exit(f"{path}:{number}: want PATTERN<TAB>differs|refuses|*<TAB>REASON")
            listed.append(tuple(parts))
    return listed


def listing(shown, kind, listed):
    for pattern, k, reason in listed:
        if (k == "*" or k == kind) and (fnmatch.fnmatchcase(shown, pattern) or
                                        fnmatch.fnmatchcase(os.path.basename(shown), pattern)):
            return pattern, reason
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dump", required=True, help="the vistrel-dump program")
    parser.add_argument("--stb", help="the crosscheck-stb program (stb_image)")
    parser.add_argument("--decoders", choices=("fast", "all"), default="all",
                        help="fast: leave out ImageMagick and ffmpeg, the slow ones (make test)")
    parser.add_argument("--differences", default=os.path.join(HERE, "differences.txt"))
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--verbose", action="store_true", help="also the files without a consensus")
    parser.add_argument("--repository", action="store_true", help="the repository's pictures besides the paths")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()

    decoders = {}
    for name, (decode, installed, _, fast) in DECODERS.items():
        if args.decoders == "fast" and not fast:
            continue
        if name == "stb_image":
            if args.stb and os.access(args.stb, os.X_OK):
                decoders[name] = lambda path, fmt, stb=args.stb: decode_stb(path, fmt, stb)
        elif installed():
            decoders[name] = decode
    if "Pillow" in decoders:
        quiet_pillow()
    if len(decoders) < 3:
        print("crosscheck: SKIPPED: fewer than three independent decoders are installed (" +
              (", ".join(decoders) or "none") + "); tools/install-deps.sh test installs them")
        return SKIPPED

    listed = read_differences(args.differences)
    paths = args.paths + (repository_paths() if args.repository or not args.paths else [])
    pictures = find_pictures(paths)
    print(f"crosscheck: {len(pictures)} pictures, decoders: {', '.join(decoders)}")
    results = []
    with tempfile.TemporaryDirectory(prefix="crosscheck.") as scratch_root, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = [pool.submit(check_file, item, args.dump, decoders, scratch_root) for item in pictures]
        for future in futures:
            results.append(future.result())

    counts, unlisted, used = {}, [], set()
    for shown, fmt, kind, names in results:
        counts.setdefault(fmt, {}).setdefault(kind, 0)
        counts[fmt][kind] += 1
        if kind in ("differs", "refuses"):
            hit = listing(shown, kind, listed)
            if hit:
                used.add(hit[0])
                print(f"  listed   {kind:8} {shown} ({', '.join(names)} agree): {hit[1]}")
            else:
                unlisted.append((shown, kind, names))
        elif kind == "no consensus" and args.verbose:
            print(f"  no consensus      {shown} (decoded by {', '.join(names) or 'none'})")
    for fmt in sorted(counts):
        print(f"  {fmt}: " + ", ".join(f"{n} {k}" for k, n in sorted(counts[fmt].items())))
    for shown, kind, names in unlisted:
        print(f"  UNLISTED {kind:8} {shown}: {', '.join(names)} agree with each other, vistrel-dump "
              + ("refuses it" if kind == "refuses" else "with none of them"))
    if unlisted:
        print(f"crosscheck: FAILED: {len(unlisted)} unlisted differences; mend them or list them with their "
              f"reason in {os.path.relpath(args.differences, REPO)}")
        return 1
    print("crosscheck: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
