// SPDX-License-Identifier: MIT
// Timers and the clock. The clock is the monotonic one, or a manual one that
// tests move on; timers fall due against whichever is in use. A due timer
// yields one WM_TIMER however late it is, and counts its next interval from
// the moment that message is taken.
#include <algorithm>
#include <chrono>

#include "platform/user_internal.h"

namespace platform {
namespace user {
namespace {

struct Timer {
    HWND window = 0;
    UINT id = 0;
    DWORD interval = 1;  // ms, at least 1
    DWORD due = 0;
    TIMERPROC proc = nullptr;
};

bool manualClock = false;
DWORD manualNow = 0;
std::vector<Timer> timers;  // in the order they were set
UINT nextFreeId = 1;        // for timers without a window

bool IsDue(const Timer& t, DWORD now) { return static_cast<int32_t>(now - t.due) >= 0; }

Timer* FindTimer(HWND window, UINT id) {
    for (Timer& t : timers)
        if (t.window == window && t.id == id) return &t;
    return nullptr;
}

}  // namespace

bool ClockIsManual() { return manualClock; }

bool TakeDueTimer(HWND window, bool remove, MSG* msg) {
    DWORD now = GetTickCount();
    Timer* best = nullptr;
    for (Timer& t : timers) {
        if (window && t.window != window) continue;
        if (!IsDue(t, now)) continue;
        if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
    }
    if (!best) return false;
    *msg = MSG{best->window, WM_TIMER, static_cast<WPARAM>(best->id), 0, now, LastMousePosition()};
    if (remove) best->due = now + best->interval;
    return true;
}

bool NextTimerDelay(DWORD* delayMs) {
    if (timers.empty()) return false;
    DWORD now = GetTickCount();
    int64_t best = INT64_MAX;
    for (const Timer& t : timers) best = std::min<int64_t>(best, std::max<int32_t>(0, static_cast<int32_t>(t.due - now)));
    *delayMs = static_cast<DWORD>(best);
    return true;
}

TIMERPROC TimerCallback(HWND window, UINT id) {
    Timer* t = FindTimer(window, id);
    return t ? t->proc : nullptr;
}

void RemoveWindowTimers(HWND window) {
    std::erase_if(timers, [window](const Timer& t) { return t.window == window; });
}

void ResetTimers() {
    timers.clear();
    nextFreeId = 1;
    manualNow = 0;
}

}  // namespace user

void UseManualClock(bool manual) { user::manualClock = manual; }
void AdvanceClock(DWORD ms) { user::manualNow += ms; }

}  // namespace platform

using namespace platform::user;

DWORD GetTickCount() {
    if (manualClock) return manualNow;
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<DWORD>(ms);
}

UINT SetTimer(HWND window, UINT id, DWORD elapseMs, TIMERPROC proc) {
    if (window && !IsWindow(window)) return 0;
    if (!window) {
        // A timer of no window gets an identifier of its own.
        for (int tries = 0; tries < 0x10000 && (nextFreeId == 0 || FindTimer(0, nextFreeId)); ++tries) ++nextFreeId;
        if (FindTimer(0, nextFreeId)) return 0;
        id = nextFreeId++;
    }
    DWORD interval = std::max<DWORD>(elapseMs, 1);
    DWORD due = GetTickCount() + interval;
    if (Timer* t = FindTimer(window, id)) {
        // Setting a running timer starts its interval again.
        t->interval = interval;
        t->due = due;
        t->proc = proc;
    } else {
        timers.push_back(Timer{window, id, interval, due, proc});
    }
    // Identifier 0 is a valid timer of a window, but 0 means failure.
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}
