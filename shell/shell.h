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
#include "shell/formats.h"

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

// The program's exit status: every show ends with 0, whatever its pictures
// were; 1 when there was nothing to show it with or nothing found to show;
// 2 for a command line the viewer does not understand.
constexpr int16_t EXIT_SHOWN = 0;
constexpr int16_t EXIT_NOTHING_SHOWN = 1;
constexpr int16_t EXIT_USAGE_ERROR = 2;

// Folders on the command line. A folder's pictures are its picture files
// (IsPictureFileName) and its files without an extension whose first bytes
// are a picture, hidden ones and subfolders left out, in natural name order
// (NaturalNameLess), each named as the folder followed by '/' and the file's
// own name.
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

// Upper-cases Show.currentFileName (the title shows it so), runs the loader
// ChooseLoader picks for it on a context of the show's record (RunLoader) and
// handles its result as the command handler does; returns the loader's
// result, 1 or 0, and leaves its reason in Show.loadFailure.
int16_t LoadChosenFile(HWND window);

// Why a load of path gave no picture, in the words the viewer and
// vistrel-dump tell their user: "not found", "not a regular file", "cannot
// be opened for reading", "too many levels of links", "empty", "cut short",
// "out of memory" or "not a picture Vistrel reads". Looks at the file again
// for the first five; why is the loader's reason.
const char* WhyNoPicture(const char* path, LoadFailure why);
// The name as one line that can be read back: a control character or a
// backslash becomes a backslash escape (\n, \t, \r, \\ or \xHH); every
// other byte, UTF-8 included, stands as it is. Every name on stderr goes
// through it, so that no name can forge a line.
std::string EscapedName(const char* name);

// Scales the picture down first when the fitted view asks for it, then fits
// the window to what is shown.
void FitWindowToImage(HWND window);
// The title of a picture's window: its name after the last directory or
// drive separator.
const char* TitleOf(const char* name);
