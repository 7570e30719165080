// SPDX-License-Identifier: MIT
// The viewer on the desktop: the desktop's display (X11 or SDL2), then the
// program entry, which reads the command line.
#include "platform/platform.h"
#include "platform/stage_marks.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    platform::MarkStage("main");
#ifdef VISTREL_HAVE_DESKTOP
    platform::InstallDesktopDisplay();
#endif
    platform::UseDisplay(platform::DisplayKind::Desktop);
    constexpr HINSTANCE INSTANCE = 1;
    return VistrelMain(INSTANCE, argc, argv, SW_SHOWNORMAL);
}
