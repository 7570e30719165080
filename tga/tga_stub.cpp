#include "tga/tga.h"
#include "dib/dib.h"
// Not yet decoded: a TGA name is a turn without a picture.
int16_t LoadTga(HWND) { ReleaseCurrentImage(); return 0; }
