// SPDX-License-Identifier: MIT
// Input from a display or a test, turned into messages. Mouse and key events
// are queued in the order they come; a press on a scroll bar is handled at
// once and sends the scroll requests, as the system's default processing of
// the non-client area did, and repeats them while the button is held. Double
// clicks are made here, from the time the host says each press happened.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/user_internal.h"

namespace platform {
namespace user {
namespace {

constexpr DWORD DOUBLE_CLICK_MS = 500;
constexpr DWORD FIRST_REPEAT_MS = 400;
constexpr DWORD REPEAT_MS = 50;
// Far more than a wheel turns between two looks at the queue.
constexpr int MAX_WHEEL_NOTCHES = 16;
constexpr int DOUBLE_CLICK_DISTANCE = 4;
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM HTHSCROLL = 6;
constexpr WPARAM HTVSCROLL = 7;

struct LastPress {
    bool valid = false;
    HWND window = 0;
    MouseButton button = MouseButton::Left;
    DWORD time = 0;
    int x = 0;
    int y = 0;
};

// A left press on a scroll bar, held until the button comes up.
struct BarPress {
    bool active = false;
    HWND window = 0;
    int bar = SB_HORZ;
    bool thumb = false;
    BarPart part = BarPart::None;
    int grab = 0;      // where the thumb was taken, from its start
    int position = 0;  // the last position reported while dragging
    DWORD repeatAt = 0;  // when the arrow or track next repeats
    int x = 0;           // the mouse, in window coordinates, while held
    int y = 0;
};

LastPress lastPress;
BarPress barPress;
POINT mouse{0, 0};
bool leftDown = false;
bool rightDown = false;
std::array<bool, 256> keyDown{};

WPARAM ButtonFlags() { return (leftDown ? MK_LBUTTON : 0) | (rightDown ? MK_RBUTTON : 0); }

LPARAM Point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

UINT ScrollMessage(int bar) { return bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL; }

void SendScroll(HWND window, int bar, int code, int position) {
    SendMessage(window, ScrollMessage(bar), static_cast<WPARAM>(code), MAKELPARAM(static_cast<WORD>(position), 0));
}

bool InClient(const Window& w, int x, int y) {
    RECT c = ClientOf(w);
    return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

void PressBar(Window& w, int x, int y) {
    BarHit hit = HitTestBars(w, x, y);
    if (hit.part == BarPart::None) return;
    barPress = BarPress{true,
                        w.handle,
                        hit.bar,
                        hit.part == BarPart::Thumb,
                        hit.part,
                        hit.along - hit.thumbAt,
                        hit.bar == SB_HORZ ? w.hbar.pos : w.vbar.pos,
                        GetTickCount() + FIRST_REPEAT_MS,
                        x,
                        y};
    switch (hit.part) {
    case BarPart::LineUp: SendScroll(w.handle, hit.bar, SB_LINEUP, 0); break;
    case BarPart::LineDown: SendScroll(w.handle, hit.bar, SB_LINEDOWN, 0); break;
    case BarPart::PageUp: SendScroll(w.handle, hit.bar, SB_PAGEUP, 0); break;
    case BarPart::PageDown: SendScroll(w.handle, hit.bar, SB_PAGEDOWN, 0); break;
    default: break;  // the thumb reports only when it moves
    }
}

int RequestOf(BarPart part) {
    switch (part) {
    case BarPart::LineUp: return SB_LINEUP;
    case BarPart::LineDown: return SB_LINEDOWN;
    case BarPart::PageUp: return SB_PAGEUP;
    case BarPart::PageDown: return SB_PAGEDOWN;
    default: return -1;
    }
}

void ReleaseBar() {
    BarPress press = barPress;
    barPress = BarPress{};
    if (press.thumb) SendScroll(press.window, press.bar, SB_THUMBPOSITION, press.position);
    SendScroll(press.window, press.bar, SB_ENDSCROLL, 0);
}

UINT ClientButtonMessage(const Window& w, MouseButton button, bool down, int x, int y, DWORD now) {
    bool left = button == MouseButton::Left;
    if (!down) return left ? WM_LBUTTONUP : WM_RBUTTONUP;
    bool pair = (w.classStyle & CS_DBLCLKS) && lastPress.valid && lastPress.window == w.handle &&
                lastPress.button == button && now - lastPress.time <= DOUBLE_CLICK_MS &&
                std::abs(x - lastPress.x) <= DOUBLE_CLICK_DISTANCE &&
                std::abs(y - lastPress.y) <= DOUBLE_CLICK_DISTANCE;
    if (pair) {
        lastPress.valid = false;  // a third press starts a new pair
        return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    }
    lastPress = LastPress{true, w.handle, button, now, x, y};
    return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
}

}  // namespace

POINT LastMousePosition() { return mouse; }

void RepeatHeldBar() {
    if (!barPress.active || barPress.thumb) return;
    DWORD now = GetTickCount();
    if (static_cast<int32_t>(now - barPress.repeatAt) < 0) return;
    Window* w = FindWindow(barPress.window);
    if (!w) {
        barPress = BarPress{};
        return;
    }
    barPress.repeatAt = now + REPEAT_MS;
    // Only while the mouse stays on the part pressed: off the arrow the bar
    // waits, and the track stops once the thumb has come under the mouse.
    BarHit hit = HitTestBars(*w, barPress.x, barPress.y);
    if (hit.bar != barPress.bar || hit.part != barPress.part) return;
    SendScroll(barPress.window, barPress.bar, RequestOf(barPress.part), 0);
}

bool NextBarRepeat(DWORD* delayMs) {
    if (!barPress.active || barPress.thumb) return false;
    *delayMs = static_cast<DWORD>(std::max<int32_t>(0, static_cast<int32_t>(barPress.repeatAt - GetTickCount())));
    return true;
}

void ForgetInputWindow(HWND window) {
    if (lastPress.window == window) lastPress = LastPress{};
    if (barPress.window == window) barPress = BarPress{};
}

void ResetInput() {
    lastPress = LastPress{};
    barPress = BarPress{};
    mouse = POINT{0, 0};
    leftDown = false;
    rightDown = false;
    keyDown.fill(false);
}

}  // namespace user

using namespace user;

void InputMouseButton(HWND window, MouseButton button, bool down, int x, int y) {
    InputMouseButtonAt(window, button, down, x, y, GetTickCount());
}

void InputMouseButtonAt(HWND window, MouseButton button, bool down, int x, int y, DWORD time) {
    Window* w = FindWindow(window);
    if (!w) return;
    mouse = POINT{w->x + x, w->y + y};
    (button == MouseButton::Left ? leftDown : rightDown) = down;
    if (barPress.active && button == MouseButton::Left && !down) {
        ReleaseBar();
        return;
    }
    if (InClient(*w, x, y)) {
        UINT message = ClientButtonMessage(*w, button, down, x, y, time);
        PostInput(window, message, ButtonFlags(), Point(x, y), time);
    } else if (down) {
        lastPress = LastPress{};
        if (button == MouseButton::Left && !barPress.active) PressBar(*w, x, y);
    }
}

void InputMouseMove(HWND window, int x, int y) {
    Window* w = FindWindow(window);
    if (!w) return;
    mouse = POINT{w->x + x, w->y + y};
    if (barPress.active && barPress.window == window) {
        barPress.x = x;
        barPress.y = y;
        // The bar holds the mouse while its thumb is dragged, wherever it goes.
        if (barPress.thumb) {
            int position = PositionForThumb(*w, barPress.bar, AlongBar(barPress.bar, x, y) - barPress.grab);
            if (position != barPress.position) {
                barPress.position = position;
                SendScroll(window, barPress.bar, SB_THUMBTRACK, position);
            }
        }
        return;
    }
    if (InClient(*w, x, y)) {
        PostMessage(window, WM_MOUSEMOVE, ButtonFlags(), Point(x, y));
    } else if (x >= 0 && y >= 0 && x < w->width && y < w->height) {
        BarHit hit = HitTestBars(*w, x, y);
        WPARAM area = hit.part == BarPart::None ? 0 : (hit.bar == SB_HORZ ? HTHSCROLL : HTVSCROLL);
        PostMessage(window, WM_NCMOUSEMOVE, area, Point(mouse.x, mouse.y));
    }
}

void InputKey(HWND window, WPARAM virtualKey, bool down) {
    if (!IsWindow(window)) return;
    bool& held = keyDown[virtualKey & 0xFF];
    // Repeat count 1; bit 30 the key's previous state, bit 31 set on release.
    DWORD flags = 1u | (held ? 1u << 30 : 0u) | (down ? 0u : 1u << 31);
    held = down;
    PostMessage(window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, static_cast<LPARAM>(flags));
}

void InputWheel(HWND window, int notches, bool horizontal) {
    if (!IsWindow(window) || notches == 0) return;
    // As the arrows of the bar: a line per notch, then the end of the scroll.
    UINT message = horizontal ? WM_HSCROLL : WM_VSCROLL;
    WPARAM request = notches > 0 ? SB_LINEDOWN : SB_LINEUP;
    // In 64 bits: INT_MIN notches have no int magnitude.
    const int count = static_cast<int>(std::min<int64_t>(std::abs(int64_t{notches}), MAX_WHEEL_NOTCHES));
    for (int i = 0; i < count; ++i) PostMessage(window, message, request, 0);
    PostMessage(window, message, SB_ENDSCROLL, 0);
}

void InputClose(HWND window) { PostMessage(window, WM_CLOSE, 0, 0); }

void InputDestroyed(HWND window) {
    if (IsWindow(window)) DestroyWindow(window);
}

void InputMaximize(HWND window, bool maximized) { Zoom(window, maximized, true); }

void InputResize(HWND window, int width, int height) {
    Window* w = FindWindow(window);
    if (!w) return;
    width = std::clamp(width, 0, MAX_HOST_EXTENT);
    height = std::clamp(height, 0, MAX_HOST_EXTENT);
    if (width == w->width && height == w->height) return;
    if (Relayout(*w, width, height, w->hbar.shown, w->vbar.shown)) SendSize(window, true);
}

void InputScreenChanged() {
    int screenW = 0;
    int screenH = 0;
    ScreenSize(&screenW, &screenH);
    int wholeW = 0;
    int wholeH = 0;
    WholeScreenSize(&wholeW, &wholeH);
    for (HWND handle : WindowHandles()) {
        Window* w = FindWindow(handle);
        if (w) PostMessage(handle, WM_DISPLAYCHANGE, 0, 0);
        if (w && w->fullScreen) {
            // The host sizes its full-screen window itself.
            if (Relayout(*w, wholeW, wholeH, w->hbar.shown, w->vbar.shown)) SendSize(handle, true);
            continue;
        }
        // A maximised window is the host's to size.
        if (!w || w->zoomed) continue;
        int width = std::clamp(w->askedWidth, 0, screenW);
        int height = std::clamp(w->askedHeight, 0, screenH);
        if (width == w->width && height == w->height) continue;
        bool clientChanged = Relayout(*w, width, height, w->hbar.shown, w->vbar.shown);
        if (w->display) w->display->SetSize(handle, width, height);
        if (clientChanged) SendSize(handle, true);
    }
}

void InputActivate(HWND window, bool active) {
    PostMessage(window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

}  // namespace platform
