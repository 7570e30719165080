// What every load shares beyond the packed DIB: the name of the file, the
// two calls back into the program that shows the picture, and the read
// buffer's count.
#pragma once

#include <cstdint>

#include "platform/win16.h"

// Sized for the longest path this platform takes; a longer name is a picture
// that cannot be loaded (the name is left empty).
constexpr int CURRENT_FILE_NAME_SIZE = 4096;
// The picture's name as the title and the choice of loader take it: the
// loader choice upper-cases it.
extern char currentFileName[CURRENT_FILE_NAME_SIZE];
// The same name as the user gave it, kept by the loader choice before it
// upper-cases currentFileName: the name every loader opens, so that the file
// opened is the one the user named, whatever its case.
extern char fileNameToOpen[CURRENT_FILE_NAME_SIZE];

// What a load asks of the program that shows the picture. The shell fills it
// in at start-up, and tools and tests that load pictures do so through the
// same helper (FillLoadHost); a load calls a field that is left null as if
// it did nothing.
struct LoadHostRecord {
    // Titles the window after currentFileName and sizes it to CurrentImage.
    void (*fitWindowToImage)(HWND window) = nullptr;
    // Handles one waiting message, if any; nonzero once the user has asked
    // for the load to stop.
    int16_t (*pumpPendingMessage)() = nullptr;
};
extern LoadHostRecord LoadHost;

void HostFitWindowToImage(HWND window);
int16_t HostPumpPendingMessage();

// Bytes of a loader's 32 KB read buffer not yet handed out. One variable
// serves the GIF and the PCX byte readers; each loader sets it to 0 before
// its first read.
extern uint16_t readBufferLeft;
