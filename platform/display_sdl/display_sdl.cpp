// SPDX-License-Identifier: MIT
// The SDL2 display: one host window per top-level window, showing the
// window's surface (client area and our scroll bars). Host events are turned
// into the layer's input calls; drawing is shown in batches, when the message
// loop is about to wait. Nothing else in the program knows SDL: this is a
// module of its own (vistrel-sdl.so), loaded when it is the display, that
// calls the layer's functions in the program.
//
// SDL's framebuffer path draws: the window's own surface, no renderer and so
// no OpenGL, whose software fallback costs threads, memory and a second host
// window. Only what SDL changed since the last Present is copied and shown.
#include <SDL.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "platform/display_sdl/x11_host.h"
#include "platform/stage_marks.h"
#include "platform/display_host.h"
#include "platform/user_internal.h"

namespace platform::display {
namespace {

// The drivers that show a window to a person. SDL's others (offscreen,
// dummy, evdev …) would run the whole show unseen.
constexpr const char* REAL_DRIVERS = "x11,wayland,kmsdrm,windows,cocoa";

struct Host {
    // Made when the window is first shown, at the size and title it has by
    // then: a window resized before it is mapped costs SDL a wait for the
    // server, and the first picture is already known at that point.
    SDL_Window* window = nullptr;
    std::string title;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool fullScreen = false;
    // False from a map without waiting until SDL has seen the window mapped:
    // nothing is sent to it before.
    bool mapped = true;
    bool raiseWhenMapped = false;
    bool shown = false;
    bool gone = false;  // destroyed from outside
    bool goneUntold = false;  // found gone outside the event handling: told at the next poll
    std::vector<RECT> dirty;  // window coordinates
    // The surface last drawn into; a new one (after a resize) is drawn whole.
    SDL_Surface* surface = nullptr;
    // Sizes we asked the host for and whose echo has not come back; an echo
    // is not news, anything else is the user or the window manager.
    AskedSizes askedSizes;
    x11::XHost xhost;
};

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
    case SDLK_F11: return VK_F11;
    // + is Shift and = on many keyboards, a key of its own on others.
    case SDLK_PLUS:
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    return 0;
}

bool anyGone = false;  // a host window was destroyed from outside
void QuitSdl();

class SdlDisplay final : public Display {
public:
    void ScreenSize(int* width, int* height) override {
        *width = user::DEFAULT_SCREEN_WIDTH;
        *height = user::DEFAULT_SCREEN_HEIGHT;
        if (!Init()) return;
        SDL_Rect r = Usable();
        *width = std::max(0, r.w - frame.left - frame.right);
        *height = std::max(0, r.h - frame.top - frame.bottom);
    }

    void WholeScreenSize(int* width, int* height) override {
        *width = user::DEFAULT_SCREEN_WIDTH;
        *height = user::DEFAULT_SCREEN_HEIGHT;
        if (!Init()) return;
        SDL_Rect r = Whole();
        *width = r.w;
        *height = r.h;
    }

    bool OpenWindow(HWND window, int x, int y, int, int, const char* title) override {
        if (!Init()) return false;
        Host host;
        host.title = title ? title : "";
        host.x = x;
        host.y = y;
        hosts[window] = std::move(host);
        return true;
    }

    void CloseWindow(HWND window) override {
        auto it = hosts.find(window);
        if (it == hosts.end()) return;
        // SDL would wait for ever for a window destroyed from outside to be
        // unmapped; the process is about to end, which lets go of it.
        if (it->second.window && !it->second.gone) SDL_DestroyWindow(it->second.window);
        hosts.erase(it);
    }

    void ShowWindow(HWND window, bool shown) override {
        Host* h = Find(window);
        if (!h || h->gone || (!shown && !h->window)) return;
        bool created = false;
        if (!h->window) {
            created = true;
            if (!Create(window, *h)) {
                // No window after all: the show cannot be seen, so it ends.
                InputClose(window);
                return;
            }
            // The first paint is about to come: it goes straight into the
            // surface, which is made now. A window hidden until now keeps
            // nothing of what was drawn in it (it is shown whole, erased),
            // so its pixels are not copied over, nor is the surface cleared:
            // it gets its bars, and the erase and the paint do the rest.
            if (user::Window* w = user::FindWindow(window)) FirstSurface(*w, *h);
            if (h->gone) {
                h->goneUntold = false;
                InputDestroyed(window);
                return;
            }
        }
        const bool wasShown = h->shown;
        h->shown = shown;
        MarkWhole(*h);
        if (shown && created && MapWithoutWaiting(*h)) return;
        if (shown) {
            if (!wasShown && !MapFirst(*h)) return GoneBeforeShown(window, *h);
            SDL_ShowWindow(h->window);
            SDL_RaiseWindow(h->window);
            h->mapped = true;
            MarkStage("mapped");
            // SDL has waited for the window to be mapped, so the window
            // manager has put its frame round it: a window that does not fit
            // the guess is sized again before its first paint, when nothing
            // is drawn in it to be kept.
            if (created) ReadFrame(*h);
        } else {
            // SDL hides only a window it knows to be shown.
            if (!h->mapped) {
                if (!MapFirst(*h)) return GoneBeforeShown(window, *h);
                SDL_ShowWindow(h->window);
            }
            h->mapped = true;
            SDL_HideWindow(h->window);
        }
    }

    void SetSize(HWND window, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone || !h->window) return;
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h->window, &w, &hh);
        if (w == std::max(width, 1) && hh == std::max(height, 1)) return;
        h->askedSizes.Ask(width, height);
        MarkStage("resize");
        SDL_SetWindowSize(h->window, std::max(width, 1), std::max(height, 1));
        MarkStage("resized");
        MarkWhole(*h);
        // The paint that follows goes straight into the new surface.
        if (user::Window* w = user::FindWindow(window)) Surface(*w, *h);
    }

    void SetMaximized(HWND window, bool maximized, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->maximized = maximized;
        if (!h->window) return;
        if (maximized) {
            // Without a window manager maximising does nothing; the size
            // asked for first makes the window take the screen all the same.
            SetSize(window, width, height);
            SDL_MaximizeWindow(h->window);
        } else {
            SDL_RestoreWindow(h->window);
            SetSize(window, width, height);
        }
        MarkWhole(*h);
        if (user::Window* w = user::FindWindow(window)) Surface(*w, *h);
    }

    // The desktop's own full screen: no change of video mode, and the
    // window manager knows the window covers its panels. Without a window
    // manager nobody would carry that out: the window itself goes to the
    // screen's corner at the screen's size, and back.
    void SetFullScreen(HWND window, bool fullScreen, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->fullScreen = fullScreen;
        if (!h->window) return;
        h->askedSizes.Ask(width, height);
        if (bareServer) {
            SDL_Rect r = fullScreen ? Whole() : Usable();
            SDL_SetWindowPosition(h->window, r.x + (fullScreen ? 0 : h->x), r.y + (fullScreen ? 0 : h->y));
            SDL_SetWindowSize(h->window, std::max(width, 1), std::max(height, 1));
        } else {
            SDL_SetWindowFullscreen(h->window, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        }
        if (!fullScreen && !bareServer) {
            SDL_SetWindowSize(h->window, std::max(width, 1), std::max(height, 1));
            if (h->maximized) SDL_MaximizeWindow(h->window);
        }
        MarkWhole(*h);
        if (user::Window* w = user::FindWindow(window)) Surface(*w, *h);
    }

    void SetTitle(HWND window, const char* title) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->title = title ? title : "";
        if (h->window) SDL_SetWindowTitle(h->window, title);
    }

    void Changed(HWND window, const RECT& area) override {
        Host* h = Find(window);
        if (!h) return;
        AddChanged(h->dirty, area);
    }

    void Present() override {
        for (auto& [handle, host] : hosts) {
            if (!host.shown || !host.mapped || host.gone || host.dirty.empty()) continue;
            user::Window* w = user::FindWindow(handle);
            SDL_Surface* s = w ? Surface(*w, host) : nullptr;
            if (!s) continue;
            bool direct = w->pixels && w->pixels == s->pixels;
            std::vector<SDL_Rect> shown;
            if (!direct && SDL_MUSTLOCK(s)) SDL_LockSurface(s);
            for (const RECT& d : host.dirty) {
                RECT r{std::max(d.left, 0), std::max(d.top, 0), std::min({d.right, s->w, w->width}),
                       std::min({d.bottom, s->h, w->height})};
                if (r.right <= r.left || r.bottom <= r.top || !w->pixels) continue;
                if (!direct) Copy(s, w->pixels, w->width, r);
                shown.push_back(SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top});
            }
            if (!direct && SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
            host.dirty.clear();
            if (shown.empty()) continue;
            MarkStage("present");
            SDL_UpdateWindowSurfaceRects(host.window, shown.data(), static_cast<int>(shown.size()));
            MarkStage("sent");
        }
    }

    // Reading the host's events is where SDL learns of a new size and lets
    // its surface go: the layer's pixels follow before any event is handled.
    void Poll() override {
        if (!ready) return;
        for (auto& [handle, host] : hosts)
            if (host.goneUntold) {
                host.goneUntold = false;
                InputDestroyed(handle);  // the host goes with the window: look no further
                break;
            }
        if (PaintBeforeMap()) return;
        SDL_PumpEvents();
        FollowSurfaces();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(e);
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
        FollowSurfaces();
        if (got) {
            Handle(e);
            Poll();
        } else if (haveTimer && platform::user::ClockIsManual()) {
            AdvanceClock(delayMs);
        }
        return true;
    }

    void Reset() override {
        for (auto& [handle, host] : hosts) {
            // The layer's windows outlive their hosts for a moment.
            user::Window* w = user::FindWindow(handle);
            if (w && host.surface && w->pixels == host.surface->pixels) user::ShowFrom(*w, nullptr);
            if (host.window && !host.gone) SDL_DestroyWindow(host.window);
        }
        hosts.clear();
        if (ready) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

private:
    bool Init() {
        if (initTried) return ready;
        initTried = true;
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // SDL_VIDEODRIVER, when set, is still tried; the check below holds
        // for it too. Wayland's library complains aloud when there is no
        // compositor to ask, so it is asked only when one may be there.
        std::string drivers = REAL_DRIVERS;
        auto set = [](const char* name) {
            const char* value = std::getenv(name);
            return value && *value;
        };
        if (!set("WAYLAND_DISPLAY") && !set("WAYLAND_SOCKET")) drivers = "x11,kmsdrm,windows,cocoa";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        // Leave the window manager's keys (Alt+Tab, its close key) to it.
        SDL_SetHint(SDL_HINT_GRAB_KEYBOARD, "0");
        SDL_SetHint(SDL_HINT_ALLOW_ALT_TAB_WHILE_GRABBED, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // A click that activates the window is a click all the same.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // The viewer reads no text, so it needs no input method and no
        // compose sequences: without these SDL's start-up parses the
        // locale's compose table (two thirds of its time) and looks for a
        // session bus for an input method, starting one if it can.
        setenv("XCOMPOSEFILE", "/dev/null", 1);
        setenv("XMODIFIERS", "@im=none", 1);
        setenv("SDL_IM_MODULE", "none", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
#ifdef VISTREL_HAVE_X11
        x11::InstallErrorHandlers();
#endif
        MarkStage("display-start");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        MarkStage("display-up");
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string real = std::string(",") + REAL_DRIVERS + ",";
        if (!driver || real.find(std::string(",") + driver + ",") == std::string::npos) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        ready = true;
        std::atexit(QuitSdl);
        x11Driver = std::strcmp(driver, "x11") == 0;
        // Host event times, on the clock of GetTickCount.
        tickOffset = GetTickCount() - SDL_GetTicks();
        SDL_EventState(SDL_SYSWMEVENT, x11Driver ? SDL_ENABLE : SDL_DISABLE);
        return true;
    }

    SDL_Rect Whole() {
        SDL_Rect r{0, 0, user::DEFAULT_SCREEN_WIDTH, user::DEFAULT_SCREEN_HEIGHT};
        SDL_Rect got{};
        if (SDL_GetDisplayBounds(0, &got) == 0 && got.w > 0 && got.h > 0) r = got;
        return r;
    }

    SDL_Rect Usable() {
        SDL_Rect r{0, 0, user::DEFAULT_SCREEN_WIDTH, user::DEFAULT_SCREEN_HEIGHT};
        SDL_Rect got{};
        if ((SDL_GetDisplayUsableBounds(0, &got) == 0 || SDL_GetDisplayBounds(0, &got) == 0) && got.w > 0 && got.h > 0)
            r = got;
        return r;
    }

    bool Create(HWND window, Host& h) {
        int width = 0;
        int height = 0;
        WindowPixels(window, &width, &height);
        // The frame's corner goes where the layer puts the window's: a
        // reparenting window manager keeps the frame's top-left corner at
        // the position asked for.
        SDL_Rect usable = Usable();
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
        if (h.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        h.window = SDL_CreateWindow(h.title.c_str(), usable.x + h.x, usable.y + h.y, std::max(width, 1),
                                    std::max(height, 1), flags);
        if (!h.window) return false;
        MarkStage("created");
        Attach(h);
        if (h.maximized) SDL_MaximizeWindow(h.window);
        return true;
    }

    // Destroyed from outside before it could be shown: the show is over,
    // as after any destroy (the host goes with the window).
    void GoneBeforeShown(HWND window, Host& h) {
        h.gone = true;
        anyGone = true;
        InputDestroyed(window);
    }

    // Maps an X11 window ahead of SDL's show call, which would wait for ever
    // for the map of a window destroyed first; false when it was.
    bool MapFirst(Host& h) {
#ifdef VISTREL_HAVE_X11
        // A window manager maps a window when it is ready; one slower than
        // this leaves the wait to SDL, as before.
        constexpr int MAP_WAIT_MS = 2000;
        if (x11Driver && h.xhost.display)
            return x11::MapAndWait(h.xhost, MAP_WAIT_MS) != x11::Mapping::Gone;
#else
        (void)h;
#endif
        return true;
    }

    // A window mapped without waiting is painted before anything more is
    // read from the server: reading is where SDL follows the window
    // manager's work on the window, round trip by round trip, and the
    // paint can be done while the window manager does that work.
    bool PaintBeforeMap() {
        for (auto& [handle, host] : hosts) {
            if (host.mapped || host.gone || !host.shown) continue;
            const user::Window* w = user::FindWindow(handle);
            if (w && w->hasUpdate) return true;
        }
        return false;
    }

    // A new plain window is mapped without waiting for the window manager:
    // SDL_ShowWindow would wait until it has framed and mapped the window,
    // while the first paint can be made in that time. What is painted is
    // sent once the window is on the screen (SDL_WINDOWEVENT_SHOWN, when
    // SDL has seen it mapped); sent before, the server would drop it.
    bool MapWithoutWaiting(Host& h) {
#ifdef VISTREL_HAVE_X11
        // Without a window manager SDL_ShowWindow gives the window the
        // keyboard itself, which nobody else would.
        if (!h.xhost.display || h.maximized || h.fullScreen || bareServer) return false;
        x11::Map(h.xhost);
        h.mapped = false;
        h.raiseWhenMapped = true;
        return true;
#else
        (void)h;
        return false;
#endif
    }

    // The host window's X side: its frame is asked of the window manager
    // before it is mapped, and errors about it once it is gone are ignored.
    void Attach(Host& h) {
#ifdef VISTREL_HAVE_X11
        bool noWindowManager = false;
        if (x11Driver && x11::Attach(h.window, &h.xhost, &noWindowManager) && noWindowManager) {
            bareServer = true;
            SetFrame(RECT{});
        }
#else
        (void)h;
#endif
    }

    // The frame the window manager says it draws around the window, when it
    // has said so; the screen and the windows follow a change.
    void ReadFrame(Host& h) {
        RECT f{};
#ifdef VISTREL_HAVE_X11
        if (h.xhost.display) {
            if (x11::ReadFrame(h.xhost, &f)) SetFrame(f);
            return;
        }
#endif
        int top = 0, left = 0, bottom = 0, right = 0;
        if (h.shown && SDL_GetWindowBordersSize(h.window, &top, &left, &bottom, &right) == 0 &&
            (top || left || bottom || right))
            SetFrame(RECT{left, top, right, bottom});
    }

    void SetFrame(const RECT& f) {
        if (f.left == frame.left && f.top == frame.top && f.right == frame.right && f.bottom == frame.bottom) return;
        frame = f;
        MarkStage("frame");
        InputScreenChanged();
    }

    static void MarkWhole(Host& h) {
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h.window, &w, &hh);
        h.dirty.assign(1, RECT{0, 0, std::max(w, 1), std::max(hh, 1)});
    }

    void FollowSurfaces() {
        for (auto& [handle, host] : hosts) {
            if (!host.window || host.gone) continue;
            if (user::Window* w = user::FindWindow(handle)) Surface(*w, host);
        }
    }

    // The host's surface, a new one when the host's size changed, drawn into
    // straight when it can be.
    static SDL_Surface* Surface(user::Window& w, Host& h) {
        // SDL frees its surface when it makes the next one, after a change
        // of the host's size: the layer's pixels leave it first. SDL also
        // makes a new one after a size change that it was told of but
        // that changed nothing; the pixels are then drawn again.
        bool inOld = h.surface && w.pixels == h.surface->pixels;
        if (inOld && Stale(h)) {
            user::ShowFrom(w, nullptr);
            inOld = false;
        }
        SDL_Surface* s = HostSurface(h);
        if (inOld && s != h.surface) {
            h.surface = nullptr;
            if (s && Fits(w, s)) {
                h.surface = s;
                user::PixelsLost(w, static_cast<uint32_t*>(s->pixels));
                h.dirty.assign(1, RECT{0, 0, s->w, s->h});
                return s;
            }
            user::PixelsLost(w, nullptr);
        }
        if (!s) return nullptr;
        if (s != h.surface) {
            // A new surface holds nothing yet; beyond the layer's window
            // (the host is larger for a moment) it is black.
            h.surface = s;
            if (s->w > w.width || s->h > w.height) SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
            h.dirty.assign(1, RECT{0, 0, s->w, s->h});
        }
        if (w.pixels != s->pixels) DrawInto(w, h, s);
        return s;
    }

    // SDL's surface of the host window. A new one is made with the server
    // held when the window is an X11 one: it may have been destroyed from
    // outside (the host is then gone, and the window told at the next poll).
    static SDL_Surface* HostSurface(Host& h) {
        if (h.gone) return nullptr;
#ifdef VISTREL_HAVE_X11
        if (h.xhost.display && (!h.surface || Stale(h))) {
            bool gone = false;
            SDL_Surface* s = x11::SurfaceWhileHeld(h.window, h.xhost, &gone);
            if (gone) {
                h.gone = true;
                h.goneUntold = true;
                anyGone = true;
            }
            return s;
        }
#endif
        return SDL_GetWindowSurface(h.window);
    }

    void FirstSurface(user::Window& w, Host& h) {
        SDL_Surface* s = HostSurface(h);
        if (h.gone) return;
        if (!s || !Fits(w, s)) {
            Surface(w, h);
            return;
        }
        h.surface = s;
        user::ShowFirstFrom(w, static_cast<uint32_t*>(s->pixels));
        h.dirty.assign(1, RECT{0, 0, s->w, s->h});
    }

    // A surface of the window's size and of the layer's format holds the
    // window's pixels themselves, so nothing is copied and the process keeps
    // one copy of them, not two.
    static bool Fits(const user::Window& w, const SDL_Surface* s) {
        return s->w == w.width && s->h == w.height && s->pitch == w.width * 4 && !SDL_MUSTLOCK(s) &&
               (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888);
    }

    static bool DrawInto(user::Window& w, Host& h, SDL_Surface* s) {
        if (!Fits(w, s)) return false;
        user::ShowFrom(w, static_cast<uint32_t*>(s->pixels));
        h.surface = s;
        h.dirty.assign(1, RECT{0, 0, s->w, s->h});
        return true;
    }

    // True when SDL's next SDL_GetWindowSurface makes a new surface: the
    // host's size is no longer the surface's.
    static bool Stale(Host& h) {
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h.window, &w, &hh);
        return w != h.surface->w || hh != h.surface->h;
    }

    // The layer's pixels are 0x00RRGGBB: on a surface of that format a
    // change is a copy of rows.
    static void Copy(SDL_Surface* s, const uint32_t* pixels, int width, const RECT& r) {
        const uint32_t* from = pixels + static_cast<size_t>(r.top) * width + r.left;
        auto* to = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(r.top) * s->pitch;
        int w = r.right - r.left;
        int rows = r.bottom - r.top;
        if (s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888) {
            for (int y = 0; y < rows; ++y)
                std::memcpy(to + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(r.left) * 4,
                            from + static_cast<size_t>(y) * width, static_cast<size_t>(w) * 4);
            return;
        }
        SDL_ConvertPixels(w, rows, SDL_PIXELFORMAT_RGB888, from, width * 4, s->format->format,
                          to + static_cast<size_t>(r.left) * s->format->BytesPerPixel, s->pitch);
    }

    Host* Find(HWND window) {
        auto it = hosts.find(window);
        return it == hosts.end() ? nullptr : &it->second;
    }

    HWND WindowOf(Uint32 id) {
        SDL_Window* w = SDL_GetWindowFromID(id);
        for (auto& [handle, host] : hosts)
            if (w && host.window == w && !host.gone) return handle;
        return 0;
    }

    void FollowHostSize(HWND window) {
        Host* h = Find(window);
        if (!h) return;
        int w = 0;
        int hh = 0;
        SDL_GetWindowSize(h->window, &w, &hh);
        h->askedSizes.clear();
        InputResize(window, w, hh);
        MarkWhole(*h);
    }

    void HandleWindowEvent(const SDL_WindowEvent& e) {
        HWND window = WindowOf(e.windowID);
        Host* h = Find(window);
        if (!h) return;
        switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: InputClose(window); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            MarkWhole(*h);
            if (!h->askedSizes.IsEcho(e.data1, e.data2)) InputResize(window, e.data1, e.data2);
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
            // The layer's pixels are the whole window, kept: what the server
            // lost is sent again, nothing is painted again.
            MarkWhole(*h);
            break;
        case SDL_WINDOWEVENT_SHOWN:
            MarkWhole(*h);
            if (!h->mapped) MarkStage("mapped");
            h->mapped = true;
            if (h->raiseWhenMapped) {
                h->raiseWhenMapped = false;
                SDL_RaiseWindow(h->window);
            }
            ReadFrame(*h);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: InputActivate(window, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: InputActivate(window, false); break;
        default: break;
        }
    }

    void HandleSystemEvent(const SDL_SysWMmsg* message) {
#ifdef VISTREL_HAVE_X11
        for (auto& [handle, host] : hosts) {
            if (host.gone || !host.window) continue;
            switch (x11::Classify(message, host.xhost)) {
            case x11::Happened::Destroyed:
                host.gone = true;
                anyGone = true;
                InputDestroyed(handle);
                return;
            case x11::Happened::FrameChanged: ReadFrame(host); return;
            case x11::Happened::Nothing: break;
            }
        }
#else
        (void)message;
#endif
    }

    DWORD EventTime(Uint32 timestamp) const { return static_cast<DWORD>(timestamp + tickOffset); }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
        case SDL_SYSWMEVENT: HandleSystemEvent(e.syswm.msg); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            HWND window = WindowOf(e.button.windowID);
            if (!window) break;
            if (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT) {
                MouseButton b = e.button.button == SDL_BUTTON_LEFT ? MouseButton::Left : MouseButton::Right;
                InputMouseButtonAt(window, b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y,
                                   EventTime(e.button.timestamp));
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (HWND window = WindowOf(e.motion.windowID)) InputMouseMove(window, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEWHEEL: {
            HWND window = WindowOf(e.wheel.windowID);
            if (!window) break;
            int flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // Away from the user scrolls up; Shift turns the wheel sideways.
            int vertical = -e.wheel.y * flip;
            int sideways = e.wheel.x * flip;
            if (shiftHeld) {
                sideways += vertical;
                vertical = 0;
            }
            InputWheel(window, vertical, false);
            InputWheel(window, sideways, true);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Shift as the key events bring it, in their order: the state
            // SDL holds now may already know of a release queued after a
            // wheel notch that came while Shift was down.
            shiftHeld = (e.key.keysym.mod & KMOD_SHIFT) != 0;
            HWND window = WindowOf(e.key.windowID);
            WPARAM vk = VirtualKey(e.key.keysym.sym);
            if (window && vk && e.type == SDL_KEYDOWN) MarkStage("key");
            if (window && vk) InputKey(window, vk, e.type == SDL_KEYDOWN);
            break;
        }
        default: break;
        }
    }

    bool initTried = false;
    bool ready = false;
    bool shiftHeld = false;  // as of the last key event handled
    bool x11Driver = false;
    bool bareServer = false;  // an X server without a window manager
    DWORD tickOffset = 0;
    RECT frame = GUESSED_FRAME;
    std::map<HWND, Host> hosts;
};

SdlDisplay sdl;

// SDL's clean-up destroys its windows, which for one destroyed from outside
// means waiting for ever; at the process's end there is nothing to clean.
void QuitSdl() {
    if (!anyGone) SDL_Quit();
}

}  // namespace

}  // namespace platform::display

// The module's one entry: the program finds the display through it.
extern "C" __attribute__((visibility("default"))) platform::display::Display* VistrelSdlDisplay() {
    return &platform::display::sdl;
}
