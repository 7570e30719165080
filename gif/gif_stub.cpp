#include "gif/gif.h"
#include "dib/dib.h"
// Not yet decoded: a GIF name is a turn without a picture.
int16_t LoadGif(HWND) { ReleaseCurrentImage(); return 0; }
