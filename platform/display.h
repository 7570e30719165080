// SPDX-License-Identifier: MIT
// The displays a window can live on. The USER files talk to the active one
// through this interface; nothing outside platform/ knows it.
#pragma once

#include "platform/win16.h"

namespace platform::display {

class Display {
public:
    virtual ~Display() = default;
    // The largest window (client area and bars) the screen holds: the
    // desktop's usable part less the frame the window manager draws around
    // a window. A window at (0, 0) has its frame at the usable part's corner.
    virtual void ScreenSize(int* width, int* height) = 0;
    // The whole screen, panels and all: what a full-screen window covers.
    virtual void WholeScreenSize(int* width, int* height) = 0;
    // A host window for a new top-level window, hidden at first; false when
    // the display cannot give one (the window is then not created).
    virtual bool OpenWindow(HWND window, int x, int y, int width, int height, const char* title) = 0;
    virtual void CloseWindow(HWND window) = 0;
    virtual void ShowWindow(HWND window, bool shown) = 0;
    // The layer changed the window's size (not the host).
    virtual void SetSize(HWND window, int width, int height) = 0;
    virtual void SetMaximized(HWND window, bool maximized, int width, int height) = 0;
    // The window goes full screen (no frame, the whole screen, width x
    // height) or back to a framed window of width x height.
    virtual void SetFullScreen(HWND window, bool fullScreen, int width, int height) = 0;
    virtual void SetTitle(HWND window, const char* title) = 0;
    // Pixels of the window's surface changed within area (window
    // coordinates); shown at the next Present.
    virtual void Changed(HWND window, const RECT& area) = 0;
    virtual void Present() = 0;
    // Hands pending host events to the platform::Input* functions.
    virtual void Poll() = 0;
    // Nothing is pending: wait for input or for the next timer (due in delayMs
    // when haveTimer). False when nothing can ever arrive.
    virtual bool Wait(bool haveTimer, DWORD delayMs) = 0;
    // Closes every host window (the layer is being reset).
    virtual void Reset() = 0;
};

Display& Headless();
// The desktop's displays (X11, SDL2, and the choice between them at the
// first window) live in a library of their own, linked only into the
// viewer, so that tools and tests load neither; it installs itself with
// platform::InstallDesktopDisplay.
Display* Desktop();  // nullptr until installed
void SetDesktop(Display* desktop);
Display* Active();  // the display chosen by UseDisplay, nullptr when unavailable

}  // namespace platform::display
