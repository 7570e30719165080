#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# write_corpus.sh OUTDIR
# Writes the GIF, PCX, TGA and BMP kinds that every writer installed here
# produces (ImageMagick, GraphicsMagick, Pillow, netpbm, ffmpeg), from one
# picture of many colours, for a run of crosscheck.py over them:
#   bash tools/crosscheck/write_corpus.sh /tmp/writers
#   python3 tools/crosscheck/crosscheck.py --dump build/vistrel-dump /tmp/writers
# A writer that is missing, or refuses a kind, is passed over with a note.
set -u
out=${1:?usage: write_corpus.sh OUTDIR}
mkdir -p "$out"
src=$out/source.ppm
python=/usr/bin/python3
# 61 x 37: odd, so that rows are padded at every depth; every channel
# changes across the picture, and a corner is transparent in the RGBA copy.
$python - "$out" <<'EOF'
import sys
from PIL import Image
out = sys.argv[1]
w, h = 61, 37
im = Image.new("RGB", (w, h))
im.putdata([((x * 13 + y * 3) % 256, (y * 29 + x) % 256, ((x + y) * 7) % 256) for y in range(h) for x in range(w)])
im.save(out + "/source.ppm")
rgba = im.convert("RGBA")
rgba.putdata([p[:3] + ((0 if x < 8 and y < 8 else 255),) for (p, (x, y)) in
              zip(rgba.getdata(), ((x, y) for y in range(h) for x in range(w)))])
rgba.save(out + "/source-rgba.png")
im.convert("L").save(out + "/source.pgm")
im.convert("1").save(out + "/source.pbm")
EOF

made=0
write() {  # NAME COMMAND...: the command writes $out/NAME
  local name=$1
  shift
  if "$@" >/dev/null 2>&1 && [ -s "$out/$name" ]; then
    made=$((made + 1))
  else
    rm -f "$out/$name"
    echo "write_corpus: $name not written ($1)" >&2
  fi
}
w_im() { write "$1" convert "${@:2}" "$out/$1"; }
w_gm() { write "$1" gm convert "${@:2}" "$out/$1"; }
w_pil() {  # NAME SOURCE PYTHON-EXPRESSION-ON-im
  write "$1" $python -c "import sys; from PIL import Image; im = Image.open(sys.argv[1]); $3" "$2" "$out/$1"
}
w_pbm() { local name=$1; shift; write "$name" sh -c "$* > '$out/$name'"; }
w_ff() { write "$1" ffmpeg -v error -y -i "${@:2}" "$out/$1"; }

if command -v convert >/dev/null; then
  w_im im-default.gif "$src"
  w_im im-16.gif "$src" +dither -colors 16
  w_im im-2.gif "$src" +dither -colors 2
  w_im im-interlaced.gif "$src" -interlace GIF
  w_im im-transparent.gif "$out/source-rgba.png"
  w_im im-default.pcx "$src"
  w_im im-palette.pcx "$src" -type Palette
  w_im im-16.pcx "$src" +dither -colors 16 -type Palette
  w_im im-mono.pcx "$src" -monochrome
  w_im im-grey.pcx "$src" -colorspace Gray
  w_im im-default.tga "$src"
  w_im im-rle.tga "$src" -compress RLE
  w_im im-palette.tga "$src" -type Palette
  w_im im-grey.tga "$src" -type Grayscale
  w_im im-rgba.tga "$out/source-rgba.png"
  w_im im-default.bmp "$src"
  w_im im-bmp3.bmp "$src" -define bmp:format=bmp3
  w_im im-bmp2.bmp "$src" -define bmp:format=bmp2
  w_im im-palette.bmp "$src" -type Palette
  w_im im-16.bmp "$src" +dither -colors 16 -type Palette
  w_im im-mono.bmp "$src" -monochrome
  w_im im-rle8.bmp "$src" -type Palette -compress RLE -define bmp:format=bmp3
  w_im im-rgb565.bmp "$src" -define bmp:subtype=RGB565
  w_im im-rgb555.bmp "$src" -define bmp:subtype=RGB555
  w_im im-argb4444.bmp "$out/source-rgba.png" -define bmp:subtype=ARGB4444
  w_im im-rgba.bmp "$out/source-rgba.png"
fi
if command -v gm >/dev/null; then
  w_gm gm-default.gif "$src"
  w_gm gm-16.gif "$src" +dither -colors 16
  w_gm gm-default.pcx "$src"
  w_gm gm-uncompressed.pcx "$src" -compress None
  w_gm gm-palette.pcx "$src" -type Palette
  w_gm gm-mono.pcx "$src" -monochrome
  w_gm gm-mono-uncompressed.pcx "$src" -monochrome -compress None
  w_gm gm-default.tga "$src"
  w_gm gm-rle.tga "$src" -compress RLE
  w_gm gm-palette.tga "$src" -type Palette
  w_gm gm-grey.tga "$src" -type Grayscale
  w_gm gm-default.bmp "$src"
  write gm-bmp2.bmp gm convert "$src" "BMP2:$out/gm-bmp2.bmp"
  w_gm gm-palette.bmp "$src" -type Palette
  w_gm gm-mono.bmp "$src" -monochrome
  w_gm gm-rgba.bmp "$out/source-rgba.png"
fi
if $python -c 'import PIL' 2>/dev/null; then
  w_pil pil-default.gif "$src" "im.save(sys.argv[2])"
  w_pil pil-16.gif "$src" "im.quantize(16).save(sys.argv[2])"
  w_pil pil-grey.gif "$src" "im.convert('L').save(sys.argv[2])"
  w_pil pil-mono.gif "$src" "im.convert('1').save(sys.argv[2])"
  w_pil pil-interlaced.gif "$src" "im.quantize(200).save(sys.argv[2], interlace=True)"
  w_pil pil-rgb.pcx "$src" "im.save(sys.argv[2])"
  w_pil pil-palette.pcx "$src" "im.quantize(200).save(sys.argv[2])"
  w_pil pil-grey.pcx "$src" "im.convert('L').save(sys.argv[2])"
  w_pil pil-mono.pcx "$src" "im.convert('1').save(sys.argv[2])"
  w_pil pil-rgb.tga "$src" "im.save(sys.argv[2])"
  w_pil pil-rgb-rle.tga "$src" "im.save(sys.argv[2], compression='tga_rle')"
  w_pil pil-rgb-top.tga "$src" "im.save(sys.argv[2], orientation=1)"
  w_pil pil-rgba.tga "$out/source-rgba.png" "im.save(sys.argv[2])"
  w_pil pil-grey.tga "$src" "im.convert('L').save(sys.argv[2])"
  w_pil pil-grey-alpha.tga "$out/source-rgba.png" "im.convert('LA').save(sys.argv[2])"
  w_pil pil-palette.tga "$src" "im.quantize(200).save(sys.argv[2])"
  w_pil pil-palette-rle.tga "$src" "im.quantize(200).save(sys.argv[2], compression='tga_rle')"
  w_pil pil-rgb.bmp "$src" "im.save(sys.argv[2])"
  w_pil pil-rgba.bmp "$out/source-rgba.png" "im.save(sys.argv[2])"
  w_pil pil-palette.bmp "$src" "im.quantize(200).save(sys.argv[2])"
  w_pil pil-grey.bmp "$src" "im.convert('L').save(sys.argv[2])"
  w_pil pil-mono.bmp "$src" "im.convert('1').save(sys.argv[2])"
fi
if command -v pamtogif >/dev/null; then
  w_pbm pbm-default.gif "pnmquant 200 '$src' | pamtogif"
  w_pbm pbm-interlaced.gif "pnmquant 200 '$src' | pamtogif -interlace"
  w_pbm pbm-mono.gif "pamtogif '$out/source.pbm'"
  w_pbm pbm-default.pcx "pnmquant 16 '$src' | ppmtopcx"
  w_pbm pbm-8bit.pcx "pnmquant 200 '$src' | ppmtopcx -8bit"
  w_pbm pbm-24bit.pcx "ppmtopcx -24bit '$src'"
  w_pbm pbm-packed.pcx "pnmquant 16 '$src' | ppmtopcx -packed"
  w_pbm pbm-packed-4.pcx "pnmquant 4 '$src' | ppmtopcx -packed"
  w_pbm pbm-mono.pcx "pbmtopcx '$out/source.pbm' 2>/dev/null || ppmtopcx '$out/source.pbm'"
  w_pbm pbm-rgb.tga "pamtotga -rgb '$src'"
  w_pbm pbm-rgb-norle.tga "pamtotga -rgb -norle '$src'"
  w_pbm pbm-cmap.tga "pnmquant 200 '$src' | pamtotga -cmap"
  w_pbm pbm-grey.tga "pamtotga -mono '$out/source.pgm'"
  w_pbm pbm-24.bmp "ppmtobmp -bpp 24 '$src'"
  w_pbm pbm-8.bmp "pnmquant 200 '$src' | ppmtobmp -bpp 8"
  w_pbm pbm-4.bmp "pnmquant 16 '$src' | ppmtobmp -bpp 4"
  w_pbm pbm-1.bmp "ppmtobmp -bpp 1 '$out/source.pbm'"
  w_pbm pbm-os2.bmp "ppmtobmp -os2 '$src'"
fi
if command -v ffmpeg >/dev/null; then
  w_ff ff-default.gif "$src"
  w_ff ff-rgb24.pcx "$src"
  w_ff ff-pal8.pcx "$src" -pix_fmt pal8
  w_ff ff-mono.pcx "$out/source.pbm" -pix_fmt monob
  w_ff ff-bgr24.tga "$src"
  w_ff ff-bgra.tga "$out/source-rgba.png" -pix_fmt bgra
  w_ff ff-pal8.tga "$src" -pix_fmt pal8
  w_ff ff-grey.tga "$src" -pix_fmt gray
  w_ff ff-raw.tga "$src" -rle 0
  w_ff ff-bgr24.bmp "$src"
  w_ff ff-bgra.bmp "$out/source-rgba.png" -pix_fmt bgra
  w_ff ff-pal8.bmp "$src" -pix_fmt pal8
  w_ff ff-rgb565.bmp "$src" -pix_fmt rgb565le
  w_ff ff-rgb555.bmp "$src" -pix_fmt rgb555le
  w_ff ff-rgb444.bmp "$src" -pix_fmt rgb444le
  w_ff ff-grey.bmp "$src" -pix_fmt gray
  w_ff ff-mono.bmp "$out/source.pbm" -pix_fmt monob
fi
rm -f "$src" "$out/source-rgba.png" "$out/source.pgm" "$out/source.pbm"
echo "write_corpus: $made files in $out"
