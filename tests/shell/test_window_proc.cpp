// The viewer window: stepping, pausing, quitting, painting, palettes, and
// the rules for messages that arrive while a picture loads.
#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/show_fixture.h"

namespace {

using platform::MouseButton;
using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

class WindowProc : public ShowWindowTest {
protected:
    void SetUp() override {
        ShowWindowTest::SetUp();
        a = WriteFile("a.bmp", SolidBmp(64, 48, 255, 0, 0));
        b = WriteFile("b.bmp", SolidBmp(32, 24, 0, 0, 255));
    }
    void Click(MouseButton button, int presses) {
        for (int i = 0; i < presses; ++i) {
            platform::InputMouseButton(window, button, true, 5, 5);
            platform::InputMouseButton(window, button, false, 5, 5);
        }
        Pump();
    }
    void Key(WPARAM vk) {
        platform::InputKey(window, vk, true);
        platform::InputKey(window, vk, false);
        Pump();
    }
    void Elapse(DWORD ms) {
        platform::AdvanceClock(ms);
        Pump();
    }
    bool QuitPosted() {
        MSG msg;
        return PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT;
    }
    std::string a, b;
};

TEST_F(WindowProc, TheTimerStepsThroughTheShowAndEndsItAfterTheLastPicture) {
    StartShow({a, b});
    EXPECT_EQ(Title(), "A.BMP");
    Elapse(SLIDE_INTERVAL_MS - 1);
    EXPECT_EQ(Title(), "A.BMP");
    Elapse(1);
    EXPECT_EQ(Title(), "B.BMP");
    EXPECT_EQ(slideIndex, 1);
    Elapse(SLIDE_INTERVAL_MS);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(CurrentImage.imagePresent, 0);
}

TEST_F(WindowProc, ALeftClickPausesTheShow) {
    StartShow({a, b});
    Click(MouseButton::Left, 1);
    Elapse(5 * SLIDE_INTERVAL_MS);
    EXPECT_EQ(slideIndex, 0);
    EXPECT_EQ(Title(), "A.BMP");
}

TEST_F(WindowProc, ALeftDoubleClickStepsAndResumes) {
    StartShow({a, b, a});
    Click(MouseButton::Left, 1);  // paused
    Click(MouseButton::Left, 1);  // the second press of a quick pair steps
    EXPECT_EQ(slideIndex, 1);
    EXPECT_EQ(Title(), "B.BMP");
    EXPECT_TRUE(TimerRuns());
}

TEST_F(WindowProc, ALeftDoubleClickOnTheLastPictureEndsTheShow) {
    StartShow({a});
    Click(MouseButton::Left, 2);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(WindowProc, ARightClickOnTheFirstPictureOnlyStartsTheTimerAgain) {
    StartShow({a, b});
    SetWindowText(window, "unchanged");
    Elapse(6000);
    Click(MouseButton::Right, 1);
    EXPECT_EQ(Title(), "unchanged") << "no reload";
    Elapse(6000);
    EXPECT_EQ(slideIndex, 0) << "the interval started again at the click";
    Elapse(4000);
    EXPECT_EQ(slideIndex, 1);
}

TEST_F(WindowProc, ARightDoubleClickStepsBackThenEnds) {
    StartShow({a, b});
    Elapse(SLIDE_INTERVAL_MS);
    ASSERT_EQ(slideIndex, 1);
    platform::InputMouseButton(window, MouseButton::Right, true, 5, 5);
    Pump();
    EXPECT_EQ(slideIndex, 0);
    EXPECT_EQ(Title(), "A.BMP");
    platform::InputMouseButton(window, MouseButton::Right, false, 5, 5);
    Click(MouseButton::Right, 1);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowProc, SpaceAndNStepForwardBackspaceAndPBackEscapeAndQEnd) {
    for (WPARAM forward : {WPARAM{VK_SPACE}, WPARAM{'N'}}) {
        StartShow({a, b});
        Key(forward);
        EXPECT_EQ(Title(), "B.BMP") << forward;
        EXPECT_TRUE(TimerRuns()) << "the slide timer starts again";
        Key(forward);
        EXPECT_FALSE(IsWindow(window)) << forward << " after the last picture ends the show";
        EXPECT_TRUE(QuitPosted());
        TearDown();
        SetUp();
    }
    for (WPARAM back : {WPARAM{VK_BACK}, WPARAM{'P'}}) {
        StartShow({a, b});
        Key(VK_SPACE);
        Key(back);
        EXPECT_EQ(Title(), "A.BMP") << back;
        Key(back);
        EXPECT_EQ(slideIndex, 0) << "on the first it only restarts the time";
        EXPECT_TRUE(IsWindow(window));
        TearDown();
        SetUp();
    }
    for (WPARAM end : {WPARAM{VK_ESCAPE}, WPARAM{'Q'}}) {
        StartShow({a, b});
        Key(VK_RETURN);
        Key('X');
        EXPECT_TRUE(IsWindow(window)) << "other keys do nothing";
        EXPECT_EQ(slideIndex, 0);
        Key(end);
        EXPECT_FALSE(IsWindow(window)) << end;
        EXPECT_TRUE(QuitPosted());
        TearDown();
        SetUp();
    }
}

TEST_F(WindowProc, TheEscapeAndQCharactersRequestAnAbort) {
    for (WPARAM ch : {WPARAM{27}, WPARAM{'q'}}) {
        StartShow({a});
        EXPECT_EQ(SendMessage(window, WM_CHAR, ch, 0), 0);
        EXPECT_EQ(abortRequested, 1) << ch;
        EXPECT_EQ(PumpPendingMessage(), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(WindowProc, OnlyCommand1005Loads) {
    StartShow({a});
    ReleaseCurrentImage();
    EXPECT_EQ(SendMessage(window, WM_COMMAND, 1004, 0), 1);
    EXPECT_EQ(CurrentImage.headerBlock, 0);
    EXPECT_EQ(SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0), 1);
    EXPECT_NE(CurrentImage.headerBlock, 0);
}

TEST_F(WindowProc, ThePictureIsPaintedAtTheScrollOrigin) {
    StartShow({a});
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0xFF0000u);
    EXPECT_EQ(platform::WindowPixel(window, 63, 47), 0xFF0000u);
}

TEST_F(WindowProc, AFailedLoadLeavesNothingPaintedAndTheShowGoesOn) {
    std::string bad = WriteFile("bad.bmp", {'B', 'M', 0, 0});
    StartShow({bad, a});
    EXPECT_EQ(CurrentImage.imagePresent, 0);
    EXPECT_EQ(Title(), "Vistrel") << "no fitting for a file that fails early";
    Elapse(SLIDE_INTERVAL_MS);
    EXPECT_EQ(Title(), "A.BMP");
}

TEST_F(WindowProc, PaletteRealisation) {
    std::string empty = WriteFile("none.bmp", {});
    StartShow({empty});
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0) << "no picture: nothing realised";
    EXPECT_EQ(SendMessage(window, WM_ACTIVATE, WA_ACTIVE, 0), 0);

    // A picture with a colour the system palette does not hold.
    std::string odd = WriteFile("odd.bmp", SolidBmp(8, 8, 17, 99, 201));
    programArgs[1] = odd.data();
    SelectSlide(window, 0);
    ASSERT_EQ(CurrentImage.imagePresent, 1);
    // Another palette of 236 new colours takes every free system entry.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = 236;
    for (int i = 0; i < 236; ++i) log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 1, 2, 0};
    HPALETTE other = CreatePalette(log);
    HDC screen = GetDC(0);
    HPALETTE old = SelectPalette(screen, other, FALSE);
    RealizePalette(screen);
    SelectPalette(screen, old, FALSE);
    ReleaseDC(0, screen);
    DeleteObject(other);

    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 1) << "colours changed";
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0) << "realised already";
    EXPECT_EQ(SendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    EXPECT_EQ(SendMessage(window, WM_PALETTECHANGED, window, 0), 0);
}

TEST_F(WindowProc, AQuitTakenByThePumpStillEndsTheProgram) {
    StartShow({a});
    PostQuitMessage(0);
    PumpPendingMessage();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT) << "taken";
    // It comes back once the load that pumped has returned.
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
    EXPECT_TRUE(QuitPosted());
}

}  // namespace
