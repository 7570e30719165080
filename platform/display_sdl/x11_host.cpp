// SPDX-License-Identifier: MIT
// The X11 side of the SDL2 display's host windows.
#include "platform/display_sdl/x11_host.h"

#include "platform/display_host.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <type_traits>

#include <algorithm>
#include <vector>

namespace platform::display::x11 {
namespace {

std::vector<unsigned long> ourWindows;
int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;
bool handlersInstalled = false;

// A window of ours destroyed from outside is gone before SDL hears of it,
// and SDL talks to it until it has let it go: those errors are expected (its
// DestroyNotify follows and ends the show). So are those of SDL's wake-up
// message, sent on a connection of its own to the window we may destroy
// at the same moment: the server may take the two in either order, and
// the error is read only when SDL closes that connection at exit. Anything
// else goes on to the handler that was there before (Xlib's).
//
// A window destroyed while SDL is still making it is gone before it is
// attached: every identifier the connection hands out lies in its own
// range, so an error about a window in that range is about one of ours too.
// (Xlib's public view of the connection names the range's base and mask
// private3 and private4.)
bool MadeBy(::Display* display, XID id) {
    const auto* d = reinterpret_cast<const std::remove_pointer_t<_XPrivDisplay>*>(display);
    return d && d->private4 != 0 && (id & ~d->private4) == d->private3;
}

int IgnoreGoneWindows(::Display* display, XErrorEvent* e) {
    // SDL follows a window destroyed under a window manager's frame with
    // a request about the frame it had, which it has by then forgotten
    // (window 0): nothing of ours asks about no window otherwise.
    bool ours = std::find(ourWindows.begin(), ourWindows.end(), e->resourceid) != ourWindows.end() ||
                MadeBy(display, e->resourceid) || e->resourceid == 0;
    if (ours && (e->error_code == BadWindow || e->error_code == BadDrawable)) return 0;
    return previousErrorHandler ? previousErrorHandler(display, e) : 0;
}

// The connection itself is gone (the server ended, or killed us): nothing
// can be shown any more, so the show is over as after any destroy. Xlib
// would end the process with status 1 once this returned.
int ConnectionLost(::Display*) { _exit(0); }

::Display* Of(const XHost& h) { return static_cast<::Display*>(h.display); }

}  // namespace

void InstallErrorHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    previousErrorHandler = XSetErrorHandler(IgnoreGoneWindows);
    XSetIOErrorHandler(ConnectionLost);
}

bool Attach(SDL_Window* window, XHost* host, bool* noWindowManager) {
    *noWindowManager = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    host->display = info.info.x11.display;
    host->window = info.info.x11.window;
    ourWindows.push_back(host->window);
    ::Display* d = Of(*host);
    InstallErrorHandlers();
    ::Window root = DefaultRootWindow(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool haveWm = XGetWindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                     XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                  count == 1;
    if (data) XFree(data);
    if (!haveWm) {
        *noWindowManager = true;
        return true;
    }
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = host->window;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    return true;
}

bool ReadFrame(const XHost& host, RECT* frame) {
    ::Display* d = Of(host);
    if (!d) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool got = XGetWindowProperty(d, host.window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                  XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
               data && format == 32 && count == 4;
    if (got) {
        *frame = FrameFromExtents(reinterpret_cast<const long*>(data));
    }
    if (data) XFree(data);
    return got;
}

namespace {

struct MapNews {
    ::Window window;
    bool mapped = false;
    bool destroyed = false;
};

// Looks at a queued event and leaves it there.
Bool LookForMapNews(::Display*, XEvent* e, XPointer arg) {
    auto* news = reinterpret_cast<MapNews*>(arg);
    if (e->type == MapNotify && e->xmap.window == news->window) news->mapped = true;
    if (e->type == DestroyNotify && e->xdestroywindow.window == news->window) news->destroyed = true;
    return False;
}

}  // namespace

Mapping MapAndWait(const XHost& host, int waitMs) {
    ::Display* d = Of(host);
    if (!d) return Mapping::NotYet;
    XMapRaised(d, host.window);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        MapNews news{host.window};
        XEvent unused;
        XCheckIfEvent(d, &unused, LookForMapNews, reinterpret_cast<XPointer>(&news));  // flushes, reads what came
        if (news.destroyed) return Mapping::Gone;
        if (news.mapped) return Mapping::Mapped;
        // Destroyed before it selected its events, the window sends no
        // DestroyNotify: asking about it tells (the error is ignored).
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, host.window, &attributes)) return Mapping::Gone;
        // Mapped, its news already taken from the queue: SDL sees it mapped too.
        if (attributes.map_state != IsUnmapped) return Mapping::Mapped;
        if (std::chrono::steady_clock::now() >= until) return Mapping::NotYet;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, 1);
    }
}

SDL_Surface* SurfaceWhileHeld(SDL_Window* window, const XHost& host, bool* gone) {
    *gone = false;
    ::Display* d = Of(host);
    if (!d) return SDL_GetWindowSurface(window);
    XGrabServer(d);
    XWindowAttributes attributes;
    SDL_Surface* surface = nullptr;
    if (XGetWindowAttributes(d, host.window, &attributes)) {
        surface = SDL_GetWindowSurface(window);
    } else {
        *gone = true;
    }
    XUngrabServer(d);
    XFlush(d);
    return surface;
}

void Map(const XHost& host) {
    ::Display* d = Of(host);
    if (!d) return;
    XMapRaised(d, host.window);
    XFlush(d);
}

Happened Classify(const SDL_SysWMmsg* message, const XHost& host) {
    if (!message || message->subsystem != SDL_SYSWM_X11 || !host.display) return Happened::Nothing;
    const XEvent& x = message->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == host.window) return Happened::Destroyed;
    if (x.type == PropertyNotify && x.xproperty.window == host.window &&
        x.xproperty.atom == XInternAtom(Of(host), "_NET_FRAME_EXTENTS", False))
        return Happened::FrameChanged;
    return Happened::Nothing;
}


}  // namespace platform::display::x11
