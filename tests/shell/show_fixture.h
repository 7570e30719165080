// SPDX-License-Identifier: MIT
// A show on the headless display: the viewer's class and window made as the
// program entry makes them, with the slides given.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

// A w x h BMP at 8 bits whose every pixel is colour 1 = (r, g, b).
Bytes SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b);

class ShowWindowTest : public ShowTest {
protected:
    void TearDown() override;
    // List mode with these names; creates the window (which loads slide 0).
    HWND StartShow(const std::vector<std::string>& names);
    // Dispatches everything pending now, paint included, without moving
    // the clock.
    void Pump();
    std::string Title();
    RECT Client();
    bool TimerRuns();  // the slide timer fires after 10 s

    HWND window = 0;
    std::vector<std::string> args;
    std::vector<char*> argv;
};

}  // namespace testsupport
