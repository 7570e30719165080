// SPDX-License-Identifier: MIT
// What the USER files of the layer share: the window table, the message
// queue's internals, timers and the scroll-bar geometry. Nothing outside the
// user_*.cpp and display files includes this.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/internal.h"

namespace platform::user {

constexpr int BAR_SIZE = 16;  // SM_CXVSCROLL and SM_CYHSCROLL
constexpr int DEFAULT_SCREEN_WIDTH = 1024;
constexpr int DEFAULT_SCREEN_HEIGHT = 768;
constexpr int MAX_HOST_EXTENT = 16384;  // a host may not hand us a larger window

struct ScrollBar {
    int minPos = 0;
    int maxPos = 0;
    int pos = 0;  // minPos..maxPos
    bool shown = false;
    // What the window's pixels hold of the bar: the rectangle it was last
    // drawn in whole (empty: nothing of it) and the thumb's start there
    // (-1: none). A bar whose rectangle stays the same is drawn again only
    // where its thumb moved.
    RECT drawn{};
    int drawnThumb = -1;
};

// A window's pixels come from calloc: a block that large is fresh pages the
// kernel maps as zero on first touch, so the parts of a window never drawn
// (all of it, for a window that is never shown) cost no clearing. Nothing
// here visits the pixels one by one: not the making, nor a resize within
// what was allocated (which leaves the pixels as they are), nor the freeing.
class WindowPixels {
public:
    WindowPixels() = default;
    explicit WindowPixels(size_t count) {
        if (count == 0) return;
        pixels_ = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
        if (!pixels_) throw std::bad_alloc();
        size_ = capacity_ = count;
    }
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;
    WindowPixels(WindowPixels&& other) noexcept { swap(other); }
    WindowPixels& operator=(WindowPixels&& other) noexcept {
        WindowPixels(std::move(other)).swap(*this);
        return *this;
    }
    ~WindowPixels() { std::free(pixels_); }
    void swap(WindowPixels& other) noexcept {
        std::swap(pixels_, other.pixels_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    uint32_t* data() const { return pixels_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // Within the capacity only; pixels past the old size hold what they held.
    void resize(size_t count) {
        if (count <= capacity_) size_ = count;
    }

private:
    uint32_t* pixels_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

struct Window {
    HWND handle = 0;
    WNDPROCPTR proc = nullptr;
    UINT classStyle = 0;
    HBRUSH background = 0;
    display::Display* display = nullptr;
    std::string title;
    DWORD style = 0;  // WS_VISIBLE, WS_MAXIMIZE, WS_HSCROLL, WS_VSCROLL kept up to date
    int x = 0;
    int y = 0;
    int width = 0;   // the window: client area plus the bars shown
    int height = 0;
    // The size last asked for (creation, SetWindowPos) before the screen
    // held it back; a screen that changes gives the window what it can of it.
    int askedWidth = 0;
    int askedHeight = 0;
    bool visible = false;
    bool zoomed = false;
    RECT restored{};  // x, y, width, height before zooming
    bool fullScreen = false;  // while the style holds WS_POPUP
    RECT windowed{};          // x, y, width, height before going full screen
    ScrollBar hbar;
    ScrollBar vbar;
    bool hasUpdate = false;
    RECT update{};  // client coordinates, bounding rectangle of what is invalid
    bool erasePending = false;
    bool destroying = false;  // inside DestroyWindow
    // The window's pixels, width * height, rows width apart: the layer's own
    // or, while a display shows straight from storage of its own, that.
    uint32_t* pixels = nullptr;
    WindowPixels own;  // empty while the display's storage holds them
    // False while the pixels are known to be all zero, as calloc gave them:
    // a resize then has nothing to keep and reads none of them. Set by
    // everything that writes them or hands them out to be written
    // (GetWindowSurface, the bars, ScrollWindow, a display's storage).
    bool drawn = false;
    // Set once the window has been shown: until then nothing drawn in it
    // is kept through a resize (it is shown whole, erased), and its bars
    // are drawn when it is.
    bool onScreen = false;
};

// ---- user_windows.cpp --------------------------------------------------------
Window* FindWindow(HWND window);
std::vector<HWND> WindowHandles();  // in creation order
// The first visible window, in creation order, with something to paint (only:
// that window or none); 0 when there is none. No list is made: the message
// pump asks this once a row while a picture loads.
HWND WindowToPaint(HWND only);
RECT ClientOf(const Window& w);
void ScreenSize(int* width, int* height);
void WholeScreenSize(int* width, int* height);
// Takes the window full screen or back (WM_SIZE sent).
void SetFullScreen(Window& w, bool fullScreen);
// Gives the window a new size and set of bars: keeps the client pixels,
// redraws the bars, invalidates (with erase) the client area they uncover.
// True when the client size changed.
bool Relayout(Window& w, int width, int height, bool hShown, bool vShown);
void SendSize(HWND window, bool post);
// Tells the window's display that the window's pixels changed, all of them
// or within area.
void WindowChanged(const Window& w);
void WindowChanged(const Window& w, const RECT& area);
// Moves the window's pixels into storage of width * height pixels, rows
// width apart, that the display shows from and keeps until it replaces it
// (the layer draws there from then on), or back into the layer's own when
// storage is nullptr. A resize moves them back into the layer's own.
void ShowFrom(Window& w, uint32_t* storage);
// The display let go of the storage the window's pixels were in before the
// layer could move them: they are drawn again in the new storage, or in the
// layer's own when storage is nullptr (the bars now, the client area by
// WM_PAINT, erased).
void PixelsLost(Window& w, uint32_t* storage);
// A window about to be shown for the first time gets storage from the
// display: its bars are drawn there when it is shown, and its client area
// is the window's own to erase and paint (WM_PAINT, erased, follows), so
// the storage is taken as it is, not cleared first.
void ShowFirstFrom(Window& w, uint32_t* storage);
// Zooms or restores; fromHost when the host already did it (WM_SIZE posted).
void Zoom(HWND window, bool zoomed, bool fromHost);
void ResetWindows();

// ---- user_scrollbars.cpp -----------------------------------------------------
// Draws what changed of the bars since they were last drawn and returns the
// bounding rectangle of what it drew (window coordinates; empty for nothing).
RECT DrawScrollBars(Window& w);
// The window's pixels no longer hold the bars (new or moved pixels): the
// next DrawScrollBars draws them whole.
void ForgetDrawnBars(Window& w);

enum class BarPart { None, LineUp, LineDown, PageUp, PageDown, Thumb };
struct BarHit {
    int bar = SB_HORZ;
    BarPart part = BarPart::None;
    int along = 0;     // the point's coordinate along the bar
    int thumbAt = 0;   // the thumb's start along the bar
};
BarHit HitTestBars(const Window& w, int x, int y);
// The position that puts the thumb's start at `thumbStart` along the bar.
int PositionForThumb(const Window& w, int bar, int thumbStart);
int AlongBar(int bar, int x, int y);

// ---- user_messages.cpp -------------------------------------------------------
void RemoveWindowMessages(HWND window);
// Posts input with the time the host says it happened.
BOOL PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time);
void PostToFront(const MSG& msg);
void ResetMessages();

// ---- user_timers.cpp ---------------------------------------------------------
bool ClockIsManual();
// Takes (or only looks at) the earliest due timer that passes the filter.
bool TakeDueTimer(HWND window, bool remove, MSG* msg);
// The time until the earliest timer falls due; false when none runs.
bool NextTimerDelay(DWORD* delayMs);
TIMERPROC TimerCallback(HWND window, UINT id);
void RemoveWindowTimers(HWND window);
void ResetTimers();

// ---- user_input.cpp ----------------------------------------------------------
POINT LastMousePosition();
// A scroll bar held down repeats its request: sends it when due. The time
// until the next repeat; false when no bar is held.
void RepeatHeldBar();
bool NextBarRepeat(DWORD* delayMs);
void ForgetInputWindow(HWND window);
void ResetInput();

}  // namespace platform::user
