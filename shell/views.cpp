// SPDX-License-Identifier: MIT
// The views beside the plain show and its pace: the fitted view (Z), which
// shows a picture larger than the room for it scaled down to fit; full
// screen (F, F11), the picture centred on black; + and -, a second more or
// less for each picture; and the title that tells of them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

namespace {

// How long the title tells of a new pace.
constexpr DWORD PACE_NOTE_MS = 2000;

// A band of the scale takes about this many pixels of the picture, a few
// milliseconds' work: between two, the window's messages are looked at.
constexpr uint64_t SCALE_BAND_PIXELS = uint64_t{4} << 20;

// The room a picture has: in a window the largest window the screen holds
// (the frame counted), full screen the whole screen.
void RoomForPicture(HWND window, int* width, int* height) {
    if (Show.views.fullScreen) {
        RECT r;
        GetWindowRect(window, &r);
        *width = r.right - r.left;
        *height = r.bottom - r.top;
    } else {
        *width = GetSystemMetrics(SM_CXSCREEN);
        *height = GetSystemMetrics(SM_CYSCREEN);
    }
}

// The largest size of the picture's shape that fits the room, and its scale
// in percent (1 to 99: a picture scaled at all never says 100%).
void FittedSize(int width, int height, int roomW, int roomH, int* fitW, int* fitH, int* percent) {
    double scale;
    if (static_cast<int64_t>(width) * roomH <= static_cast<int64_t>(height) * roomW) {
        *fitH = roomH;
        *fitW = static_cast<int>(std::max<int64_t>(1, (static_cast<int64_t>(width) * roomH + height / 2) / height));
        scale = static_cast<double>(roomH) / height;
    } else {
        *fitW = roomW;
        *fitH = static_cast<int>(std::max<int64_t>(1, (static_cast<int64_t>(height) * roomW + width / 2) / width));
        scale = static_cast<double>(roomW) / width;
    }
    *percent = std::clamp(static_cast<int>(scale * 100 + 0.5), 1, 99);
}

// Scales the device bitmap into a new one of width x height, a band of rows
// at a time with a look at the messages between bands; 0 when memory or a
// handle is refused, or Escape asked the show to stop (the picture is then
// shown at full size for the moment the window has left).
HBITMAP ScaleDown(HBITMAP picture, int pictureW, int pictureH, int width, int height) {
    HBITMAP scaled = CreateCompatibleBitmap(0, width, height);
    if (!scaled) return 0;
    HDC from = CreateCompatibleDC(0);
    HGDIOBJ fromBefore = from ? SelectObject(from, picture) : 0;
    const uint64_t pixelsPerRow = static_cast<uint64_t>(pictureW) * pictureH / static_cast<uint64_t>(height) + 1;
    const int bandRows = static_cast<int>(std::clamp<uint64_t>(SCALE_BAND_PIXELS / pixelsPerRow, 1, height));
    bool done = from != 0;
    for (int top = 0; done && top < height; top += bandRows) {
        // A DC a band: a clip only ever narrows.
        HDC to = CreateCompatibleDC(0);
        if (!to) {
            done = false;
            break;
        }
        HGDIOBJ toBefore = SelectObject(to, scaled);
        SetStretchBltMode(to, HALFTONE);
        IntersectClipRect(to, 0, top, width, top + bandRows);
        done = StretchBlt(to, 0, 0, width, height, from, 0, 0, pictureW, pictureH, SRCCOPY) != 0;
        SelectObject(to, toBefore);
        DeleteDC(to);
        if (done && top + bandRows < height) done = PumpPendingMessage() == 0;
    }
    if (from) {
        SelectObject(from, fromBefore);
        DeleteDC(from);
    }
    if (!done) {
        DeleteObject(scaled);
        return 0;
    }
    return scaled;
}

std::string PaceText(DWORD ms) {
    char text[32];
    if (ms % 1000 == 0) {
        std::snprintf(text, sizeof text, "%u s a picture", static_cast<unsigned>(ms / 1000));
    } else {
        std::snprintf(text, sizeof text, "%.3f", ms / 1000.0);
        std::string t = text;
        t.erase(t.find_last_not_of('0') + 1);
        return t + " s a picture";
    }
    return text;
}

}  // namespace

void ReleaseFittedPicture() {
    if (Show.views.fittedBitmap) DeleteObject(Show.views.fittedBitmap);
    Show.views.fittedBitmap = 0;
    Show.views.fittedPercent = 0;
}

void PrepareShownPicture(HWND window) {
    HBITMAP picture = Show.CurrentImage.deviceBitmap;
    BITMAP info{};
    int roomW = 0;
    int roomH = 0;
    if (Show.views.fitted && Show.CurrentImage.imagePresent && picture && !Show.CurrentImage.bitmapFailed)
        RoomForPicture(window, &roomW, &roomH);
    if (roomW <= 0 || roomH <= 0 || !GetObject(picture, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0 || (info.bmWidth <= roomW && info.bmHeight <= roomH)) {
        ReleaseFittedPicture();
        return;
    }
    int fitW = 0;
    int fitH = 0;
    int percent = 0;
    FittedSize(info.bmWidth, info.bmHeight, roomW, roomH, &fitW, &fitH, &percent);
    // A scaled copy is only ever of the picture on show (the next load
    // releases it first): one of the size wanted is kept.
    int haveW = 0;
    int haveH = 0;
    if (FittedPictureSize(&haveW, &haveH) && haveW == fitW && haveH == fitH) return;
    ReleaseFittedPicture();
    HBITMAP scaled = ScaleDown(picture, info.bmWidth, info.bmHeight, fitW, fitH);
    // The messages looked at while it ran may have ended the picture.
    if (scaled && Show.CurrentImage.deviceBitmap != picture) {
        DeleteObject(scaled);
        return;
    }
    Show.views.fittedBitmap = scaled;
    Show.views.fittedPercent = scaled ? percent : 0;
}

HBITMAP ShownBitmap() { return Show.views.fittedBitmap ? Show.views.fittedBitmap : Show.CurrentImage.deviceBitmap; }

bool FittedPictureSize(int* width, int* height) {
    BITMAP info{};
    if (!Show.views.fittedBitmap || !GetObject(Show.views.fittedBitmap, sizeof info, &info)) return false;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return true;
}

void PictureOffset(HWND window, int* x, int* y) {
    *x = 0;
    *y = 0;
    if (!Show.views.fullScreen) return;
    RECT client;
    GetClientRect(window, &client);
    *x = std::max(0, (client.right - (Show.imageLastX + 1)) / 2);
    *y = std::max(0, (client.bottom - (Show.imageLastY + 1)) / 2);
}

std::string ScaleWord() {
    return Show.views.fittedBitmap ? " - " + std::to_string(Show.views.fittedPercent) + "%" : std::string();
}

std::string PaceWord() { return Show.views.paceShown ? " - " + PaceText(Show.slideIntervalMs) : std::string(); }

void ToggleFittedView(HWND window) {
    Show.views.fitted = !Show.views.fitted;
    const bool wasFitted = Show.views.fittedBitmap != 0;
    PrepareShownPicture(window);
    if (!wasFitted && !Show.views.fittedBitmap) return;  // it fits, or it cannot be scaled: nothing changes
    FitWindowToShownPicture(window);
    if (Show.views.fittedBitmap) return;
    // Back at full size, centred where the fitted view was: on the picture's
    // centre.
    RECT client;
    GetClientRect(window, &client);
    SetScrollPos(window, SB_HORZ, std::max(0, (Show.imageLastX + 1 - client.right) / 2), TRUE);
    SetScrollPos(window, SB_VERT, std::max(0, (Show.imageLastY + 1 - client.bottom) / 2), TRUE);
    InvalidateRect(window, nullptr, TRUE);
}

void FitToNewRoom(HWND window) {
    if (!Show.views.fitted) return;
    PrepareShownPicture(window);
    FitWindowToShownPicture(window);
}

void ToggleFullScreen(HWND window) {
    Show.views.fullScreen = !Show.views.fullScreen;
    SetWindowLong(window, GWL_STYLE, static_cast<LONG>(Show.views.fullScreen ? WS_POPUP : WS_OVERLAPPEDWINDOW));
    // The room changed: a fitted picture is scaled again for it.
    if (Show.views.fitted) PrepareShownPicture(window);
    FitWindowToShownPicture(window);
}

void ChangePace(HWND window, int direction) {
    const int64_t next = static_cast<int64_t>(Show.slideIntervalMs) + direction * int64_t{SLIDE_INTERVAL_STEP_MS};
    Show.slideIntervalMs = static_cast<DWORD>(std::clamp<int64_t>(next, SLIDE_INTERVAL_MIN_MS, SLIDE_INTERVAL_MAX_MS));
    Show.views.paceShown = true;
    UpdateTitle(window);
    SetTimer(window, PACE_NOTE_TIMER_ID, PACE_NOTE_MS, nullptr);
}

void EndPaceNote(HWND window) {
    KillTimer(window, PACE_NOTE_TIMER_ID);
    Show.views.paceShown = false;
    UpdateTitle(window);
}
