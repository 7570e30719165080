// SPDX-License-Identifier: MIT
// The viewer on the desktop: the SDL2 display, then the program entry, which
// reads the command line.
#include "platform/platform.h"
#include "platform/stage_marks.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    platform::MarkStage("main");
#ifdef VISTREL_HAVE_SDL2
    platform::InstallSdlDisplay();
#endif
    platform::UseDisplay(platform::DisplayKind::Sdl2);
    constexpr HINSTANCE INSTANCE = 1;
    return VistrelMain(INSTANCE, argc, argv, SW_SHOWNORMAL);
}
