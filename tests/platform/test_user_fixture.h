// SPDX-License-Identifier: MIT
// A window class for the USER tests whose procedure records every message
// and lets a test answer some of them itself.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "support/test_support.h"

namespace usertest {

// Records the messages that reach a test window and lets a test answer chosen ones. Proc stores
// each call as a Seen, offers it to react, and falls back on DefWindowProc when react is unset or
// gives no value. Make creates a window and clears the record, Drain pumps the queue, and SeenOf
// picks out one kind of message. The record and the reaction are static, because a window
// procedure has no test object to work on; SetUp resets both for each test.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class UserTest : public testsupport::ShowTest {
protected:
    using React = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

    void SetUp() override {
        ShowTest::SetUp();
        seen.clear();
        react = nullptr;
        Register("Plain", 0, WHITE_BRUSH);
        Register("Clicks", CS_DBLCLKS, WHITE_BRUSH);
    }
    void TearDown() override {
        // Cleared before the base teardown, so that a message arriving during it cannot call a
        // lambda whose captured locals are gone.
        react = nullptr;
        ShowTest::TearDown();
    }

    static void Register(const char* name, UINT style, int brush) {
        WNDCLASS wc{};
        wc.style = style;
        wc.lpfnWndProc = Proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(brush));
        wc.lpszClassName = name;
        RegisterClass(&wc);
    }

    // A shown window of the given size whose first paint has been done.
    static HWND Make(int width, int height, const char* cls = "Plain", bool show = true) {
        HWND w = CreateWindow(cls, "Test", WS_OVERLAPPEDWINDOW, 0, 0, width, height, 0, 0, 1, nullptr);
        if (w && show) {
            ShowWindow(w, SW_SHOWNORMAL);
            Drain();
        }
        // Messages from creating and first painting the window are dropped, so a test sees only
        // what it causes afterwards.
        seen.clear();
        return w;
    }

    // Takes and dispatches everything pending; the messages taken, in order.
    static std::vector<UINT> Drain() {
        std::vector<UINT> taken;
        MSG msg;
        // The guard ends the loop when messages never run out: a WM_PAINT stays pending until the
        // window is validated, which a reaction may leave undone.
        for (int guard = 0; guard < 1000 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++guard) {
            // Noted before the check for WM_QUIT, so a quit appears as the last entry though it is
            // not dispatched.
            taken.push_back(msg.message);
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return taken;
    }

    static std::vector<Seen> SeenOf(UINT message) {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.message == message) out.push_back(s);
        return out;
    }

    static RECT Client(HWND w) {
        RECT r{};
        GetClientRect(w, &r);
        return r;
    }

    static LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        seen.push_back(Seen{window, message, wParam, lParam});
        // What counts is whether a value is present, not what it is: an answer of 0 still keeps
        // the message from DefWindowProc.
        if (react)
            if (std::optional<LRESULT> r = react(window, message, wParam, lParam)) return *r;
        return DefWindowProc(window, message, wParam, lParam);
    }

    static inline std::vector<Seen> seen;
    static inline React react;
};

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace usertest
