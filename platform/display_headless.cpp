// SPDX-License-Identifier: MIT
// The headless display: an in-memory screen of a fixed size (a full-screen
// window covers all of it, frame and all). Windows need no
// host; an idle queue moves the manual clock on to the next timer, or sleeps
// until it with the real clock, since no input can come from anywhere else.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/user_internal.h"

namespace platform {
namespace display {
namespace {

class HeadlessDisplay final : public Display {
public:
    int width = user::DEFAULT_SCREEN_WIDTH;
    int height = user::DEFAULT_SCREEN_HEIGHT;
    RECT frame{};  // left, top, right, bottom thickness

    void ScreenSize(int* w, int* h) override {
        *w = std::max(0, width - frame.left - frame.right);
        *h = std::max(0, height - frame.top - frame.bottom);
    }
    void WholeScreenSize(int* w, int* h) override {
        *w = width;
        *h = height;
    }
    bool OpenWindow(HWND, int, int, int, int, const char*) override { return true; }
    void CloseWindow(HWND) override {}
    void ShowWindow(HWND, bool) override {}
    void SetSize(HWND, int, int) override {}
    void SetMaximized(HWND, bool, int, int) override {}
    void SetFullScreen(HWND, bool, int, int) override {}
    void SetTitle(HWND, const char*) override {}
    void Changed(HWND, const RECT&) override {}
    void Present() override {}
    void Poll() override {}
    bool Wait(bool haveTimer, DWORD delayMs) override {
        if (!haveTimer) return false;
        if (user::ClockIsManual()) {
            AdvanceClock(delayMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        return true;
    }
    // Tests that change the screen get the default one back with ResetUser.
    void Reset() override {
        width = user::DEFAULT_SCREEN_WIDTH;
        height = user::DEFAULT_SCREEN_HEIGHT;
        frame = RECT{};
    }
};

HeadlessDisplay headless;

}  // namespace

Display& Headless() { return headless; }

namespace {
Display* installedDesktop = nullptr;
}

Display* Desktop() { return installedDesktop; }
void SetDesktop(Display* desktop) { installedDesktop = desktop; }

}  // namespace display

void SetHeadlessScreenSize(int width, int height) {
    display::headless.width = std::max(0, width);
    display::headless.height = std::max(0, height);
}

void SetHeadlessFrame(int left, int top, int right, int bottom) {
    display::headless.frame = RECT{std::max(0, left), std::max(0, top), std::max(0, right), std::max(0, bottom)};
}

}  // namespace platform
