// SPDX-License-Identifier: MIT
// The display of a desktop, chosen when the first window needs one: on an
// X server that answers (DISPLAY set), the X11 display, which talks to the
// server itself; elsewhere (Wayland, KMS/DRM, a build without the X11
// headers) the SDL2 display. VISTREL_DISPLAY=sdl or =x11 forces one, for
// trouble with the other and for the tests that run the viewer on both.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display.h"
#include "platform/platform.h"

namespace platform::display {

#ifdef VISTREL_HAVE_X11
Display* X11IfReachable();
#endif

namespace {

// The SDL2 display is a module of its own (vistrel-sdl.so), loaded only
// when it is the display: beside the program in a build, where the
// package installs it otherwise. It finds the layer's calls in the program.
Display* SdlDisplay() {
    std::string beside;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        beside = self;
        beside = beside.substr(0, beside.rfind('/') + 1) + "vistrel-sdl.so";
    }
    void* module = nullptr;
    if (!beside.empty() && access(beside.c_str(), F_OK) == 0) module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) module = dlopen(VISTREL_SDL_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "vistrel: the SDL2 display cannot be loaded: %s\n", dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<Display* (*)()>(dlsym(module, "VistrelSdlDisplay"));
    return entry ? entry() : nullptr;
}

Display* Choose() {
    const char* forced = std::getenv("VISTREL_DISPLAY");
    const bool sdlOnly = forced && std::strcmp(forced, "sdl") == 0;
#ifdef VISTREL_HAVE_X11
    const bool x11Only = forced && std::strcmp(forced, "x11") == 0;
    const char* server = std::getenv("DISPLAY");
    if (!sdlOnly && (x11Only || (server && *server))) {
        if (Display* x11 = X11IfReachable()) return x11;
        if (x11Only) return nullptr;
    }
#else
    (void)sdlOnly;
#endif
    return SdlDisplay();
}

// Hands every call to the display chosen at the first.
class DesktopDisplay final : public Display {
public:
    void ScreenSize(int* width, int* height) override {
        if (Display* d = Use()) return d->ScreenSize(width, height);
        Headless().ScreenSize(width, height);
    }
    void WholeScreenSize(int* width, int* height) override {
        if (Display* d = Use()) return d->WholeScreenSize(width, height);
        Headless().WholeScreenSize(width, height);
    }
    bool OpenWindow(HWND window, int x, int y, int width, int height, const char* title) override {
        Display* d = Use();
        return d && d->OpenWindow(window, x, y, width, height, title);
    }
    void CloseWindow(HWND window) override {
        if (chosen) chosen->CloseWindow(window);
    }
    void ShowWindow(HWND window, bool shown) override {
        if (chosen) chosen->ShowWindow(window, shown);
    }
    void SetSize(HWND window, int width, int height) override {
        if (chosen) chosen->SetSize(window, width, height);
    }
    void SetMaximized(HWND window, bool maximized, int width, int height) override {
        if (chosen) chosen->SetMaximized(window, maximized, width, height);
    }
    void SetFullScreen(HWND window, bool fullScreen, int width, int height) override {
        if (chosen) chosen->SetFullScreen(window, fullScreen, width, height);
    }
    void SetTitle(HWND window, const char* title) override {
        if (chosen) chosen->SetTitle(window, title);
    }
    void Changed(HWND window, const RECT& area) override {
        if (chosen) chosen->Changed(window, area);
    }
    void Present() override {
        if (chosen) chosen->Present();
    }
    void Poll() override {
        if (chosen) chosen->Poll();
    }
    bool Wait(bool haveTimer, DWORD delayMs) override { return chosen && chosen->Wait(haveTimer, delayMs); }
    void Reset() override {
        if (chosen) chosen->Reset();
    }

private:
    Display* Use() {
        if (!choiceMade) {
            choiceMade = true;
            chosen = Choose();
        }
        return chosen;
    }

    bool choiceMade = false;
    Display* chosen = nullptr;
};

DesktopDisplay desktop;

}  // namespace
}  // namespace platform::display

void platform::InstallDesktopDisplay() { display::SetDesktop(&display::desktop); }
