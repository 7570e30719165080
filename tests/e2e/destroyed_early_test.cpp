// SPDX-License-Identifier: MIT
// Every window the viewer makes, destroyed from outside soon after it is
// created (before, while and after it is mapped), on Xvfb servers of its
// own, bare and under openbox: this program is the X client that destroys
// the viewer's n-th window a given time after the server told of its
// creation, swept from 0 to 60 ms, for each window the display makes (a
// first run counts them). The show is an hour long, so that only a fault
// keeps it past the limits here. Whichever window goes, the viewer must
// not be left running without one: it ends with status 0 and no X error
// on stderr, or (a window only it sees, gone) goes on to show its window,
// which then destroyed ends it so. It must not wait for ever for a map
// that never comes, nor end with Xlib's status 1.
//
//   destroyed_early_test VIEWER [TRIES_PER_DELAY] [--bare]
//
// --bare: on the server without a window manager alone.
// VISTREL_DISPLAY, passed on to the viewer, chooses its display.
// Exit status: 0 passed, 1 failed, 77 skipped (Xvfb is missing).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough for a start on a loaded machine, and far below the show's
// hour: the fault is a viewer that runs on.
constexpr auto EXIT_LIMIT = std::chrono::seconds(15);
constexpr auto CREATE_LIMIT = std::chrono::seconds(15);
// From the destroy: before, while and after the map, the window manager's
// frame and the first paint.
constexpr int DELAYS_US[] = {0, 100, 200, 400, 700, 1000, 1500, 2000, 3000, 5000, 10000, 20000, 40000, 60000};

// The destroyer's requests about a window already gone fail: expected.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

void WriteBmp(const fs::path& path, int w, int h) {
    std::string file = "BM";
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const int row = (w * 3 + 3) / 4 * 4;
    put(static_cast<uint32_t>(54 + row * h), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<uint32_t>(w), 4);
    put(static_cast<uint32_t>(h), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) file.push_back(static_cast<char>(x < w * 3 ? 0x80 : 0));
    std::ofstream(path, std::ios::binary) << file;
}

// The range of resource ids a client's connection hands out; windows in
// another client's range (the window manager's frames) are not the viewer's.
XID RangeOf(Display* x, XID id) {
    const auto* d = reinterpret_cast<const std::remove_pointer_t<_XPrivDisplay>*>(x);
    return id & ~d->private4;
}

struct Viewer {
    pid_t pid = 0;
    int status = -1;  // once ended; -1 while running
};

Viewer Start(const std::string& viewer, const fs::path& picture, const fs::path& errFile) {
    Viewer v;
    v.pid = fork();
    if (v.pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(viewer.c_str(), viewer.c_str(), "-d", "3600", picture.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return v;
}

bool Ended(Viewer& v) {
    if (v.status >= 0) return true;
    int rc = 0;
    if (waitpid(v.pid, &rc, WNOHANG) != v.pid) return false;
    v.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    return true;
}

// The next event, or false when none came within ms.
bool NextEvent(Display* x, XEvent* e, int ms) {
    if (XPending(x) == 0) {
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, ms);
        if (XPending(x) == 0) return false;
    }
    XNextEvent(x, e);
    return true;
}

// The viewer's windows among those created on the root: not override-
// redirect, and not in the ranges of the clients there before it.
struct Watch {
    Display* x;
    std::vector<XID> others;  // ranges of the clients already there
    std::vector<Window> created;
    bool Handle(const XEvent& e) {
        if (e.type == CreateNotify && !e.xcreatewindow.override_redirect &&
            std::find(others.begin(), others.end(), RangeOf(x, e.xcreatewindow.window)) == others.end()) {
            created.push_back(e.xcreatewindow.window);
            return true;
        }
        return false;
    }
    // A window of the viewer's that can be seen now (a frame's child
    // included): found by asking, as its map may be a frame's.
    Window Shown() {
        for (Window w : created) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) return w;
        }
        return 0;
    }
};

std::vector<XID> ClientsThere(Display* x) {
    std::vector<XID> ranges{RangeOf(x, DefaultRootWindow(x))};
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) ranges.push_back(RangeOf(x, children[i]));
        if (children) XFree(children);
    }
    return ranges;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many windows the viewer makes before its picture is on show: started,
// let alone until a window of it can be seen and a while after, then ended.
int CountWindows(Display* x, const std::string& viewer, const fs::path& picture, const fs::path& errFile) {
    Watch watch{x, ClientsThere(x), {}};
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    Viewer v = Start(viewer, picture, errFile);
    auto until = Clock::now() + CREATE_LIMIT;
    Clock::time_point settled{};
    while (Clock::now() < until && !Ended(v)) {
        XEvent e;
        if (NextEvent(x, &e, 5)) watch.Handle(e);
        if (settled == Clock::time_point{} && watch.Shown()) settled = Clock::now() + std::chrono::milliseconds(300);
        if (settled != Clock::time_point{} && Clock::now() > settled) break;
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    XSync(x, True);
    kill(v.pid, SIGTERM);
    xtest::WaitFor(v.pid, EXIT_LIMIT);
    return static_cast<int>(watch.created.size());
}

struct Outcome {
    bool destroyed = false;  // the destroyer saw the window and destroyed it
    bool second = false;     // the viewer went on to show a window, destroyed too
    int status = -1;         // the viewer's exit status; -1: still running at the limit
    std::string stderrText;
};

// One run: the viewer's nth window (from 1) destroyed delayUs after the
// server told of its creation; then, while the viewer runs, a window of it
// that can be seen is destroyed too.
Outcome RunOnce(Display* x, const std::string& viewer, const fs::path& picture, const fs::path& errFile, int nth,
                int delayUs) {
    Outcome out;
    Watch watch{x, ClientsThere(x), {}};
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    Viewer v = Start(viewer, picture, errFile);
    auto until = Clock::now() + CREATE_LIMIT;
    while (!out.destroyed && Clock::now() < until && !Ended(v)) {
        XEvent e;
        if (!NextEvent(x, &e, 5) || !watch.Handle(e) || static_cast<int>(watch.created.size()) != nth) continue;
        const auto at = Clock::now() + std::chrono::microseconds(delayUs);
        while (Clock::now() < at) {
        }
        XDestroyWindow(x, e.xcreatewindow.window);
        XSync(x, False);
        out.destroyed = true;
    }
    // The viewer ends, or shows a window (a later one of its, or a new
    // one), which is then destroyed.
    until = Clock::now() + EXIT_LIMIT;
    while (Clock::now() < until && !Ended(v)) {
        XEvent e;
        while (XPending(x) > 0) {
            XNextEvent(x, &e);
            watch.Handle(e);
        }
        if (!out.second) {
            if (Window w = watch.Shown()) {
                XDestroyWindow(x, w);
                XSync(x, False);
                out.second = true;
                until = Clock::now() + EXIT_LIMIT;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    XSync(x, True);
    if (!Ended(v)) {
        kill(v.pid, SIGKILL);
        waitpid(v.pid, nullptr, 0);
    }
    out.status = v.status;
    out.stderrText = ReadFile(errFile);
    return out;
}

// The sweep on one server; the number of failures.
int Sweep(const std::string& server, const std::string& viewer, const fs::path& picture, const fs::path& dir,
          int tries) {
    Display* x = XOpenDisplay(server.c_str());
    if (!x) {
        std::printf("FAIL the test's own connection to %s\n", server.c_str());
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    setenv("DISPLAY", server.c_str(), 1);
    int failures = 0;
    const int windows = CountWindows(x, viewer, picture, dir / "stderr.txt");
    if (windows < 1) {
        std::printf("FAIL the viewer makes no window\n");
        XCloseDisplay(x);
        return 1;
    }
    int runs = 0;
    for (int nth = 1; nth <= windows; ++nth) {
        for (int delay : DELAYS_US) {
            for (int t = 0; t < tries; ++t) {
                Outcome o = RunOnce(x, viewer, picture, dir / "stderr.txt", nth, delay);
                ++runs;
                bool xError = o.stderrText.find("X Error") != std::string::npos ||
                              o.stderrText.find("BadWindow") != std::string::npos;
                if (!o.destroyed || o.status != 0 || xError) {
                    ++failures;
                    std::printf("FAIL window %d of %d destroyed %d us after its creation: %s%s, status %d%s%s\n", nth,
                                windows, delay, o.destroyed ? "destroyed" : "no such window seen",
                                o.second ? ", then the window it showed" : "", o.status,
                                o.status == -1 ? (o.second ? " (still running, killed)"
                                                           : " (still running without a window, killed)")
                                               : "",
                                xError ? ", an X error" : "");
                    if (!o.stderrText.empty()) std::printf("     stderr: %s\n", o.stderrText.c_str());
                }
            }
        }
    }
    std::printf("%s %d runs, each of the viewer's %d windows destroyed 0..%d ms after its creation: %d failed\n",
                failures ? "FAIL" : "ok  ", runs, windows, DELAYS_US[std::size(DELAYS_US) - 1] / 1000, failures);
    XCloseDisplay(x);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: destroyed_early_test VIEWER [TRIES_PER_DELAY]\n");
        return 2;
    }
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        std::printf("skipped: Xvfb is not installed\n");
        return 77;
    }
    const std::string viewer = argv[1];
    const int tries = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const bool bareOnly = argc > 3 && std::string(argv[3]) == "--bare";
    const fs::path dir = fs::temp_directory_path() / ("vistrel-destroyed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path picture = dir / "picture.bmp";
    WriteBmp(picture, 200, 120);

    int failures = 0;
    const bool haveWm = std::system("command -v openbox >/dev/null 2>&1") == 0;
    for (bool managed : {false, true}) {
        if (managed && bareOnly) break;
        if (managed && !haveWm) {
            std::printf("skipped under a window manager: openbox is not installed\n");
            break;
        }
        pid_t server = 0;
        const std::string name = xtest::StartXvfb("640x480x24", 600, &server);
        if (name.empty()) {
            std::printf("FAIL Xvfb starts\n");
            ++failures;
            continue;
        }
        pid_t wm = 0;
        if (managed) {
            setenv("DISPLAY", name.c_str(), 1);
            wm = xtest::StartOpenbox(dir);
            if (wm <= 0) {
                std::printf("FAIL openbox starts\n");
                ++failures;
            }
        }
        std::printf("display %s%s\n", name.c_str(), managed ? " under openbox" : ", no window manager");
        if (!managed || wm > 0) failures += Sweep(name, viewer, picture, dir, tries);
        if (wm > 0) {
            kill(wm, SIGTERM);
            xtest::WaitFor(wm, std::chrono::seconds(10));
        }
        kill(server, SIGTERM);
        xtest::WaitFor(server, std::chrono::seconds(10));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failures ? 1 : 0;
}
