// SPDX-License-Identifier: MIT
// The slide-show shell: start-up and slide list, the window procedure and
// the loader choice, fitting and scrolling.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

// The one WM_COMMAND the window acts on: load currentFileName. Every step of
// the show sends it; any other command is ignored.
constexpr WPARAM CMD_LOAD_CURRENT = 1005;
constexpr UINT SLIDE_TIMER_ID = 0;  // the window's only timer
constexpr UINT SLIDE_INTERVAL_MS = 10000;  // how long a picture stays before the next
// Numbered mode's names: the base and the base behind each digit 0..9, for
// each of five extensions.
constexpr int NUMBERED_CANDIDATES = 55;

// The codes of FormatCode, one a loader; no format has code 2.
enum ImageFormat : int16_t {
    FORMAT_BMP = 0,  // BMP and DIB, and any name without another format's extension
    FORMAT_GIF = 1,
    FORMAT_TGA = 3,
    FORMAT_PCX = 4,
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
int16_t LoadCurrentFile(HWND window, WPARAM command);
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
void FitWindowToImage(HWND window);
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
// "NAME", "NAME - paused".
void UpdateTitle(HWND window);
void UpdateScrollRanges(HWND window);
void GetFullClientRect(HWND window, RECT* r);
// True when the step moved the picture.
bool ScrollStep(HWND window, int bar, WPARAM code, LPARAM lParam);
void MapScrollKey(HWND window, UINT message, WPARAM key);

// Puts every global of the shell and the picture on show back to its start
// value (tests run many shows in one process). Releases the current image.
void ResetShowState();
