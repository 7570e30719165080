// SPDX-License-Identifier: MIT
// What the shell's files share among themselves: the slide list's names,
// the held requests and the message pump of a load, painting, and the
// scroll ranges and steps.
#pragma once

#include <cstdint>
#include <string>

#include "dib/load.h"
#include "platform/win16.h"

// ---- Names (load_choice.cpp) ----

// The file's own name: what follows the last directory separator ('/' and,
// on this platform too, '\\').
const char* OwnName(const char* path);

// ---- Folders (folders.cpp) ----

bool IsFolder(const char* name);

// ---- The slide list (startup.cpp) ----

// Candidate j of numbered mode into currentFileName.
void BuildNumberedName(int j);
// Fills Show.foundCandidates with the candidates that exist; their count.
int16_t ProbeNumberedNames();

// ---- Keys of the show (window_proc.cpp) ----

// Keys beside Escape and the mouse, for people who expect them: Space and N step
// forward as a left double click does, Backspace and P back as a right
// click, Q ends the show as Escape.
enum class KeyAction { None, Forward, Back, End };
KeyAction ShowKeyAction(WPARAM key);
// The keys of the views: each changes what the picture on show is drawn
// from, so none may run while a load or a scale is under way.
bool IsViewKey(WPARAM key);

// ---- The loader choice (load_choice.cpp) ----

// One line on stderr: the file of a turn without a picture, and why.
void SayWhyNoPicture(LoadFailure why);

// ---- Requests held during a load (held_requests.cpp) ----

// True, and the message kept, when a load is under way and the message would
// select another picture or end the show.
bool HoldDuringLoad(const MSG& message);
// Around every loader call and every change of view (which may look at
// messages while it scales the picture): the first clears an earlier load's
// stop request, the last posts, in their order, what was held meanwhile.
void BeginLoad();
void EndLoad();
// Handles one waiting message, if any (a WM_QUIT is kept for EndLoad);
// Show.abortRequested.
int16_t PumpPendingMessage();

// ---- Painting (window_proc.cpp) ----

// The picture on show, scrolled by (h, v), with its palette realised.
void PaintCurrentImage(HDC dc, int h, int v);

// ---- The views and the pace (views.cpp) ----

void ReleaseFittedPicture();
// Scales the picture on show down for the fitted view when it is on and the
// picture is larger than the room; looks at messages between bands of the
// scale (a load's rules hold: the caller counts as a load).
void PrepareShownPicture(HWND window);
HBITMAP ShownBitmap();  // the fitted bitmap, or the device bitmap
bool FittedPictureSize(int* width, int* height);  // false while shown at full size
// Where the picture's top-left corner sits in the client area before
// scrolling: the middle of the screen, full screen, for a picture smaller.
void PictureOffset(HWND window, int* x, int* y);
// The title's words on the views and the pace: " - 48%" while the picture
// is shown scaled down, " - 11 s a picture" for a moment after + or -;
// empty otherwise.
std::string ScaleWord();
std::string PaceWord();
void ToggleFittedView(HWND window);
void ToggleFullScreen(HWND window);
// The screen or the frame changed: a fitted picture is scaled for the room
// there is now, and the window fitted to it.
void FitToNewRoom(HWND window);
void ChangePace(HWND window, int direction);  // +1 or -1 step
void EndPaceNote(HWND window);

// ---- Fitting and scrolling (fitting.cpp) ----

// Title, size and scroll ranges for the picture as it is shown now.
void FitWindowToShownPicture(HWND window);
// The window sized to the picture last fitted, as it would be fitted again
// now: for a screen that changed under it.
void SizeWindowToImage(HWND window);
// The client area asked for a picture of width x height on the screen
// there is: the picture's size, and where one side gets a scroll bar and
// the screen has room, the bar's size beside it.
void FittedClientSize(int width, int height, int* cx, int* cy);
// Titles the window after currentFileName and the show's state:
// "NAME", "NAME - paused", "NAME - 48% - paused".
void UpdateTitle(HWND window);

void UpdateScrollRanges(HWND window);
// The client area with the room the scroll bars take given back.
void GetFullClientRect(HWND window, RECT* r);
// True when the step moved the picture.
bool ScrollStep(HWND window, int bar, WPARAM code, LPARAM lParam);
// An arrow, Page or Home/End key as the scroll request it stands for.
void MapScrollKey(HWND window, UINT message, WPARAM key);
