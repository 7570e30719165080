// SPDX-License-Identifier: MIT
// The viewer's window destroyed from outside before, while or just after it
// is mapped, on an Xvfb of its own: this program is the X client that
// destroys the next window created on the display (larger than the 1 x 1
// probe the viewer asks the frame with) a given time after it appeared,
// swept from 0 to 2 ms. Whenever its window goes away the viewer must end at
// once with status 0 and no X error on stderr, not wait for ever inside SDL
// for a map that never comes, nor end with Xlib's status 1.
//
//   destroyed_early_test VIEWER [TRIES_PER_DELAY]
//
// Exit status: 0 passed, 1 failed, 77 skipped (Xvfb is missing).
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "x_server.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough for a start on a loaded machine; the fault is a wait for ever.
constexpr auto EXIT_LIMIT = std::chrono::seconds(15);
constexpr auto CREATE_LIMIT = std::chrono::seconds(15);
constexpr int MAX_DELAY_US = 2000;
constexpr int DELAY_STEP_US = 100;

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

struct Outcome {
    bool destroyed = false;  // the destroyer saw the window and destroyed it
    int status = -1;         // the viewer's exit status; -1: still running at the limit
    double seconds = 0;      // from the destroy to the viewer's end
    std::string stderrText;
};

// One run: the viewer started on the picture, its window destroyed delayUs
// after the server told of its creation.
Outcome RunOnce(Display* x, const std::string& viewer, const fs::path& picture, const fs::path& errFile,
                int delayUs) {
    Outcome out;
    // Told of every top-level window created from now on.
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(viewer.c_str(), viewer.c_str(), picture.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto until = Clock::now() + CREATE_LIMIT;
    Clock::time_point destroyedAt{};
    while (!out.destroyed && Clock::now() < until) {
        if (XPending(x) == 0) {
            int rc = 0;
            if (waitpid(child, &rc, WNOHANG) == child) {  // ended before any window
                out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
                child = 0;
                break;
            }
            pollfd p{ConnectionNumber(x), POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        XEvent e;
        XNextEvent(x, &e);
        if (e.type != CreateNotify || e.xcreatewindow.override_redirect) continue;
        if (e.xcreatewindow.width <= 1 && e.xcreatewindow.height <= 1) continue;
        const auto at = Clock::now() + std::chrono::microseconds(delayUs);
        while (Clock::now() < at) {
        }
        XDestroyWindow(x, e.xcreatewindow.window);
        XSync(x, False);
        destroyedAt = Clock::now();
        out.destroyed = true;
    }
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    XSync(x, True);
    if (child > 0) {
        out.status = xtest::WaitFor(child, EXIT_LIMIT);
        out.seconds = std::chrono::duration<double>(Clock::now() - destroyedAt).count();
    }
    std::ifstream in(errFile);
    out.stderrText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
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
    const fs::path dir = fs::temp_directory_path() / ("vistrel-destroyed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path picture = dir / "picture.bmp";
    WriteBmp(picture, 200, 120);

    pid_t server = 0;
    const std::string name = xtest::StartXvfb("640x480x24", 600, &server);
    int failures = 0;
    if (name.empty()) {
        std::printf("FAIL Xvfb starts\n");
        ++failures;
    } else if (Display* x = XOpenDisplay(name.c_str())) {
        XSetErrorHandler(IgnoreErrors);
        setenv("DISPLAY", name.c_str(), 1);
        int runs = 0;
        double slowest = 0;
        for (int delay = 0; delay <= MAX_DELAY_US; delay += DELAY_STEP_US) {
            for (int t = 0; t < tries; ++t) {
                Outcome o = RunOnce(x, viewer, picture, dir / "stderr.txt", delay);
                ++runs;
                bool xError = o.stderrText.find("X Error") != std::string::npos ||
                              o.stderrText.find("BadWindow") != std::string::npos;
                if (!o.destroyed || o.status != 0 || xError) {
                    ++failures;
                    std::printf("FAIL window destroyed %d us after its creation: %s, status %d%s%s\n", delay,
                                o.destroyed ? "destroyed" : "no window seen", o.status,
                                o.status == -1 ? " (still running, killed)" : "", xError ? ", an X error" : "");
                    if (!o.stderrText.empty()) std::printf("     stderr: %s\n", o.stderrText.c_str());
                } else if (o.seconds > slowest) {
                    slowest = o.seconds;
                }
            }
        }
        std::printf("%s %d runs, windows destroyed 0..%d us after creation: %d failed; the slowest exit %.3f s after\n",
                    failures ? "FAIL" : "ok  ", runs, MAX_DELAY_US, failures, slowest);
        XCloseDisplay(x);
    } else {
        std::printf("FAIL the test's own connection to %s\n", name.c_str());
        ++failures;
    }
    if (server > 0) {
        kill(server, SIGTERM);
        xtest::WaitFor(server, std::chrono::seconds(10));
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return failures ? 1 : 0;
}
