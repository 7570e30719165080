// SPDX-License-Identifier: MIT
// Drawing: BitBlt and FillRect into a window's client area or a memory DC's
// bitmap, in logical coordinates (minus the DC's window origin), clipped to
// the DC's clip rectangle and, for BitBlt, to the source bitmap.
#include <algorithm>
#include <cstring>

#include "platform/gdi_internal.h"

namespace platform::gdi {
namespace {

// What the DC's own clip leaves of clip (both device coordinates).
RECT NarrowToDcClip(RECT clip, const DcState& dc) {
    if (!dc.hasClip) return clip;
    return RECT{std::max(clip.left, dc.clip.left), std::max(clip.top, dc.clip.top),
                std::min(clip.right, dc.clip.right), std::min(clip.bottom, dc.clip.bottom)};
}

}  // namespace

bool GetDrawTarget(const DcState& dc, DrawTarget* target) {
    switch (dc.kind) {
    case DcKind::Screen:
        return false;
    case DcKind::Memory: {
        BitmapState* bm = FindBitmap(dc.bitmap);
        if (!bm || !bm->pixels) return false;
        ConvertAllNow(*bm);  // drawn into: every row holds its picture first
        *target = DrawTarget{bm->pixels, bm->width, NarrowToDcClip(RECT{0, 0, bm->width, bm->height}, dc), 0};
        return true;
    }
    case DcKind::Window:
    case DcKind::Paint: {
        detail::WindowSurface s;
        if (!detail::GetWindowSurface(dc.window, &s) || !s.pixels) return false;
        // The client area, kept inside the surface whatever it says.
        RECT c{std::max(s.client.left, 0), std::max(s.client.top, 0),
               std::min(s.client.right, s.width), std::min(s.client.bottom, s.height)};
        if (c.right <= c.left || c.bottom <= c.top) return false;
        RECT clip = NarrowToDcClip(RECT{c.left - s.client.left, c.top - s.client.top, c.right - s.client.left,
                                        c.bottom - s.client.top},
                                   dc);
        uint32_t* origin = s.pixels + static_cast<int64_t>(s.client.top) * s.width + s.client.left;
        *target = DrawTarget{origin, s.width, clip, dc.window};
        return true;
    }
    }
    return false;
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    DcState* d = FindDc(dest);
    DcState* s = FindDc(src);
    if (!d || !s || rop != SRCCOPY || s->kind != DcKind::Memory) return FALSE;
    if (d->kind == DcKind::Screen) return TRUE;
    BitmapState* from = FindBitmap(s->bitmap);
    if (!from) return FALSE;
    DrawTarget t;
    if (!GetDrawTarget(*d, &t)) return FALSE;
    if (width <= 0 || height <= 0) return TRUE;

    // Device coordinates in 64 bits: origins and positions are any int.
    int64_t dx = static_cast<int64_t>(x) - d->originX;
    int64_t dy = static_cast<int64_t>(y) - d->originY;
    int64_t sx = static_cast<int64_t>(srcX) - s->originX;
    int64_t sy = static_cast<int64_t>(srcY) - s->originY;
    int64_t w = width;
    int64_t h = height;
    // Clip against the source bitmap, then the destination, moving both
    // corners together.
    auto clipAxis = [](int64_t& a, int64_t& b, int64_t& len, int64_t lo, int64_t hi, bool onA) {
        int64_t& p = onA ? a : b;
        if (p < lo) {
            int64_t cut = lo - p;
            a += cut;
            b += cut;
            len -= cut;
        }
        if (p + len > hi) len = hi - p;
    };
    clipAxis(sx, dx, w, 0, from->width, true);
    clipAxis(sy, dy, h, 0, from->height, true);
    clipAxis(sx, dx, w, t.clip.left, t.clip.right, false);
    clipAxis(sy, dy, h, t.clip.top, t.clip.bottom, false);
    if (w <= 0 || h <= 0) return TRUE;
    ConvertRowsNow(*from, sy, sy + h, sx, sx + w);

    // A bitmap blitted onto itself lower down is copied from the bottom row
    // up, so no row is overwritten before it is read.
    const bool upwards = t.origin == from->pixels && dy > sy;
    for (int64_t i = 0; i < h; ++i) {
        const int64_t r = upwards ? h - 1 - i : i;
        const uint32_t* in = from->pixels + (sy + r) * from->width + sx;
        uint32_t* out = t.origin + (dy + r) * t.stride + dx;
        std::memmove(out, in, static_cast<size_t>(w) * sizeof(uint32_t));
    }
    if (t.window)
        detail::SurfaceChanged(t.window, RECT{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dx + w),
                                              static_cast<int>(dy + h)});
    return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DcState* d = FindDc(dc);
    if (!d || !rect || !FindObject(brush, ObjectKind::Brush)) return 0;
    if (d->kind == DcKind::Screen) return 1;
    DrawTarget t;
    if (!GetDrawTarget(*d, &t)) return 0;
    int64_t left = std::max<int64_t>(static_cast<int64_t>(rect->left) - d->originX, t.clip.left);
    int64_t top = std::max<int64_t>(static_cast<int64_t>(rect->top) - d->originY, t.clip.top);
    int64_t right = std::min<int64_t>(static_cast<int64_t>(rect->right) - d->originX, t.clip.right);
    int64_t bottom = std::min<int64_t>(static_cast<int64_t>(rect->bottom) - d->originY, t.clip.bottom);
    if (left >= right || top >= bottom) return 1;
    const uint32_t color = detail::BrushColor(brush);
    for (int64_t r = top; r < bottom; ++r) {
        uint32_t* out = t.origin + r * t.stride;
        std::fill(out + left, out + right, color);
    }
    if (t.window)
        detail::SurfaceChanged(t.window, RECT{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                                              static_cast<int>(bottom)});
    return 1;
}
