// SPDX-License-Identifier: MIT
// bench-first-pixels: how long a viewer takes from exec to the picture's
// pixels on the screen, and what it holds then.
//
//   bench-first-pixels CLASS X Y RRGGBB -- PROGRAM ARGS...
//
// Starts PROGRAM on $DISPLAY and watches the screen: once a window of the
// WM_CLASS name CLASS shows, at (X, Y) of its client area, the colour RRGGBB
// (each channel within 4, for formats that lose low bits), it prints
//   ms=<exec to pixels> hwm_kib=<peak resident memory> threads=<N>
// after a further 300 ms (so that the peak covers what the first picture
// leads to), and ends the program. Exit status 1 when nothing showed in 20 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: bench-first-pixels CLASS X Y RRGGBB -- PROGRAM ARGS...\n");
        return 2;
    }
    const char* name = argv[1];
    int px = std::atoi(argv[2]);
    int py = std::atoi(argv[3]);
    unsigned long want = std::strtoul(argv[4], nullptr, 16);
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "bench-first-pixels: no display\n");
        return 2;
    }
    XSetErrorHandler(Ignore);
    Window root = DefaultRootWindow(d);

    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[6], argv + 6);
        _exit(127);
    }
    double ms = -1;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        Window w = FindClient(d, root, name, 3);
        int x = 0, y = 0;
        Window child = 0;
        if (w && XTranslateCoordinates(d, w, root, px, py, &x, &y, &child)) {
            XImage* image = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
            if (image) {
                unsigned long pixel = XGetPixel(image, 0, 0);
                XDestroyImage(image);
                if (Near(pixel & 0xFFFFFF, want)) {
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    break;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (ms >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string hwm = StatusField(pid, "VmHWM:");
    std::string threads = StatusField(pid, "Threads:");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    XCloseDisplay(d);
    if (ms < 0) {
        std::printf("ms=none hwm_kib=? threads=?\n");
        return 1;
    }
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s = s.substr(0, s.find(' '));
        return s;
    };
    std::printf("ms=%.1f hwm_kib=%s threads=%s\n", ms, trim(hwm).c_str(), trim(threads).c_str());
    return 0;
}
