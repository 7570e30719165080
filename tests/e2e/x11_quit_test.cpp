// SPDX-License-Identifier: MIT
// The SDL2 display's X error handlers on an Xvfb of its own: an error about
// a window of ours that we destroyed, still unread when SDL quits, must not
// end the process with Xlib's status 1. SDL reads such errors only when it
// closes its connections at quit, after putting back the handler it found
// at its start, so the handlers must be there before SDL starts.
//
// Exit status: 0 passed, 1 failed, 77 skipped (Xvfb is missing).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display_sdl/x11_host.h"

namespace {

// Waits for the process to end; its status, or -1 after the limit.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int rc = 0;
        if (waitpid(pid, &rc, WNOHANG) == pid) return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The window destroyed, then asked for something as SDL's wake-up does,
// the answer left unread until SDL quits.
[[noreturn]] void QuitWithAnErrorPending() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    platform::display::x11::InstallErrorHandlers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
    SDL_Window* window = SDL_CreateWindow("x", 0, 0, 10, 10, SDL_WINDOW_HIDDEN);
    platform::display::x11::XHost host;
    bool noWindowManager = false;
    if (!window || !platform::display::x11::Attach(window, &host, &noWindowManager)) _exit(4);
    ::Display* display = static_cast<::Display*>(host.display);
    SDL_DestroyWindow(window);
    XSync(display, False);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = host.window;
    message.xclient.format = 32;
    XSendEvent(display, host.window, False, NoEventMask, &message);
    XFlush(display);
    SDL_Quit();
    _exit(0);
}

}  // namespace

int main() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
        std::printf("skipped: Xvfb is not installed\n");
        return 77;
    }
    int fds[2];
    if (pipe(fds) != 0) return 1;
    pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        execlp("timeout", "timeout", "60", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    int status = -1;
    if (number.find('\n') != std::string::npos) {
        setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
        pid_t child = fork();
        if (child == 0) QuitWithAnErrorPending();
        status = WaitFor(child, std::chrono::seconds(30));
    } else {
        std::printf("FAIL Xvfb starts\n");
    }
    kill(server, SIGTERM);
    if (WaitFor(server, std::chrono::seconds(10)) < 0) std::printf("Xvfb had to be killed\n");
    close(fds[0]);
    std::printf("%s an error about our destroyed window, pending at SDL's quit: status %d\n",
                status == 0 ? "ok  " : "FAIL", status);
    return status == 0 ? 0 : 1;
}
