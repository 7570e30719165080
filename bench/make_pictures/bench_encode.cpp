// SPDX-License-Identifier: MIT
// bench-encode KIND IN.bmp OUT
//
// Writes the benchmark file kinds that neither Pillow nor ImageMagick
// writes, from an uncompressed 8-bit BMP (bottom-up rows, a colour table):
//   bmp4       4-bit uncompressed BMP (at most 16 colours)
//   rle8       8-bit BMP, RLE8
//   rle4       4-bit BMP, RLE4 (at most 16 colours)
//   pcx4plane  PCX, 4 planes of 1 bit (at most 16 colours)
//   pcx3plane  PCX, 3 planes of 1 bit (at most 8 colours)
// The run-length encoders do what a careful writer does: runs of 3 or more
// as encoded runs, stretches of differing pixels in absolute mode.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Pixels and colour table as ReadBmp8 leaves them for the encoders. Rows are packed without
// padding and row 0 is the bottom one, so the BMP encoders write them in stored order while
// EncodePcxPlanar walks them backwards.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> colors;  // B, G, R, 0 per entry
    std::vector<uint8_t> index;   // rows bottom-up, width bytes each
};

// Little-endian and without a bounds check: the caller must have made sure that the bytes exist,
// as ReadBmp8 does by asking for 54 bytes first.
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
void Put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

bool ReadAll(const char* path, Bytes* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool WriteAll(const char* path, const Bytes& b) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose writes out what is still buffered, so its result counts too; it stands first so that
    // the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool ReadBmp8(const char* path, Picture* p) {
    Bytes b;
    if (!ReadAll(path, &b) || b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    uint32_t offBits = Get32(b, 10);
    uint32_t headerSize = Get32(b, 14);
    p->width = static_cast<int32_t>(Get32(b, 18));
    int32_t h = static_cast<int32_t>(Get32(b, 22));
    if (Get16(b, 28) != 8 || Get32(b, 30) != 0 || p->width <= 0 || h == 0) return false;
    bool topDown = h < 0;
    p->height = topDown ? -h : h;
    uint32_t used = Get32(b, 46);
    // A count of 0 in the header means the full table of an 8-bit picture.
    if (used == 0) used = 256;
    // The table follows the info header at its stated size, so headers longer than 40 bytes are
    // read as well.
    size_t table = 14 + headerSize;
    if (table + used * 4 > b.size()) return false;
    p->colors.assign(b.begin() + table, b.begin() + table + used * 4);
    // BMP rows are padded to 4 bytes: a width of 5 gives a stride of 8. Only the 5 are copied
    // below.
    size_t stride = (static_cast<size_t>(p->width) + 3) & ~size_t{3};
    if (offBits + stride * p->height > b.size()) return false;
    p->index.resize(static_cast<size_t>(p->width) * p->height);
    for (int y = 0; y < p->height; ++y) {
        // A top-down file is turned over here: with 3 rows, y = 0 takes file row 2.
        int from = topDown ? p->height - 1 - y : y;
        std::memcpy(&p->index[static_cast<size_t>(y) * p->width], &b[offBits + stride * from], p->width);
    }
    return true;
}

// Highest index the pixels really use. The table's size does not matter, so a picture with a
// 256-entry table still passes as 4-bit when its pixels stay below 16.
int MaxIndex(const Picture& p) {
    int m = 0;
    for (uint8_t v : p.index) m = v > m ? v : m;
    return m;
}

// File header and BITMAPINFOHEADER; the sizes are patched in at the end.
Bytes BmpHeader(const Picture& p, int bits, int compression, int colors) {
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 14 + 40 + colors * 4);
    Put32(b, 40);
    Put32(b, p.width);
    Put32(b, p.height);
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, colors);
    Put32(b, 0);
    // Writes exactly the promised number of entries, since the pixel offset above counts on it: a
    // shorter source table is filled up with zeros, a longer one is cut.
    for (int i = 0; i < colors; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(i * 4 + k < static_cast<int>(p.colors.size()) ? p.colors[i * 4 + k] : 0);
    return b;
}

// Call only once all pixel data is appended, as both sizes come from the buffer's length. The
// image size is what follows the pixel offset stored at byte 10, which is 118 with 16 colours.
void FinishBmp(Bytes& b) {
    uint32_t size = static_cast<uint32_t>(b.size());
    uint32_t image = size - Get32(b, 10);
    for (int k = 0; k < 4; ++k) {
        b[2 + k] = (size >> (8 * k)) & 0xFF;
        b[34 + k] = (image >> (8 * k)) & 0xFF;
    }
}

Bytes EncodeBmp4(const Picture& p) {
    Bytes b = BmpHeader(p, 4, 0, 16);
    // Two pixels a byte, rows padded to 4 bytes: a width of 10 needs 5 bytes and gets 8.
    size_t stride = ((static_cast<size_t>(p.width) + 7) / 8) * 4;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* row = &p.index[static_cast<size_t>(y) * p.width];
        size_t start = b.size();
        b.resize(start + stride, 0);
        // The left pixel of a pair goes into the high nibble. OR works because resize zeroed the
        // row, and main's index limit keeps a value from spilling into its neighbour.
        for (int x = 0; x < p.width; ++x) b[start + x / 2] |= (x & 1) ? row[x] : row[x] << 4;
    }
    FinishBmp(b);
    return b;
}

// Length of the run starting at x, at least 1 and at most cap; x must lie inside the row.
int RunAt(const uint8_t* row, int x, int width, int cap) {
    int n = 1;
    while (x + n < width && n < cap && row[x + n] == row[x]) ++n;
    return n;
}

// One row of RLE8 or RLE4; the pixels are indices of 8 or 4 bits.
void EncodeRleRow(const uint8_t* row, int width, bool four, Bytes& b) {
    int x = 0;
    while (x < width) {
        // The count has one byte, so longer runs are split at 255.
        int run = RunAt(row, x, width, 255);
        if (run >= 3) {
            b.push_back(static_cast<uint8_t>(run));
            // An RLE4 run alternates between the two nibbles, so both carry the same colour.
            b.push_back(four ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
            x += run;
            continue;
        }
        // A stretch up to the next run of 3 (or 255 pixels).
        int end = x;
        while (end < width && end - x < 255 && RunAt(row, end, width, 3) < 3) ++end;
        int n = end - x;
        // After a zero byte, 0, 1 and 2 are codes for end of line, end of bitmap and a position
        // jump, so absolute mode cannot express stretches this short. They become runs of one
        // pixel.
        if (n < 3) {
            for (int i = 0; i < n; ++i) {
                b.push_back(1);
                b.push_back(four ? static_cast<uint8_t>(row[x + i] << 4) : row[x + i]);
            }
        } else {
            b.push_back(0);
            b.push_back(static_cast<uint8_t>(n));
            size_t start = b.size();
            if (four) {
                for (int i = 0; i < n; i += 2)
                    b.push_back(static_cast<uint8_t>(row[x + i] << 4 | (i + 1 < n ? row[x + i + 1] : 0)));
            } else {
                b.insert(b.end(), row + x, row + x + n);
            }
            if ((b.size() - start) & 1) b.push_back(0);  // absolute runs end on a word
        }
        x = end;
    }
}

Bytes EncodeRle(const Picture& p, bool four) {
    // Compression 1 is RLE8 and 2 is RLE4.
    Bytes b = BmpHeader(p, four ? 4 : 8, four ? 2 : 1, four ? 16 : static_cast<int>(p.colors.size() / 4));
    for (int y = 0; y < p.height; ++y) {
        EncodeRleRow(&p.index[static_cast<size_t>(y) * p.width], p.width, four, b);
        b.push_back(0);
        b.push_back(y + 1 == p.height ? 1 : 0);  // end of line, end of bitmap after the last
    }
    FinishBmp(b);
    return b;
}

void PcxEncodeLine(const uint8_t* line, int n, Bytes& b) {
    int x = 0;
    while (x < n) {
        // The count shares its byte with the two marker bits, which leaves six bits: 63 at most.
        int run = RunAt(line, x, n, 63);
        // A lone byte of 0xC0 or more would be read as a count, so it needs one of its own: 0xFF
        // becomes C1 FF, while a lone 0x12 stays as it is.
        if (run == 1 && line[x] < 0xC0) {
            b.push_back(line[x]);
        } else {
            b.push_back(static_cast<uint8_t>(0xC0 | run));
            b.push_back(line[x]);
        }
        x += run;
    }
}

Bytes EncodePcxPlanar(const Picture& p, int planes) {
    Bytes b(128, 0);
    // Rounded up to whole bytes and then to an even number: 17 pixels need 3 bytes and get 4.
    int bytesPerLine = ((p.width + 7) / 8 + 1) & ~1;
    b[0] = 10;  // manufacturer
    b[1] = 5;   // version
    b[2] = 1;   // run-length encoding
    b[3] = 1;   // bits a plane
    // The window's corners are inclusive and its origin stays 0, hence one less than the size.
    b[8] = (p.width - 1) & 0xFF;
    b[9] = (p.width - 1) >> 8;
    b[10] = (p.height - 1) & 0xFF;
    b[11] = (p.height - 1) >> 8;
    b[12] = 72;
    b[14] = 72;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) {
            size_t at = static_cast<size_t>(i) * 4 + 2 - k;  // RGB from BGR
            b[16 + i * 3 + k] = at < p.colors.size() ? p.colors[at] : 0;
        }
    b[65] = static_cast<uint8_t>(planes);
    b[66] = bytesPerLine & 0xFF;
    b[67] = bytesPerLine >> 8;
    b[68] = 1;  // colour palette
    std::vector<uint8_t> line(bytesPerLine);
    for (int y = p.height - 1; y >= 0; --y) {  // PCX lines go from the top
        const uint8_t* row = &p.index[static_cast<size_t>(y) * p.width];
        for (int plane = 0; plane < planes; ++plane) {
            // Bits are only ever set below, so those of the previous plane must go first; this
            // also zeroes the padding.
            std::fill(line.begin(), line.end(), 0);
            // Plane k takes bit k of each index, leftmost pixel in the top bit: index 5 sets its
            // bit in planes 0 and 2.
            for (int x = 0; x < p.width; ++x)
                if (row[x] >> plane & 1) line[x / 8] |= 0x80 >> (x % 8);
            // Each plane's line is encoded by itself, so no run crosses into the next plane or
            // row.
            PcxEncodeLine(line.data(), bytesPerLine, b);
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-encode bmp4|rle8|rle4|pcx4plane|pcx3plane IN.bmp OUT\n");
        return 2;
    }
    std::string kind = argv[1];
    Picture p;
    if (!ReadBmp8(argv[2], &p)) {
        std::fprintf(stderr, "bench-encode: %s is not an uncompressed 8-bit BMP\n", argv[2]);
        return 1;
    }
    // The highest index that fits: 8 bits, 3 planes or 4 bits. The encoders rely on this check and
    // do not mask.
    int limit = kind == "rle8" ? 255 : kind == "pcx3plane" ? 7 : 15;
    if (MaxIndex(p) > limit) {
        std::fprintf(stderr, "bench-encode: %s has too many colours for %s\n", argv[2], kind.c_str());
        return 1;
    }
    Bytes out;
    if (kind == "bmp4")
        out = EncodeBmp4(p);
    else if (kind == "rle8")
        out = EncodeRle(p, false);
    else if (kind == "rle4")
        out = EncodeRle(p, true);
    else if (kind == "pcx4plane")
        out = EncodePcxPlanar(p, 4);
    else if (kind == "pcx3plane")
        out = EncodePcxPlanar(p, 3);
    else {
        std::fprintf(stderr, "bench-encode: unknown kind %s\n", kind.c_str());
        return 2;
    }
    // OUT is opened only after encoding has finished, so a refused input leaves an existing file
    // untouched.
    if (!WriteAll(argv[3], out)) {
        std::fprintf(stderr, "bench-encode: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
