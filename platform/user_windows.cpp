// SPDX-License-Identifier: MIT
// Window classes and windows: creation and destruction, showing and zooming,
// sizes (a window is its client area plus the bars shown; the host draws the
// frame), titles, the update region and painting, and ScrollWindow.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

#include "platform/user_internal.h"

namespace platform {
namespace user {
namespace {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROCPTR proc = nullptr;
    HBRUSH background = 0;
};

constexpr ATOM FIRST_ATOM = 0xC000;
constexpr HWND FIRST_HANDLE = 0x0100;

std::vector<WindowClass> classes;
std::map<HWND, Window> windows;  // handles grow, so this is creation order too
HWND nextHandle = FIRST_HANDLE;
DisplayKind displayKind = DisplayKind::Headless;

WindowClass* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    for (WindowClass& c : classes)
        if (strcasecmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

HWND NewHandle() {
    for (int tries = 0; tries < 0x10000; ++tries) {
        HWND h = nextHandle++;
        if (nextHandle == 0) nextHandle = FIRST_HANDLE;
        if (h >= FIRST_HANDLE && !windows.count(h)) return h;
    }
    return 0;
}

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

void AddUpdate(Window& w, const RECT& r, bool erase) {
    RECT clipped = Intersect(r, ClientOf(w));
    if (IsEmpty(clipped)) return;
    w.update = w.hasUpdate ? Union(w.update, clipped) : clipped;
    w.hasUpdate = true;
    if (erase) w.erasePending = true;
}

// Lays the pixels out for width x height in the storage they are in, which
// holds that many: the kept keepW x keepH of the client area in place, every
// other pixel black. Narrower rows move towards the start, so they go top
// down; wider ones towards the end, bottom up; neither overwrites a row not
// yet moved.
void KeepPixelsInPlace(Window& w, int width, int height, int keepW, int keepH) {
    const int oldWidth = w.width;
    w.own.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    w.pixels = w.own.data();
    uint32_t* p = w.pixels;
    keepW = std::max(keepW, 0);
    keepH = std::max(keepH, 0);
    auto move = [&](int y) {
        uint32_t* to = p + static_cast<size_t>(y) * width;
        if (keepW > 0) std::memmove(to, p + static_cast<size_t>(y) * oldWidth, static_cast<size_t>(keepW) * sizeof(uint32_t));
        std::fill(to + keepW, to + width, 0u);
    };
    if (width <= oldWidth) {
        for (int y = 0; y < keepH; ++y) move(y);
    } else {
        for (int y = keepH - 1; y >= 0; --y) move(y);
    }
    std::fill(p + static_cast<size_t>(keepH) * width, p + static_cast<size_t>(width) * height, 0u);
}

int ClampExtent(int v, int screen) { return std::clamp(v, 0, screen); }

WPARAM SizeKind(const Window& w) { return w.zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED; }

}  // namespace

Window* FindWindow(HWND window) {
    auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

HWND WindowToPaint(HWND only) {
    for (auto& [h, w] : windows)
        if ((!only || h == only) && w.visible && w.hasUpdate) return h;
    return 0;
}

std::vector<HWND> WindowHandles() {
    std::vector<HWND> handles;
    handles.reserve(windows.size());
    for (auto& [h, w] : windows) handles.push_back(h);
    return handles;
}

RECT ClientOf(const Window& w) {
    return RECT{0, 0, std::max(0, w.width - (w.vbar.shown ? BAR_SIZE : 0)),
                std::max(0, w.height - (w.hbar.shown ? BAR_SIZE : 0))};
}

void ScreenSize(int* width, int* height) {
    display::Display* d = display::Active();
    if (d) {
        d->ScreenSize(width, height);
    } else {
        display::Headless().ScreenSize(width, height);
    }
}

void WholeScreenSize(int* width, int* height) {
    display::Display* d = display::Active();
    if (d) {
        d->WholeScreenSize(width, height);
    } else {
        display::Headless().WholeScreenSize(width, height);
    }
}

void SetFullScreen(Window& w, bool fullScreen) {
    if (w.fullScreen == fullScreen) return;
    int width = 0;
    int height = 0;
    if (fullScreen) {
        w.windowed = RECT{w.x, w.y, w.width, w.height};
        w.x = 0;
        w.y = 0;
        WholeScreenSize(&width, &height);
    } else {
        w.x = w.windowed.left;
        w.y = w.windowed.top;
        width = w.windowed.right;
        height = w.windowed.bottom;
    }
    w.fullScreen = fullScreen;
    Relayout(w, width, height, w.hbar.shown, w.vbar.shown);
    if (w.display) w.display->SetFullScreen(w.handle, fullScreen, width, height);
    SendSize(w.handle, false);
}

bool Relayout(Window& w, int width, int height, bool hShown, bool vShown) {
    RECT oldClient = ClientOf(w);
    if (width != w.width || height != w.height) {
        int keepW = std::min(width, oldClient.right);
        int keepH = std::min(height, oldClient.bottom);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        // Pixels of the layer's own that were drawn stay where they are when
        // the new size fits (and is not far smaller): a show sizes its window
        // to each picture, and fresh pages each time cost more than moving
        // the rows. Pixels never drawn, or in a display's storage, get fresh
        // zero pages, which cost nothing until drawn.
        // A window not yet shown keeps nothing: it is shown whole, erased,
        // and its bars are drawn then.
        if (w.drawn && w.onScreen && w.pixels == w.own.data() && count <= w.own.capacity() &&
            count >= w.own.capacity() / 4) {
            KeepPixelsInPlace(w, width, height, keepW, keepH);
        } else {
            WindowPixels pixels(count);
            // The new pixels are zero already: a row of black is not copied,
            // which leaves its pages untouched, and a window never drawn is
            // not even read (its old pages were never touched either).
            bool copied = false;
            for (int y = 0; w.drawn && w.onScreen && keepW > 0 && y < keepH; ++y) {
                const uint32_t* from = w.pixels + static_cast<size_t>(y) * w.width;
                uint32_t any = 0;
                for (int x = 0; x < keepW; ++x) any |= from[x];
                if (any == 0) continue;
                std::memcpy(pixels.data() + static_cast<size_t>(y) * width, from,
                            static_cast<size_t>(keepW) * sizeof(uint32_t));
                copied = true;
            }
            w.drawn = copied;
            w.own.swap(pixels);
            w.pixels = w.own.empty() ? nullptr : w.own.data();
        }
        w.width = width;
        w.height = height;
        ForgetDrawnBars(w);
    }
    w.hbar.shown = hShown;
    w.vbar.shown = vShown;
    w.style = (w.style & ~(WS_HSCROLL | WS_VSCROLL)) | (hShown ? WS_HSCROLL : 0) | (vShown ? WS_VSCROLL : 0);
    RECT client = ClientOf(w);
    if (w.hasUpdate) {
        w.update = Intersect(w.update, client);
        if (IsEmpty(w.update)) {
            w.hasUpdate = false;
            w.erasePending = false;
        }
    }
    bool widthChanged = client.right != oldClient.right;
    bool heightChanged = client.bottom != oldClient.bottom;
    if ((widthChanged && (w.classStyle & CS_HREDRAW)) || (heightChanged && (w.classStyle & CS_VREDRAW))) {
        AddUpdate(w, client, true);
    } else {
        // What the old client area did not cover holds no picture yet.
        if (client.right > oldClient.right) AddUpdate(w, RECT{oldClient.right, 0, client.right, client.bottom}, true);
        if (client.bottom > oldClient.bottom)
            AddUpdate(w, RECT{0, oldClient.bottom, client.right, client.bottom}, true);
    }
    DrawScrollBars(w);
    WindowChanged(w);
    return widthChanged || heightChanged;
}

void ShowFrom(Window& w, uint32_t* storage) {
    if (storage == w.pixels) return;
    size_t count = static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
    if (storage) {
        w.drawn = true;  // the display's storage: not ours to know untouched
        if (w.pixels) {
            std::memcpy(storage, w.pixels, count * sizeof(uint32_t));
        } else {
            std::memset(storage, 0, count * sizeof(uint32_t));
        }
        WindowPixels().swap(w.own);
        w.pixels = storage;
        return;
    }
    WindowPixels own(count);
    if (w.pixels && count) std::memcpy(own.data(), w.pixels, count * sizeof(uint32_t));
    w.own.swap(own);
    w.pixels = w.own.empty() ? nullptr : w.own.data();
}

void ShowFirstFrom(Window& w, uint32_t* storage) {
    w.drawn = true;
    WindowPixels().swap(w.own);
    w.pixels = storage;
    ForgetDrawnBars(w);
    DrawScrollBars(w);
    WindowChanged(w);
    InvalidateRect(w.handle, nullptr, TRUE);
}

void PixelsLost(Window& w, uint32_t* storage) {
    size_t count = static_cast<size_t>(w.width) * static_cast<size_t>(w.height);
    if (storage) {
        w.drawn = true;
        std::memset(storage, 0, count * sizeof(uint32_t));
        WindowPixels().swap(w.own);
        w.pixels = storage;
    } else {
        WindowPixels(count).swap(w.own);
        w.pixels = w.own.empty() ? nullptr : w.own.data();
    }
    ForgetDrawnBars(w);
    DrawScrollBars(w);
    WindowChanged(w);
    InvalidateRect(w.handle, nullptr, TRUE);
}

void WindowChanged(const Window& w) { WindowChanged(w, RECT{0, 0, w.width, w.height}); }

void WindowChanged(const Window& w, const RECT& area) {
    RECT clipped = Intersect(area, RECT{0, 0, w.width, w.height});
    if (w.display && !IsEmpty(clipped)) w.display->Changed(w.handle, clipped);
}

void SendSize(HWND window, bool post) {
    Window* w = FindWindow(window);
    if (!w) return;
    RECT c = ClientOf(*w);
    LPARAM size = MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom));
    if (post) {
        PostMessage(window, WM_SIZE, SizeKind(*w), size);
    } else {
        SendMessage(window, WM_SIZE, SizeKind(*w), size);
    }
}

void Zoom(HWND window, bool zoomed, bool fromHost) {
    Window* w = FindWindow(window);
    // A full-screen window keeps the whole screen, whatever the host says.
    if (!w || w->zoomed == zoomed || w->fullScreen) return;
    int width = 0;
    int height = 0;
    if (zoomed) {
        w->restored = RECT{w->x, w->y, w->width, w->height};
        w->x = 0;
        w->y = 0;
        ScreenSize(&width, &height);
        w->style |= WS_MAXIMIZE;
    } else {
        w->x = w->restored.left;
        w->y = w->restored.top;
        width = w->restored.right;
        height = w->restored.bottom;
        w->style &= ~WS_MAXIMIZE;
    }
    w->zoomed = zoomed;
    Relayout(*w, width, height, w->hbar.shown, w->vbar.shown);
    if (!fromHost && w->display) w->display->SetMaximized(window, zoomed, width, height);
    // Zooming always reports its kind of size, even when the size stays.
    SendSize(window, fromHost);
}

void ResetWindows() {
    windows.clear();
    classes.clear();
    nextHandle = FIRST_HANDLE;
}

}  // namespace user

void UseDisplay(DisplayKind kind) { user::displayKind = kind; }

namespace display {
Display* Active() { return user::displayKind == DisplayKind::Desktop ? Desktop() : &Headless(); }
}  // namespace display

const uint32_t* WindowPixels(HWND window, int* width, int* height) {
    user::Window* w = user::FindWindow(window);
    if (width) *width = w ? w->width : 0;
    if (height) *height = w ? w->height : 0;
    if (!w) return nullptr;
    // Painters in tests write through this; a resize must keep what they drew.
    if (w->pixels) w->drawn = true;
    return w->pixels;
}

uint32_t WindowPixel(HWND window, int x, int y) {
    user::Window* w = user::FindWindow(window);
    if (!w || x < 0 || y < 0 || x >= w->width || y >= w->height) return 0;
    return w->pixels[static_cast<size_t>(y) * w->width + x];
}

void ResetUser() {
    display::Headless().Reset();
    if (display::Display* desktop = display::Desktop()) desktop->Reset();
    user::ResetWindows();
    user::ResetMessages();
    user::ResetTimers();
    user::ResetInput();
    FailNthAllocation(0);
    FailNthGdiCreation(0);
    detail::ResetGdi();
}

namespace detail {

bool GetWindowSurface(HWND window, WindowSurface* surface) {
    user::Window* w = user::FindWindow(window);
    if (!w || !surface) return false;
    surface->width = w->width;
    surface->height = w->height;
    surface->pixels = w->pixels;
    if (w->pixels) w->drawn = true;  // the caller may write them
    surface->client = user::ClientOf(*w);
    return true;
}

void SurfaceChanged(HWND window) {
    if (user::Window* w = user::FindWindow(window)) user::WindowChanged(*w);
}

void SurfaceChanged(HWND window, const RECT& area) {
    if (user::Window* w = user::FindWindow(window)) user::WindowChanged(*w, area);
}

void BroadcastPaletteChanged(HWND source) {
    for (HWND h : user::WindowHandles()) SendMessage(h, WM_PALETTECHANGED, source, 0);
}

HBRUSH ClassBackground(HWND window) {
    user::Window* w = user::FindWindow(window);
    return w ? w->background : 0;
}

}  // namespace detail
}  // namespace platform

using namespace platform;
using namespace platform::user;

HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return 1; }

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    if (FindClass(wc->lpszClassName)) return 0;
    if (classes.size() >= 0x1000) return 0;
    classes.push_back(WindowClass{wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hbrBackground});
    return static_cast<ATOM>(FIRST_ATOM + classes.size() - 1);
}

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND, HMENU, HINSTANCE, LPVOID) {
    WindowClass* wc = FindClass(className);
    display::Display* d = display::Active();
    if (!wc || !d) return 0;
    HWND handle = NewHandle();
    if (!handle) return 0;
    int screenW = 0;
    int screenH = 0;
    d->ScreenSize(&screenW, &screenH);
    if (x == CW_USEDEFAULT) x = 0;
    if (y == CW_USEDEFAULT) y = 0;
    if (width == CW_USEDEFAULT) width = screenW / 2;
    if (height == CW_USEDEFAULT) height = screenH / 2;

    Window w;
    w.handle = handle;
    w.proc = wc->proc;
    w.classStyle = wc->style;
    w.background = wc->background;
    w.title = title ? title : "";
    w.style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL);
    w.x = x;
    w.y = y;
    w.askedWidth = std::max(width, 0);
    w.askedHeight = std::max(height, 0);
    // Bars asked for at creation come with the system's default range.
    if (style & WS_HSCROLL) w.hbar = ScrollBar{0, 100, 0, true};
    if (style & WS_VSCROLL) w.vbar = ScrollBar{0, 100, 0, true};
    Relayout(w, ClampExtent(width, screenW), ClampExtent(height, screenH), w.hbar.shown, w.vbar.shown);
    if (style & WS_POPUP) {
        // Full screen from the start; the size asked for is the one it gets
        // back when it leaves full screen.
        w.windowed = RECT{w.x, w.y, w.width, w.height};
        w.x = 0;
        w.y = 0;
        w.fullScreen = true;
        int wholeW = 0;
        int wholeH = 0;
        d->WholeScreenSize(&wholeW, &wholeH);
        Relayout(w, wholeW, wholeH, w.hbar.shown, w.vbar.shown);
    }
    w.hasUpdate = false;
    w.erasePending = false;
    w.display = d;
    if (!d->OpenWindow(handle, w.x, w.y, w.width, w.height, w.title.c_str())) return 0;
    if (w.fullScreen) d->SetFullScreen(handle, true, w.width, w.height);
    windows.emplace(handle, std::move(w));

    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (!IsWindow(handle)) return 0;
    if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return handle;
}

BOOL ShowWindow(HWND window, int cmdShow) {
    Window* w = FindWindow(window);
    if (!w) return FALSE;
    bool wasVisible = w->visible;
    if (cmdShow == SW_HIDE) {
        if (wasVisible) {
            w->visible = false;
            w->style &= ~WS_VISIBLE;
            if (w->display) w->display->ShowWindow(window, false);
        }
        return wasVisible;
    }
    if (cmdShow == SW_SHOWMAXIMIZED) {
        Zoom(window, true, false);
    } else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) {
        Zoom(window, false, false);
    }
    w = FindWindow(window);
    if (!w || w->visible) return wasVisible;
    w->visible = true;
    w->style |= WS_VISIBLE;
    if (w->display) w->display->ShowWindow(window, true);
    if ((w = FindWindow(window)) != nullptr && !w->onScreen) {
        w->onScreen = true;
        ForgetDrawnBars(*w);
        DrawScrollBars(*w);
        WindowChanged(*w);
    }
    SendMessage(window, WM_ACTIVATE, WA_ACTIVE, 0);
    InvalidateRect(window, nullptr, TRUE);
    return wasVisible;
}

BOOL DestroyWindow(HWND window) {
    Window* w = FindWindow(window);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    SendMessage(window, WM_DESTROY, 0, 0);
    RemoveWindowTimers(window);
    RemoveWindowMessages(window);
    ForgetInputWindow(window);
    w = FindWindow(window);
    if (w && w->display) w->display->CloseWindow(window);
    windows.erase(window);
    return TRUE;
}

BOOL IsWindow(HWND window) { return FindWindow(window) != nullptr; }

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ERASEBKGND: {
        Window* w = FindWindow(window);
        if (!w || !w->background) return 0;
        RECT client = ClientOf(*w);
        FillRect(static_cast<HDC>(wParam), &client, w->background);
        return 1;
    }
    case WM_PAINT: {
        // A window that leaves painting to us is simply validated, or its
        // WM_PAINT would come back for ever.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

void GetClientRect(HWND window, RECT* rect) {
    Window* w = FindWindow(window);
    *rect = w ? ClientOf(*w) : RECT{0, 0, 0, 0};
}

void GetWindowRect(HWND window, RECT* rect) {
    Window* w = FindWindow(window);
    *rect = w ? RECT{w->x, w->y, w->x + w->width, w->y + w->height} : RECT{0, 0, 0, 0};
}

LONG GetWindowLong(HWND window, int index) {
    Window* w = FindWindow(window);
    if (!w || index != GWL_STYLE) return 0;
    return static_cast<LONG>(w->style);
}

LONG SetWindowLong(HWND window, int index, LONG value) {
    Window* w = FindWindow(window);
    if (!w || index != GWL_STYLE) return 0;
    const auto previous = static_cast<LONG>(w->style);
    // The layer keeps the bits that say what the window is now.
    constexpr DWORD STATE = WS_VISIBLE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL;
    w->style = (w->style & STATE) | (static_cast<DWORD>(value) & ~STATE);
    SetFullScreen(*w, (w->style & WS_POPUP) != 0);
    return previous;
}

void SetWindowText(HWND window, LPCSTR text) {
    Window* w = FindWindow(window);
    if (!w) return;
    w->title = text ? text : "";
    if (w->display) w->display->SetTitle(window, w->title.c_str());
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    Window* w = FindWindow(window);
    size_t n = w ? std::min(w->title.size(), static_cast<size_t>(size - 1)) : 0;
    if (n) std::memcpy(buffer, w->title.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL IsZoomed(HWND window) {
    Window* w = FindWindow(window);
    return w && w->zoomed;
}

void AdjustWindowRect(RECT*, DWORD, BOOL) {}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* w = FindWindow(window);
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE) && !w->fullScreen) {
        w->x = x;
        w->y = y;
    }
    if (flags & SWP_NOSIZE) return TRUE;
    if (w->fullScreen) {
        // Held at the whole screen; the caller still hears what it has.
        SendSize(window, false);
        return TRUE;
    }
    int screenW = 0;
    int screenH = 0;
    ScreenSize(&screenW, &screenH);
    // A request for a size is always answered with WM_SIZE, even when the
    // window keeps the size it had (the screen holds it there, or the size
    // asked for is the one it has): the caller asked and must hear what it
    // got. The viewer sets its scroll ranges for a new picture from it.
    w->askedWidth = std::max(cx, 0);
    w->askedHeight = std::max(cy, 0);
    int width = ClampExtent(cx, screenW);
    int height = ClampExtent(cy, screenH);
    Relayout(*w, width, height, w->hbar.shown, w->vbar.shown);
    if (w->display) w->display->SetSize(window, width, height);
    SendSize(window, false);
    return TRUE;
}

int GetSystemMetrics(int index) {
    int width = 0;
    int height = 0;
    switch (index) {
    case SM_CXSCREEN:
        ScreenSize(&width, &height);
        return width;
    case SM_CYSCREEN:
        ScreenSize(&width, &height);
        return height;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return BAR_SIZE;
    default:
        return 0;
    }
}

void InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    Window* w = FindWindow(window);
    if (!w) return;
    AddUpdate(*w, rect ? *rect : ClientOf(*w), erase != FALSE);
}

void ValidateRect(HWND window, const RECT* rect) {
    Window* w = FindWindow(window);
    if (!w || !w->hasUpdate) return;
    RECT& u = w->update;
    if (rect) {
        // The region is a bounding rectangle: it shrinks only where rect
        // covers it across its whole width or height.
        bool acrossWidth = rect->left <= u.left && rect->right >= u.right;
        bool acrossHeight = rect->top <= u.top && rect->bottom >= u.bottom;
        if (acrossWidth && rect->top <= u.top && rect->bottom > u.top) u.top = std::min(u.bottom, rect->bottom);
        if (acrossWidth && rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = std::max(u.top, rect->top);
        if (acrossHeight && rect->left <= u.left && rect->right > u.left) u.left = std::min(u.right, rect->right);
        if (acrossHeight && rect->right >= u.right && rect->left < u.right) u.right = std::max(u.left, rect->left);
        if (!IsEmpty(u)) return;
    }
    w->hasUpdate = false;
    w->erasePending = false;
    w->update = RECT{0, 0, 0, 0};
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    Window* w = FindWindow(window);
    bool has = w && w->hasUpdate;
    if (rect) *rect = has ? w->update : RECT{0, 0, 0, 0};
    return has;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* ps) {
    PAINTSTRUCT out{};
    Window* w = FindWindow(window);
    if (!w) {
        if (ps) *ps = out;
        return 0;
    }
    RECT paint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->hasUpdate && w->erasePending;
    // Validate first: what the erase or the painting invalidates again stays.
    ValidateRect(window, nullptr);
    HDC dc = detail::CreateWindowDC(window, &paint);
    out.hdc = dc;
    out.rcPaint = paint;
    // fErase tells the painter that nobody erased the background.
    if (erase) out.fErase = dc && SendMessage(window, WM_ERASEBKGND, dc, 0) ? FALSE : TRUE;
    if (ps) *ps = out;
    return dc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (ps && ps->hdc) detail::FreeWindowDC(ps->hdc);
}

void ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip) {
    Window* w = FindWindow(window);
    if (!w || (dx == 0 && dy == 0)) return;
    RECT area = ClientOf(*w);
    if (scroll) area = Intersect(area, *scroll);
    if (clip) area = Intersect(area, *clip);
    if (IsEmpty(area)) return;
    int areaW = area.right - area.left;
    int areaH = area.bottom - area.top;
    if (std::abs(dx) < areaW && std::abs(dy) < areaH) {
        // Rows are copied in the order that never overwrites a source row
        // before it is read; within a row memmove takes care of overlap.
        int copyW = areaW - std::abs(dx);
        int srcX = area.left + std::max(0, -dx);
        int dstX = area.left + std::max(0, dx);
        int rows = areaH - std::abs(dy);
        if (rows > 0 && copyW > 0) w->drawn = true;
        for (int i = 0; i < rows; ++i) {
            int row = dy > 0 ? rows - 1 - i : i;
            int srcY = area.top + std::max(0, -dy) + row;
            int dstY = area.top + std::max(0, dy) + row;
            std::memmove(&w->pixels[static_cast<size_t>(dstY) * w->width + dstX],
                         &w->pixels[static_cast<size_t>(srcY) * w->width + srcX],
                         static_cast<size_t>(copyW) * sizeof(uint32_t));
        }
    }
    // A pending repaint moves with the pixels it belongs to.
    if (w->hasUpdate) {
        RECT moved{w->update.left + dx, w->update.top + dy, w->update.right + dx, w->update.bottom + dy};
        bool erase = w->erasePending;
        w->hasUpdate = false;
        w->erasePending = false;
        AddUpdate(*w, moved, erase);
    }
    if (dx > 0) AddUpdate(*w, RECT{area.left, area.top, std::min(area.right, area.left + dx), area.bottom}, false);
    if (dx < 0) AddUpdate(*w, RECT{std::max(area.left, area.right + dx), area.top, area.right, area.bottom}, false);
    if (dy > 0) AddUpdate(*w, RECT{area.left, area.top, area.right, std::min(area.bottom, area.top + dy)}, false);
    if (dy < 0) AddUpdate(*w, RECT{area.left, std::max(area.top, area.bottom + dy), area.right, area.bottom}, false);
    WindowChanged(*w, area);
}
