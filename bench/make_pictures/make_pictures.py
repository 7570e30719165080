#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the benchmark pictures: one rendered scene at 640 x 480 and at
4000 x 3000, in every file kind the viewer reads.

    make_pictures.py ENCODER OUTDIR

ENCODER is the bench-encode program of this folder (built with the
benchmarks); it writes the kinds that neither Pillow nor ImageMagick writes:
4-bit BMP, RLE8 and RLE4 BMP, 4-plane and 3-plane (1 bit a plane) PCX.
The rest goes through Pillow (its GIF writer compresses as ImageMagick's
does, and keeps the colour table at the size asked for).

The scene is what a slide show shows: a sky gradient, a sun, hills and
buildings with windows, soft noise over everything, and lines of small text.
Palette versions: 256 and 16 colours by median cut without dithering (the
noise already breaks up the bands, and runs stay as long as in drawn
artwork), 8 colours the same way for the 3-plane PCX, 2 colours with error
diffusion (how a photograph becomes black and white).
"""
import os
import random
import subprocess
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

SIZES = [(640, 480), (4000, 3000)]
# Sizes at which the GIFs are written once more besides SIZES: none, since
# the GIF loader takes rows up to 32736 pixels.
GIF_SIZES = []


def render_scene(w, h):
    rnd = random.Random(8)
    # Sky: a vertical gradient per channel, warm at the horizon.
    ramp = Image.linear_gradient("L").resize((w, h))
    r = ramp.point(lambda v: 40 + v * 200 // 255)
    g = ramp.point(lambda v: 70 + v * 120 // 255)
    b = ramp.point(lambda v: 200 - v * 90 // 255)
    img = Image.merge("RGB", (r, g, b))
    d = ImageDraw.Draw(img)

    # Sun with a soft halo.
    sx, sy, sr = int(w * 0.72), int(h * 0.30), int(h * 0.09)
    halo = Image.radial_gradient("L").resize((sr * 6, sr * 6))
    halo = halo.point(lambda v: max(0, 200 - v))
    img.paste((255, 230, 150), (sx - sr * 3, sy - sr * 3), halo)
    d.ellipse((sx - sr, sy - sr, sx + sr, sy + sr), fill=(255, 240, 180))

    # Hills: three layers of wavy polygons, darker towards the front.
    for layer, (base, col) in enumerate([(0.55, (90, 110, 140)), (0.65, (60, 120, 70)),
                                          (0.78, (40, 90, 45))]):
        pts = [(0, h)]
        y0 = h * base
        for i in range(0, 41):
            x = w * i / 40
            pts.append((x, y0 + rnd.uniform(-0.05, 0.05) * h))
        pts.append((w, h))
        d.polygon(pts, fill=col)

    # Buildings with rows of windows.
    x = int(w * 0.05)
    while x < w * 0.6:
        bw = int(w * rnd.uniform(0.04, 0.08))
        bh = int(h * rnd.uniform(0.15, 0.35))
        top = int(h * 0.8) - bh
        shade = rnd.randint(60, 120)
        d.rectangle((x, top, x + bw, int(h * 0.8)), fill=(shade, shade - 20, shade - 30))
        step = max(4, bw // 6)
        for wy in range(top + step, int(h * 0.8) - step, step * 2):
            for wx in range(x + step // 2, x + bw - step, step):
                lit = rnd.random() < 0.6
                d.rectangle((wx, wy, wx + step // 2, wy + step // 2),
                            fill=(250, 220, 120) if lit else (40, 40, 60))
        x += bw + int(w * 0.01)

    # Circles and rings in the foreground.
    for _ in range(12):
        cx, cy = rnd.uniform(0, w), rnd.uniform(h * 0.8, h)
        cr = rnd.uniform(0.01, 0.04) * w
        col = (rnd.randint(100, 255), rnd.randint(60, 200), rnd.randint(40, 160))
        d.ellipse((cx - cr, cy - cr, cx + cr, cy + cr), outline=col, width=max(1, int(cr / 6)))

    # A sign of small text: fine, high-contrast detail.
    px0, py0 = int(w * 0.62), int(h * 0.58)
    px1, py1 = int(w * 0.95), int(h * 0.92)
    d.rectangle((px0, py0, px1, py1), fill=(235, 232, 220), outline=(30, 30, 30), width=2)
    words = "slide show picture viewer gradient colour palette bitmap row pixel".split()
    line_h = 12
    for ty in range(py0 + 6, py1 - line_h, line_h):
        line = " ".join(rnd.choice(words) for _ in range(40))
        d.text((px0 + 6, ty), line, fill=(20, 20, 30))
    img.paste((235, 232, 220), (px1 + 1, py0, w, py1 + 1))
    d = ImageDraw.Draw(img)

    # Soft noise: blurred Gaussian noise, a few levels either way.
    noise = Image.effect_noise((w, h), 40).filter(ImageFilter.GaussianBlur(1.2))
    noise = noise.point(lambda v: 128 + (v - 128) // 4)
    n3 = Image.merge("RGB", (noise, noise, noise))
    img = ImageChops.add(img, n3, scale=1.0, offset=-128)
    return img


def run(args):
    subprocess.run(args, check=True)


def fix_two_colour_table(path):
    """Pillow writes no table smaller than 4 entries; cut it to 2."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[10] & 0x87 != 0x81:
        return
    data[10] &= ~0x07
    del data[13 + 6:13 + 12]
    with open(path, "wb") as f:
        f.write(data)


def make_gifs(out, full, w, h):
    tag = f"{w}x{h}"
    scene = full.resize((w, h), Image.LANCZOS)
    p256 = scene.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    p16 = scene.quantize(16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    p2 = scene.convert("L").convert("1")
    p2p = p2.convert("L").convert("P").point(lambda v: v // 255)
    p2p.putpalette([0, 0, 0, 255, 255, 255] + [0, 0, 0] * 254)
    for im, n, kind in ((p256, 256, "gif256"), (p16, 16, "gif16"), (p2p, 2, "gif2")):
        trimmed = im.copy()
        trimmed.putpalette(im.getpalette()[:3 * n])
        path = os.path.join(out, f"{kind}-{tag}.gif")
        trimmed.save(path)
    fix_two_colour_table(os.path.join(out, f"gif2-{tag}.gif"))


def make(encoder, out, full, w, h):
    tag = f"{w}x{h}"
    scene = full if full.size == (w, h) else full.resize((w, h), Image.LANCZOS)
    p256 = scene.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    p16 = scene.quantize(16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    p8 = scene.quantize(8, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    p2 = scene.convert("L").convert("1")  # error diffusion
    p2p = p2.convert("L").convert("P")  # indices 0 and 255 ...
    p2p = p2p.point(lambda v: v // 255)  # ... made 0 and 1
    p2p.putpalette([0, 0, 0, 255, 255, 255] + [0, 0, 0] * 254)

    def name(kind, ext):
        return os.path.join(out, f"{kind}-{tag}.{ext}")

    # Scratch 8-bit BMPs: the input of the encoder.
    scratch = {}
    for key, im in (("256", p256), ("16", p16), ("8", p8), ("2", p2p)):
        path = os.path.join(out, f".scratch-{key}-{tag}.bmp")
        im.save(path)
        scratch[key] = path

    # GIFs with a colour table of 256, 16 and 2 entries.
    for im, n, kind in ((p256, 256, "gif256"), (p16, 16, "gif16"), (p2p, 2, "gif2")):
        trimmed = im.copy()
        trimmed.putpalette(im.getpalette()[:3 * n])
        trimmed.save(name(kind, "gif"))
    fix_two_colour_table(name("gif2", "gif"))

    p256.save(name("bmp8", "bmp"))
    p2.save(name("bmp1", "bmp"))
    scene.save(name("bmp24", "bmp"))
    run([encoder, "bmp4", scratch["16"], name("bmp4", "bmp")])
    run([encoder, "rle8", scratch["256"], name("bmprle8", "bmp")])
    run([encoder, "rle4", scratch["16"], name("bmprle4", "bmp")])

    p256.save(name("pcx8", "pcx"))  # one plane of 8 bits, palette at the end
    scene.save(name("pcx24", "pcx"))  # three planes of 8 bits
    run([encoder, "pcx4plane", scratch["16"], name("pcx4plane", "pcx")])
    run([encoder, "pcx3plane", scratch["8"], name("pcx3plane", "pcx")])

    scene.save(name("tga24", "tga"))
    scene.save(name("tga24rle", "tga"), compression="tga_rle")
    p256.save(name("tga8rle", "tga"), compression="tga_rle")

    for path in scratch.values():
        os.remove(path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_pictures.py ENCODER OUTDIR")
    encoder, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    full = render_scene(*SIZES[-1])
    for w, h in SIZES:
        make(encoder, out, full, w, h)
    for w, h in GIF_SIZES:
        make_gifs(out, full, w, h)


if __name__ == "__main__":
    main()
