#include "pcx/pcx.h"
#include "dib/dib.h"
// Not yet decoded: a PCX name is a turn without a picture.
int16_t LoadPcx(HWND) { ReleaseCurrentImage(); return 0; }
