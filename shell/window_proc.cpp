// SPDX-License-Identifier: MIT
// The viewer's window procedure: slide timer, stepping, pausing, quitting,
// palette realisation and painting. The loader choice is load_choice.cpp's,
// the requests held during a load held_requests.cpp's.
#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

KeyAction ShowKeyAction(WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
    case 'Q': return KeyAction::End;
    case VK_SPACE:
    case 'N': return KeyAction::Forward;
    case VK_BACK:
    case 'P': return KeyAction::Back;
    default: return KeyAction::None;
    }
}

bool IsViewKey(WPARAM key) { return key == 'Z' || key == 'F' || key == VK_F11; }

namespace {

void SetPaused(HWND window, bool paused) {
    if (Show.showPaused == paused) return;
    Show.showPaused = paused;
    UpdateTitle(window);
}

// A fresh interval for the picture on show; a paused show goes on.
void StartSlideTimer(HWND window) {
    SetTimer(window, SLIDE_TIMER_ID, Show.slideIntervalMs, nullptr);
    SetPaused(window, false);
}

void PauseShow(HWND window) {
    KillTimer(window, SLIDE_TIMER_ID);
    SetPaused(window, true);
}

void InvalidateWhole(HWND window, BOOL erase) { InvalidateRect(window, nullptr, erase); }

// A picture without a palette (16 or 32 bits) has nothing to realise.
LRESULT RealizeForeground(HWND window) {
    if (!Show.CurrentImage.imagePresent || !Show.CurrentImage.palette) return 0;
    HDC dc = GetDC(window);
    UINT n = SelectedPalette(dc, Show.CurrentImage.palette).Changed();
    ReleaseDC(window, dc);
    if (n == 0) return 0;
    InvalidateWhole(window, TRUE);
    return 1;
}

void RealizeBackground(HWND window, WPARAM changedBy) {
    if (changedBy == window || !Show.CurrentImage.imagePresent || !Show.CurrentImage.palette) return;
    HDC dc = GetDC(window);
    {
        SelectedPalette selected(dc, Show.CurrentImage.palette);
        if (selected.Changed()) UpdateColors(dc);
    }
    ReleaseDC(window, dc);
}

void Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    int v = GetScrollPos(window, SB_VERT);
    int h = GetScrollPos(window, SB_HORZ);
    // Full screen, a picture narrower or lower than the screen sits in its
    // middle.
    int x = 0;
    int y = 0;
    PictureOffset(window, &x, &y);
    PaintCurrentImage(dc, h - x, v - y);
    EndPaint(window, &ps);
}

void StepForward(HWND window);
void StepBack(HWND window);

// A view changes as a load does, and may look at messages while it scales
// the picture: what would change the show waits until it is done.
void ChangeView(HWND window, void (*change)(HWND)) {
    BeginLoad();
    change(window);
    EndLoad();
}

// + and -: the new pace counts from the key press when the show runs; a
// paused show stays paused. During a load the step under way starts the
// timer once the picture is in: one started between its rows could fall due
// before then and step on once more behind it.
void Pace(HWND window, int direction) {
    ChangePace(window, direction);
    if (!Show.showPaused && Show.loadDepth == 0) StartSlideTimer(window);
}

void HandleKeyDown(HWND window, WPARAM key) {
    switch (ShowKeyAction(key)) {
    case KeyAction::End: DestroyWindow(window); return;
    case KeyAction::Forward: StepForward(window); return;
    case KeyAction::Back: StepBack(window); return;
    case KeyAction::None: break;
    }
    switch (key) {
    case 'Z': ChangeView(window, ToggleFittedView); return;
    case 'F':
    case VK_F11: ChangeView(window, ToggleFullScreen); return;
    case VK_OEM_PLUS:
    case VK_ADD: Pace(window, +1); return;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: Pace(window, -1); return;
    default: break;
    }
    if (key >= VK_PRIOR && key <= VK_DOWN) MapScrollKey(window, WM_KEYDOWN, key);
}

// The timer, a left double click, Space and N: the next picture, or the end
// of the show after the last. The timer stops before the load, so that a
// tick during a long one cannot step on once more behind it; the next
// picture gets a fresh interval.
void StepForward(HWND window) {
    ++Show.slideIndex;
    KillTimer(window, SLIDE_TIMER_ID);
    if (Show.slideIndex >= Show.slideCount) {
        DestroyWindow(window);
        return;
    }
    SelectSlide(window, Show.slideIndex);
    InvalidateWhole(window, FALSE);
    StartSlideTimer(window);
}

void StepBack(HWND window) {
    KillTimer(window, SLIDE_TIMER_ID);
    if (Show.slideIndex > 0) {
        --Show.slideIndex;
        SelectSlide(window, Show.slideIndex);
        InvalidateWhole(window, FALSE);
    }
    StartSlideTimer(window);
}

}  // namespace

void PaintCurrentImage(HDC dc, int h, int v) {
    SetWindowOrg(dc, h, v);
    SetBkMode(dc, TRANSPARENT);
    if (!Show.CurrentImage.imagePresent) return;
    SelectedPalette selected(dc, Show.CurrentImage.palette);
    if (Show.CurrentImage.deviceBitmap && !Show.CurrentImage.bitmapFailed) BlitBitmap(dc, ShownBitmap());
}

LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HoldDuringLoad(MSG{window, message, wParam, lParam, 0, {0, 0}})) return message == WM_COMMAND ? 1 : 0;
    switch (message) {
    case WM_CREATE:
        SelectSlide(window, Show.slideIndex);
        StartSlideTimer(window);
        return 0;
    case WM_DESTROY:
        ReleaseFittedPicture();
        ReleaseCurrentImage(Show.CurrentImage);
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        UpdateScrollRanges(window);
        return 0;
    case WM_ACTIVATE:
        if (wParam == WA_INACTIVE) return 0;
        return RealizeForeground(window);
    case WM_QUERYNEWPALETTE:
        return RealizeForeground(window);
    case WM_PALETTECHANGED:
        RealizeBackground(window, wParam);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_KEYDOWN:
        HandleKeyDown(window, wParam);
        return 0;
    case WM_KEYUP:
        if (wParam >= VK_PRIOR && wParam <= VK_DOWN) MapScrollKey(window, WM_KEYUP, wParam);
        return 0;
    case WM_CHAR:
        // Q's character stops a load under way as Escape's does.
        if (wParam == VK_ESCAPE || wParam == 'q') Show.abortRequested = 1;
        return 0;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        return 0;
    case WM_COMMAND:
        // A turn without a picture is said on stderr.
        if (wParam == CMD_LOAD_CURRENT && !LoadChosenFile(window)) SayWhyNoPicture(Show.loadFailure);
        return 1;
    case WM_TIMER:
        if (wParam == PACE_NOTE_TIMER_ID) {
            EndPaceNote(window);
        } else {
            StepForward(window);
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Only scrolling that moved the picture pauses: a key or a wheel
        // notch on a picture that fits, or at the end of its range, asks
        // for nothing the show would stop for.
        if (ScrollStep(window, message == WM_HSCROLL ? SB_HORZ : SB_VERT, wParam, lParam)) PauseShow(window);
        return 0;
    case WM_LBUTTONDOWN:
        if (Show.showPaused)
            StartSlideTimer(window);
        else
            PauseShow(window);
        return 0;
    case WM_DISPLAYCHANGE:
        // The screen (or the frame round the window) changed: the picture
        // may now fit, or want room for a bar, where it did not before; a
        // fitted one is scaled again, unless a load under way will do it.
        if (Show.views.fitted && Show.loadDepth == 0) {
            ChangeView(window, FitToNewRoom);
        } else if (Show.CurrentImage.headerBlock) {
            SizeWindowToImage(window);
        }
        return 0;
    case WM_LBUTTONDBLCLK:
        StepForward(window);
        return 0;
    case WM_RBUTTONDOWN:
        StepBack(window);
        return 0;
    case WM_RBUTTONDBLCLK:
        DestroyWindow(window);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}
