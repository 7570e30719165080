// SPDX-License-Identifier: MIT
// Fitting the window to the picture, the scroll ranges and steps, the keys
// and the title.
#include <algorithm>
#include <cctype>
#include <string>
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

class Fitting : public ShowWindowTest {
protected:
    int RangeEnd(int bar) {
        int lo = -1, hi = -1;
        GetScrollRange(window, bar, &lo, &hi);
        EXPECT_EQ(lo, 0);
        return hi;
    }
    LONG Style() { return GetWindowLong(window, GWL_STYLE); }
    void Scroll(UINT message, WPARAM code, LPARAM l = 0) { SendMessage(window, message, code, l); }
    // A single left click, long after any other: it pauses or resumes.
    void Click() {
        platform::AdvanceClock(1000);
        platform::InputMouseButton(window, platform::MouseButton::Left, true, 7, 7);
        platform::InputMouseButton(window, platform::MouseButton::Left, false, 7, 7);
        Pump();
    }
};

// The load opens the name as given and upper-cases the one the title shows.
TEST_F(Fitting, TheLoadUpperCasesTheTitlesNameAndOpensTheGivenOne) {
    std::string given = WriteFile("Cat.Bmp", SolidBmp(4, 4, 1, 2, 3));
    StartShow({given});
    std::string upper = given;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(std::string(Show.currentFileName), upper);
    EXPECT_EQ(std::string(Show.fileNameToOpen), given);
    EXPECT_TRUE(Show.CurrentImage.imagePresent);
}

TEST_F(Fitting, TheTitleIsTheNameAfterItsLastSeparator) {
    StartShow({WriteFile("x.bmp", SolidBmp(4, 4, 1, 2, 3))});
    for (auto [name, title] : {std::pair{"D:\\PICS\\CAT.BMP", "CAT.BMP"}, {"A:CAT.GIF", "CAT.GIF"},
                               {"CAT.PCX", "CAT.PCX"}, {"PICS/CAT.BMP", "CAT.BMP"}}) {
        SetCurrentFileName(name);
        FitWindowToImage(window);
        EXPECT_EQ(Title(), title);
    }
}

TEST_F(Fitting, APictureSmallerThanTheScreenGetsItsSizeAndNoBars) {
    StartShow({WriteFile("vga.bmp", SolidBmp(640, 480, 9, 9, 9))});
    RECT c = Client();
    EXPECT_EQ(c.right, 640);
    EXPECT_EQ(c.bottom, 480);
    EXPECT_EQ(RangeEnd(SB_HORZ), 0);
    EXPECT_EQ(RangeEnd(SB_VERT), 0);
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), 0);
}

TEST_F(Fitting, WithoutAHeaderBlockOnlyTheTitleChanges) {
    StartShow({WriteFile("vga.bmp", SolidBmp(200, 100, 9, 9, 9))});
    ReleaseCurrentImage(Show.CurrentImage);
    SetCurrentFileName("GONE.GIF");
    FitWindowToImage(window);
    EXPECT_EQ(Title(), "GONE.GIF");
    EXPECT_EQ(Client().right, 200);
    EXPECT_EQ(Client().bottom, 100);
}

TEST_F(Fitting, ThePassesInAMaximisedWindowRepeatUntilTheRangesHold) {
    platform::SetHeadlessScreenSize(640, 400);
    std::string big = WriteFile("big.bmp", SolidBmp(800, 600, 1, 1, 1));
    std::string tall = WriteFile("tall.bmp", SolidBmp(640, 500, 1, 1, 1));
    StartShow({big, tall});
    ShowWindow(window, SW_SHOWMAXIMIZED);
    SelectSlide(window, 0);
    // Pass 1 (640 x 400 without bars) shows both bars; pass 2 takes the
    // 624 x 384 they leave.
    EXPECT_EQ(RangeEnd(SB_HORZ), 800 - 624);
    EXPECT_EQ(RangeEnd(SB_VERT), 600 - 384);
    EXPECT_EQ(Client().right, 624);
    EXPECT_EQ(Client().bottom, 384);

    // As wide as the client but taller: pass 1 shows only the vertical bar,
    // pass 2 finds it makes the horizontal one needed, and pass 3 computes
    // the vertical range for the 384 rows both bars leave, so that the last
    // 16 rows can be reached.
    Show.slideIndex = 1;
    SelectSlide(window, 1);
    EXPECT_EQ(RangeEnd(SB_HORZ), 640 - 624);
    EXPECT_EQ(RangeEnd(SB_VERT), 500 - 384);
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
}

// An 8-bit BMP of colour 1 whose last column is colour 2, last row colour 3
// and last pixel colour 4 (black, red, green, white).
testsupport::Bytes EdgedBmp(int w, int h) {
    testsupport::Bytes bmp = SolidBmp(w, h, 0, 0, 0);
    bmp[10] = 14 + 40 + 20;  // the bits start after five colours
    bmp[14 + 32] = 5;        // biClrUsed
    const uint8_t colours[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0};
    bmp.insert(bmp.begin() + 14 + 40 + 8, colours, colours + sizeof colours);
    size_t row = (static_cast<size_t>(w) + 3) / 4 * 4;
    uint8_t* bits = bmp.data() + 14 + 40 + 20;
    for (int y = 0; y < h; ++y) bits[static_cast<size_t>(y) * row + w - 1] = 2;  // rows bottom-up
    for (int x = 0; x < w; ++x) bits[x] = 3;
    bits[w - 1] = 4;
    return bmp;
}

struct EdgeCase {
    const char* name;
    int width;
    int height;
};

class EndOfTheRange : public Fitting, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EndOfTheRange, ShowsTheLastColumnAndRowAtTheWindowsEdge) {
    // A window of 336 x 300 with both bars: a client of 320 x 284.
    platform::SetHeadlessScreenSize(336, 300);
    const EdgeCase& c = GetParam();
    StartShow({WriteFile("edged.bmp", EdgedBmp(c.width, c.height))});
    ASSERT_EQ(Client().right, 320);
    ASSERT_EQ(Client().bottom, 284);
    int shownW = std::min(c.width, 32768);
    int shownH = std::min(c.height, 32768);
    EXPECT_EQ(RangeEnd(SB_HORZ), shownW - 320);
    EXPECT_EQ(RangeEnd(SB_VERT), shownH - 284);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(32767, 0));
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(32767, 0));
    Pump();
    uint32_t lastColumn = c.width > 32768 ? 0x000000u : 0xFF0000u;
    uint32_t lastRow = c.height > 32768 ? 0x000000u : 0x00FF00u;
    EXPECT_EQ(platform::WindowPixel(window, 319, 0), lastColumn) << "the picture's column " << shownW - 1;
    EXPECT_EQ(platform::WindowPixel(window, 318, 0), 0x000000u);
    EXPECT_EQ(platform::WindowPixel(window, 0, 283), lastRow) << "the picture's row " << shownH - 1;
    EXPECT_EQ(platform::WindowPixel(window, 0, 282), 0x000000u);
    if (c.width <= 32768 && c.height <= 32768) {
        EXPECT_EQ(platform::WindowPixel(window, 319, 283), 0xFFFFFFu);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EndOfTheRange,
                         ::testing::Values(EdgeCase{"Larger", 800, 600}, EdgeCase{"Wide", 4000, 300},
                                           EdgeCase{"ExactlyTheLimit", 32768, 300},
                                           EdgeCase{"PastTheLimit", 33000, 300}, EdgeCase{"FarPast", 70000, 300},
                                           EdgeCase{"TallPastTheLimit", 400, 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fitting, APictureLargerThanTheScreenLeavesRoomForTheFrame) {
    // 1024 x 768 with a title bar of 32 and sides of 4: the window, bars
    // and all, is 1016 x 732, so its frame and both bars are on the screen.
    platform::SetHeadlessFrame(4, 32, 4, 4);
    StartShow({WriteFile("big.bmp", EdgedBmp(1900, 1060))});
    RECT w{};
    GetWindowRect(window, &w);
    EXPECT_EQ(w.right - w.left, 1016);
    EXPECT_EQ(w.bottom - w.top, 732);
    EXPECT_EQ(Client().right, 1000);
    EXPECT_EQ(Client().bottom, 716);
    EXPECT_EQ(RangeEnd(SB_HORZ), 1900 - 1000);
    EXPECT_EQ(RangeEnd(SB_VERT), 1060 - 716);

    // The frame the window manager turns out to draw is thinner: the window
    // grows to what that leaves, and the ranges follow.
    platform::SetHeadlessFrame(1, 20, 1, 5);
    platform::InputScreenChanged();
    Pump();
    EXPECT_EQ(Client().right, 1022 - 16);
    EXPECT_EQ(Client().bottom, 743 - 16);
    EXPECT_EQ(RangeEnd(SB_HORZ), 1900 - 1006);
    EXPECT_EQ(RangeEnd(SB_VERT), 1060 - 727);
}

struct RoomCase {
    const char* name;
    int width, height;    // the picture
    int clientW, clientH; // the client area it gets
    LONG bars;
};

class RoomForTheBar : public Fitting, public ::testing::WithParamInterface<RoomCase> {};

// 1920 x 1080 less a frame of 1, 20, 1 and 5 leaves a window 1918 x 1055.
TEST_P(RoomForTheBar, IsMadeWhereTheScreenHasIt) {
    platform::SetHeadlessScreenSize(1920, 1080);
    platform::SetHeadlessFrame(1, 20, 1, 5);
    const RoomCase& c = GetParam();
    StartShow({WriteFile("p.bmp", EdgedBmp(c.width, c.height))});
    EXPECT_EQ(Client().right, c.clientW);
    EXPECT_EQ(Client().bottom, c.clientH);
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), c.bars);
    // Unscrolled, the picture's last row (or column) is at the client's
    // edge whenever its side fits.
    if (c.height == c.clientH) {
        EXPECT_EQ(platform::WindowPixel(window, 0, c.clientH - 1), 0x00FF00u);
    }
    if (c.width == c.clientW) {
        EXPECT_EQ(platform::WindowPixel(window, c.clientW - 1, 0), 0xFF0000u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RoomForTheBar,
    ::testing::Values(RoomCase{"Wide", 8000, 300, 1918, 300, WS_HSCROLL}, RoomCase{"Tall", 900, 3000, 900, 1055, WS_VSCROLL},
                      RoomCase{"WideWithJustTheRoom", 8000, 1039, 1918, 1039, WS_HSCROLL},
                      RoomCase{"WideWithoutTheRoom", 8000, 1040, 1902, 1024, WS_HSCROLL | WS_VSCROLL},
                      RoomCase{"TallWithJustTheRoom", 1902, 3000, 1902, 1055, WS_VSCROLL},
                      RoomCase{"TallWithoutTheRoom", 1910, 3000, 1894, 1039, WS_HSCROLL | WS_VSCROLL},
                      RoomCase{"Both", 8000, 3000, 1902, 1039, WS_HSCROLL | WS_VSCROLL},
                      RoomCase{"Fits", 1918, 1055, 1918, 1055, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fitting, AFrameLearnedLateGivesTheBarItsRoom) {
    // The picture fits the screen first guessed; the frame the window
    // manager then draws is wider, so the picture gets a bar, and room for it.
    platform::SetHeadlessScreenSize(1920, 1080);
    platform::SetHeadlessFrame(1, 20, 1, 5);
    StartShow({WriteFile("p.bmp", EdgedBmp(1910, 300))});
    ASSERT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), 0);
    platform::SetHeadlessFrame(8, 20, 8, 5);
    platform::InputScreenChanged();
    Pump();
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL);
    EXPECT_EQ(Client().right, 1904);
    EXPECT_EQ(Client().bottom, 300);
    // And back: the room goes when the bar does.
    platform::SetHeadlessFrame(1, 20, 1, 5);
    platform::InputScreenChanged();
    Pump();
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(Client().right, 1910);
    EXPECT_EQ(Client().bottom, 300);
}

TEST_F(Fitting, APictureOfNearlyTheScreensSizeGetsBarsWhenTheFrameTakesRoom) {
    // 1900 x 1060 on 1920 x 1080 fits the bare screen but not the screen
    // less a frame: it gets bars, and its last rows can be reached.
    platform::SetHeadlessScreenSize(1920, 1080);
    platform::SetHeadlessFrame(4, 32, 4, 4);
    StartShow({WriteFile("near.bmp", EdgedBmp(1900, 1060))});
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), WS_VSCROLL | WS_HSCROLL);
    Scroll(WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(32767, 0));
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(32767, 0));
    Pump();
    RECT c = Client();
    EXPECT_EQ(platform::WindowPixel(window, c.right - 1, c.bottom - 1), 0xFFFFFFu);
}

TEST_F(Fitting, TheWheelScrollsASixteenthANotchAndPausesTheShow) {
    platform::SetHeadlessScreenSize(336, 300);
    StartShow({WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1)), WriteFile("b.bmp", SolidBmp(8, 8, 1, 1, 1))});
    platform::InputWheel(window, 2, false);
    Pump();
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 2 * (284 / 16 + 1));
    EXPECT_FALSE(TimerRuns());
    platform::InputWheel(window, -1, true);
    platform::InputWheel(window, 3, true);
    Pump();
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), 3 * (320 / 16 + 1));
}

// Input a user gives to scroll, as the display hands it over.
enum class Nudge { Right, Down, PageDown, End, Left, Up, PageUp, Home, WheelDown, WheelUp, WheelRight, WheelLeft };

void Give(HWND window, Nudge n) {
    static const WPARAM keys[] = {VK_RIGHT, VK_DOWN, VK_NEXT, VK_END, VK_LEFT, VK_UP, VK_PRIOR, VK_HOME};
    switch (n) {
    case Nudge::WheelDown: platform::InputWheel(window, 1, false); break;
    case Nudge::WheelUp: platform::InputWheel(window, -1, false); break;
    case Nudge::WheelRight: platform::InputWheel(window, 1, true); break;
    case Nudge::WheelLeft: platform::InputWheel(window, -1, true); break;
    default:
        platform::InputKey(window, keys[static_cast<int>(n)], true);
        platform::InputKey(window, keys[static_cast<int>(n)], false);
        break;
    }
}

TEST_F(Fitting, InputThatScrollsNothingDoesNotPauseTheShow) {
    platform::SetHeadlessScreenSize(336, 300);
    const Nudge all[] = {Nudge::Right, Nudge::Down, Nudge::PageDown, Nudge::End, Nudge::Left, Nudge::Up,
                         Nudge::PageUp, Nudge::Home, Nudge::WheelDown, Nudge::WheelUp, Nudge::WheelRight,
                         Nudge::WheelLeft};
    // A picture that fits: nothing can scroll, whatever is pressed.
    StartShow({WriteFile("fits.bmp", SolidBmp(64, 48, 1, 1, 1)), WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1))});
    for (Nudge n : all) {
        Give(window, n);
        Pump();
        EXPECT_EQ(Title(), "FITS.BMP") << static_cast<int>(n);
    }
    SendMessage(window, WM_HSCROLL, SB_THUMBTRACK, MAKELPARAM(0, 0));
    SendMessage(window, WM_VSCROLL, SB_ENDSCROLL, 0);
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Title(), "BIG.BMP") << "the show went on";

    // A picture larger than the window, at the start of its ranges: going
    // back moves nothing; going on does, and pauses.
    for (Nudge n : {Nudge::Left, Nudge::Up, Nudge::PageUp, Nudge::Home, Nudge::WheelUp, Nudge::WheelLeft}) {
        Give(window, n);
        Pump();
        EXPECT_EQ(Title(), "BIG.BMP") << static_cast<int>(n);
    }
    Give(window, Nudge::WheelDown);
    Pump();
    EXPECT_EQ(Title(), "BIG.BMP - paused");
    EXPECT_FALSE(TimerRuns());
    // At the end of both ranges, resumed: going on moves nothing.
    Click();
    SendMessage(window, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(5000, 0));
    SendMessage(window, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(5000, 0));
    ASSERT_EQ(Title(), "BIG.BMP - paused");
    Click();
    ASSERT_EQ(Title(), "BIG.BMP");
    for (Nudge n : {Nudge::Right, Nudge::Down, Nudge::PageDown, Nudge::End, Nudge::WheelDown, Nudge::WheelRight}) {
        Give(window, n);
        Pump();
        EXPECT_EQ(Title(), "BIG.BMP") << static_cast<int>(n);
    }
    EXPECT_TRUE(TimerRuns());
}

TEST_F(Fitting, ASmallPictureInAMaximisedWindowSitsAtTheTopLeftOnBlack) {
    StartShow({WriteFile("small.bmp", SolidBmp(40, 30, 0, 255, 0))});
    ShowWindow(window, SW_SHOWMAXIMIZED);
    SelectSlide(window, 0);
    Pump();
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0x00FF00u);
    EXPECT_EQ(platform::WindowPixel(window, 100, 100), 0u);
}

TEST_F(Fitting, StepsAreTheClientExtentOverSixteenAndOverTwo) {
    // A window 336 x 300 on a screen of that size: bars on, client 320 x 284.
    platform::SetHeadlessScreenSize(336, 300);
    StartShow({WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1))});
    ASSERT_EQ(Client().right, 320);
    struct Step {
        WPARAM code;
        int expected;
    };
    for (Step s : {Step{SB_LINEDOWN, 21}, Step{SB_LINEDOWN, 42}, Step{SB_LINEUP, 23}, Step{SB_PAGEDOWN, 184},
                   Step{SB_PAGEUP, 25}, Step{SB_PAGEUP, 0}, Step{SB_ENDSCROLL, 0}, Step{SB_TOP, 0}}) {
        Scroll(WM_HSCROLL, s.code);
        EXPECT_EQ(GetScrollPos(window, SB_HORZ), s.expected) << s.code;
    }
    Scroll(WM_HSCROLL, SB_THUMBTRACK, MAKELPARAM(300, 0));
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), 300);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(5000, 0));
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), 1000 - 320) << "clamped to the range";
    Scroll(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 284 / 2 + 1);
}

TEST_F(Fitting, ScrollingMovesThePictureAndPausesTheShow) {
    platform::SetHeadlessScreenSize(336, 300);
    // Left half red, right half blue, 1000 x 400.
    testsupport::Bytes bmp = SolidBmp(1000, 400, 255, 0, 0);
    bmp[14 + 40 + 0] = 0xFF;  // colour 0: blue
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x) bmp[14 + 48 + y * 1000 + 500 + x] = 0;
    StartShow({WriteFile("halves.bmp", bmp), WriteFile("next.bmp", SolidBmp(8, 8, 0, 0, 0))});
    EXPECT_EQ(platform::WindowPixel(window, 319, 10), 0xFF0000u);
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(400, 0));
    Pump();
    EXPECT_EQ(platform::WindowPixel(window, 99, 10), 0xFF0000u) << "column 499";
    EXPECT_EQ(platform::WindowPixel(window, 100, 10), 0x0000FFu) << "column 500";
    EXPECT_FALSE(TimerRuns()) << "scrolling paused the show";
}

TEST_F(Fitting, KeysPostScrollRequests) {
    platform::SetHeadlessScreenSize(336, 300);
    StartShow({WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1))});
    struct KeyCase {
        WPARAM vk;
        UINT message;
        WPARAM code;
    };
    for (KeyCase k : {KeyCase{VK_PRIOR, WM_VSCROLL, SB_PAGEUP}, KeyCase{VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
                      KeyCase{VK_END, WM_HSCROLL, SB_PAGEDOWN}, KeyCase{VK_HOME, WM_HSCROLL, SB_PAGEUP},
                      KeyCase{VK_LEFT, WM_HSCROLL, SB_LINEUP}, KeyCase{VK_UP, WM_VSCROLL, SB_LINEUP},
                      KeyCase{VK_RIGHT, WM_HSCROLL, SB_LINEDOWN}, KeyCase{VK_DOWN, WM_VSCROLL, SB_LINEDOWN}}) {
        SendMessage(window, WM_KEYDOWN, k.vk, 0);
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE)) << k.vk;
        EXPECT_EQ(msg.message, k.message) << k.vk;
        EXPECT_EQ(msg.wParam, k.code) << k.vk;
        SendMessage(window, WM_KEYUP, k.vk, 0);
        ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE)) << k.vk;
        EXPECT_EQ(msg.message, k.message) << k.vk;
        EXPECT_EQ(msg.wParam, SB_ENDSCROLL) << k.vk;
    }
    // End pages right through the real queue.
    platform::InputKey(window, VK_END, true);
    platform::InputKey(window, VK_END, false);
    Pump();
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), 161);
}

TEST_F(Fitting, APictureChangeThatShrinksARangePullsThePositionBack) {
    platform::SetHeadlessScreenSize(336, 300);
    StartShow({WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1)),
               WriteFile("mid.bmp", SolidBmp(400, 1000, 0, 255, 0))});
    Scroll(WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(600, 0));
    ASSERT_EQ(GetScrollPos(window, SB_HORZ), 600);
    Show.slideIndex = 1;
    SelectSlide(window, 1);
    // Pass 1 (no bars: 336 wide) pulls the position back to 64; pass 2's
    // range, for the 320 the bars leave, is larger and keeps it there.
    EXPECT_EQ(RangeEnd(SB_HORZ), 400 - 320);
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), 400 - 336);
    Pump();
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0x00FF00u) << "repainted at the clamped position";
}

TEST_F(Fitting, APictureOfTheWindowsOwnSizeStillGetsItsRanges) {
    // After a picture larger than the screen, one exactly the window's size:
    // the size does not change, but the ranges must be the new picture's.
    platform::SetHeadlessScreenSize(336, 300);
    StartShow({WriteFile("big.bmp", SolidBmp(1000, 1000, 1, 1, 1)),
               WriteFile("fits.bmp", SolidBmp(336, 300, 0, 255, 0))});
    ASSERT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
    Show.slideIndex = 1;
    SelectSlide(window, 1);
    EXPECT_EQ(RangeEnd(SB_HORZ), 0);
    EXPECT_EQ(RangeEnd(SB_VERT), 0);
    EXPECT_EQ(Style() & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(Client().right, 336);
    EXPECT_EQ(Client().bottom, 300);
}

}  // namespace
