// SPDX-License-Identifier: MIT
#include "fuzz_pictures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "tests/gif/lzw_codes.h"

namespace fuzzpictures {
namespace {

// Small: the good picture is loaded once for every input.
constexpr int WIDTH = 32;
// The BMP and TGA rows are written in blocks of 16 pixels, so the width must stay a multiple of
// 16, or the last block would run past the row.
constexpr int HEIGHT = 24;

// Low byte first, the order of all the headers built by hand here; bits above the sixteenth are
// dropped.
void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A pattern with runs and changes both, so that run-length and LZW coders
// get long and short strings alike.
uint8_t Pixel(int x, int y, int colours) { return static_cast<uint8_t>(((x / 7) * 5 + (y / 3) * 3 + (x * y) % 5) % colours); }

}  // namespace

// The pixel data is packed first because the headers carry its size. Blocks of 16 pixels alternate
// between the two kinds of run, and the order flips on each row: row 0 starts with a run, row 1
// with an absolute one.
Bytes GoodBmp() {
    Bytes rle;
    for (int y = 0; y < HEIGHT; ++y) {
        // The escape moves 0 columns and 2 rows on. At y = 12 it stands for rows 12 and 13: this
        // step and the loop's own take y to 14. No end of line follows it, as that would skip a
        // third row.
        if (y == HEIGHT / 2) {  // a delta over two rows, at column 0
            rle.insert(rle.end(), {0, 2, 0, 2});
            y += 1;
            continue;
        }
        int x = 0;
        while (x < WIDTH) {
            if ((x / 16 + y) % 2 == 0) {  // a run
                rle.insert(rle.end(), {16, Pixel(x, y, 256)});
            } else {  // an absolute run, an odd count padded to a word
                // 15 literal bytes and one of padding, then the sixteenth pixel as a run of 1, so
                // that the block still covers 16 columns.
                rle.insert(rle.end(), {0, 15});
                for (int i = 0; i < 15; ++i) rle.push_back(Pixel(x + i, y, 256));
                rle.push_back(0);
                rle.insert(rle.end(), {1, Pixel(x + 15, y, 256)});
            }
            x += 16;
        }
        // 0, 0 ends the row; the 0, 1 after the loop ends the bitmap.
        rle.insert(rle.end(), {0, 0});
    }
    rle.insert(rle.end(), {0, 1});

    // File header, info header and 256 palette entries of 4 bytes: the pixels start at byte 1078.
    const uint32_t offBits = 14 + 40 + 256 * 4;
    Bytes b = {'B', 'M'};
    Put32(b, offBits + static_cast<uint32_t>(rle.size()));
    Put32(b, 0);
    Put32(b, offBits);
    Put32(b, 40);
    Put32(b, WIDTH);
    // A positive height means rows run from the bottom up, so y = 0 is the lowest row.
    Put32(b, HEIGHT);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 1);  // BI_RLE8
    Put32(b, static_cast<uint32_t>(rle.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 256);
    Put32(b, 0);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0});
    b.insert(b.end(), rle.begin(), rle.end());
    return b;
}

Bytes GoodGif() {
    // Noise of 256 colours compresses poorly: nearly every pixel is a code
    // that adds an entry, and the table fills up and is cleared.
    constexpr int GIF_WIDTH = 64, GIF_HEIGHT = 72;
    Bytes pixels;
    uint32_t noise = 12345;
    // 4608 pixels against the 3838 codes left of 4096 once the 256 colours, clear and end have
    // theirs. The fixed seed gives the same picture on each run.
    for (int i = 0; i < GIF_WIDTH * GIF_HEIGHT; ++i) {
        noise = noise * 1103515245u + 12345u;
        pixels.push_back(static_cast<uint8_t>(noise >> 16));
    }
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, GIF_WIDTH);
    Put16(b, GIF_HEIGHT);
    b.insert(b.end(), {0xF7, 0, 0});  // a global table of 256 colours
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(200 - i), static_cast<uint8_t>(i * 40)});
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, GIF_WIDTH);
    Put16(b, GIF_HEIGHT);
    // No local colour table and no interlace.
    b.push_back(0);
    b.push_back(8);  // minimum code size
    const Bytes blocks = giftest::SubBlocks(giftest::LzwCodes(8).codes(giftest::LzwEncode(8, pixels)).bytes());
    b.insert(b.end(), blocks.begin(), blocks.end());
    b.push_back(0x3B);
    return b;
}

Bytes GoodPcx() {
    Bytes b = {10, 5, 1, 8};
    Put16(b, 0);
    Put16(b, 0);
    // The window's corners are inclusive, hence 31 and 23 for 32 x 24.
    Put16(b, WIDTH - 1);
    Put16(b, HEIGHT - 1);
    Put16(b, 72);
    Put16(b, 72);
    b.resize(b.size() + 48, 0);
    b.push_back(0);
    b.push_back(1);       // planes
    Put16(b, WIDTH);      // bytes per line
    Put16(b, 1);          // colour palette
    // Fills the header up to its fixed 128 bytes; the pixel data starts right after.
    b.resize(128, 0);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH;) {
            uint8_t v = Pixel(x, y, 256);
            int n = 1;
            while (x + n < WIDTH && n < 63 && Pixel(x + n, y, 256) == v) ++n;
            // A byte with both top bits set is a count, so a lone pixel of 0xC0 or more needs a
            // count of 1 before it: 0xC5 goes out as 0xC1, 0xC5.
            if (n > 1 || v >= 0xC0) b.push_back(static_cast<uint8_t>(0xC0 | n));
            b.push_back(v);
            x += n;
        }
    }
    // The marker in front of the palette, which a reader finds 769 bytes from the end of the file.
    b.push_back(0x0C);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i)});
    return b;
}

Bytes GoodTga() {
    Bytes b = {0, 1, 9};  // colour-mapped, run-length packets
    Put16(b, 0);
    Put16(b, 256);
    b.push_back(24);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, WIDTH);
    Put16(b, HEIGHT);
    b.push_back(8);
    // Descriptor 0 puts the origin at the bottom left.
    b.push_back(0);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0x5A)});
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; x += 16) {
            if ((x / 16 + y) % 2 == 0) {
                // The low seven bits hold the count less one: 0x8F repeats one index 16 times, and
                // 15 below announces 16 literal ones.
                b.push_back(0x80 | 15);
                b.push_back(Pixel(x, y, 256));
            } else {
                b.push_back(15);
                for (int i = 0; i < 16; ++i) b.push_back(Pixel(x + i, y, 256));
            }
        }
    }
    return b;
}

// With runLength the width must be 1 to 128, as one packet covers the row: 12 gives 0x8B, but 129
// would wrap to a run of 1.
Bytes GoodTrueColourTga(int width, int height, bool runLength) {
    Bytes b = {0, 0, static_cast<uint8_t>(runLength ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, static_cast<unsigned>(width));
    Put16(b, static_cast<unsigned>(height));
    b.push_back(24);
    b.push_back(0);
    for (int y = 0; y < height; ++y) {
        if (runLength) {
            b.push_back(static_cast<uint8_t>(0x80 | (width - 1)));  // one run per row
            b.insert(b.end(), {static_cast<uint8_t>(y * 7), 0x40, static_cast<uint8_t>(255 - y)});
        } else {
            for (int x = 0; x < width; ++x)
                b.insert(b.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 8), 0x80});
        }
    }
    return b;
}

namespace {

// libpng calls this for each piece of output; the io pointer is the Bytes given to
// png_set_write_fn.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

// libpng's and libjpeg's own encoders; they fail only on a fault of this
// file, and then end the process.
Bytes GoodPng() {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Adam7 goes over the picture in several passes, so all rows must exist before writing. The
    // outer vector is never resized, which keeps the row pointers valid.
    std::vector<Bytes> rows(HEIGHT, Bytes(4 * WIDTH));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            uint8_t* p = rows[y].data() + 4 * x;
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = static_cast<uint8_t>(y * 10);
            p[2] = Pixel(x, y, 256);
            // Wraps past 255: x + y = 42 gives 252, 43 gives 2.
            p[3] = static_cast<uint8_t>((x + y) * 6);
        }
        pointers.push_back(rows[y].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes GoodJpeg() {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    // Null and 0 make the library allocate the buffer and enlarge it as needed.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = WIDTH;
    c.image_height = HEIGHT;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs the colour space set above, and must precede jpeg_simple_progression, which builds its
    // scans on these defaults.
    jpeg_set_defaults(&c);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // "Exif\0\0", a little-endian TIFF header and one IFD entry:
    // Orientation (0x0112), SHORT, 1 value, 6.
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    // Markers go between jpeg_start_compress and the first row.
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    Bytes row(3 * WIDTH);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 8);
            row[3 * x + 1] = static_cast<uint8_t>(y * 10);
            row[3 * x + 2] = Pixel(x, y, 256);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    // Flushes the last data and sets buffer and size, so the copy below must come after it.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    // jpeg_destroy_compress leaves this block to the caller.
    std::free(buffer);
    return out;
}

}  // namespace fuzzpictures
