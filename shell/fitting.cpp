// SPDX-License-Identifier: MIT
// Fitting the window to a picture, the scroll ranges, the scroll step and
// the keys that scroll.
#include <cstdint>
#include <cstring>
#include <string>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

// The title is the text after the last directory or drive separator.
const char* TitleOf(const char* name) {
    const char* title = OwnName(name);
    if (const char* drive = std::strrchr(title, ':')) title = drive + 1;
    return title;
}

// What the show's state adds to the name, each as " - WORD": the fitted
// view's scale, the pause, a new pace for a moment.
void UpdateTitle(HWND window) {
    std::string title = TitleOf(Show.currentFileName);
    title += ScaleWord();
    if (Show.showPaused) title += " - paused";
    title += PaceWord();
    SetWindowText(window, title.c_str());
}

namespace {

// A range ends at the picture's size less the client extent, so that at its
// end the last column or row is the one at the window's edge.
int16_t ClampedRangeEnd(int16_t last, int extent) {
    int end = last + 1 - extent;
    if (end < 0) return 0;
    return static_cast<int16_t>(end > INT16_MAX ? INT16_MAX : end);
}

// The last coordinate of a side of the picture: sides of 32768 pixels or
// more stop at 32767, so such a picture shows its first 32768 columns or
// rows instead of wrapping to a small or negative size. Smaller sides keep
// their low 16 bits.
int16_t LastCoordinate(LONG side) {
    if (side > INT16_MAX) return INT16_MAX;
    return static_cast<int16_t>(static_cast<int16_t>(side & 0xFFFF) - 1);
}

}  // namespace

void FittedClientSize(int width, int height, int* cx, int* cy) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const int hBar = GetSystemMetrics(SM_CYHSCROLL);
    const int vBar = GetSystemMetrics(SM_CXVSCROLL);
    const bool wide = width > screenW;
    const bool tall = height > screenH;
    *cx = width;
    *cy = height;
    // Without the room the bar would cover the picture's last rows (or
    // columns), and a second bar would be needed for them alone.
    if (wide && !tall && height <= screenH - hBar) *cy += hBar;
    if (tall && !wide && width <= screenW - vBar) *cx += vBar;
}

void SizeWindowToImage(HWND window) {
    // Maximised or full screen, the window keeps the size it has.
    if (IsZoomed(window) || Show.views.fullScreen) {
        UpdateScrollRanges(window);
        return;
    }
    int cx, cy;
    FittedClientSize(Show.imageLastX + 1, Show.imageLastY + 1, &cx, &cy);
    RECT r{0, 0, cx - 1, cy - 1};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(window, 0, 0, 0, r.right - r.left + 1, r.bottom - r.top + 1, SWP_NOMOVE | SWP_NOZORDER);
}

void FitWindowToImage(HWND window) {
    PrepareShownPicture(window);
    FitWindowToShownPicture(window);
}

void FitWindowToShownPicture(HWND window) {
    BITMAPINFOHEADER info;
    bool haveSize = GetDibInfo(Show.CurrentImage.headerBlock, &info) != 0;
    UpdateTitle(window);
    // Without a header block there is no picture size: the window keeps its
    // size and its scroll ranges.
    if (haveSize) {
        int fittedW = 0;
        int fittedH = 0;
        if (FittedPictureSize(&fittedW, &fittedH)) {
            info.biWidth = fittedW;
            info.biHeight = fittedH;
        }
        Show.imageLastX = LastCoordinate(info.biWidth);
        Show.imageLastY = LastCoordinate(info.biHeight);
        SizeWindowToImage(window);
    }
    InvalidateRect(window, nullptr, TRUE);
}

void GetFullClientRect(HWND window, RECT* r) {
    GetClientRect(window, r);
    LONG style = GetWindowLong(window, GWL_STYLE);
    if (style & WS_HSCROLL) r->bottom += GetSystemMetrics(SM_CYHSCROLL);
    if (style & WS_VSCROLL) r->right += GetSystemMetrics(SM_CXVSCROLL);
}

void UpdateScrollRanges(HWND window) {
    // Showing or hiding a bar resizes the client area, whose WM_SIZE brings
    // us back here while the ranges are being set.
    if (Show.scrollRangeBusy) return;
    ++Show.scrollRangeBusy;
    RECT r;
    GetFullClientRect(window, &r);
    // Each pass sees the bars the one before showed, so a bar needed only
    // because of the other bar is shown as well, and the ranges are then
    // computed again for the area both bars leave. Bars are only ever added
    // as the area shrinks, so the third pass computes the final ranges.
    int16_t lastV = -1;
    int16_t lastH = -1;
    for (int pass = 0; pass < 3; ++pass) {
        int16_t vMax = ClampedRangeEnd(Show.imageLastY, r.bottom);
        int16_t hMax = ClampedRangeEnd(Show.imageLastX, r.right);
        if (vMax == lastV && hMax == lastH) break;
        if (GetScrollPos(window, SB_VERT) > vMax || GetScrollPos(window, SB_HORZ) > hMax)
            InvalidateRect(window, nullptr, TRUE);
        SetScrollRange(window, SB_VERT, 0, vMax, TRUE);
        SetScrollRange(window, SB_HORZ, 0, hMax, TRUE);
        lastV = vMax;
        lastH = hMax;
        GetClientRect(window, &r);
    }
    --Show.scrollRangeBusy;
}

bool ScrollStep(HWND window, int bar, WPARAM code, LPARAM lParam) {
    int minPos, maxPos;
    GetScrollRange(window, bar, &minPos, &maxPos);
    int16_t current = static_cast<int16_t>(GetScrollPos(window, bar));
    RECT client;
    GetClientRect(window, &client);
    auto extent = static_cast<int16_t>(bar == SB_HORZ ? client.right : client.bottom);

    // A step back is 2 pixels shorter than a step forward.
    int16_t delta;
    switch (code) {
    case SB_LINEUP: delta = static_cast<int16_t>(1 - extent / 16); break;
    case SB_LINEDOWN: delta = static_cast<int16_t>(extent / 16 + 1); break;
    case SB_PAGEUP: delta = static_cast<int16_t>(1 - extent / 2); break;
    case SB_PAGEDOWN: delta = static_cast<int16_t>(extent / 2 + 1); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: delta = static_cast<int16_t>(static_cast<int16_t>(LOWORD(lParam)) - current); break;
    default: delta = 0; break;
    }

    int next = current + delta;
    if (next < minPos)
        next = minPos;
    else if (next > maxPos)
        next = maxPos;
    if (next == current) return false;
    if (bar == SB_HORZ)
        ScrollWindow(window, current - next, 0, nullptr, nullptr);
    else
        ScrollWindow(window, 0, current - next, nullptr, nullptr);
    SetScrollPos(window, bar, next, TRUE);
    return true;
}

void MapScrollKey(HWND window, UINT message, WPARAM key) {
    struct KeyScroll {
        UINT scrollMessage;
        WPARAM request;
    };
    // Indexed by key - VK_PRIOR.
    static const KeyScroll keys[] = {
        {WM_VSCROLL, SB_PAGEUP},    // VK_PRIOR
        {WM_VSCROLL, SB_PAGEDOWN},  // VK_NEXT
        {WM_HSCROLL, SB_PAGEDOWN},  // VK_END: a page to the right
        {WM_HSCROLL, SB_PAGEUP},    // VK_HOME: a page to the left
        {WM_HSCROLL, SB_LINEUP},    // VK_LEFT
        {WM_VSCROLL, SB_LINEUP},    // VK_UP
        {WM_HSCROLL, SB_LINEDOWN},  // VK_RIGHT
        {WM_VSCROLL, SB_LINEDOWN},  // VK_DOWN
    };
    if (key < VK_PRIOR || key > VK_DOWN) return;
    const KeyScroll& k = keys[key - VK_PRIOR];
    PostMessage(window, k.scrollMessage, message == WM_KEYUP ? SB_ENDSCROLL : k.request, 0);
}
