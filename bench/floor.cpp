// SPDX-License-Identifier: MIT
// bench-floor FILE
//
// The least any loader of FILE must do, as one whole process: read the file
// in 32 KB pieces, write the picture's packed DIB once and a 32-bit device
// bitmap once. The sizes are those the viewer makes: the DIB's depth from
// the file's kind and header (a BMP is held as it is, compressed or not),
// the device bitmap 4 bytes a pixel of the DIB's width and height. Every
// other program of the comparison is measured against this one.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t PIECE = 32768;

struct Shape {
    int64_t width = 0;
    int64_t height = 0;
    int bits = 0;
    int64_t colors = 0;
    int64_t dibBytes = 0;  // header, colour table and pixels
};

uint32_t Get16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

int64_t RowBytes(int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

void FinishShape(Shape* s) {
    s->dibBytes = 40 + s->colors * 4 + RowBytes(s->width, s->bits) * s->height;
}

bool GifShape(const uint8_t* p, size_t n, Shape* s) {
    if (n < 13) return false;
    s->width = Get16(p + 6);
    s->height = Get16(p + 8);
    // The image descriptor's size is the DIB's; look for it past the table.
    int colors = 2 << (p[10] & 7);
    size_t at = 13 + ((p[10] & 0x80) ? 3 * colors : 0);
    while (at < n && p[at] == 0x21 && at + 2 < n) {
        at += 2;
        while (at < n && p[at] != 0) at += p[at] + 1;
        ++at;
    }
    if (at + 10 <= n && p[at] == 0x2C) {
        s->width = Get16(p + at + 5);
        s->height = Get16(p + at + 7);
        if (p[at + 9] & 0x80) colors = 2 << (p[at + 9] & 7);
    }
    s->bits = colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
    s->colors = int64_t{1} << s->bits;
    FinishShape(s);
    return true;
}

bool BmpShape(const uint8_t* p, size_t n, int64_t fileSize, Shape* s) {
    size_t h = (n >= 2 && p[0] == 'B' && p[1] == 'M') ? 14 : 0;
    if (n < h + 16) return false;
    if (Get32(p + h) == 12) {
        s->width = Get16(p + h + 4);
        s->height = Get16(p + h + 6);
        s->bits = static_cast<int>(Get16(p + h + 10));
    } else {
        if (n < h + 40) return false;
        s->width = static_cast<int32_t>(Get32(p + h + 4));
        s->height = static_cast<int32_t>(Get32(p + h + 8));
        s->bits = static_cast<int>(Get16(p + h + 14));
    }
    if (s->height < 0) s->height = -s->height;
    s->dibBytes = fileSize - static_cast<int64_t>(h);  // held as it is
    return true;
}

bool PcxShape(const uint8_t* p, size_t n, Shape* s) {
    if (n < 128) return false;
    int64_t width = int64_t{Get16(p + 8)} - Get16(p + 4) + 1;
    s->height = int64_t{Get16(p + 10)} - Get16(p + 6) + 1;
    int bits = p[3], planes = p[65];
    if (planes == 1 && bits == 8) {
        s->bits = 8;
        s->colors = 256;
    } else if (planes == 1 && bits == 1) {
        s->bits = 1;
        s->colors = 2;
    } else if (planes == 3 && bits == 8) {
        s->bits = 24;
    } else {
        s->bits = 4;
        s->colors = 16;
    }
    s->width = planes == 1 ? (width + 3) & ~int64_t{3} : width;
    FinishShape(s);
    return true;
}

bool TgaShape(const uint8_t* p, size_t n, Shape* s) {
    if (n < 18) return false;
    s->width = Get16(p + 12);
    s->height = Get16(p + 14);
    s->bits = 24;
    s->colors = p[1] ? Get16(p + 3) + Get16(p + 5) : 0;
    FinishShape(s);
    return true;
}

// Keeps the compiler from dropping stores nothing reads.
void Escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench-floor FILE\n");
        return 2;
    }
    std::string upper = argv[1];
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    static uint8_t buffer[PIECE];
    uint8_t first[PIECE];
    size_t firstBytes = 0;
    int64_t total = 0;
    for (;;) {
        ssize_t got = read(fd, buffer, PIECE);
        if (got <= 0) break;
        if (total == 0) {
            firstBytes = static_cast<size_t>(got);
            std::memcpy(first, buffer, firstBytes);
        }
        total += got;
    }
    close(fd);

    Shape s;
    bool ok;
    if (upper.find(".GIF") != std::string::npos)
        ok = GifShape(first, firstBytes, &s);
    else if (upper.find(".PCX") != std::string::npos)
        ok = PcxShape(first, firstBytes, &s);
    else if (upper.find(".TGA") != std::string::npos)
        ok = TgaShape(first, firstBytes, &s);
    else
        ok = BmpShape(first, firstBytes, total, &s);
    if (!ok || s.width <= 0 || s.height <= 0 || s.dibBytes <= 0) {
        std::fprintf(stderr, "bench-floor: %s: no picture header\n", argv[1]);
        return 1;
    }

    auto* dib = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(s.dibBytes)));
    size_t bitmapBytes = static_cast<size_t>(s.width * s.height * 4);
    auto* bitmap = static_cast<uint8_t*>(std::malloc(bitmapBytes));
    if (!dib || !bitmap) return 1;
    std::memset(dib, 0x55, static_cast<size_t>(s.dibBytes));
    Escape(dib);
    std::memset(bitmap, 0x55, bitmapBytes);
    Escape(bitmap);
    std::printf("width=%lld height=%lld bits=%d dib=%lld bitmap=%zu\n", static_cast<long long>(s.width),
                static_cast<long long>(s.height), s.bits, static_cast<long long>(s.dibBytes), bitmapBytes);
    std::fflush(stdout);
    std::_Exit(0);
}
