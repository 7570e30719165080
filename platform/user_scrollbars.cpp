// SPDX-License-Identifier: MIT
// The standard scroll bars of a window: ranges and positions, showing and
// hiding (which moves the client area's edge and sends WM_SIZE at once), and
// how they look and where the mouse hits them.
//
// A bar, along its length L: an arrow box of A = min(16, L/2) at each end,
// the track between them, and a thumb of 16 on the track when it fits:
//   [ < ][ track ..... [thumb] ..... track ][ > ]
#include <algorithm>

#include "platform/user_internal.h"

namespace platform::user {
namespace {

constexpr int THUMB_SIZE = 16;
constexpr uint32_t TRACK_COLOR = 0xC0C0C0;
constexpr uint32_t FACE_COLOR = 0xE0E0E0;
constexpr uint32_t EDGE_COLOR = 0x808080;
constexpr uint32_t ARROW_COLOR = 0x000000;

ScrollBar* BarOf(Window& w, int bar) {
    if (bar == SB_HORZ) return &w.hbar;
    if (bar == SB_VERT) return &w.vbar;
    return nullptr;
}

// The bar's rectangle in window coordinates; empty when it is hidden.
RECT BarRect(const Window& w, int bar) {
    RECT c = ClientOf(w);
    if (bar == SB_VERT) return w.vbar.shown ? RECT{c.right, 0, w.width, c.bottom} : RECT{};
    return w.hbar.shown ? RECT{0, c.bottom, c.right, w.height} : RECT{};
}

struct Layout {
    int length = 0;      // along the bar
    int arrow = 0;       // each arrow box
    int thumbAt = -1;    // start of the thumb, -1 when there is none
};

Layout LayoutOf(const Window& w, int bar) {
    RECT r = BarRect(w, bar);
    const ScrollBar& b = bar == SB_HORZ ? w.hbar : w.vbar;
    Layout l;
    l.length = bar == SB_HORZ ? r.right - r.left : r.bottom - r.top;
    l.arrow = std::min(BAR_SIZE, l.length / 2);
    int track = l.length - 2 * l.arrow;
    if (track >= THUMB_SIZE) {
        int travel = track - THUMB_SIZE;
        int64_t span = static_cast<int64_t>(b.maxPos) - b.minPos;
        int64_t offset = span > 0 ? (static_cast<int64_t>(b.pos) - b.minPos) * travel / span : 0;
        l.thumbAt = l.arrow + static_cast<int>(offset);
    }
    return l;
}

void Fill(Window& w, int left, int top, int right, int bottom, uint32_t color) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, w.width);
    bottom = std::min(bottom, w.height);
    if (right <= left || bottom <= top) return;
    w.drawn = true;
    for (int y = top; y < bottom; ++y)
        std::fill_n(&w.pixels[static_cast<size_t>(y) * w.width + left], right - left, color);
}

void Box(Window& w, int left, int top, int right, int bottom) {
    Fill(w, left, top, right, bottom, EDGE_COLOR);
    Fill(w, left + 1, top + 1, right - 1, bottom - 1, FACE_COLOR);
}

// A small triangle pointing towards the bar's start (back) or end.
void Arrow(Window& w, int bar, bool back, int left, int top, int right, int bottom) {
    int cx = (left + right) / 2;
    int cy = (top + bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        int depth = back ? i - 2 : 1 - i;  // the tip is 4 rows long
        if (bar == SB_VERT) Fill(w, cx - i, cy + depth, cx + i + 1, cy + depth + 1, ARROW_COLOR);
        else Fill(w, cx + depth, cy - i, cx + depth + 1, cy + i + 1, ARROW_COLOR);
    }
}

// Draws the part [from, to) along the bar.
template <typename Draw>
void Part(int bar, const RECT& r, int from, int to, Draw draw) {
    if (bar == SB_VERT) draw(r.left, r.top + from, r.right, r.top + to);
    else draw(r.left + from, r.top, r.left + to, r.bottom);
}

RECT PartRect(int bar, const RECT& r, int from, int to) {
    RECT out{};
    Part(bar, r, from, to, [&](int a, int b, int c, int d) { out = RECT{a, b, c, d}; });
    return out;
}

RECT Bounding(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    if (b.right <= b.left || b.bottom <= b.top) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Draws the bar whole (*whole set), or only where its thumb moved when it
// was drawn in the same rectangle before; returns what it drew.
RECT DrawBar(Window& w, int bar, bool* whole) {
    *whole = false;
    ScrollBar& b = bar == SB_HORZ ? w.hbar : w.vbar;
    RECT r = BarRect(w, bar);
    if (r.right <= r.left || r.bottom <= r.top) {
        b.drawn = RECT{};
        b.drawnThumb = -1;
        return RECT{};
    }
    Layout l = LayoutOf(w, bar);
    auto box = [&](int a, int c, int d, int e) { Box(w, a, c, d, e); };
    if (SameRect(b.drawn, r)) {
        if (b.drawnThumb == l.thumbAt) return RECT{};
        // The thumb lies on the track alone, between the arrow boxes: track
        // where it was, the thumb where it is now.
        RECT changed{};
        if (b.drawnThumb >= 0) {
            Part(bar, r, b.drawnThumb, b.drawnThumb + THUMB_SIZE,
                 [&](int a, int c, int d, int e) { Fill(w, a, c, d, e, TRACK_COLOR); });
            changed = PartRect(bar, r, b.drawnThumb, b.drawnThumb + THUMB_SIZE);
        }
        if (l.thumbAt >= 0) {
            Part(bar, r, l.thumbAt, l.thumbAt + THUMB_SIZE, box);
            changed = Bounding(changed, PartRect(bar, r, l.thumbAt, l.thumbAt + THUMB_SIZE));
        }
        b.drawnThumb = l.thumbAt;
        return changed;
    }
    Fill(w, r.left, r.top, r.right, r.bottom, TRACK_COLOR);
    Part(bar, r, 0, l.arrow, [&](int a, int c, int d, int e) { Box(w, a, c, d, e); Arrow(w, bar, true, a, c, d, e); });
    Part(bar, r, l.length - l.arrow, l.length,
         [&](int a, int c, int d, int e) { Box(w, a, c, d, e); Arrow(w, bar, false, a, c, d, e); });
    if (l.thumbAt >= 0) Part(bar, r, l.thumbAt, l.thumbAt + THUMB_SIZE, box);
    b.drawn = r;
    b.drawnThumb = l.thumbAt;
    *whole = true;
    return r;
}

int Clamp(const ScrollBar& b, int pos) { return b.maxPos >= b.minPos ? std::clamp(pos, b.minPos, b.maxPos) : b.minPos; }

}  // namespace

RECT DrawScrollBars(Window& w) {
    // A window not yet shown gets its bars when it is: drawn now they would
    // touch a page of every row of pixels that showing it replaces.
    if (!w.pixels || !w.onScreen) return RECT{};
    bool hWhole, vWhole;
    RECT changed = Bounding(DrawBar(w, SB_HORZ, &hWhole), DrawBar(w, SB_VERT, &vWhole));
    // The corner between two bars changes only with the layout, which draws
    // a bar whole.
    if (w.hbar.shown && w.vbar.shown && (hWhole || vWhole)) {
        RECT c = ClientOf(w);
        Fill(w, c.right, c.bottom, w.width, w.height, TRACK_COLOR);
        changed = Bounding(changed, RECT{c.right, c.bottom, w.width, w.height});
    }
    return changed;
}

void ForgetDrawnBars(Window& w) {
    for (ScrollBar* b : {&w.hbar, &w.vbar}) {
        b->drawn = RECT{};
        b->drawnThumb = -1;
    }
}

int AlongBar(int bar, int x, int y) { return bar == SB_HORZ ? x : y; }

BarHit HitTestBars(const Window& w, int x, int y) {
    for (int bar : {SB_HORZ, SB_VERT}) {
        RECT r = BarRect(w, bar);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        Layout l = LayoutOf(w, bar);
        BarHit hit;
        hit.bar = bar;
        hit.along = AlongBar(bar, x - r.left, y - r.top);
        hit.thumbAt = l.thumbAt;
        if (hit.along < l.arrow) hit.part = BarPart::LineUp;
        else if (hit.along >= l.length - l.arrow) hit.part = BarPart::LineDown;
        else if (l.thumbAt >= 0 && hit.along >= l.thumbAt && hit.along < l.thumbAt + THUMB_SIZE) hit.part = BarPart::Thumb;
        else if (l.thumbAt >= 0) hit.part = hit.along < l.thumbAt ? BarPart::PageUp : BarPart::PageDown;
        else hit.part = hit.along < l.length / 2 ? BarPart::PageUp : BarPart::PageDown;
        return hit;
    }
    return BarHit{};
}

int PositionForThumb(const Window& w, int bar, int thumbStart) {
    const ScrollBar& b = bar == SB_HORZ ? w.hbar : w.vbar;
    Layout l = LayoutOf(w, bar);
    int travel = l.length - 2 * l.arrow - THUMB_SIZE;
    if (travel <= 0 || b.maxPos <= b.minPos) return b.minPos;
    int64_t offset = std::clamp(thumbStart - l.arrow, 0, travel);
    int64_t span = static_cast<int64_t>(b.maxPos) - b.minPos;
    // Rounded, so that every position can be reached by dragging.
    return b.minPos + static_cast<int>((offset * span + travel / 2) / travel);
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

void SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw) {
    Window* w = FindWindow(window);
    ScrollBar* b = w ? BarOf(*w, bar) : nullptr;
    if (!b) return;
    b->minPos = minPos;
    b->maxPos = maxPos;
    b->pos = Clamp(*b, b->pos);
    bool show = maxPos > minPos;
    if (show == b->shown) {
        if (redraw && show) WindowChanged(*w, DrawScrollBars(*w));
        return;
    }
    // The window keeps its size; the client area gives room to the bar or
    // takes it back, and hears of it before this returns.
    bool hShown = bar == SB_HORZ ? show : w->hbar.shown;
    bool vShown = bar == SB_VERT ? show : w->vbar.shown;
    if (Relayout(*w, w->width, w->height, hShown, vShown)) SendSize(window, false);
}

void GetScrollRange(HWND window, int bar, int* minPos, int* maxPos) {
    Window* w = FindWindow(window);
    ScrollBar* b = w ? BarOf(*w, bar) : nullptr;
    if (minPos) *minPos = b ? b->minPos : 0;
    if (maxPos) *maxPos = b ? b->maxPos : 0;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
    Window* w = FindWindow(window);
    ScrollBar* b = w ? BarOf(*w, bar) : nullptr;
    if (!b) return 0;
    int old = b->pos;
    b->pos = Clamp(*b, pos);
    if (redraw && b->shown && b->pos != old) WindowChanged(*w, DrawScrollBars(*w));
    return old;
}

int GetScrollPos(HWND window, int bar) {
    Window* w = FindWindow(window);
    ScrollBar* b = w ? BarOf(*w, bar) : nullptr;
    return b ? b->pos : 0;
}
