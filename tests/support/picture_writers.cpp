// SPDX-License-Identifier: MIT
// The test's PNG and JPEG writers: libpng's and libjpeg's own encoders. A
// writer fails only on a fault of the test itself, and libpng and libjpeg
// then end the process (no handler is set): the tests stay free of setjmp.
#include "support/picture_writers.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "dib/dib.h"
#include "platform/platform.h"
#include "support/reference_tools.h"

// After the layer's headers: libjpeg's TRUE and FALSE are macros.
#include <jpeglib.h>

namespace testsupport {

namespace {

// libpng calls this for each run of bytes it emits. The vector comes back through the pointer
// WritePng handed to png_set_write_fn, so it must live until png_write_end returns. Appending
// keeps the chunks in file order.
void AppendToBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// The default is left for colour with alpha, four samples a pixel. A palette picture has one, its
// index.
int ChannelsOf(int colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 4;
    }
}

// One row of samples packed as PNG stores them: several a byte from the
// left below 8 bits, two bytes high first at 16.
Bytes PackRow(const std::vector<uint32_t>& samples, int bitDepth) {
    Bytes row;
    if (bitDepth == 16) {
        for (uint32_t s : samples) {
            row.push_back(static_cast<uint8_t>(s >> 8));
            row.push_back(static_cast<uint8_t>(s));
        }
        return row;
    }
    // Rounded up to whole bytes: five samples of 2 bits are 10 bits and take (10 + 7) / 8 = 2
    // bytes. The zero fill matters, since samples are ORed in and the spare bits at the end stay
    // 0.
    row.assign((samples.size() * bitDepth + 7) / 8, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t bit = i * bitDepth;
        // At 2 bits, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so a value of 3 lands
        // as 0x30. At 8 bits the shift is 0. A sample must be below 1 << bitDepth or it would
        // spill into its neighbour; SampleOf keeps to that.
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (samples[i] << (8 - bitDepth - bit % 8)));
    }
    return row;
}

// Builds 44 bytes: 6 of Exif prefix, 8 of TIFF header, 2 of entry count, two entries of 12 and a
// 4-byte end. Offsets inside count from the byte order mark, not from the prefix, which is why the
// IFD sits at 8.
Bytes ExifBlock(int orientation, bool bigEndian) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](uint32_t v) {
        if (bigEndian) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        } else {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    // The halves swap places along with the bytes in them: 1 goes out as 00 00 00 01 big-endian
    // and as 01 00 00 00 little-endian.
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);       // IFD0 right behind the TIFF header
    put16(2);       // two entries: a resolution unit first, then the orientation
    put16(0x0128);  // ResolutionUnit, SHORT, 1: inches
    put16(3);
    put32(1);
    // A SHORT takes the first two bytes of the four-byte value field in either byte order, so the
    // padding zero follows it. Writing the value with put32 would misplace it in the big-endian
    // block.
    put16(2);
    put16(0);
    put16(0x0112);  // Orientation, SHORT, 1
    put16(3);
    put32(1);
    put16(static_cast<uint32_t>(orientation));
    put16(0);
    put32(0);  // no next IFD
    return b;
}

ShownPicture FromRgb(const RgbPicture& rgb) { return ShownPicture{rgb.width, rgb.height, PackedRgb(rgb)}; }

}  // namespace

// Depends on its arguments alone, so a test can work out the samples it expects without reading
// the file. Pixel (1, 0) at 8 bits gives 2749 % 256 = 189 for c = 0, 6848 % 256 = 192 for c = 1
// and 10947 % 256 = 195 for c = 2.
uint32_t SampleOf(int x, int y, int c, int bitDepth) {
    const uint32_t values = 1u << bitDepth;
    return static_cast<uint32_t>(x * 2749 + y * 7919 + c * 4099 + x * y * 13) % values;
}

// Palette, transparency and gamma have to be set before png_write_info, which writes the chunks
// that stand ahead of the pixels. The caller must pass a colour type and bit depth that PNG allows
// together.
Bytes WritePng(const PngSpec& spec, int width, int height) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_compression_level(png, spec.zlibLevel);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), spec.bitDepth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each value an index of this depth can take, so no sample points past the
        // palette: 16 entries at 4 bits.
        const int n = 1 << spec.bitDepth;
        std::vector<png_color> palette(static_cast<size_t>(n));
        std::vector<png_byte> alphas(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            // The casts wrap at 256: entry 5 is red 265 - 256 = 9, green 495 - 256 = 239, blue 355
            // - 256 = 99. The odd multipliers keep all 256 entries of an 8-bit palette apart in
            // each channel.
            palette[k] = png_color{static_cast<png_byte>(k * 53), static_cast<png_byte>(k * 97 + 10),
                                   static_cast<png_byte>(k * 31 + 200)};
            alphas[k] = static_cast<png_byte>(k * 37);
        }
        png_set_PLTE(png, info, palette.data(), n);
        if (spec.trns) png_set_tRNS(png, info, alphas.data(), n, nullptr);
    } else if (spec.trns) {
        png_color_16 key{};
        // Taken from SampleOf so that the key matches at least pixel (1, 0); any other pixel with
        // the same samples turns transparent too. Grey and RGB fields are both filled, and libpng
        // writes those the colour type calls for.
        key.gray = static_cast<png_uint_16>(SampleOf(1, 0, 0, spec.bitDepth));
        key.red = static_cast<png_uint_16>(SampleOf(1, 0, 0, spec.bitDepth));
        key.green = static_cast<png_uint_16>(SampleOf(1, 0, 1, spec.bitDepth));
        key.blue = static_cast<png_uint_16>(SampleOf(1, 0, 2, spec.bitDepth));
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (spec.gamma != 0) png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);

    const int channels = ChannelsOf(spec.colorType);
    std::vector<Bytes> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<uint32_t> samples;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) samples.push_back(SampleOf(x, y, c, spec.bitDepth));
        rows.push_back(PackRow(samples, spec.bitDepth));
    }
    std::vector<png_bytep> pointers;
    // These point into rows, which must stay untouched until png_write_image returns.
    for (Bytes& r : rows) pointers.push_back(r.data());
    // Takes the whole picture at once because Adam7 goes over the rows in several passes; libpng
    // runs the passes itself here.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pixel (50, 20) has red 12750 / 97 = 131, green 5100 / 61 = 83 and, as 3 + 1 is even, blue 40:
// 0x835328. The ramps wrap past 255, so red falls from 255 at x = 97 to 1 at x = 98, and blue is a
// board of 16-pixel squares.
uint32_t JpegColourOf(int x, int y) {
    // Smooth ramps with a few hard edges, so that both the sampling and the
    // blocks show.
    const uint32_t r = static_cast<uint32_t>(x * 255 / 97) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(y * 255 / 61) & 0xFF;
    const uint32_t b = ((x / 16 + y / 16) % 2) ? 230 : 40;
    return (r << 16) | (g << 8) | b;
}

// The order of the libjpeg calls matters: jpeg_set_defaults derives its settings from the input
// colour space and overwrites earlier ones, so the choices of the spec come after it and before
// jpeg_start_compress.
Bytes WriteJpeg(const JpegSpec& spec, int width, int height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and enlarges it as needed. The pointer and size
    // are final only after jpeg_finish_compress, and freeing the buffer is left to the caller.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    const bool grey = spec.kind == JpegKind::Grey || spec.kind == JpegKind::GreyProgressive;
    const bool inks = spec.kind == JpegKind::Cmyk || spec.kind == JpegKind::Ycck;
    c.input_components = grey ? 1 : inks ? 4 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : inks ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, spec.quality, TRUE);
    // This call resets the sampling factors of the components, so it has to stand before they are
    // set from the spec.
    if (spec.kind == JpegKind::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    if (!grey) {
        c.comp_info[0].h_samp_factor = spec.hSampling;
        c.comp_info[0].v_samp_factor = spec.vSampling;
    }
    if (spec.kind == JpegKind::Progressive || spec.kind == JpegKind::GreyProgressive) jpeg_simple_progression(&c);
    if (spec.kind == JpegKind::Arithmetic) c.arith_code = TRUE;
    // Counted in MCUs: with 2x2 sampling an MCU is 16 pixels square, so a restart marker follows
    // every 48 pixels of a row of MCUs.
    if (spec.kind == JpegKind::Restarts) c.restart_interval = 3;
    jpeg_start_compress(&c, TRUE);
    // A marker can be written only between jpeg_start_compress and the first scanline.
    // Orientations outside 1 to 8 leave the file without an EXIF block.
    if (spec.orientation >= 1 && spec.orientation <= 8) {
        const Bytes exif = ExifBlock(spec.orientation, spec.bigEndianExif);
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    Bytes row(static_cast<size_t>(width) * c.input_components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = JpegColourOf(x, y);
            const uint8_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            if (grey) {
                // The weights add up to 10, so the result stays within 0..255: 131, 83 and 40 give
                // 888 / 10 = 88.
                row[x] = static_cast<uint8_t>((r * 3 + g * 5 + b * 2) / 10);
            } else if (inks) {
                // Stored inverted, as Adobe's programs store inks: no ink is
                // 255, so these show red, green and blue under no black.
                row[4 * x] = r;
                row[4 * x + 1] = g;
                row[4 * x + 2] = b;
                row[4 * x + 3] = 255;
            } else {
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

ShownPicture CurrentShownPicture() {
    ShownPicture shown;
    if (!Show.CurrentImage.deviceBitmap) return shown;
    const uint32_t* px = platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &shown.width, &shown.height);
    // A fresh picture, so that the width is 0 whatever the call put into shown.
    if (!px) return ShownPicture{};
    shown.pixels.assign(px, px + static_cast<size_t>(shown.width) * shown.height);
    return shown;
}

ShownPicture PillowShown(const std::string& path) {
    const std::string python = PillowPython();
    if (python.empty()) return {};
    const std::string raw = ScratchDir() + "/pillow-shown.ppm";
    // Adding 127 before dividing by 255 rounds to nearest: 200 under alpha 128 gives (25600 + 127)
    // // 255 = 100. A palette picture with transparency has no alpha mode of its own, hence the
    // second test on im.info.
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageOps\n"
        "im = ImageOps.exif_transpose(Image.open(sys.argv[1]))\n"
        "if im.mode in ('RGBA', 'LA', 'PA') or 'transparency' in im.info:\n"
        "    px = im.convert('RGBA').tobytes()\n"
        "    rgb = bytes((px[i + j] * px[i + 3] + 127) // 255 for i in range(0, len(px), 4) for j in range(3))\n"
        "else:\n"
        "    rgb = im.convert('RGB').tobytes()\n"
        "open(sys.argv[2], 'wb').write(b'P6\\n%d %d\\n255\\n' % im.size + rgb)\n";
    const std::string scriptPath = ScratchDir() + "/pillow-shown.py";
    std::FILE* f = std::fopen(scriptPath.c_str(), "w");
    if (!f) return {};
    std::fputs(script.c_str(), f);
    // Closed before Python starts, so that the whole script is on disk.
    std::fclose(f);
    if (!Runs(python + " '" + scriptPath + "' '" + path + "' '" + raw + "'")) return {};
    return FromRgb(ReadPpm(raw));
}

ShownPicture MagickShown(const std::string& path) {
    const std::string out = ScratchDir() + "/magick-shown.ppm";
    // The ppm: prefix sets the output format, and the depth of 8 keeps it at one byte a sample.
    if (!Runs("convert '" + path + "' -auto-orient -background black -alpha remove -alpha off -depth 8 'ppm:" + out +
              "'"))
        return {};
    return FromRgb(ReadPpm(out));
}

// Costs four loads for each byte of the file, so the files given should be small. Whether a
// damaged file loads is left open; only a difference between its two loads fails.
void ExpectEveryCutAndFlipDefined(const Bytes& file, void* fixture, LoadBytes load) {
    for (size_t n = 0; n < file.size(); ++n) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes flipped = file;
        // XOR with a value other than 0 changes the byte whatever it was.
        flipped[n] ^= 0x5A;
        for (const Bytes* f : {&cut, static_cast<const Bytes*>(&flipped)}) {
            const int16_t first = load(fixture, *f);
            // Kept as a copy, since the next load puts another picture in place of this one.
            const Bytes bits = GlobalBlockBytes(Show.CurrentImage.packedDib);
            ASSERT_EQ(load(fixture, *f), first) << n;
            ASSERT_EQ(GlobalBlockBytes(Show.CurrentImage.packedDib), bits) << n;
        }
    }
}

void ExpectRefusedAllocationsLeaveNothing(const Bytes& file, void* fixture, LoadBytes load) {
    for (int n = 1; n <= 6; ++n) {
        platform::FailNthAllocation(n);
        const int16_t result = load(fixture, file);
        // Switched off before the release, so that the refusal is confined to the load.
        platform::FailNthAllocation(0);
        ReleaseCurrentImage(Show.CurrentImage);
        EXPECT_TRUE(result == 0 || result == 1);
        // Counts all live memory of the platform layer, so the caller must hold none of it when
        // this starts.
        EXPECT_EQ(platform::LiveBytes(), 0u) << n;
    }
}

void ExpectSamePicture(const ShownPicture& got, const ShownPicture& want, int tolerance) {
    // An empty reference, as from a tool that failed, must not pass as equal to an empty picture.
    // The sizes are checked first because the pixels of got are handed on as a bare pointer
    // without a length.
    ASSERT_GT(want.width, 0);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ExpectPixelsNear(got.pixels.data(), want.pixels, got.width, tolerance);
}

}  // namespace testsupport
