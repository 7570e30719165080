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
#include "x_server.h"

namespace {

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
    pid_t server = 0;
    const std::string name = xtest::StartXvfb("320x240x24", 60, &server);
    int status = -1;
    if (!name.empty()) {
        setenv("DISPLAY", name.c_str(), 1);
        pid_t child = fork();
        if (child == 0) QuitWithAnErrorPending();
        status = xtest::WaitFor(child, std::chrono::seconds(30));
    } else {
        std::printf("FAIL Xvfb starts\n");
    }
    kill(server, SIGTERM);
    if (xtest::WaitFor(server, std::chrono::seconds(10)) < 0) std::printf("Xvfb had to be killed\n");
    std::printf("%s an error about our destroyed window, pending at SDL's quit: status %d\n",
                status == 0 ? "ok  " : "FAIL", status);
    return status == 0 ? 0 : 1;
}
