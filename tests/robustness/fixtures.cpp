// SPDX-License-Identifier: MIT
#include "robustness/fixtures.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "dib/dib.h"
#include "gif/lzw_codes.h"
#include "shell/shell.h"

namespace robustness {

using testsupport::Put16;
using testsupport::Put32;

namespace {

// A palette index that moves one step per column and three per row, so neighbouring rows differ;
// for sides counted from zero it stays within 0 to colors - 1. With 16 colours, pixel (15, 1) is
// 18 % 16 = 2.
int Pixel(int x, int y, int colors) { return (x + 3 * y) % colors; }

// Entries go out as blue, green, red and a zero byte. The blue and red products wrap at 256 (entry
// 7 has blue 280 - 256 = 24), but green counts down from 255, so up to 256 entries all differ.
void PutRgbQuads(Bytes& b, int count) {
    for (int i = 0; i < count; ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i * 40), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0});
}

// Writes 14 bytes, the 14 that the callers count into bitsOffset; the zero in the middle fills
// both reserved 16-bit fields.
void PutBmpFileHeader(Bytes& b, uint32_t fileSize, uint32_t bitsOffset) {
    b.insert(b.end(), {'B', 'M'});
    Put32(b, fileSize);
    Put32(b, 0);
    Put32(b, bitsOffset);
}

// Writes exactly the 40 bytes announced in its first field. A positive height means the rows
// follow from the bottom up, and colorsUsed of 0 means a full palette for the depth.
void PutInfoHeader(Bytes& b, int width, int height, int bitCount, uint32_t compression, uint32_t imageSize,
                   uint32_t colorsUsed) {
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(width));
    Put32(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bitCount));
    Put32(b, compression);
    Put32(b, imageSize);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, colorsUsed);
    Put32(b, 0);
}

// Packs one row of palette indexes at 1, 4 or 8 bits, padded to 4 bytes.
void PutPackedRow(Bytes& b, int width, int y, int bitCount) {
    int colors = 1 << bitCount;
    // Padding is counted from the row's own start, because the headers before it need not end on a
    // multiple of 4.
    size_t start = b.size();
    uint32_t acc = 0;
    int bits = 0;
    for (int x = 0; x < width; ++x) {
        acc = (acc << bitCount) | static_cast<uint32_t>(Pixel(x, y, colors));
        bits += bitCount;
        // Testing for exactly 8 works because 1, 4 and 8 all divide 8, so no pixel straddles two
        // bytes.
        if (bits == 8) {
            b.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            bits = 0;
        }
    }
    // Leftover pixels move to the top of the last byte. A row of 13 one-bit pixels leaves 5,
    // shifted up by 3; its 2 bytes are then padded to 4.
    if (bits) b.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    while ((b.size() - start) % 4) b.push_back(0);
}

// One PCX line of bytes, run-length coded: runs of up to 63, and a lone
// byte of 0xC0 or more as a run of one.
void PutPcxRuns(Bytes& b, const Bytes& line) {
    for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
        // The top two bits mark a count, so a bare byte of 0xC0 or more would be read as one. Two
        // bytes of 5 become C2 05, while a single 0x11 goes out as it is.
        if (run > 1 || line[i] >= 0xC0) b.push_back(static_cast<uint8_t>(0xC0 | run));
        b.push_back(line[i]);
        i += run;
    }
}

// The fields written come to 74 bytes, and the resize fills the rest of the fixed 128 with zeros.
// bytesPerLine is the length of one plane's line after decoding, so it must match the line given
// to PutPcxRuns.
Bytes PcxHeader(int width, int height, int bitsPerPixel, int planes, int bytesPerLine) {
    Bytes b = {10, 5, 1, static_cast<uint8_t>(bitsPerPixel)};
    Put16(b, 0);
    Put16(b, 0);
    // PCX stores the last column and row, not the sides: a width of 11 is written as 10.
    Put16(b, static_cast<uint32_t>(width - 1));
    Put16(b, static_cast<uint32_t>(height - 1));
    Put16(b, 72);
    Put16(b, 72);
    for (int i = 0; i < 16; ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 5)});
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(planes));
    Put16(b, static_cast<uint32_t>(bytesPerLine));
    Put16(b, 1);
    Put16(b, 0);
    Put16(b, 0);
    b.resize(128, 0);
    return b;
}


}  // namespace

Bytes BmpFile(int width, int height, int bitCount) {
    int colors = bitCount <= 8 ? 1 << bitCount : 0;
    // Rounds the row up to whole 32-bit units, and must agree with the padding written below. For
    // 5 pixels of 24 bits, (120 + 31) / 32 = 4 units, or 16 bytes: 15 of pixels and 1 of padding.
    uint32_t row = ((static_cast<uint32_t>(width) * bitCount + 31) / 32) * 4;
    uint32_t offset = 14 + 40 + 4 * colors;
    Bytes b;
    PutBmpFileHeader(b, offset + row * height, offset);
    PutInfoHeader(b, width, height, bitCount, 0, row * height, 0);
    PutRgbQuads(b, colors);
    for (int y = 0; y < height; ++y) {
        if (bitCount == 24) {
            size_t start = b.size();
            for (int x = 0; x < width; ++x)
                b.insert(b.end(), {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y)});
            while ((b.size() - start) % 4) b.push_back(0);
        } else {
            PutPackedRow(b, width, y, bitCount);
        }
    }
    return b;
}

// Each row is a single colour, its index being y. The coded bits are built first because both
// headers need their size.
Bytes BmpRle8File(int width, int height) {
    Bytes bits;
    for (int y = 0; y < height; ++y) {
        // A count byte holds at most 255, so a row of 300 becomes runs of 255 and 45. The loop
        // ends before a count of 0, which would introduce an escape.
        for (int left = width; left > 0; left -= 255)
            bits.insert(bits.end(), {static_cast<uint8_t>(std::min(left, 255)), static_cast<uint8_t>(y)});
        bits.insert(bits.end(), {0, 0});  // end of line
    }
    bits.insert(bits.end(), {0, 1});  // end of bitmap
    uint32_t offset = 14 + 40 + 4 * 256;
    Bytes b;
    PutBmpFileHeader(b, offset + static_cast<uint32_t>(bits.size()), offset);
    PutInfoHeader(b, width, height, 8, 1, static_cast<uint32_t>(bits.size()), 0);
    PutRgbQuads(b, 256);
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// The older 12-byte header has 16-bit sides and 3-byte palette entries, so two colours put the
// bits at 14 + 12 + 6 = 32.
Bytes BmpCoreFile(int width, int height) {
    uint32_t row = ((static_cast<uint32_t>(width) + 31) / 32) * 4;
    uint32_t offset = 14 + 12 + 2 * 3;
    Bytes b;
    PutBmpFileHeader(b, offset + row * height, offset);
    Put32(b, 12);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    Put16(b, 1);
    Put16(b, 1);
    b.insert(b.end(), {0, 0, 0, 255, 255, 255});
    for (int y = 0; y < height; ++y) PutPackedRow(b, width, y, 1);
    return b;
}

Bytes GifFile(int width, int height, int colors) {
    // Finds the smallest power of two that holds the colours: 16 gives 4 bits, 5 gives 3 bits and
    // a table of 8. The size field has three bits and stores this less one, so colors may not
    // exceed 256.
    int tableBits = 1;
    while ((1 << tableBits) < colors) ++tableBits;
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    b.push_back(static_cast<uint8_t>(0x80 | 0x70 | (tableBits - 1)));
    b.insert(b.end(), {0, 0});
    for (int i = 0; i < (1 << tableBits); ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i * 50), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)});
    b.insert(b.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // a graphic control extension to pass over
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    b.push_back(0);

    // Literal codes only, with a clear code before the table would need a
    // wider code, so the width stays at minimum + 1 whatever the decoder's
    // rule for the moment of widening.
    int minimum = std::max(2, tableBits);
    int clear = 1 << minimum;
    // The first literal after a clear adds no table entry and each later one adds one. With a
    // minimum of 4, clear is 16 and end is 17; 14 literals add entries 18 to 30, so the table
    // stops short of 32 and codes keep 5 bits.
    int perGroup = clear - 2;
    b.push_back(static_cast<uint8_t>(minimum));
    giftest::LzwCodes codes(minimum);
    // Starting with a full group makes the very first code a clear.
    int inGroup = perGroup;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (inGroup == perGroup) {
                codes.code(giftest::CLEAR);
                inGroup = 0;
            }
            codes.code(Pixel(x, y, colors));
            ++inGroup;
        }
    }
    codes.code(giftest::END);
    const Bytes data = giftest::SubBlocks(codes.bytes());
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(0x3B);
    return b;
}

Bytes PcxFile(int width, int height) {
    // Lines have an even length: 11 pixels take 12 bytes. The loop below never writes the spare
    // byte, so it keeps its initial zero.
    int bytesPerLine = (width + 1) & ~1;
    Bytes b = PcxHeader(width, height, 8, 1, bytesPerLine);
    Bytes line(static_cast<size_t>(bytesPerLine), 0);
    for (int y = 0; y < height; ++y) {
        // Dividing by 4 makes runs for the coder: row 0 of an 11-pixel line is four 0s, four 1s,
        // three 2s and the zero pad.
        for (int x = 0; x < width; ++x) line[static_cast<size_t>(x)] = static_cast<uint8_t>(x / 4 + y * 17);
        PutPcxRuns(b, line);
    }
    // The byte 12 announces the 256-colour palette, which readers look for 769 bytes before the
    // end, so nothing may follow it.
    b.push_back(12);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    return b;
}

Bytes PcxPlanarFile(int width, int height) {
    int bytesPerLine = (((width + 7) / 8) + 1) & ~1;
    Bytes b = PcxHeader(width, height, 1, 4, bytesPerLine);
    Bytes line(static_cast<size_t>(bytesPerLine));
    for (int y = 0; y < height; ++y) {
        // Plane n carries bit n of each index. Index 5 at x = 5 sets 0x04 in planes 0 and 2. Each
        // plane is coded by its own call, so no run crosses from one to the next.
        for (int plane = 0; plane < 4; ++plane) {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < width; ++x)
                if (Pixel(x, y, 16) & (1 << plane)) line[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            PutPcxRuns(b, line);
        }
    }
    return b;
}

// One plane of 2 or 4 bits, the pixels packed from each byte's top bits,
// lines run-length coded.
Bytes PcxPackedBitsFile(int width, int height, int bitsPerPixel) {
    const int pixelBytes = (width * bitsPerPixel + 7) / 8;
    int bytesPerLine = (pixelBytes + 1) & ~1;
    Bytes b = PcxHeader(width, height, bitsPerPixel, 1, bytesPerLine);
    Bytes line(static_cast<size_t>(bytesPerLine));
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < width; ++x) {
            const int bit = x * bitsPerPixel;
            // The shift places the pixel from the top of its byte: at 2 bits, x = 5 starts at bit
            // 10, which is byte 1 with a shift of 8 - 2 - 2 = 4. The OR relies on the line having
            // been cleared for this row.
            line[static_cast<size_t>(bit / 8)] |=
                static_cast<uint8_t>(Pixel(x, y, 1 << bitsPerPixel) << (8 - bitsPerPixel - bit % 8));
        }
        PutPcxRuns(b, line);
    }
    return b;
}

// Types 1, 2 and 3 are mapped, true colour and grey; adding 8 gives the run-length form. The
// header is 18 bytes, followed directly by the colour map if there is one.
Bytes TgaFile(int width, int height, int imageType) {
    bool mapped = imageType == 1 || imageType == 9;
    bool runLength = imageType >= 9;
    int pixelBytes = (imageType == 2 || imageType == 10) ? 3 : 1;
    Bytes b = {0, static_cast<uint8_t>(mapped ? 1 : 0), static_cast<uint8_t>(imageType)};
    Put16(b, 0);
    Put16(b, mapped ? 256 : 0);
    b.push_back(mapped ? 24 : 0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, static_cast<uint32_t>(width));
    Put16(b, static_cast<uint32_t>(height));
    b.push_back(static_cast<uint8_t>(pixelBytes * 8));
    b.push_back(0);  // bottom-left origin, no interleave
    if (mapped)
        for (int i = 0; i < 256; ++i) b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i)});
    auto putPixel = [&](int x, int y) {
        int v = Pixel(x, y, 256);
        // The channels are 40 apart so that swapped ones show, wrapping at 256: a value of 250
        // gives 250, 34 and 74.
        for (int k = 0; k < pixelBytes; ++k) b.push_back(static_cast<uint8_t>(v + 40 * k));
    };
    for (int y = 0; y < height; ++y) {
        int x = 0;
        if (runLength && width >= 2) {  // a run packet of two, then raw packets
            // The top bit marks a run and the low seven bits hold the count less one, so 0x81 is
            // two pixels. Pixel 1 therefore repeats pixel 0 instead of following the pattern.
            b.push_back(0x81);
            putPixel(0, y);
            x = 2;
        }
        while (x < width) {
            // A packet holds at most 128 pixels. A run-length row of 7 has the run of two, then a
            // raw packet of 5 with header byte 4. Without run-length coding the same loop copies
            // pixels with no header bytes.
            int n = std::min(width - x, 128);
            if (runLength) b.push_back(static_cast<uint8_t>(n - 1));
            for (int i = 0; i < n; ++i) putPixel(x + i, y);
            x += n;
        }
    }
    return b;
}

// The files are built anew on each call; each entry gives a name, the extension to save it under
// and the bytes.
std::vector<Fixture> BuiltFixtures() {
    return {
        {"built_bmp1", ".bmp", BmpFile(13, 5, 1)},
        {"built_bmp4", ".bmp", BmpFile(7, 6, 4)},
        {"built_bmp8", ".bmp", BmpFile(9, 7, 8)},
        {"built_bmp24", ".bmp", BmpFile(5, 4, 24)},
        {"built_bmp_rle8", ".bmp", BmpRle8File(11, 6)},
        {"built_bmp_core", ".dib", BmpCoreFile(40, 8)},
        {"built_gif2", ".gif", GifFile(9, 4, 2)},
        {"built_gif16", ".gif", GifFile(7, 5, 16)},
        {"built_gif256", ".gif", GifFile(21, 6, 256)},
        {"built_pcx8", ".pcx", PcxFile(11, 6)},
        {"built_pcx_planar", ".pcx", PcxPlanarFile(19, 5)},
        {"built_pcx2", ".pcx", PcxPackedBitsFile(23, 5, 2)},
        {"built_pcx4", ".pcx", PcxPackedBitsFile(13, 6, 4)},
        {"built_tga24", ".tga", TgaFile(6, 5, 2)},
        {"built_tga24_rle", ".tga", TgaFile(7, 4, 10)},
        {"built_tga_mapped", ".tga", TgaFile(5, 3, 1)},
        {"built_tga_mapped_rle", ".tga", TgaFile(6, 3, 9)},
        {"built_tga_grey", ".tga", TgaFile(4, 4, 3)},
    };
}

namespace {
constexpr const char* LOAD_CLASS = "VistrelRobust";
}  // namespace

HWND MakeLoadWindow() {
    // The class has to be registered before CreateWindow can find it by name. The window style
    // lacks WS_VISIBLE, so the window is created hidden.
    RegisterViewerClass(1, ToolWindowProc, LOAD_CLASS);
    return CreateWindow(LOAD_CLASS, "Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, 0, 0, 1, nullptr);
}

// Adds what the current image holds to the caller's baseline, giving the live counts to expect
// while it is loaded.
platform::LiveCounts HeldByCurrentImage(const platform::LiveCounts& empty) {
    platform::LiveCounts held = empty;
    if (Show.CurrentImage.headerBlock) ++held.globalBlocks;
    // The packed DIB can be the same block as the header block and is then counted once: equal
    // handles add one global block, different ones two.
    if (Show.CurrentImage.packedDib && Show.CurrentImage.packedDib != Show.CurrentImage.headerBlock) ++held.globalBlocks;
    if (Show.CurrentImage.palette) ++held.gdiObjects;
    if (Show.CurrentImage.deviceBitmap) ++held.gdiObjects;
    return held;
}

// The old folder is saved before the change. If the new one cannot be entered the constructor
// throws, leaving the current folder as it was. The setting belongs to the whole process, so
// nested objects must end in reverse order.
WorkingFolder::WorkingFolder(const std::string& folder) : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ec;
    // The error_code form keeps a failed return from throwing out of the destructor.
    std::filesystem::current_path(previous, ec);
}

uint64_t PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 2048 becomes 2 MiB. It is the process's high-water mark and
    // does not fall when memory is freed, so one step's growth shows only as a difference between
    // two calls.
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace robustness
