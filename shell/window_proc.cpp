// SPDX-License-Identifier: MIT
// The viewer window: slide timer, stepping, pausing, quitting, palette
// realisation, painting, the choice of a loader and the message pump that
// long decodes call between rows.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "gif/gif.h"
#include "jpeg/jpeg.h"
#include "pcx/pcx.h"
#include "platform/platform.h"
#include "png/png.h"
#include "shell/shell.h"
#include "tga/tga.h"

int16_t abortRequested = 0;
bool showPaused = false;
DWORD slideIntervalMs = SLIDE_INTERVAL_MS;

namespace {

// A load can dispatch messages (the TGA decoder pumps one per row). Requests
// that would select another picture or end the show are held back until the
// loader has returned, so no load nests and the picture being built is never
// released under it; a quit message the pump took is given back the same way.
// Each kind of request (a message, and for keys what the key does) is held
// once, where the first of its kind arrived: ten timer ticks or a burst of
// clicks during a long load make one step, the list stays a handful long
// however long the load takes, and a request to end the show is never pushed
// out by others.
int loadDepth = 0;
std::vector<MSG> deferredRequests;
bool quitTaken = false;
int quitCode = 0;

// Keys beside Escape and the mouse, for people who expect them: Space and N step
// forward as a left double click does, Backspace and P back as a right
// click, Q ends the show as Escape.
enum class KeyAction { None, Forward, Back, End };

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

// The keys of the views: each changes what the picture on show is drawn
// from, so none may run while a load or a scale is under way.
bool IsViewKey(WPARAM key) { return key == 'Z' || key == 'F' || key == VK_F11; }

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

void HoldRequest(const MSG& request) {
    // Each view key is a kind of its own: Z twice is not F.
    auto sameKind = [](WPARAM a, WPARAM b) {
        return ShowKeyAction(a) == ShowKeyAction(b) && (IsViewKey(a) || IsViewKey(b) ? a == b : true);
    };
    for (const MSG& m : deferredRequests)
        if (m.hwnd == request.hwnd && m.message == request.message &&
            (m.message != WM_KEYDOWN || sameKind(m.wParam, request.wParam)))
            return;
    deferredRequests.push_back(request);
}

// The file's own name: what follows the last directory separator.
const char* OwnName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// A turn without a picture: nothing of the previous picture stays on screen,
// and the title names the file, as after a file whose header was read.
void ShowNoPicture(HWND window) {
    UpdateTitle(window);
    InvalidateRect(window, nullptr, TRUE);
}

void SetPaused(HWND window, bool paused) {
    if (showPaused == paused) return;
    showPaused = paused;
    UpdateTitle(window);
}

// A fresh interval for the picture on show; a paused show goes on.
void StartSlideTimer(HWND window) {
    SetTimer(window, SLIDE_TIMER_ID, slideIntervalMs, nullptr);
    SetPaused(window, false);
}

void PauseShow(HWND window) {
    KillTimer(window, SLIDE_TIMER_ID);
    SetPaused(window, true);
}

void InvalidateWhole(HWND window, BOOL erase) { InvalidateRect(window, nullptr, erase); }

// A picture without a palette (16 or 32 bits) has nothing to realise.
LRESULT RealizeForeground(HWND window) {
    if (!CurrentImage.imagePresent || !CurrentImage.palette) return 0;
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, CurrentImage.palette, FALSE);
    UINT n = RealizePalette(dc);
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(window, dc);
    if (n == 0) return 0;
    InvalidateWhole(window, TRUE);
    return 1;
}

void RealizeBackground(HWND window, WPARAM changedBy) {
    if (changedBy == window || !CurrentImage.imagePresent || !CurrentImage.palette) return;
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, CurrentImage.palette, FALSE);
    if (RealizePalette(dc)) UpdateColors(dc);
    SelectPalette(dc, previous, FALSE);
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

void StepForwardOnDoubleClick(HWND window);
void StepBack(HWND window);

void PostHeldRequests();

// A view changes as a load does, and may look at messages while it scales
// the picture: what would change the show waits until it is done.
void ChangeView(HWND window, void (*change)(HWND)) {
    if (loadDepth == 0) abortRequested = 0;
    ++loadDepth;
    change(window);
    --loadDepth;
    if (loadDepth == 0) PostHeldRequests();
}

// + and -: the new pace counts from the key press when the show runs; a
// paused show stays paused.
void Pace(HWND window, int direction) {
    ChangePace(window, direction);
    if (!showPaused) StartSlideTimer(window);
}

void HandleKeyDown(HWND window, WPARAM key) {
    switch (ShowKeyAction(key)) {
    case KeyAction::End: DestroyWindow(window); return;
    case KeyAction::Forward: StepForwardOnDoubleClick(window); return;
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

void StepForwardOnTimer(HWND window) {
    ++slideIndex;
    KillTimer(window, SLIDE_TIMER_ID);
    if (slideIndex < slideCount) {
        SelectSlide(window, slideIndex);
        StartSlideTimer(window);
        InvalidateWhole(window, FALSE);
    } else {
        DestroyWindow(window);
    }
}

void StepForwardOnDoubleClick(HWND window) {
    ++slideIndex;
    if (slideIndex >= slideCount) {
        DestroyWindow(window);
    } else {
        SelectSlide(window, slideIndex);
        InvalidateWhole(window, FALSE);
        StartSlideTimer(window);
    }
}

void StepBack(HWND window) {
    KillTimer(window, SLIDE_TIMER_ID);
    if (slideIndex > 0) {
        --slideIndex;
        SelectSlide(window, slideIndex);
        InvalidateWhole(window, FALSE);
    }
    StartSlideTimer(window);
}

}  // namespace

ImageFormat FormatCode() {
    AnsiUpper(currentFileName);
    // Anywhere in the file's own name, so X.GIF.BMP is a GIF; a folder's name
    // (HOLIDAY.GIFS/) has no say.
    const char* name = OwnName(currentFileName);
    if (std::strstr(name, ".GIF")) return FORMAT_GIF;
    if (std::strstr(name, ".PCX")) return FORMAT_PCX;
    if (std::strstr(name, ".TGA")) return FORMAT_TGA;
    if (std::strstr(name, ".PNG")) return FORMAT_PNG;
    if (std::strstr(name, ".JPG") || std::strstr(name, ".JPEG")) return FORMAT_JPEG;
    return FORMAT_BMP;
}

namespace {

// Carries out, in their order, what arrived during a load or a scale: back
// into the queue, so that each runs from the message loop like any other
// message.
void PostHeldRequests() {
    std::vector<MSG> held;
    held.swap(deferredRequests);
    for (const MSG& m : held) PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    if (quitTaken) {
        quitTaken = false;
        PostQuitMessage(quitCode);
    }
}

}  // namespace

int16_t LoadChosenFile(HWND window) {
    // The title and the choice of loader take the upper-cased name, the open
    // the name as the user gave it.
    std::memcpy(fileNameToOpen, currentFileName, sizeof fileNameToOpen);
    // An Escape that stopped an earlier load asks nothing of this one, nor
    // does its reason for failing.
    if (loadDepth == 0) abortRequested = 0;
    loadFailure = LoadFailure::None;
    // The scaled copy belongs to the picture the loader is about to release.
    ReleaseFittedPicture();
    int16_t result;
    ++loadDepth;
    switch (FormatCode()) {
    case FORMAT_GIF: result = LoadGif(window); break;
    case FORMAT_PCX: result = LoadPcx(window); break;
    case FORMAT_TGA: result = LoadTga(window); break;
    case FORMAT_PNG: result = LoadPng(window); break;
    case FORMAT_JPEG: result = LoadJpeg(window); break;
    default: result = LoadBmp(window); break;
    }
    --loadDepth;
    if (result) {
        InvalidateWhole(window, FALSE);
    } else {
        CurrentImage.imagePresent = 0;
        ShowNoPicture(window);
    }

    if (loadDepth == 0) PostHeldRequests();
    return result;
}

int16_t LoadCurrentFile(HWND window, WPARAM command) {
    if (command != CMD_LOAD_CURRENT) return 1;
    if (!LoadChosenFile(window)) SayWhyNoPicture(loadFailure);
    return 1;
}

void SayWhyNoPicture(LoadFailure why) {
    if (fileNameToOpen[0] == '\0') {
        std::fprintf(stderr, "vistrel: a name of more than %d characters cannot be opened\n", CURRENT_FILE_NAME_SIZE - 1);
        return;
    }
    const char* reason = "not a picture Vistrel reads";
    OFSTRUCT of;
    if (OpenFile(fileNameToOpen, &of, OF_EXIST) == HFILE_ERROR) {
        reason = of.nErrCode == ERROR_FILE_NOT_FOUND  ? "not found"
                 : of.nErrCode == ERROR_ACCESS_DENIED ? "not a regular file"
                                                      : "cannot be opened for reading";
    } else if (why == LoadFailure::CutShort) {
        reason = "cut short";
    } else if (why == LoadFailure::OutOfMemory) {
        reason = "out of memory";
    }
    std::fprintf(stderr, "vistrel: %s: %s\n", fileNameToOpen, reason);
}

void PaintCurrentImage(HDC dc, int h, int v) {
    SetWindowOrg(dc, h, v);
    SetBkMode(dc, TRANSPARENT);
    if (!CurrentImage.imagePresent) return;
    HPALETTE previous = 0;
    if (CurrentImage.palette) {
        previous = SelectPalette(dc, CurrentImage.palette, FALSE);
        RealizePalette(dc);
    }
    if (CurrentImage.deviceBitmap && !CurrentImage.bitmapFailed) BlitBitmap(dc, ShownBitmap());
    if (CurrentImage.palette) SelectPalette(dc, previous, FALSE);
}

int16_t PumpPendingMessage() {
    MSG msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitTaken = true;
            quitCode = msg.wParam;
        } else if (msg.message != WM_PAINT) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return abortRequested;
}

LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (loadDepth > 0 && WouldChangeShow(message, wParam)) {
        HoldRequest(MSG{window, message, wParam, lParam, 0, {0, 0}});
        return message == WM_COMMAND ? 1 : 0;
    }
    switch (message) {
    case WM_CREATE:
        SelectSlide(window, slideIndex);
        StartSlideTimer(window);
        return 0;
    case WM_DESTROY:
        ReleaseFittedPicture();
        ReleaseCurrentImage();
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
        if (wParam == VK_ESCAPE || wParam == 'q') abortRequested = 1;
        return 0;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
        return 0;
    case WM_COMMAND:
        return LoadCurrentFile(window, wParam);
    case WM_TIMER:
        if (wParam == PACE_NOTE_TIMER_ID) {
            EndPaceNote(window);
        } else {
            StepForwardOnTimer(window);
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
        if (showPaused)
            StartSlideTimer(window);
        else
            PauseShow(window);
        return 0;
    case WM_DISPLAYCHANGE:
        // The screen (or the frame round the window) changed: the picture
        // may now fit, or want room for a bar, where it did not before.
        if (CurrentImage.headerBlock) SizeWindowToImage(window);
        return 0;
    case WM_LBUTTONDBLCLK:
        StepForwardOnDoubleClick(window);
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

void ResetShowState() {
    ReleaseFittedPicture();
    Views = ViewState{};
    slideIntervalMs = SLIDE_INTERVAL_MS;
    ReleaseCurrentImage();
    CurrentImage = CurrentImageRecord{};
    std::memset(currentFileName, 0, sizeof currentFileName);
    std::memset(fileNameToOpen, 0, sizeof fileNameToOpen);
    listMode = 0;
    slideCount = 0;
    slideIndex = 0;
    std::memset(foundCandidates, 0, sizeof foundCandidates);
    programArgCount = 0;
    programArgs = nullptr;
    abortRequested = 0;
    showPaused = false;
    imageLastX = 0;
    imageLastY = 0;
    scrollRangeBusy = 0;
    loadDepth = 0;
    deferredRequests.clear();
    quitTaken = false;
    quitCode = 0;
}
