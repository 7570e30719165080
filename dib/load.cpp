// The state every load shares: the file's names, the calls back into the
// program that shows the picture, the read buffer's count.
#include "dib/load.h"

char currentFileName[CURRENT_FILE_NAME_SIZE];
char fileNameToOpen[CURRENT_FILE_NAME_SIZE];
LoadHostRecord LoadHost;
uint16_t readBufferLeft = 0;

void HostFitWindowToImage(HWND window) {
    if (LoadHost.fitWindowToImage) LoadHost.fitWindowToImage(window);
}

int16_t HostPumpPendingMessage() { return LoadHost.pumpPendingMessage ? LoadHost.pumpPendingMessage() : 0; }
