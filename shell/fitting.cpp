// Fitting the window to a picture, the scroll ranges, the scroll step and
// the keys that scroll.
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"

int16_t imageLastX = 0;
int16_t imageLastY = 0;
int16_t scrollRangeBusy = 0;

namespace {

// The title is the text after the last directory or drive separator. On this
// platform '/' separates directories as well as '\'.
const char* TitleOf(const char* name) {
    const char* title = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == ':' || *p == '/') title = p + 1;
    return title;
}

int16_t ClampedRangeEnd(int16_t last, int extent) {
    auto end = static_cast<int16_t>(last - extent);
    return end < 0 ? 0 : end;
}

}  // namespace

void FitWindowToImage(HWND window) {
    BITMAPINFOHEADER info;
    bool haveSize = GetDibInfo(CurrentImage.headerBlock, &info) != 0;
    SetWindowText(window, TitleOf(currentFileName));
    // Without a header block there is no picture size: the window keeps its
    // size and its scroll ranges.
    if (haveSize) {
        imageLastX = static_cast<int16_t>(static_cast<int16_t>(info.biWidth & 0xFFFF) - 1);
        imageLastY = static_cast<int16_t>(static_cast<int16_t>(info.biHeight & 0xFFFF) - 1);
        if (IsZoomed(window)) {
            UpdateScrollRanges(window);
        } else {
            RECT r{0, 0, imageLastX, imageLastY};
            AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
            SetWindowPos(window, 0, 0, 0, r.right - r.left + 1, r.bottom - r.top + 1,
                         SWP_NOMOVE | SWP_NOZORDER);
        }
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
    if (scrollRangeBusy) return;
    ++scrollRangeBusy;
    RECT r;
    GetFullClientRect(window, &r);
    // The second pass sees the bars the first one showed, so a bar needed
    // only because of the other bar is shown as well.
    for (int pass = 0; pass < 2; ++pass) {
        int16_t vMax = ClampedRangeEnd(imageLastY, r.bottom);
        int16_t hMax = ClampedRangeEnd(imageLastX, r.right);
        if (GetScrollPos(window, SB_VERT) > vMax || GetScrollPos(window, SB_HORZ) > hMax)
            InvalidateRect(window, nullptr, TRUE);
        SetScrollRange(window, SB_VERT, 0, vMax, TRUE);
        SetScrollRange(window, SB_HORZ, 0, hMax, TRUE);
        GetClientRect(window, &r);
    }
    --scrollRangeBusy;
}

void ScrollStep(HWND window, int bar, WPARAM code, LPARAM lParam) {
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
    if (next == current) return;
    if (bar == SB_HORZ)
        ScrollWindow(window, current - next, 0, nullptr, nullptr);
    else
        ScrollWindow(window, 0, current - next, nullptr, nullptr);
    SetScrollPos(window, bar, next, TRUE);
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
