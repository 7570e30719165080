// SPDX-License-Identifier: MIT
// StretchBlt and what a scaled copy needs: a black bitmap to draw it into,
// the stretch mode and a narrower clip.
//
// Each axis is mapped on its own. Destination pixel i of n covers the source
// span [i * m / n, (i + 1) * m / n) of m pixels; under HALFTONE it takes the
// source pixels whose centres lie in that span, so that every source pixel
// counts towards exactly one destination pixel and all with the same weight:
// the mean of a block of whole pixels. In integers, pixel s (centre s + 1/2)
// belongs to the first i with (2s + 1) n <= 2 (i + 1) m. A span with no centre
// in it (enlarging) takes the pixel under its own centre, as the other modes
// do for every pixel.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "platform/gdi_internal.h"

namespace platform::gdi {
namespace {

// Below this many source pixels a scale runs on the caller's thread alone;
// above it, one thread for each STRETCH_PIXELS_PER_THREAD, as many as the
// processor has cores and at most STRETCH_MAX_THREADS.
constexpr uint64_t STRETCH_THREADED_PIXELS = uint64_t{1} << 20;
constexpr uint64_t STRETCH_PIXELS_PER_THREAD = uint64_t{1} << 19;
constexpr int STRETCH_MAX_THREADS = 8;

// The source pixels one destination pixel takes along an axis.
struct Span {
    int64_t first = 0;  // relative to the source rectangle
    int64_t count = 1;  // 1 or more
};

// Sides and positions are any int: their products need more than 64 bits.
using Wide = __int128;

Wide FloorDiv(Wide a, Wide b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The first source pixel (of m) whose centre lies beyond the start of
// destination pixel i (of n).
int64_t FirstCentreFrom(int64_t i, int64_t m, int64_t n) {
    return i == 0 ? 0 : static_cast<int64_t>(FloorDiv(Wide{2} * i * m - n, Wide{2} * n) + 1);
}

// The spans of destination pixels from..to - 1 of n over m source pixels.
std::vector<Span> MapAxis(int64_t m, int64_t n, int64_t from, int64_t to, bool average) {
    std::vector<Span> spans(static_cast<size_t>(to - from));
    for (int64_t i = from; i < to; ++i) {
        Span& s = spans[static_cast<size_t>(i - from)];
        const int64_t first = FirstCentreFrom(i, m, n);
        const int64_t end = FirstCentreFrom(i + 1, m, n);
        if (average && end > first) {
            s = Span{first, end - first};
        } else {
            // The source pixel under the centre (i + 1/2) m / n.
            s = Span{std::min<int64_t>(m - 1, static_cast<int64_t>((Wide{2} * i + 1) * m / (Wide{2} * n))), 1};
        }
    }
    return spans;
}

// One scale: the source block's top-left pixel, the destination area's, and
// the spans of each of its columns and rows.
struct Stretch {
    const uint32_t* source = nullptr;  // the source rectangle's top-left pixel
    int64_t sourceStride = 0;
    uint32_t* target = nullptr;  // the first pixel of the clipped destination
    int64_t targetStride = 0;
    std::vector<Span> columns;
    std::vector<Span> rows;
};

// The rounded mean of count values whose sum is sum, exactly.
inline uint32_t RoundedMean(uint64_t sum, uint64_t count, double reciprocal) {
    const uint64_t numerator = sum + count / 2;
    auto q = static_cast<uint64_t>(static_cast<double>(numerator) * reciprocal);
    if (q * count > numerator) {
        --q;
    } else if ((q + 1) * count <= numerator) {
        ++q;
    }
    return static_cast<uint32_t>(q);
}

void AverageRows(const Stretch& s, size_t firstRow, size_t endRow) {
    const size_t width = s.columns.size();
    std::vector<uint64_t> sums(3 * width);
    for (size_t y = firstRow; y < endRow; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        const Span& rows = s.rows[y];
        for (int64_t r = 0; r < rows.count; ++r) {
            const uint32_t* line = s.source + (rows.first + r) * s.sourceStride;
            for (size_t x = 0; x < width; ++x) {
                const uint32_t* p = line + s.columns[x].first;
                uint64_t red = 0, green = 0, blue = 0;
                for (int64_t k = 0; k < s.columns[x].count; ++k) {
                    const uint32_t v = p[k];
                    red += (v >> 16) & 0xFF;
                    green += (v >> 8) & 0xFF;
                    blue += v & 0xFF;
                }
                sums[3 * x] += red;
                sums[3 * x + 1] += green;
                sums[3 * x + 2] += blue;
            }
        }
        uint32_t* out = s.target + static_cast<int64_t>(y) * s.targetStride;
        for (size_t x = 0; x < width; ++x) {
            const uint64_t count = static_cast<uint64_t>(s.columns[x].count) * static_cast<uint64_t>(rows.count);
            const double reciprocal = 1.0 / static_cast<double>(count);
            out[x] = (RoundedMean(sums[3 * x], count, reciprocal) << 16) |
                     (RoundedMean(sums[3 * x + 1], count, reciprocal) << 8) |
                     RoundedMean(sums[3 * x + 2], count, reciprocal);
        }
    }
}

void PickRows(const Stretch& s, size_t firstRow, size_t endRow) {
    for (size_t y = firstRow; y < endRow; ++y) {
        const uint32_t* line = s.source + s.rows[y].first * s.sourceStride;
        uint32_t* out = s.target + static_cast<int64_t>(y) * s.targetStride;
        for (size_t x = 0; x < s.columns.size(); ++x) out[x] = line[s.columns[x].first] & 0xFFFFFF;
    }
}

// The destination rows in bands, one a thread; every destination pixel is
// computed from the source alone, so the bands never meet. A thread the
// system will not start leaves its band to the caller.
void RunInBands(void (*rowsOf)(const Stretch&, size_t, size_t), const Stretch& s, uint64_t sourcePixels) {
    const size_t height = s.rows.size();
    uint64_t threads = 1;
    if (sourcePixels >= STRETCH_THREADED_PIXELS) {
        const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
        threads = std::max<uint64_t>(1, std::min({cores, sourcePixels / STRETCH_PIXELS_PER_THREAD,
                                                  uint64_t{STRETCH_MAX_THREADS}, uint64_t{height}}));
    }
    std::vector<std::thread> helpers;
    size_t first = 0;
    for (uint64_t k = 1; k < threads; ++k) {
        const size_t end = static_cast<size_t>(height * k / threads);
        try {
            helpers.emplace_back(rowsOf, std::cref(s), first, end);
        } catch (const std::exception&) {
            rowsOf(s, first, end);
        }
        first = end;
    }
    rowsOf(s, first, height);
    for (std::thread& t : helpers) t.join();
}

}  // namespace
}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (dc != 0 && !FindDc(dc)) return 0;
    return NewDeviceBitmap(width, height, true);
}

int SetStretchBltMode(HDC dc, int mode) {
    DcState* d = FindDc(dc);
    if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    DcState* d = FindDc(dc);
    if (!d) return RGN_ERROR;
    // Device coordinates, kept within int: the clip only ever shrinks.
    auto device = [](int64_t v, int origin) {
        return static_cast<int>(std::clamp<int64_t>(v - origin, INT32_MIN, INT32_MAX));
    };
    RECT r{device(left, d->originX), device(top, d->originY), device(right, d->originX), device(bottom, d->originY)};
    if (d->hasClip) {
        r = RECT{std::max(r.left, d->clip.left), std::max(r.top, d->clip.top), std::min(r.right, d->clip.right),
                 std::min(r.bottom, d->clip.bottom)};
    }
    d->hasClip = true;
    d->clip = r;
    return r.right <= r.left || r.bottom <= r.top ? NULLREGION : SIMPLEREGION;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
    DcState* d = FindDc(dest);
    DcState* s = FindDc(src);
    if (!d || !s || rop != SRCCOPY || s->kind != DcKind::Memory) return FALSE;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    BitmapState* from = FindBitmap(s->bitmap);
    if (!from) return FALSE;
    const int64_t sx = static_cast<int64_t>(srcX) - s->originX;
    const int64_t sy = static_cast<int64_t>(srcY) - s->originY;
    if (sx < 0 || sy < 0 || sx + srcWidth > from->width || sy + srcHeight > from->height) return FALSE;
    if (d->kind == DcKind::Screen) return TRUE;
    ConvertRowsNow(*from, sy, sy + srcHeight, sx, sx + srcWidth);
    // Bands on threads read the source while they write: never the same pixels.
    if (d->kind == DcKind::Memory && d->bitmap == s->bitmap) return FALSE;
    DrawTarget t;
    if (!GetDrawTarget(*d, &t)) return FALSE;

    // The destination rectangle in device coordinates, and the part of it
    // the clip lets through.
    const int64_t dx = static_cast<int64_t>(x) - d->originX;
    const int64_t dy = static_cast<int64_t>(y) - d->originY;
    const int64_t left = std::max<int64_t>(dx, t.clip.left);
    const int64_t top = std::max<int64_t>(dy, t.clip.top);
    const int64_t right = std::min<int64_t>(dx + width, t.clip.right);
    const int64_t bottom = std::min<int64_t>(dy + height, t.clip.bottom);
    if (left >= right || top >= bottom) return TRUE;

    const bool average = d->stretchMode == HALFTONE;
    Stretch job;
    job.source = from->pixels + sy * from->width + sx;
    job.sourceStride = from->width;
    job.target = t.origin + top * t.stride + left;
    job.targetStride = t.stride;
    job.columns = MapAxis(srcWidth, width, left - dx, right - dx, average);
    job.rows = MapAxis(srcHeight, height, top - dy, bottom - dy, average);
    if (average) {
        // The source pixels read: all of those the clipped part covers.
        const Span& lastColumn = job.columns.back();
        const Span& lastRow = job.rows.back();
        const uint64_t across = static_cast<uint64_t>(lastColumn.first + lastColumn.count - job.columns.front().first);
        const uint64_t down = static_cast<uint64_t>(lastRow.first + lastRow.count - job.rows.front().first);
        RunInBands(AverageRows, job, across * down);
    } else {
        RunInBands(PickRows, job, static_cast<uint64_t>(right - left) * static_cast<uint64_t>(bottom - top));
    }
    if (t.window)
        detail::SurfaceChanged(t.window, RECT{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                              static_cast<int>(bottom)});
    return TRUE;
}
