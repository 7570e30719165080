// SPDX-License-Identifier: MIT
// The message queue. GetMessage and PeekMessage take, in this order: posted
// and input messages (first in, first out), WM_QUIT once it was asked for and
// nothing is queued, WM_PAINT for a shown window with something to repaint,
// then WM_TIMER for a due timer. WM_PAINT and WM_TIMER are made when asked
// for, never queued, so there is at most one of each per window and timer.
#include <algorithm>
#include <deque>

#include "platform/user_internal.h"

namespace platform {
namespace user {
namespace {

// Far more than any show queues; a runaway poster gets FALSE instead of
// eating the memory.
constexpr size_t MAX_QUEUED = 1 << 16;

std::deque<MSG> queue;
bool quitPending = false;
int quitCode = 0;
IdleHook idleHook = nullptr;
bool polling = false;  // inside Display::Poll, whose input may re-enter

bool InRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

void PollDisplay() {
    display::Display* d = display::Active();
    if (!d || polling) return;
    polling = true;
    d->Poll();
    polling = false;
}

bool TakeMessage(MSG* msg, HWND window, UINT first, UINT last, bool remove) {
    PollDisplay();
    RepeatHeldBar();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if ((window && it->hwnd != window) || !InRange(it->message, first, last)) continue;
        *msg = *it;
        if (remove) queue.erase(it);
        return true;
    }
    // The quit message belongs to no window, so a window filter never sees
    // it; it ignores the message range, so that a loop waiting for a range
    // still ends.
    if (quitPending && !window) {
        *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(quitCode), 0, GetTickCount(), LastMousePosition()};
        if (remove) quitPending = false;
        return true;
    }
    if (InRange(WM_PAINT, first, last)) {
        if (HWND h = WindowToPaint(window)) {
            // Taking it does not validate; only BeginPaint or ValidateRect does.
            *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), LastMousePosition()};
            return true;
        }
    }
    if (InRange(WM_TIMER, first, last)) return TakeDueTimer(window, remove, msg);
    return false;
}

}  // namespace

void RemoveWindowMessages(HWND window) {
    std::erase_if(queue, [window](const MSG& m) { return m.hwnd == window; });
}

void PostToFront(const MSG& msg) { queue.push_front(msg); }

void ResetMessages() {
    queue.clear();
    quitPending = false;
    quitCode = 0;
    idleHook = nullptr;
}

}  // namespace user

void SetIdleHook(IdleHook hook) { user::idleHook = hook; }

}  // namespace platform

using namespace platform;
using namespace platform::user;

namespace platform::user {

BOOL PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DWORD time) {
    Window* w = window ? FindWindow(window) : nullptr;
    if (window && (!w || w->destroying)) return FALSE;
    if (queue.size() >= MAX_QUEUED) return FALSE;
    queue.push_back(MSG{window, message, wParam, lParam, time, LastMousePosition()});
    return TRUE;
}

}  // namespace platform::user

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostInput(window, message, wParam, lParam, GetTickCount());
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(window);
    if (!w || !w->proc) return 0;
    return w->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    quitPending = true;
    quitCode = exitCode;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    MSG m{};
    if (!TakeMessage(&m, window, first, last, (remove & PM_REMOVE) != 0)) return FALSE;
    *msg = m;
    return TRUE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
    for (;;) {
        MSG m{};
        bool got = TakeMessage(&m, window, first, last, true);
        // A hook may deliver input or move the clock; when it does neither,
        // the display's own rule for an idle queue applies.
        if (!got && idleHook) {
            idleHook();
            got = TakeMessage(&m, window, first, last, true);
        }
        if (got) {
            *msg = m;
            return m.message != WM_QUIT;
        }
        display::Display* d = display::Active();
        DWORD delay = 0;
        bool haveTimer = NextTimerDelay(&delay);
        // A held scroll bar's next repeat wakes the loop like a timer.
        DWORD repeat = 0;
        if (NextBarRepeat(&repeat)) {
            delay = haveTimer ? std::min(delay, repeat) : repeat;
            haveTimer = true;
        }
        if (d) d->Present();
        // No timer and no window: nothing can ever arrive, so the loop ends
        // as if it had been asked to.
        bool canArrive = d && (haveTimer || !WindowHandles().empty());
        if (!canArrive || !d->Wait(haveTimer, delay)) {
            *msg = MSG{0, WM_QUIT, 0, 0, GetTickCount(), LastMousePosition()};
            return FALSE;
        }
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    WPARAM vk = msg->wParam;
    int ch = -1;
    switch (vk) {
    case VK_ESCAPE: ch = 27; break;
    case VK_RETURN: ch = 13; break;
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_SPACE: ch = 32; break;
    default:
        if (vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 'a';
        else if (vk >= '0' && vk <= '9') ch = vk;
    }
    if (ch < 0) return FALSE;
    // The character comes next, before any input queued after its key.
    PostToFront(MSG{msg->hwnd, WM_CHAR, static_cast<WPARAM>(ch), msg->lParam, msg->time, msg->pt});
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER) {
        if (TIMERPROC proc = TimerCallback(msg->hwnd, msg->wParam)) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
    }
    if (!msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
