// SPDX-License-Identifier: MIT
// The X11 display: the viewer talks to the X server itself through Xlib,
// one X window per top-level window. Pixels go through a shared-memory
// image (MIT-SHM) that the layer draws into straight, or through a plain
// image sent with XPutImage where the server cannot share memory with us
// (another machine, a server without the extension). Drawing is sent in
// batches, when the message loop is about to wait.
//
// A start is a handful of round trips: the connection, the atoms in one
// request, the window manager's check, the usable area and the extensions.
// The window is made when the layer opens it, hidden, and asks the window
// manager for its frame at once, so that the answer comes while the first
// picture loads; it is sized to the picture and mapped without waiting for
// the window manager, and the picture is sent as soon as the server says
// the window can be seen.
#include "platform/stage_marks.h"
#include "platform/testing.h"
#include "platform/display_host.h"
#include "platform/user_internal.h"

// After the layer's headers: Xlib's macros (None, Bool, Status …) would
// clash with names of the layer.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::display {
namespace {

// Most window managers answer the frame request within a millisecond or
// two; one that does not answer at all costs this much once.
constexpr int FRAME_WAIT_MS = 25;

enum AtomName {
    WM_PROTOCOLS_ATOM,
    WM_DELETE_WINDOW_ATOM,
    NET_WM_PING,
    NET_WM_PID,
    NET_WM_NAME,
    UTF8_STRING_ATOM,
    NET_WM_STATE,
    NET_WM_STATE_FULLSCREEN,
    NET_WM_STATE_MAXIMIZED_VERT,
    NET_WM_STATE_MAXIMIZED_HORZ,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    NET_FRAME_EXTENTS,
    NET_REQUEST_FRAME_EXTENTS,
    NET_SUPPORTING_WM_CHECK,
    NET_WORKAREA,
    ATOM_COUNT
};
const char* const ATOM_NAMES[ATOM_COUNT] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WORKAREA",
};

// _NET_WM_STATE's actions.
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;

struct Host {
    ::Window id = 0;
    std::string title;
    int x = 0;  // where the layer put the window, within the usable area
    int y = 0;
    int width = 1;  // the size asked of the server last
    int height = 1;
    bool maximized = false;
    bool fullScreen = false;
    bool shown = false;
    bool everShown = false;
    bool exposed = false;  // the server said the window can be seen
    bool seenOnce = false;
    bool gone = false;     // destroyed from outside
    std::vector<RECT> dirty;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool inShm = false;
    // Until the server says the window can be seen, what is drawn goes
    // into the window's background, which the server paints the moment
    // the window manager maps it, without waiting for us to hear of it.
    Pixmap background = 0;
    int backgroundWidth = 0;
    int backgroundHeight = 0;
    AskedSizes askedSizes;
};

// The errors about a window of ours destroyed from outside are expected:
// it is gone before we hear of it, and its DestroyNotify follows and ends
// the show (a background made for it then fails too). Anything else goes
// on to the handler that was there (Xlib's).
std::vector<XID> ourWindows;
int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;
bool trapping = false;
bool trapped = false;

int OnError(::Display* d, XErrorEvent* e) {
    if (trapping) {
        trapped = true;
        return 0;
    }
    bool ours = std::find(ourWindows.begin(), ourWindows.end(), e->resourceid) != ourWindows.end();
    if (ours && (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch ||
                 e->error_code == BadPixmap))
        return 0;
    return previousErrorHandler ? previousErrorHandler(d, e) : 0;
}

// The connection itself is gone (the server ended, or killed us): nothing
// can be shown any more, so the show is over as after any destroy. Xlib
// would end the process with status 1 once this returned.
int ConnectionLost(::Display*) { _exit(0); }

WPARAM VirtualKey(KeySym key) {
    switch (key) {
    case XK_Escape: return VK_ESCAPE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_space: return VK_SPACE;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_F11: return VK_F11;
    // + is Shift and = on many keyboards, a key of its own on others.
    case XK_plus:
    case XK_equal: return VK_OEM_PLUS;
    case XK_minus: return VK_OEM_MINUS;
    case XK_KP_Add: return VK_ADD;
    case XK_KP_Subtract: return VK_SUBTRACT;
    default: break;
    }
    if (key >= XK_a && key <= XK_z) return static_cast<WPARAM>('A' + (key - XK_a));
    if (key >= XK_A && key <= XK_Z) return static_cast<WPARAM>('A' + (key - XK_A));
    if (key >= XK_0 && key <= XK_9) return static_cast<WPARAM>('0' + (key - XK_0));
    return 0;
}

class X11Display final : public Display {
public:
    // The connection, made once; false when there is no server to talk to.
    bool Connect() {
        if (tried) return ready;
        tried = true;
        MarkStage("display-start");
        d = XOpenDisplay(nullptr);
        if (!d) return false;
        ready = true;
        previousErrorHandler = XSetErrorHandler(OnError);
        XSetIOErrorHandler(ConnectionLost);
        screen = DefaultScreen(d);
        root = RootWindow(d, screen);
        visual = DefaultVisual(d, screen);
        depth = DefaultDepth(d, screen);
        XInternAtoms(d, const_cast<char**>(ATOM_NAMES), ATOM_COUNT, False, atoms);
        ::Window* check = nullptr;
        unsigned long count = 0;
        if (Property(root, atoms[NET_SUPPORTING_WM_CHECK], XA_WINDOW, 1, reinterpret_cast<unsigned char**>(&check),
                     &count) &&
            count == 1) {
            windowManager = true;
        }
        if (check) XFree(check);
        if (!windowManager) frame = RECT{};
        ReadWorkArea();
        // The root tells of a new screen size and of a new usable area.
        XSelectInput(d, root, StructureNotifyMask | PropertyChangeMask);
        int major = 0, minor = 0;
        Bool pixmaps = False;
        shmWorks = XShmQueryVersion(d, &major, &minor, &pixmaps);
        // Held keys repeat as presses alone, as the layer expects; the
        // keyboard's layout and group come from the server's XKB map.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(d, True, &detectable);
        MarkStage("display-up");
        return true;
    }

    void ScreenSize(int* width, int* height) override {
        *width = user::DEFAULT_SCREEN_WIDTH;
        *height = user::DEFAULT_SCREEN_HEIGHT;
        if (!Connect()) return;
        *width = std::max(0, usable.right - usable.left - frame.left - frame.right);
        *height = std::max(0, usable.bottom - usable.top - frame.top - frame.bottom);
    }

    void WholeScreenSize(int* width, int* height) override {
        *width = user::DEFAULT_SCREEN_WIDTH;
        *height = user::DEFAULT_SCREEN_HEIGHT;
        if (!Connect()) return;
        *width = DisplayWidth(d, screen);
        *height = DisplayHeight(d, screen);
    }

    bool OpenWindow(HWND window, int x, int y, int width, int height, const char* title) override {
        if (!Connect()) return false;
        Host h;
        h.title = title ? title : "";
        h.x = x;
        h.y = y;
        h.width = std::clamp(width, 1, user::MAX_HOST_EXTENT);
        h.height = std::clamp(height, 1, user::MAX_HOST_EXTENT);
        XSetWindowAttributes a{};
        a.background_pixmap = 0;  // nothing painted by the server: the picture is
        a.bit_gravity = NorthWestGravity;
        a.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask | KeyPressMask | KeyReleaseMask |
                       ButtonPressMask | ButtonReleaseMask | PointerMotionMask | FocusChangeMask;
        h.id = XCreateWindow(d, root, usable.left + x, usable.top + y, static_cast<unsigned>(h.width),
                             static_cast<unsigned>(h.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixmap | CWBitGravity | CWEventMask, &a);
        if (!h.id) return false;
        ourWindows.push_back(h.id);
        MarkStage("created");
        Describe(h);
        if (windowManager) {
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = h.id;
            request.xclient.message_type = atoms[NET_REQUEST_FRAME_EXTENTS];
            request.xclient.format = 32;
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            frameAsked = true;
        }
        XFlush(d);
        hosts[window] = std::move(h);
        return true;
    }

    void CloseWindow(HWND window) override {
        auto it = hosts.find(window);
        if (it == hosts.end()) return;
        Host& h = it->second;
        if (user::Window* w = user::FindWindow(window)) LetGo(*w, h);
        FreeImage(h);
        DropBackground(h);
        if (!h.gone) XDestroyWindow(d, h.id);
        XFlush(d);
        hosts.erase(it);
    }

    void ShowWindow(HWND window, bool shown) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        if (!shown) {
            if (h->shown) XUnmapWindow(d, h->id);
            h->shown = false;
            h->exposed = false;
            XFlush(d);
            return;
        }
        if (h->shown) return;
        if (!h->everShown) {
            // The window's size on the screen depends on the frame: known
            // before the window is mapped, it is mapped at its size once.
            LearnFrame(*h);
            if (h->gone) return Destroyed(window, *h);
            if (user::Window* w = user::FindWindow(window)) {
                Resize(*h, w->width, w->height, false);
                if (FirstImage(*w, *h)) user::ShowFirstFrom(*w, reinterpret_cast<uint32_t*>(h->image->data));
            }
            Hints(*h);
        }
        h->shown = true;
        h->everShown = true;
        MarkWhole(*h);
        if (!windowManager && h->fullScreen) PlaceBare(*h);
        XMapRaised(d, h->id);
        XFlush(d);
        MarkStage("mapped");
    }

    void SetSize(HWND window, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        Resize(*h, width, height, true);
        if (user::Window* w = user::FindWindow(window)) Follow(*w, *h);
    }

    void SetMaximized(HWND window, bool maximized, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->maximized = maximized;
        if (!h->everShown) {
            // Said before the map: the window manager reads it there.
            Resize(*h, width, height, true);
            StateProperty(*h);
            return;
        }
        if (maximized) {
            // Without a window manager maximising does nothing; the size
            // asked for first makes the window take the screen all the same.
            Resize(*h, width, height, true);
            if (windowManager) ChangeState(*h, STATE_ADD, NET_WM_STATE_MAXIMIZED_VERT, NET_WM_STATE_MAXIMIZED_HORZ);
        } else {
            if (windowManager)
                ChangeState(*h, STATE_REMOVE, NET_WM_STATE_MAXIMIZED_VERT, NET_WM_STATE_MAXIMIZED_HORZ);
            Resize(*h, width, height, true);
        }
        XFlush(d);
        if (user::Window* w = user::FindWindow(window)) Follow(*w, *h);
    }

    // The desktop's own full screen: the window manager knows the window
    // covers its panels. Without a window manager nobody would carry that
    // out: the window itself goes to the screen's corner at the screen's
    // size, and back.
    void SetFullScreen(HWND window, bool fullScreen, int width, int height) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->fullScreen = fullScreen;
        if (!h->everShown || !windowManager) {
            Resize(*h, width, height, true);
            if (h->everShown) PlaceBare(*h);
            StateProperty(*h);
        } else {
            h->askedSizes.Ask(width, height);
            ChangeState(*h, fullScreen ? STATE_ADD : STATE_REMOVE, NET_WM_STATE_FULLSCREEN, -1);
            if (!fullScreen) {
                Resize(*h, width, height, true);
                if (h->maximized)
                    ChangeState(*h, STATE_ADD, NET_WM_STATE_MAXIMIZED_VERT, NET_WM_STATE_MAXIMIZED_HORZ);
            }
        }
        XFlush(d);
        if (user::Window* w = user::FindWindow(window)) Follow(*w, *h);
    }

    void SetTitle(HWND window, const char* title) override {
        Host* h = Find(window);
        if (!h || h->gone) return;
        h->title = title ? title : "";
        Title(*h);
        XFlush(d);
    }

    void Changed(HWND window, const RECT& area) override {
        Host* h = Find(window);
        if (!h) return;
        AddChanged(h->dirty, area);
    }

    void Present() override {
        if (!ready) return;
        bool sent = false;
        for (auto& [handle, h] : hosts) {
            if (!h.shown || h.gone || h.dirty.empty()) continue;
            user::Window* w = user::FindWindow(handle);
            if (!w || !w->pixels) continue;
            Follow(*w, h);
            if (!h.image) continue;
            const bool direct = w->pixels == reinterpret_cast<uint32_t*>(h.image->data);
            if (!h.exposed && !h.seenOnce) {
                if (!sent) MarkStage("present");
                IntoBackground(*w, h, direct);
                sent = true;
                continue;
            }
            if (!h.exposed) continue;
            for (const RECT& r0 : h.dirty) {
                RECT r{std::max(r0.left, 0), std::max(r0.top, 0), std::min({r0.right, h.image->width, w->width}),
                       std::min({r0.bottom, h.image->height, w->height})};
                if (r.right <= r.left || r.bottom <= r.top) continue;
                if (!direct) Convert(*w, h, r);
                if (!sent) MarkStage("present");
                const unsigned rw = static_cast<unsigned>(r.right - r.left);
                const unsigned rh = static_cast<unsigned>(r.bottom - r.top);
                Put(h, h.id, r.left, r.top, rw, rh);
                sent = true;
            }
            h.dirty.clear();
        }
        if (sent) {
            XFlush(d);
            MarkStage("sent");
        }
    }

    void Poll() override {
        if (!ready) return;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            Handle(e);
        }
    }

    bool Wait(bool haveTimer, DWORD delayMs) override {
        if (!ready) return false;
        XFlush(d);
        if (XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            const int timeout = haveTimer ? static_cast<int>(std::min<DWORD>(delayMs, INT_MAX)) : -1;
            int got = poll(&p, 1, timeout);
            if (got == 0 && haveTimer && user::ClockIsManual()) AdvanceClock(delayMs);
        }
        Poll();
        return true;
    }

    void Reset() override {
        for (auto& [handle, h] : hosts) {
            if (user::Window* w = user::FindWindow(handle)) LetGo(*w, h);
            FreeImage(h);
            DropBackground(h);
            if (!h.gone && d) XDestroyWindow(d, h.id);
        }
        hosts.clear();
        if (d) XFlush(d);
    }

private:
    // ---- Properties and the window manager ---------------------------------

    // A property of 32-bit items of the given type: up to count items into
    // *data (XFree it), their number in *got. False when it is not there.
    bool Property(::Window w, Atom name, Atom type, long count, unsigned char** data, unsigned long* got) {
        Atom actual = 0;
        int format = 0;
        unsigned long after = 0;
        *data = nullptr;
        *got = 0;
        if (XGetWindowProperty(d, w, name, 0, count, False, type, &actual, &format, got, &after, data) != Success)
            return false;
        if (!*data || format != 32 || actual != type) {
            if (*data) XFree(*data);
            *data = nullptr;
            *got = 0;
            return false;
        }
        return true;
    }

    // The desktop's usable part (the first desktop's work area), within
    // the screen; the whole screen when the window manager says nothing.
    void ReadWorkArea() {
        RECT whole{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
        usable = whole;
        unsigned char* data = nullptr;
        unsigned long count = 0;
        if (windowManager && Property(root, atoms[NET_WORKAREA], XA_CARDINAL, 4, &data, &count) && count == 4) {
            const long* v = reinterpret_cast<const long*>(data);
            RECT r{static_cast<int>(std::clamp<long>(v[0], 0, whole.right)),
                   static_cast<int>(std::clamp<long>(v[1], 0, whole.bottom)), 0, 0};
            r.right = static_cast<int>(std::clamp<long>(v[0] + v[2], r.left, whole.right));
            r.bottom = static_cast<int>(std::clamp<long>(v[1] + v[3], r.top, whole.bottom));
            if (r.right > r.left && r.bottom > r.top) usable = r;
        }
        if (data) XFree(data);
    }

    // The frame the window manager says it draws around the window (left,
    // right, top, bottom in the property); false while it has not said.
    bool ReadFrame(const Host& h, RECT* f) {
        unsigned char* data = nullptr;
        unsigned long count = 0;
        bool got = Property(h.id, atoms[NET_FRAME_EXTENTS], XA_CARDINAL, 4, &data, &count) && count == 4;
        if (got) {
            *f = FrameFromExtents(reinterpret_cast<const long*>(data));
        }
        if (data) XFree(data);
        return got;
    }

    // The answer to the frame request, waited for once, before the first
    // map: a window made at the size that fits the real frame is not sized
    // again before its first paint.
    void LearnFrame(Host& h) {
        if (!frameAsked || frameKnown) return;
        frameKnown = true;
        RECT f{};
        for (int waited = 0;; ++waited) {
            if (ReadFrame(h, &f)) {
                SetFrame(f);
                return;
            }
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(d, h.id, &attributes)) {
                h.gone = true;
                return;
            }
            if (waited >= FRAME_WAIT_MS) return;
            usleep(1000);
        }
    }

    void SetFrame(const RECT& f) {
        frameKnown = true;
        if (f.left == frame.left && f.top == frame.top && f.right == frame.right && f.bottom == frame.bottom) return;
        frame = f;
        MarkStage("frame");
        InputScreenChanged();
    }

    // What the window manager reads of a new window: its names, its class
    // (the program's name, as a desktop's launcher and the bench find it),
    // the protocols it speaks, its process and its kind.
    void Describe(Host& h) {
        Title(h);
        XClassHint hint{};
        char name[] = "vistrel";
        char className[] = "Vistrel";
        hint.res_name = name;
        hint.res_class = className;
        XSetClassHint(d, h.id, &hint);
        Atom protocols[] = {atoms[WM_DELETE_WINDOW_ATOM], atoms[NET_WM_PING]};
        XSetWMProtocols(d, h.id, protocols, 2);
        long pid = getpid();
        XChangeProperty(d, h.id, atoms[NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XChangeProperty(d, h.id, atoms[NET_WM_WINDOW_TYPE], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&atoms[NET_WM_WINDOW_TYPE_NORMAL]), 1);
        XWMHints wm{};
        wm.flags = InputHint | StateHint;
        wm.input = True;
        wm.initial_state = NormalState;
        XSetWMHints(d, h.id, &wm);
    }

    void Title(Host& h) {
        XStoreName(d, h.id, h.title.c_str());
        XChangeProperty(d, h.id, atoms[NET_WM_NAME], atoms[UTF8_STRING_ATOM], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(h.title.data()), static_cast<int>(h.title.size()));
    }

    // Where and how large the window is to be, read by the window manager
    // at the map: the frame's corner goes where the layer puts the window's.
    void Hints(Host& h) {
        XSizeHints* size = XAllocSizeHints();
        if (!size) return;
        size->flags = USPosition | PPosition | PSize;
        size->x = usable.left + h.x;
        size->y = usable.top + h.y;
        size->width = h.width;
        size->height = h.height;
        XSetWMNormalHints(d, h.id, size);
        XFree(size);
    }

    // The states a window is mapped with.
    void StateProperty(Host& h) {
        Atom states[3];
        int n = 0;
        if (h.fullScreen) states[n++] = atoms[NET_WM_STATE_FULLSCREEN];
        if (h.maximized) {
            states[n++] = atoms[NET_WM_STATE_MAXIMIZED_VERT];
            states[n++] = atoms[NET_WM_STATE_MAXIMIZED_HORZ];
        }
        XChangeProperty(d, h.id, atoms[NET_WM_STATE], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), n);
    }

    // A mapped window's state changes are asked of the window manager.
    void ChangeState(Host& h, long action, int first, int second) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = h.id;
        e.xclient.message_type = atoms[NET_WM_STATE];
        e.xclient.format = 32;
        e.xclient.data.l[0] = action;
        e.xclient.data.l[1] = static_cast<long>(atoms[first]);
        e.xclient.data.l[2] = second >= 0 ? static_cast<long>(atoms[second]) : 0;
        e.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    // Without a window manager the window places itself: the screen's
    // corner when full screen, else where the layer put it.
    void PlaceBare(Host& h) {
        if (h.fullScreen) {
            XMoveWindow(d, h.id, 0, 0);
        } else {
            XMoveWindow(d, h.id, usable.left + h.x, usable.top + h.y);
        }
    }

    bool IsMaximized(Host& h) {
        Atom* states = nullptr;
        unsigned long count = 0;
        bool vertical = false, horizontal = false;
        if (Property(h.id, atoms[NET_WM_STATE], XA_ATOM, 16, reinterpret_cast<unsigned char**>(&states), &count)) {
            for (unsigned long i = 0; i < count; ++i) {
                vertical = vertical || states[i] == atoms[NET_WM_STATE_MAXIMIZED_VERT];
                horizontal = horizontal || states[i] == atoms[NET_WM_STATE_MAXIMIZED_HORZ];
            }
        }
        if (states) XFree(states);
        return vertical && horizontal;
    }

    // ---- Sizes and pixels ------------------------------------------------------

    void Resize(Host& h, int width, int height, bool flush) {
        width = std::clamp(width, 1, user::MAX_HOST_EXTENT);
        height = std::clamp(height, 1, user::MAX_HOST_EXTENT);
        if (width == h.width && height == h.height) return;
        h.width = width;
        h.height = height;
        h.askedSizes.Ask(width, height);
        XResizeWindow(d, h.id, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (flush) XFlush(d);
    }

    void Put(Host& h, Drawable to, int x, int y, unsigned width, unsigned height) {
        if (h.inShm) {
            XShmPutImage(d, to, Gc(), h.image, x, y, x, y, width, height, False);
        } else {
            XPutImage(d, to, Gc(), h.image, x, y, x, y, width, height);
        }
    }

    // What is drawn before the window is seen: into its background (a new
    // one, whole, at a new size), which the server shows at once where the
    // window is already seen.
    void IntoBackground(const user::Window& w, Host& h, bool direct) {
        const int width = h.image->width;
        const int height = h.image->height;
        bool whole = false;
        if (!h.background || h.backgroundWidth != width || h.backgroundHeight != height) {
            DropBackground(h);
            h.background = XCreatePixmap(d, h.id, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                         static_cast<unsigned>(depth));
            ourWindows.push_back(h.background);
            h.backgroundWidth = width;
            h.backgroundHeight = height;
            XSetWindowBackgroundPixmap(d, h.id, h.background);
            whole = true;
        }
        if (whole) h.dirty.assign(1, RECT{0, 0, width, height});
        for (const RECT& r0 : h.dirty) {
            RECT r{std::max(r0.left, 0), std::max(r0.top, 0), std::min({r0.right, width, w.width}),
                   std::min({r0.bottom, height, w.height})};
            if (r.right <= r.left || r.bottom <= r.top) continue;
            if (!direct) Convert(w, h, r);
            const unsigned rw = static_cast<unsigned>(r.right - r.left);
            const unsigned rh = static_cast<unsigned>(r.bottom - r.top);
            Put(h, h.background, r.left, r.top, rw, rh);
            XClearArea(d, h.id, r.left, r.top, rw, rh, False);
        }
        h.dirty.clear();
    }

    // Seen: the background has done its work, and the server's copy of the
    // pixels goes. Nothing is painted where the window is exposed from now
    // on but what we send.
    void DropBackground(Host& h) {
        if (!h.background) return;
        if (!h.gone) XSetWindowBackgroundPixmap(d, h.id, 0);
        XFreePixmap(d, h.background);
        h.background = 0;
    }

    GC Gc() {
        if (!gc) gc = XCreateGC(d, root, 0, nullptr);
        return gc;
    }

    // The layer draws straight into an image whose pixels are its own
    // 0x00RRGGBB words; other visuals get a copy converted at each Present.
    bool Direct(const XImage* image, int width) const {
        return image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
               image->bytes_per_line == width * 4 && visual->red_mask == 0xFF0000 &&
               visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
    }

    void FreeImage(Host& h) {
        if (!h.image) return;
        if (h.inShm) {
            XShmDetach(d, &h.shm);
            shmdt(h.shm.shmaddr);
            h.image->data = nullptr;
        }
        XDestroyImage(h.image);  // frees a plain image's pixels (calloc'd)
        h.image = nullptr;
        h.inShm = false;
    }

    // An image of the window's size: shared with the server when it can be.
    // The server's first attach is waited for, to learn whether it can share
    // memory at all; the segment is then marked to go once both let go, so
    // that no segment outlives the process.
    XImage* MakeImage(Host& h, int width, int height) {
        FreeImage(h);
        const unsigned w = static_cast<unsigned>(width);
        const unsigned hh = static_cast<unsigned>(height);
        if (shmWorks) {
            XImage* image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &h.shm, w, hh);
            if (image) {
                size_t bytes = static_cast<size_t>(image->bytes_per_line) * hh;
                h.shm.shmid = shmget(IPC_PRIVATE, std::max<size_t>(bytes, 1), IPC_CREAT | 0600);
                void* at = h.shm.shmid >= 0 ? shmat(h.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
                if (at != reinterpret_cast<void*>(-1)) {
                    h.shm.shmaddr = image->data = static_cast<char*>(at);
                    h.shm.readOnly = False;
                    trapping = true;
                    trapped = false;
                    bool attached = XShmAttach(d, &h.shm);
                    XSync(d, False);
                    trapping = false;
                    shmctl(h.shm.shmid, IPC_RMID, nullptr);
                    if (attached && !trapped) {
                        h.image = image;
                        h.inShm = true;
                        return image;
                    }
                    shmdt(at);
                } else if (h.shm.shmid >= 0) {
                    shmctl(h.shm.shmid, IPC_RMID, nullptr);
                }
                image->data = nullptr;
                XDestroyImage(image);
            }
            shmWorks = false;  // and not tried again
        }
        XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, hh, 32, 0);
        if (!image) return nullptr;
        image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line) * hh, 1));
        if (!image->data) {
            XDestroyImage(image);
            return nullptr;
        }
        h.image = image;
        return image;
    }

    // The window's first image; true when the layer can draw into it.
    bool FirstImage(user::Window& w, Host& h) {
        XImage* image = MakeImage(h, std::max(w.width, 1), std::max(w.height, 1));
        return image && image->width == w.width && image->height == w.height && Direct(image, w.width);
    }

    // The layer's pixels leave the image, which is about to go.
    void LetGo(user::Window& w, Host& h) {
        if (h.image && w.pixels == reinterpret_cast<uint32_t*>(h.image->data)) user::ShowFrom(w, nullptr);
    }

    // The image follows the layer's window: a new one at a new size, the
    // layer's pixels moved into it.
    void Follow(user::Window& w, Host& h) {
        if (!h.everShown || w.width <= 0 || w.height <= 0) return;
        if (!h.image || h.image->width != w.width || h.image->height != w.height) {
            LetGo(w, h);
            if (!MakeImage(h, w.width, w.height)) return;
            MarkWhole(h);
        }
        if (Direct(h.image, w.width) && w.pixels != reinterpret_cast<uint32_t*>(h.image->data)) {
            user::ShowFrom(w, reinterpret_cast<uint32_t*>(h.image->data));
            MarkWhole(h);
        }
    }

    // Another visual: the changed part converted into the image.
    void Convert(const user::Window& w, Host& h, const RECT& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            const uint32_t* row = w.pixels + static_cast<size_t>(y) * w.width;
            for (int x = r.left; x < r.right; ++x) {
                uint32_t p = row[x];
                unsigned long value = Scale(p >> 16 & 0xFF, visual->red_mask) |
                                      Scale(p >> 8 & 0xFF, visual->green_mask) | Scale(p & 0xFF, visual->blue_mask);
                XPutPixel(h.image, x, y, value);
            }
        }
    }

    static unsigned long Scale(uint32_t channel, unsigned long mask) {
        if (!mask) return 0;
        int shift = 0;
        while (!(mask >> shift & 1)) ++shift;
        int bits = 0;
        while (mask >> (shift + bits) & 1) ++bits;
        unsigned long v = bits >= 8 ? static_cast<unsigned long>(channel) << (bits - 8) : channel >> (8 - bits);
        return (v << shift) & mask;
    }

    static void MarkWhole(Host& h) { h.dirty.assign(1, RECT{0, 0, h.width, h.height}); }

    // ---- Events -------------------------------------------------------------

    Host* Find(HWND window) {
        auto it = hosts.find(window);
        return it == hosts.end() ? nullptr : &it->second;
    }

    HWND WindowOf(::Window id) {
        for (auto& [handle, h] : hosts)
            if (h.id == id && !h.gone) return handle;
        return 0;
    }

    // Destroyed from outside: the show is over, as after any destroy (the
    // host goes with the window).
    void Destroyed(HWND window, Host& h) {
        h.gone = true;
        if (user::Window* w = user::FindWindow(window)) LetGo(*w, h);
        InputDestroyed(window);
    }

    // Event times on the clock of GetTickCount. The server's clock runs
    // at the same pace; an event is read late, never early, so the
    // smallest difference seen is the truest.
    DWORD EventTime(Time serverTime) {
        DWORD now = GetTickCount();
        DWORD offset = now - static_cast<DWORD>(serverTime);
        if (!haveTimeOffset || static_cast<int32_t>(offset - timeOffset) < 0) {
            timeOffset = offset;
            haveTimeOffset = true;
        }
        return static_cast<DWORD>(serverTime) + timeOffset;
    }

    // The key's symbol in the layout the user has on, without the
    // modifiers; a layout without Latin letters (Cyrillic, Greek …) gives
    // the first layout's, so that the show's letter keys work in any.
    WPARAM KeyOf(const XKeyEvent& e) {
        const unsigned group = static_cast<unsigned>(XkbGroupForCoreState(e.state));
        KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.keycode), group, 0);
        WPARAM vk = VirtualKey(sym);
        if (!vk && group != 0) vk = VirtualKey(XkbKeycodeToKeysym(d, static_cast<KeyCode>(e.keycode), 0, 0));
        return vk;
    }

    void Handle(XEvent& e) {
        if (e.xany.window == root) {
            if (e.type == ConfigureNotify ||
                (e.type == PropertyNotify && e.xproperty.atom == atoms[NET_WORKAREA])) {
                ReadWorkArea();
                InputScreenChanged();
            }
            return;
        }
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            return;
        }
        HWND window = WindowOf(e.xany.window);
        Host* h = Find(window);
        if (!h) return;
        switch (e.type) {
        case DestroyNotify:
            if (e.xdestroywindow.window == h->id) Destroyed(window, *h);
            break;
        case Expose:
            // The layer's pixels are the whole window, kept: what the server
            // lost is sent again, nothing is painted again.
            if (!h->exposed) {
                MarkStage("exposed");
                // Without a window manager nobody else gives it the keyboard.
                if (!windowManager) XSetInputFocus(d, h->id, RevertToParent, CurrentTime);
            }
            h->exposed = true;
            // The first time, the server painted the background, which
            // holds all that was drawn: nothing is to be sent again.
            if (!h->seenOnce && h->background) {
                h->seenOnce = true;
                DropBackground(*h);
                break;
            }
            h->seenOnce = true;
            MarkWhole(*h);
            break;
        case UnmapNotify: h->exposed = false; break;
        case ConfigureNotify: {
            const int width = e.xconfigure.width;
            const int height = e.xconfigure.height;
            if (width == h->width && height == h->height && h->askedSizes.empty()) break;
            if (h->askedSizes.IsEcho(width, height)) {
                h->width = width;
                h->height = height;
                break;
            }
            h->width = width;
            h->height = height;
            h->askedSizes.clear();
            InputResize(window, width, height);
            MarkWhole(*h);
            break;
        }
        case PropertyNotify:
            if (e.xproperty.atom == atoms[NET_FRAME_EXTENTS]) {
                RECT f{};
                if (ReadFrame(*h, &f)) SetFrame(f);
            } else if (e.xproperty.atom == atoms[NET_WM_STATE] && h->everShown && windowManager) {
                bool maximized = IsMaximized(*h);
                if (maximized != h->maximized) {
                    h->maximized = maximized;
                    InputMaximize(window, maximized);
                    InputResize(window, h->width, h->height);
                    MarkWhole(*h);
                }
            }
            break;
        case ClientMessage:
            if (e.xclient.message_type == atoms[WM_PROTOCOLS_ATOM] && e.xclient.format == 32) {
                const Atom protocol = static_cast<Atom>(e.xclient.data.l[0]);
                if (protocol == atoms[WM_DELETE_WINDOW_ATOM]) {
                    InputClose(window);
                } else if (protocol == atoms[NET_WM_PING]) {
                    XEvent reply = e;
                    reply.xclient.window = root;
                    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
                }
            }
            break;
        case FocusIn:
        case FocusOut:
            if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
            if (e.xfocus.detail == NotifyInferior || e.xfocus.detail == NotifyPointer) break;
            InputActivate(window, e.type == FocusIn);
            break;
        case KeyPress:
        case KeyRelease: {
            WPARAM vk = KeyOf(e.xkey);
            if (vk && e.type == KeyPress) MarkStage("key");
            if (vk) InputKey(window, vk, e.type == KeyPress);
            break;
        }
        case MotionNotify: InputMouseMove(window, e.xmotion.x, e.xmotion.y); break;
        case ButtonPress:
        case ButtonRelease: Button(window, e.xbutton); break;
        default: break;
        }
    }

    void Button(HWND window, const XButtonEvent& b) {
        const bool down = b.type == ButtonPress;
        if (b.button == Button1 || b.button == Button3) {
            InputMouseButtonAt(window, b.button == Button1 ? MouseButton::Left : MouseButton::Right, down, b.x, b.y,
                               EventTime(b.time));
            return;
        }
        if (!down) return;
        // Buttons 4 and 5 are the wheel away from and toward the user, 6
        // and 7 sideways; Shift turns the wheel sideways.
        int vertical = b.button == Button4 ? -1 : b.button == Button5 ? 1 : 0;
        int sideways = b.button == 6 ? -1 : b.button == 7 ? 1 : 0;
        if (b.state & ShiftMask) {
            sideways += vertical;
            vertical = 0;
        }
        InputWheel(window, vertical, false);
        InputWheel(window, sideways, true);
    }

    bool tried = false;
    bool ready = false;
    ::Display* d = nullptr;
    int screen = 0;
    ::Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Atom atoms[ATOM_COUNT]{};
    bool windowManager = false;
    bool shmWorks = false;
    RECT usable{};
    RECT frame = GUESSED_FRAME;
    bool frameAsked = false;
    bool frameKnown = false;
    bool haveTimeOffset = false;
    DWORD timeOffset = 0;
    std::map<HWND, Host> hosts;
};

X11Display x11;

}  // namespace

// The server named by DISPLAY, when it answers: the X11 display then.
Display* X11IfReachable() { return x11.Connect() ? &x11 : nullptr; }

}  // namespace platform::display
