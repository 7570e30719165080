// SPDX-License-Identifier: MIT
// Requests held during a load, and the message pump a long load calls.
//
// A load can dispatch messages (the TGA decoder pumps one per row). Requests
// that would select another picture or end the show are held back until the
// loader has returned, so no load nests and the picture being built is never
// released under it; a quit message the pump took is given back the same way.
// Each kind of request (a message, and for keys what the key does) is held
// once, where the first of its kind arrived: ten timer ticks or a burst of
// clicks during a long load make one step, the list stays a handful long
// however long the load takes, and a request to end the show is never pushed
// out by others.
#include <vector>

#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

namespace {

bool WouldChangeShow(UINT message, WPARAM wParam) {
    switch (message) {
    // A click pauses or resumes the picture being loaded, not the one
    // before it, whose timer the step restarts once the load is done.
    case WM_TIMER:
        return wParam == SLIDE_TIMER_ID;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_CLOSE:
        return true;
    case WM_COMMAND:
        return wParam == CMD_LOAD_CURRENT;
    case WM_KEYDOWN:
        return ShowKeyAction(wParam) != KeyAction::None || IsViewKey(wParam);
    default:
        return false;
    }
}

// Keys are of a kind by what they do; each view key is a kind of its own:
// Z twice is not F.
bool SameKey(WPARAM a, WPARAM b) {
    return ShowKeyAction(a) == ShowKeyAction(b) && (IsViewKey(a) || IsViewKey(b) ? a == b : true);
}

bool SameKind(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && (a.message != WM_KEYDOWN || SameKey(a.wParam, b.wParam));
}

}  // namespace

bool HoldDuringLoad(const MSG& request) {
    if (Show.loadDepth == 0 || !WouldChangeShow(request.message, request.wParam)) return false;
    for (const MSG& m : Show.deferredRequests)
        if (SameKind(m, request)) return true;
    Show.deferredRequests.push_back(request);
    return true;
}

void BeginLoad() {
    // An Escape that stopped an earlier load asks nothing of this one.
    if (Show.loadDepth == 0) Show.abortRequested = 0;
    ++Show.loadDepth;
}

void EndLoad() {
    --Show.loadDepth;
    if (Show.loadDepth > 0) return;
    // Carry out, in their order, what arrived during the load or the scale:
    // back into the queue, so that each runs from the message loop like any
    // other message.
    std::vector<MSG> held;
    held.swap(Show.deferredRequests);
    for (const MSG& m : held) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    if (Show.quitTaken) {
        Show.quitTaken = false;
        PostQuitMessage(Show.quitCode);
    }
}

int16_t PumpPendingMessage() {
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            Show.quitTaken = true;
            Show.quitCode = msg.wParam;
        } else if (msg.message != WM_PAINT) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return Show.abortRequested;
}
