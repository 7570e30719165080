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

void DrawBar(Window& w, int bar) {
    RECT r = BarRect(w, bar);
    if (r.right <= r.left || r.bottom <= r.top) return;
    Fill(w, r.left, r.top, r.right, r.bottom, TRACK_COLOR);
    Layout l = LayoutOf(w, bar);
    auto part = [&](int from, int to, auto draw) {
        if (bar == SB_VERT) draw(r.left, r.top + from, r.right, r.top + to);
        else draw(r.left + from, r.top, r.left + to, r.bottom);
    };
    part(0, l.arrow, [&](int a, int b, int c, int d) { Box(w, a, b, c, d); Arrow(w, bar, true, a, b, c, d); });
    part(l.length - l.arrow, l.length,
         [&](int a, int b, int c, int d) { Box(w, a, b, c, d); Arrow(w, bar, false, a, b, c, d); });
    if (l.thumbAt >= 0) part(l.thumbAt, l.thumbAt + THUMB_SIZE, [&](int a, int b, int c, int d) { Box(w, a, b, c, d); });
}

// Only the bars were drawn: the window beyond the client area.
void BarsChanged(const Window& w) {
    RECT c = ClientOf(w);
    if (w.vbar.shown) WindowChanged(w, RECT{c.right, 0, w.width, w.height});
    if (w.hbar.shown) WindowChanged(w, RECT{0, c.bottom, w.width, w.height});
}

int Clamp(const ScrollBar& b, int pos) { return b.maxPos >= b.minPos ? std::clamp(pos, b.minPos, b.maxPos) : b.minPos; }

}  // namespace

void DrawScrollBars(Window& w) {
    if (!w.pixels) return;
    DrawBar(w, SB_HORZ);
    DrawBar(w, SB_VERT);
    if (w.hbar.shown && w.vbar.shown) {
        RECT c = ClientOf(w);
        Fill(w, c.right, c.bottom, w.width, w.height, TRACK_COLOR);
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
        if (redraw && show) {
            DrawScrollBars(*w);
            BarsChanged(*w);
        }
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
    if (redraw && b->shown && b->pos != old) {
        DrawScrollBars(*w);
        BarsChanged(*w);
    }
    return old;
}

int GetScrollPos(HWND window, int bar) {
    Window* w = FindWindow(window);
    ScrollBar* b = w ? BarOf(*w, bar) : nullptr;
    return b ? b->pos : 0;
}
