// The SDL2 display: one host window per top-level window, showing the
// window's surface (client area and our scroll bars). Host events are turned
// into the layer's input calls; drawing is shown in batches, when the message
// loop is about to wait. Nothing else in the program knows SDL.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>

#include "platform/user_internal.h"

namespace platform::display {
namespace {

struct Host {
    SDL_Window* window = nullptr;
    bool shown = false;
    bool dirty = true;
    // Sizes we asked the host for and whose echo has not come back; an echo
    // is not news, anything else is the user or the window manager.
    std::deque<std::pair<int, int>> askedSizes;
};

constexpr size_t MAX_ASKED_SIZES = 16;

WPARAM VirtualKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    return 0;
}

class SdlDisplay final : public Display {
public:
    void ScreenSize(int* width, int* height) override {
        *width = user::DEFAULT_SCREEN_WIDTH;
        *height = user::DEFAULT_SCREEN_HEIGHT;
        if (!Init()) return;
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(0, &r) == 0 || SDL_GetDisplayBounds(0, &r) == 0) {
            if (r.w > 0 && r.h > 0) {
                *width = r.w;
                *height = r.h;
            }
        }
    }

    bool OpenWindow(HWND window, int x, int y, int width, int height, const char* title) override {
        if (!Init()) return false;
        SDL_Window* w = SDL_CreateWindow(title, x, y, std::max(width, 1), std::max(height, 1),
                                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!w) return false;
        Host host;
        host.window = w;
        hosts[window] = std::move(host);
        return true;
    }

    void CloseWindow(HWND window) override {
        auto it = hosts.find(window);
        if (it == hosts.end()) return;
        SDL_DestroyWindow(it->second.window);
        hosts.erase(it);
    }

    void ShowWindow(HWND window, bool shown) override {
        Host* h = Find(window);
        if (!h) return;
        h->shown = shown;
        h->dirty = true;
        if (shown) {
            SDL_ShowWindow(h->window);
            SDL_RaiseWindow(h->window);
        } else {
            SDL_HideWindow(h->window);
        }
    }

    void SetSize(HWND window, int width, int height) override {
        Host* h = Find(window);
        if (!h) return;
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h->window, &w, &hh);
        if (w == std::max(width, 1) && hh == std::max(height, 1)) return;
        Ask(*h, width, height);
        SDL_SetWindowSize(h->window, std::max(width, 1), std::max(height, 1));
        h->dirty = true;
    }

    void SetMaximized(HWND window, bool maximized, int width, int height) override {
        Host* h = Find(window);
        if (!h) return;
        if (maximized) {
            // Without a window manager maximising does nothing; the size
            // asked for first makes the window take the screen all the same.
            SetSize(window, width, height);
            SDL_MaximizeWindow(h->window);
        } else {
            SDL_RestoreWindow(h->window);
            SetSize(window, width, height);
        }
        h->dirty = true;
    }

    void SetTitle(HWND window, const char* title) override {
        if (Host* h = Find(window)) SDL_SetWindowTitle(h->window, title);
    }

    void Changed(HWND window) override {
        if (Host* h = Find(window)) h->dirty = true;
    }

    void Present() override {
        for (auto& [handle, host] : hosts) {
            if (!host.shown || !host.dirty) continue;
            host.dirty = false;
            SDL_Surface* s = SDL_GetWindowSurface(host.window);
            int width = 0;
            int height = 0;
            const uint32_t* pixels = WindowPixels(handle, &width, &height);
            if (!s) continue;
            if (s->w != width || s->h != height) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
            int w = std::min(s->w, width);
            int h = std::min(s->h, height);
            if (pixels && w > 0 && h > 0) {
                if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
                SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, pixels, width * 4, s->format->format, s->pixels,
                                  s->pitch);
                if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
            }
            SDL_UpdateWindowSurface(host.window);
        }
    }

    void Poll() override {
        if (!ready) return;
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e);
    }

    bool Wait(bool haveTimer, DWORD delayMs) override {
        if (!ready) return false;
        SDL_Event e;
        int got = 0;
        if (haveTimer) {
            got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<DWORD>(delayMs, INT_MAX)));
        } else {
            got = SDL_WaitEvent(&e);
        }
        if (got) {
            Handle(e);
            Poll();
        } else if (haveTimer && user::ClockIsManual()) {
            AdvanceClock(delayMs);
        }
        return true;
    }

    void Reset() override {
        for (auto& [handle, host] : hosts) SDL_DestroyWindow(host.window);
        hosts.clear();
        if (ready) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

private:
    bool Init() {
        if (initTried) return ready;
        initTried = true;
        // Leave the window manager's keys (Alt+Tab, its close key) to it.
        SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "0");
        SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // A click that activates the window is a click all the same.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (ready) std::atexit(SDL_Quit);
        return ready;
    }

    Host* Find(HWND window) {
        auto it = hosts.find(window);
        return it == hosts.end() ? nullptr : &it->second;
    }

    HWND WindowOf(Uint32 id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        for (auto& [handle, host] : hosts)
            if (host.window == w) return handle;
        return 0;
    }

    static void Ask(Host& h, int width, int height) {
        if (h.askedSizes.size() >= MAX_ASKED_SIZES) h.askedSizes.pop_front();
        h.askedSizes.emplace_back(std::max(width, 1), std::max(height, 1));
    }

    // True when the host only confirms a size we asked for.
    static bool IsEcho(Host& h, int width, int height) {
        auto it = std::find(h.askedSizes.begin(), h.askedSizes.end(), std::make_pair(width, height));
        if (it == h.askedSizes.end()) return false;
        h.askedSizes.erase(h.askedSizes.begin(), it + 1);
        return true;
    }

    void FollowHostSize(HWND window) {
        Host* h = Find(window);
        if (!h) return;
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h->window, &w, &hh);
        h->askedSizes.clear();
        InputResize(window, w, hh);
        h->dirty = true;
    }

    void HandleWindowEvent(const SDL_WindowEvent& e) {
        HWND window = WindowOf(e.windowID);
        Host* h = Find(window);
        if (!h) return;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: InputClose(window); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            h->dirty = true;
            if (!IsEcho(*h, e.data1, e.data2)) InputResize(window, e.data1, e.data2);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            InputMaximize(window, true);
            FollowHostSize(window);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (IsZoomed(window)) {
                InputMaximize(window, false);
                FollowHostSize(window);
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            h->dirty = true;
            InvalidateRect(window, nullptr, FALSE);
            break;
        case SDL_WINDOWEVENT_SHOWN: h->dirty = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: InputActivate(window, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: InputActivate(window, false); break;
        default: break;
        }
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND window = WindowOf(e.button.windowID);
            if (!window) break;
            if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
                MouseButton b = e.button.button == SDL_BUTTON_LEFT ? MouseButton::Left : MouseButton::Right;
                InputMouseButton(window, b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (HWND window = WindowOf(e.motion.windowID)) InputMouseMove(window, e.motion.x, e.motion.y);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HWND window = WindowOf(e.key.windowID);
            WPARAM vk = VirtualKey(e.key.keysym.sym);
            if (window && vk) InputKey(window, vk, e.type == SDL_KEYDOWN);
            break;
        }
        default: break;
        }
    }

    bool initTried = false;
    bool ready = false;
    std::map<HWND, Host> hosts;
};

SdlDisplay sdl;

}  // namespace

}  // namespace platform::display

void platform::InstallSdlDisplay() { display::SetSdl(&display::sdl); }
