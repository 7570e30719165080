// SPDX-License-Identifier: MIT
// bench-first-pixels: how long a viewer takes from exec to the picture's
// pixels on the screen, and from a step key to the next picture's, and what
// it holds then.
//
//   bench-first-pixels CLASS X Y RRGGBB [--step RRGGBB] [--marks FILE] -- PROGRAM ARGS...
//
// Starts PROGRAM on $DISPLAY and watches the screen: once a window of the
// WM_CLASS name CLASS shows, at (X, Y) of its client area ("mid" for its
// middle), the colour RRGGBB (each channel within 4, for formats that lose
// low bits), it notes the time. With --step it waits 300 ms, presses and
// releases Space (XTest, to the focused window, as a user would) and waits
// for the second colour at the same place. After a further 300 ms (so that
// the peak covers what the picture leads to) it prints
//   ms=<exec to pixels> [step_ms=<key to pixels>] hwm_kib=<peak resident memory> threads=<N>
//   [marks=name:ms,...]
// and ends the program. With --marks the program is started with
// VISTREL_STAGE_MARKS=FILE and the marks it wrote are printed in ms from
// exec. Exit status 1 when a picture did not show in 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool HasClass(Display* d, Window w, const char* name) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    bool match = (hint.res_name && std::strcmp(hint.res_name, name) == 0) ||
                 (hint.res_class && strcasecmp(hint.res_class, name) == 0);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// A viewable window of that class among the root's descendants, three deep
// (frame, its inner parts, the client).
Window FindClient(Display* d, Window parent, const char* name, int depth) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (HasClass(d, children[i], name)) found = children[i];
        else if (depth > 1) found = FindClient(d, children[i], name, depth - 1);
    }
    if (children) XFree(children);
    return found;
}

bool Near(unsigned long got, unsigned long want) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((got >> shift) & 0xFF);
        int b = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(a - b) > 4) return false;
    }
    return true;
}

std::string StatusField(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return line.substr(std::strlen(field));
    return "?";
}

int Ignore(Display*, XErrorEvent*) { return 0; }  // windows come and go under us

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Polls until the client shows want at (px, py) (a negative coordinate: the
// middle); the time since start, or -1 after 20 s.
double WaitForColour(Display* d, const char* name, int px, int py, unsigned long want, Clock::time_point start) {
    Window root = DefaultRootWindow(d);
    while (Clock::now() - start < std::chrono::seconds(20)) {
        Window w = FindClient(d, root, name, 3);
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes a{};
        if (w && XGetWindowAttributes(d, w, &a) &&
            XTranslateCoordinates(d, w, root, px < 0 ? a.width / 2 : px, py < 0 ? a.height / 2 : py, &x, &y, &child)) {
            XImage* image = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                if (Near(pixel & 0xFFFFFF, want)) return MsSince(start);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

int Coordinate(const char* s) { return std::strcmp(s, "mid") == 0 ? -1 : std::atoi(s); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: bench-first-pixels CLASS X Y RRGGBB [--step RRGGBB] [--marks FILE] -- PROGRAM ARGS...\n");
        return 2;
    }
    const char* name = argv[1];
    int px = Coordinate(argv[2]);
    int py = Coordinate(argv[3]);
    unsigned long want = std::strtoul(argv[4], nullptr, 16);
    bool step = false;
    unsigned long next = 0;
    const char* marks = nullptr;
    int i = 5;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--step") == 0 && i + 1 < argc) {
            step = true;
            next = std::strtoul(argv[++i], nullptr, 16);
        } else if (std::strcmp(argv[i], "--marks") == 0 && i + 1 < argc) {
            marks = argv[++i];
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "bench-first-pixels: no program\n");
        return 2;
    }
    char** program = argv + i + 1;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench-first-pixels: no display\n");
        return 2;
    }
    XSetErrorHandler(Ignore);
    if (marks) {
        unlink(marks);
        setenv("VISTREL_STAGE_MARKS", marks, 1);
    }

    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(program[0], program);
        _exit(127);
    }
    double ms = WaitForColour(d, name, px, py, want, start);
    double stepMs = -1;
    if (ms >= 0 && step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        KeyCode space = XKeysymToKeycode(d, XK_space);
        auto pressed = Clock::now();
        XTestFakeKeyEvent(d, space, True, 0);
        XTestFakeKeyEvent(d, space, False, 0);
        XFlush(d);
        stepMs = WaitForColour(d, name, px, py, next, pressed);
    }
    bool shown = ms >= 0 && (!step || stepMs >= 0);
    if (shown) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string hwm = StatusField(pid, "VmHWM:");
    std::string threads = StatusField(pid, "Threads:");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(d);
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s = s.substr(0, s.find(' '));
        return s;
    };
    std::string line = ms >= 0 ? "ms=" + std::to_string(ms) : "ms=none";
    if (step) line += stepMs >= 0 ? " step_ms=" + std::to_string(stepMs) : " step_ms=none";
    line += " hwm_kib=" + trim(hwm) + " threads=" + trim(threads);
    if (marks) {
        // steady_clock is CLOCK_MONOTONIC here, the clock the marks are on.
        const long long origin =
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
        std::ifstream in(marks);
        std::string mark;
        long long ns = 0;
        std::string list;
        while (in >> mark >> ns) {
            char item[96];
            std::snprintf(item, sizeof item, "%s%s:%.2f", list.empty() ? "" : ",", mark.c_str(), (ns - origin) / 1e6);
            list += item;
        }
        line += " marks=" + (list.empty() ? std::string("none") : list);
    }
    std::printf("%s\n", line.c_str());
    return shown ? 0 : 1;
}
