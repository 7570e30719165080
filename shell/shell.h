// SPDX-License-Identifier: MIT
// The slide-show shell as tools and tests see it: the program entry, the
// viewer's class, window and window procedure, the loader choice and the
// window's fitting to a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dib/load.h"
#include "platform/win16.h"

// The one WM_COMMAND the window acts on: load currentFileName. Every step of
// the show sends it; any other command is ignored. The value only has to
// differ from the commands a menu or a control would send; there are none.
constexpr WPARAM CMD_LOAD_CURRENT = 1005;
constexpr UINT SLIDE_TIMER_ID = 0;  // steps the show on
constexpr DWORD SLIDE_INTERVAL_MS = 10000;  // how long a picture stays before the next, unless -d says otherwise
// The times -d and + and - may set, and the step of + and -.
constexpr DWORD SLIDE_INTERVAL_MIN_MS = 100;
constexpr DWORD SLIDE_INTERVAL_MAX_MS = 3600000;
constexpr DWORD SLIDE_INTERVAL_STEP_MS = 1000;
constexpr UINT PACE_NOTE_TIMER_ID = 1;  // ends the title's word on a new pace

// The codes of FormatCode, one a loader. The values are the ones the format
// list has always had; 2 was never given to a format.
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

// Folders on the command line. A picture file is one whose own name ends in
// the extension of a format the loaders read (.bmp .dib .gif .pcx .tga .png
// .jpg .jpeg, any case); a folder's pictures are its picture files, hidden
// ones and subfolders left out, in natural name order (NaturalNameLess),
// each named as the folder followed by '/' and the file's own name.
bool IsPictureFileName(const std::string& name);
bool NaturalNameLess(const std::string& a, const std::string& b);
std::vector<std::string> PicturesInFolder(const std::string& folder);

// Program entry: the command line arrives already split into words. Says
// on stderr what it did not do; gives the exit status.
int16_t VistrelMain(HINSTANCE instance, int argc, char** argv, int cmdShow);
// Makes slide index of the list currentFileName and loads it.
void SelectSlide(HWND window, int16_t index);
// The viewer's class (double clicks, arrow cursor, black background) under
// className with proc, and its window: WS_OVERLAPPEDWINDOW at (0, 0), half
// the screen each way, titled "Vistrel".
ATOM RegisterViewerClass(HINSTANCE instance, WNDPROCPTR proc, const char* className);
HWND CreateViewerWindow(HINSTANCE instance, const char* className);
// The viewer's window procedure.
LRESULT ViewerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The viewer's window procedure, but creation loads nothing: for tools that
// load their own files into the viewer's window.
LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The format of a file from the extension anywhere in its own name (what
// follows the last directory separator), in any case. Reads the name only.
ImageFormat FormatCode(const char* name);
// Upper-cases Show.currentFileName (the title shows it so), runs the loader
// FormatCode picks for it on a context of the show's record (RunLoader) and
// handles its result as the command handler does; returns the loader's
// result, 1 or 0, and leaves its reason in Show.loadFailure.
int16_t LoadChosenFile(HWND window);

// Scales the picture down first when the fitted view asks for it, then fits
// the window to what is shown.
void FitWindowToImage(HWND window);
// The title of a picture's window: its name after the last directory or
// drive separator.
const char* TitleOf(const char* name);
