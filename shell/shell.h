// SPDX-License-Identifier: MIT
// The slide-show shell: start-up and slide list, the window procedure and
// the loader choice, fitting and scrolling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dib/load.h"
#include "platform/win16.h"

// The one WM_COMMAND the window acts on: load currentFileName. Every step of
// the show sends it; any other command is ignored.
constexpr WPARAM CMD_LOAD_CURRENT = 1005;
constexpr UINT SLIDE_TIMER_ID = 0;  // steps the show on
constexpr DWORD SLIDE_INTERVAL_MS = 10000;  // how long a picture stays before the next, unless -d says otherwise
// The times -d and + and - may set, and the step of + and -.
constexpr DWORD SLIDE_INTERVAL_MIN_MS = 100;
constexpr DWORD SLIDE_INTERVAL_MAX_MS = 3600000;
constexpr DWORD SLIDE_INTERVAL_STEP_MS = 1000;
// Numbered mode's names: the base and the base behind each digit 0..9, for
// each of five extensions.
constexpr int NUMBERED_CANDIDATES = 55;

// The codes of FormatCode, one a loader; no format has code 2.
enum ImageFormat : int16_t {
    FORMAT_BMP = 0,  // BMP and DIB, and any name without another format's extension
    FORMAT_GIF = 1,
    FORMAT_TGA = 3,
    FORMAT_PCX = 4,
    FORMAT_PNG = 5,
    FORMAT_JPEG = 6,
};

// The program's exit status: every show ends with 0, whatever its pictures
// were; 1 when there was nothing to show it with or nothing found to show;
// 2 for a command line the viewer does not understand.
constexpr int16_t EXIT_SHOWN = 0;
constexpr int16_t EXIT_NOTHING_SHOWN = 1;
constexpr int16_t EXIT_USAGE_ERROR = 2;

// Start-up and slide list.
extern int16_t listMode;
extern int16_t slideCount;
extern int16_t slideIndex;
extern int8_t foundCandidates[NUMBERED_CANDIDATES];
extern int programArgCount;   // arguments, the program's name included
extern char** programArgs;

// Folders on the command line. A picture file is one whose own name ends in
// the extension of a format the loaders read (.bmp .dib .gif .pcx .tga .png
// .jpg .jpeg, any case); a folder's pictures are its picture files, hidden
// ones and subfolders left out, in natural name order (NaturalNameLess),
// each named as the folder followed by '/' and the file's own name.
bool IsFolder(const char* name);
bool IsPictureFileName(const std::string& name);
bool NaturalNameLess(const std::string& a, const std::string& b);
std::vector<std::string> PicturesInFolder(const std::string& folder);

// Fills LoadHost with the shell's FitWindowToImage and PumpPendingMessage:
// VistrelMain does so first, and so does every tool or test that loads
// pictures.
void FillLoadHost();
// Program entry: the command line arrives already split into words. Says
// on stderr what it did not do; gives the exit status.
int16_t VistrelMain(HINSTANCE instance, HINSTANCE previous, int argc, char** argv, int cmdShow);
void SelectSlide(HWND window, int16_t index);
// The viewer's class (double clicks, arrow cursor, black background) under
// className with proc, and its window: WS_OVERLAPPEDWINDOW at (0, 0), half
// the screen each way, titled "Vistrel".
ATOM RegisterViewerClass(HINSTANCE instance, WNDPROCPTR proc, const char* className);
HWND CreateViewerWindow(HINSTANCE instance, const char* className);
// The viewer's window procedure, but creation loads nothing: for tools that
// load their own files into the viewer's window.
LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void BuildNumberedName(int j);
int16_t ProbeNumberedNames();

// Window procedure and loader choice.
extern int16_t abortRequested;
// The slide timer is stopped by the user: a left click, or scrolling that
// moved the picture. The title says so; a left click or a step resumes.
extern bool showPaused;
LRESULT WNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Loads currentFileName; a turn without a picture is said on stderr.
int16_t LoadCurrentFile(HWND window, WPARAM command);
// One line on stderr: the file of a turn without a picture, and why.
void SayWhyNoPicture(LoadFailure why);
// Picks the loader for currentFileName, runs it and handles its result as
// the command handler does; returns the loader's result.
int16_t LoadChosenFile(HWND window);
// Upper-cases currentFileName in place and picks the format from the
// extension anywhere in the file's own name.
ImageFormat FormatCode();
void PaintCurrentImage(HDC dc, int h, int v);
int16_t PumpPendingMessage();

// Fitting and scrolling.
extern int16_t imageLastX;
extern int16_t imageLastY;
extern int16_t scrollRangeBusy;
// Scales the picture down first when the fitted view asks for it, then fits
// the window to what is shown.
void FitWindowToImage(HWND window);
// Title, size and scroll ranges for the picture as it is shown now.
void FitWindowToShownPicture(HWND window);
// The window sized to the picture last fitted, as it would be fitted again
// now: for a screen that changed under it.
void SizeWindowToImage(HWND window);
// The client area asked for a picture of width x height on the screen
// there is: the picture's size, and where one side gets a scroll bar and
// the screen has room, the bar's size beside it.
void FittedClientSize(int width, int height, int* cx, int* cy);
// The title of a picture's window: its name after the last directory or
// drive separator.
const char* TitleOf(const char* name);
// Titles the window after currentFileName and the show's state:
// "NAME", "NAME - paused", "NAME - 48% - paused".
void UpdateTitle(HWND window);
void UpdateScrollRanges(HWND window);
void GetFullClientRect(HWND window, RECT* r);
// True when the step moved the picture.
bool ScrollStep(HWND window, int bar, WPARAM code, LPARAM lParam);
void MapScrollKey(HWND window, UINT message, WPARAM key);

// The views and the pace.
constexpr UINT PACE_NOTE_TIMER_ID = 1;  // ends the title's word on a new pace
extern DWORD slideIntervalMs;  // each picture's time: SLIDE_INTERVAL_MIN_MS..SLIDE_INTERVAL_MAX_MS
struct ViewState {
    bool fitted = false;      // Z: a picture larger than the room for it is scaled down to fit
    bool fullScreen = false;  // F, F11: the window covers the screen, the picture centred on black
    HBITMAP fittedBitmap = 0; // the picture on show scaled down; 0 while it is shown at full size
    int fittedPercent = 0;    // that scale, 1..99, for the title
    bool paceShown = false;   // the title tells of a new pace until PACE_NOTE_TIMER_ID
};
extern ViewState Views;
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
void ChangePace(HWND window, int direction);  // +1 or -1 step
void EndPaceNote(HWND window);

// Puts every global of the shell and the picture on show back to its start
// value (tests run many shows in one process). Releases the current image.
void ResetShowState();
