// SPDX-License-Identifier: MIT
// The viewer on the desktop: a word of usage when asked, the SDL2 display,
// then the program entry.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "shell/shell.h"


namespace {

constexpr const char* USAGE =
    "usage: vistrel PICTURE...      show the pictures, in the order given\n"
    "       vistrel BASENAME        show those of BASENAME.bmp, 0BASENAME.bmp ... 9BASENAME.bmp,\n"
    "                               then the same for .dib, .gif, .pcx and .tga, that exist\n"
    "       vistrel --help | -h     this text\n"
    "       vistrel --version       the version\n"
    "\n"
    "When the first name has a '.' as its fourth character from the end, every name is a\n"
    "picture; otherwise it is a base name. Each picture is shown for 10 seconds in a window\n"
    "sized to it; the show ends after the last one. A display is needed.\n"
    "\n"
    "  left double click, Space, N     next picture (ends the show after the last)\n"
    "  right click, Backspace, P       previous picture\n"
    "  left click                      pauses the show\n"
    "  right double click, Escape, Q   ends the show\n"
    "  arrow keys, mouse wheel         scroll a picture larger than the window\n"
    "  Shift + wheel, sideways wheel   scroll sideways\n"
    "  Page Up / Page Down             scroll up / down by half the window\n"
    "  Home / End                      scroll left / right by half the window\n"
    "  scroll bars                     as usual; any scrolling pauses the show\n"
    "\n"
    "Formats: BMP and DIB (Windows and OS/2; 1 to 32 bits, uncompressed, bit fields, RLE8,\n"
    "RLE4), GIF (the first image), PCX (8-bit, 1-bit, 16-colour and 24-bit) and TGA.\n";

}  // namespace

int main(int argc, char** argv) {
    // Asked for by the first word only: any other word is a picture or a
    // base name, as a file may be called anything.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("vistrel %s\n", VISTREL_VERSION);
        return 0;
    }
#ifdef VISTREL_HAVE_SDL2
    platform::InstallSdlDisplay();
#endif
    platform::UseDisplay(platform::DisplayKind::Sdl2);
    constexpr HINSTANCE INSTANCE = 1;
    VistrelMain(INSTANCE, argc, argv, SW_SHOWNORMAL);
    return 0;
}
