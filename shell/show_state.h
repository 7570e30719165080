// SPDX-License-Identifier: MIT
// The show's own state in one record: the slide list and the position in it,
// the picture on show and its names, the stop request, the picture's extent
// for scrolling and the requests held during a load. Starting a show again is
// one assignment (ResetShowState).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "dib/load.h"
#include "platform/win16.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"

// The views beside the plain show.
struct ViewState {
    bool fitted = false;      // Z: a picture larger than the room for it is scaled down to fit
    bool fullScreen = false;  // F, F11: the window covers the screen, the picture centred on black
    HBITMAP fittedBitmap = 0; // the picture on show scaled down; 0 while it is shown at full size
    int fittedPercent = 0;    // that scale, 1..99, for the title
    bool paceShown = false;   // the title tells of a new pace until PACE_NOTE_TIMER_ID
};

// Numbered mode's names: the base and the base behind each digit 0..9, for
// each of five extensions.
constexpr int NUMBERED_CANDIDATES = 55;

struct ShowState {
    // ---- The slide list ----
    int16_t listMode = 0;     // 1: every argument is a picture; 0: numbered names of one base
    int16_t slideCount = 0;   // slides in the show: 0..INT16_MAX
    int16_t slideIndex = 0;   // the slide on show: 0..slideCount (slideCount: past the last)
    // Numbered mode: the candidates (0..NUMBERED_CANDIDATES - 1) that exist,
    // in order; the first slideCount are used.
    int8_t foundCandidates[NUMBERED_CANDIDATES] = {};
    // The program's name and the names of the show behind it (the options
    // taken out, each folder replaced by its pictures), null-terminated: what
    // programArgs points into, and what SelectSlide reads at every selection.
    std::vector<char*> showWords;
    // The names of the pictures the folders stand for, which showWords
    // points into (a deque never moves what it holds).
    std::deque<std::string> folderPictures;
    int programArgCount = 0;       // showWords less its null: the program's name included
    char** programArgs = nullptr;  // showWords.data() during a show

    // ---- The picture on show and its names ----
    // What the last load made; every load gets it (LoadContext::image), and
    // ReleaseCurrentImage empties it.
    CurrentImageRecord CurrentImage;
    // The picture's name as the title and the choice of loader take it: the
    // slide list writes it, the loader choice upper-cases it.
    char currentFileName[CURRENT_FILE_NAME_SIZE] = {};
    // The same name as the user gave it, kept by the loader choice before it
    // upper-cases currentFileName: the name every loader opens, so that the
    // file opened is the one the user named, whatever its case.
    char fileNameToOpen[CURRENT_FILE_NAME_SIZE] = {};
    LoadFailure loadFailure = LoadFailure::None;  // why the last load made no picture
    // What every load calls back; a test may slow the pump down.
    LoadHostRecord loadHost{FitWindowToImage, PumpPendingMessage};

    // ---- The load under way ----
    int16_t abortRequested = 0;  // 1 once Escape or Q asked the load under way to stop
    // The slide timer is stopped by the user: a left click, or scrolling that
    // moved the picture. The title says so; a left click or a step resumes.
    bool showPaused = false;
    DWORD slideIntervalMs = 10000;  // each picture's time: SLIDE_INTERVAL_MIN_MS..SLIDE_INTERVAL_MAX_MS
    ViewState views;
    // Loads running now: 0, or 1 while a loader pumps messages (never more,
    // since requests that would start another are held).
    int loadDepth = 0;
    // Requests that arrived during a load, one of each kind, in the order
    // they came; posted again once the load has returned.
    std::vector<MSG> deferredRequests;
    bool quitTaken = false;  // the pump took a WM_QUIT during a load
    int quitCode = 0;        // its exit code, posted again with it

    // ---- Fitting and scrolling ----
    int16_t imageLastX = 0;       // the picture's last column (width - 1, at most 32767)
    int16_t imageLastY = 0;       // its last row
    int16_t scrollRangeBusy = 0;  // 1 while UpdateScrollRanges runs (it is re-entered by WM_SIZE)
};

extern ShowState Show;
