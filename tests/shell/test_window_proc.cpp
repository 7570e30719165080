// SPDX-License-Identifier: MIT
// The viewer window: stepping, pausing, quitting, painting, palettes, and
// the rules for messages that arrive while a picture loads.
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using platform::MouseButton;
using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// Starts each test with two pictures that can be told apart by title and by pixel: a is 64 x 48
// and red (0xFF0000), b is 32 x 24 and blue (0x0000FF). The helpers put input or time into the
// platform and then pump, so when one returns the window has already acted on it.
class WindowProc : public ShowWindowTest {
protected:
    // Tests that try several cases call TearDown and SetUp themselves at the end of each round, so
    // this may run many times in one test. A round has to end with SetUp, because the framework
    // calls TearDown once more after the test body.
    void SetUp() override {
        ShowWindowTest::SetUp();
        a = WriteFile("a.bmp", SolidBmp(64, 48, 255, 0, 0));
        b = WriteFile("b.bmp", SolidBmp(32, 24, 0, 0, 255));
    }
    // Every press and release is queued before the single Pump, and the clock stands still
    // meanwhile. Two presses therefore arrive as a double click, and so do two calls with no
    // Elapse between them.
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
    // The clock moves first and the messages are handled after it, so a timer that fell due within
    // ms has been acted on by the time this returns.
    void Elapse(DWORD ms) {
        platform::AdvanceClock(ms);
        Pump();
    }
    // Looks at the next message without removing it, so asking does not change what a later check
    // finds.
    bool QuitPosted() {
        MSG msg;
        return PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT;
    }
    std::string a, b;
};

TEST_F(WindowProc, TheTimerStepsThroughTheShowAndEndsItAfterTheLastPicture) {
    StartShow({a, b});
    EXPECT_EQ(Title(), "A.BMP");
    // One millisecond short of the interval nothing may happen; the single millisecond that
    // follows completes it and brings the step.
    Elapse(SLIDE_INTERVAL_MS - 1);
    EXPECT_EQ(Title(), "A.BMP");
    Elapse(1);
    EXPECT_EQ(Title(), "B.BMP");
    EXPECT_EQ(Show.slideIndex, 1);
    Elapse(SLIDE_INTERVAL_MS);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
}

TEST_F(WindowProc, ALeftClickPausesTheShowAndTheNextResumesItWithAFreshInterval) {
    StartShow({a, b});
    // Uses up part of the first interval before the pause. If the show resumed with only what was
    // left of it, b would appear before the SLIDE_INTERVAL_MS - 1 checked below.
    Elapse(4000);
    Click(MouseButton::Left, 1);
    EXPECT_EQ(Title(), "A.BMP - paused");
    Elapse(5 * SLIDE_INTERVAL_MS);
    EXPECT_EQ(Show.slideIndex, 0);
    EXPECT_EQ(Title(), "A.BMP - paused");
    Click(MouseButton::Left, 1);  // long after the first: no double click
    EXPECT_EQ(Title(), "A.BMP");
    Elapse(SLIDE_INTERVAL_MS - 1);
    EXPECT_EQ(Show.slideIndex, 0);
    Elapse(1);
    EXPECT_EQ(Title(), "B.BMP");
}

// Every way on from a paused picture goes on with the show.
TEST_F(WindowProc, EveryStepFromAPausedPictureResumesTheShow) {
    enum class Way { Space, Backspace, DoubleClick, RightClick, RightClickOnTheFirst };
    for (Way way : {Way::Space, Way::Backspace, Way::DoubleClick, Way::RightClick, Way::RightClickOnTheFirst}) {
        // With a on both sides of b, a step forward (to slide 2) and a step back (to slide 0) both
        // end on A.BMP, so one expectation serves every way. The last way stays on slide 0, where
        // a right click has nothing to go back to.
        StartShow({a, b, a});
        if (way != Way::RightClickOnTheFirst) Key(VK_SPACE);
        Click(MouseButton::Left, 1);
        ASSERT_EQ(Title(), way == Way::RightClickOnTheFirst ? "A.BMP - paused" : "B.BMP - paused");
        // Lets the double-click time run out, so that the next left press is not paired with the
        // one that paused. In the DoubleClick case the first press then resumes the show and the
        // second steps.
        Elapse(1000);
        switch (way) {
        case Way::Space: Key(VK_SPACE); break;
        case Way::Backspace: Key(VK_BACK); break;
        case Way::DoubleClick: Click(MouseButton::Left, 2); break;
        case Way::RightClick:
        case Way::RightClickOnTheFirst: Click(MouseButton::Right, 1); break;
        }
        EXPECT_EQ(Title(), "A.BMP") << static_cast<int>(way);
        EXPECT_TRUE(TimerRuns()) << static_cast<int>(way);
        TearDown();
        SetUp();
    }
}

TEST_F(WindowProc, ALeftDoubleClickStepsAndResumes) {
    StartShow({a, b, a});
    Click(MouseButton::Left, 1);  // paused
    Click(MouseButton::Left, 1);  // the second press of a quick pair steps
    EXPECT_EQ(Show.slideIndex, 1);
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
    // The title serves as a marker: loading a slide writes its name there, so the text survives
    // only if the click loads nothing.
    SetWindowText(window, "unchanged");
    Elapse(6000);
    Click(MouseButton::Right, 1);
    EXPECT_EQ(Title(), "unchanged") << "no reload";
    // 12 s have now passed since the start but only 6 s since the click. An interval that still
    // ran from the start would have stepped at 10 s; the 4 s that follow complete the one begun at
    // the click.
    Elapse(6000);
    EXPECT_EQ(Show.slideIndex, 0) << "the interval started again at the click";
    Elapse(4000);
    EXPECT_EQ(Show.slideIndex, 1);
}

TEST_F(WindowProc, ARightDoubleClickStepsBackThenEnds) {
    StartShow({a, b});
    Elapse(SLIDE_INTERVAL_MS);
    ASSERT_EQ(Show.slideIndex, 1);
    // The press is sent without its release to show that the step back happens on the press. The
    // release comes later, and the next press, with no time gone by, makes the pair a double
    // click.
    platform::InputMouseButton(window, MouseButton::Right, true, 5, 5);
    Pump();
    EXPECT_EQ(Show.slideIndex, 0);
    EXPECT_EQ(Title(), "A.BMP");
    platform::InputMouseButton(window, MouseButton::Right, false, 5, 5);
    Click(MouseButton::Right, 1);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowProc, SpaceAndNStepForwardBackspaceAndPBackEscapeAndQEnd) {
    for (WPARAM forward : {WPARAM{VK_SPACE}, WPARAM{'N'}}) {
        StartShow({a, b});
        // With two pictures the first press moves from a to b and the second goes past the end,
        // which closes the window as the timer would.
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
        // Moves on to b first, so that the first key back has a picture to return to and the
        // second one finds the show at its beginning.
        Key(VK_SPACE);
        Key(back);
        EXPECT_EQ(Title(), "A.BMP") << back;
        Key(back);
        EXPECT_EQ(Show.slideIndex, 0) << "on the first it only restarts the time";
        EXPECT_TRUE(IsWindow(window));
        TearDown();
        SetUp();
    }
    for (WPARAM end : {WPARAM{VK_ESCAPE}, WPARAM{'Q'}}) {
        StartShow({a, b});
        Key(VK_RETURN);
        Key('X');
        EXPECT_TRUE(IsWindow(window)) << "other keys do nothing";
        EXPECT_EQ(Show.slideIndex, 0);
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
        EXPECT_EQ(Show.abortRequested, 1) << ch;
        // The request reaches a loader through this return value: 1 tells it to stop decoding. The
        // character alone does not close the window.
        EXPECT_EQ(PumpPendingMessage(), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(WindowProc, OnlyCommand1005Loads) {
    StartShow({a});
    // Empties the image first, so that a header block can only come from a new load. Both commands
    // answer 1, so the return value does not tell them apart.
    ReleaseCurrentImage(Show.CurrentImage);
    EXPECT_EQ(SendMessage(window, WM_COMMAND, 1004, 0), 1);
    EXPECT_EQ(Show.CurrentImage.headerBlock, 0);
    EXPECT_EQ(SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0), 1);
    EXPECT_NE(Show.CurrentImage.headerBlock, 0);
}

TEST_F(WindowProc, ThePictureIsPaintedAtTheScrollOrigin) {
    StartShow({a});
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0xFF0000u);
    // The far corner of the 64 x 48 picture, so together with the pixel at 0, 0 this shows that it
    // was painted to its full size.
    EXPECT_EQ(platform::WindowPixel(window, 63, 47), 0xFF0000u);
}

TEST_F(WindowProc, AFailedLoadLeavesNothingPaintedAndTheShowGoesOn) {
    std::string bad = WriteFile("bad.bmp", {'B', 'M', 0, 0});
    StartShow({bad, a});
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
    EXPECT_EQ(Title(), "BAD.BMP");
    // The timer runs for a failed picture too; without it the show would stand still on the first
    // bad file.
    Elapse(SLIDE_INTERVAL_MS);
    EXPECT_EQ(Title(), "A.BMP");
}

TEST_F(WindowProc, ATurnWithoutAPictureShowsNothingOfThePreviousOne) {
    std::string missing = testsupport::ScratchDir() + "/nosuch.bmp";
    std::string bad = WriteFile("bad.bmp", {'B', 'M', 0, 0});
    std::string gif = WriteFile("bad.gif", {'G', 'I', 'F', '8', '9', 'a'});
    // Each bad turn has a before it, so red pixels would remain if the window were not erased. A
    // round of the loop takes two steps, from a to the bad turn and on to the next picture, so
    // three rounds go from slide 0 to slide 6, which is b.
    StartShow({a, missing, a, bad, a, gif, b});
    for (const char* title : {"NOSUCH.BMP", "BAD.BMP", "BAD.GIF"}) {
        ASSERT_EQ(platform::WindowPixel(window, 0, 0), 0xFF0000u);
        Elapse(SLIDE_INTERVAL_MS);
        EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0u) << title << ": erased";
        EXPECT_EQ(platform::WindowPixel(window, 63, 47), 0u) << title;
        Elapse(SLIDE_INTERVAL_MS);
    }
    EXPECT_EQ(Title(), "B.BMP");
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0x0000FFu);
}

// One kind of failing file and the reason expected for it. For a Folder the test makes the
// directory by writing a picture inside it; for a LinkLoop it makes two links that point at each
// other; for Missing it makes nothing.
struct WhyCase {
    const char* name;
    testsupport::Bytes bytes;  // the file's bytes; written unless it is a folder or missing
    enum { File, Folder, Missing, LinkLoop } kind;
    const char* reason;
};

class TurnWithoutAPicture : public WindowProc, public ::testing::WithParamInterface<WhyCase> {};

// A TGA header: type, size and pixel depth, nothing behind it.
testsupport::Bytes TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth) {
    // The 18 bytes of the header start at zero and only the fields needed are set, sizes with the
    // low byte first: a width of 30000 (0x7530) becomes 0x30, 0x75.
    testsupport::Bytes t(18, 0);
    t[2] = type;
    t[12] = static_cast<uint8_t>(w);
    t[13] = static_cast<uint8_t>(w >> 8);
    t[14] = static_cast<uint8_t>(h);
    t[15] = static_cast<uint8_t>(h >> 8);
    t[16] = depth;
    return t;
}

TEST_P(TurnWithoutAPicture, IsSaidOnStderrWithTheFileAndWhy) {
    const WhyCase& c = GetParam();
    std::string path = testsupport::ScratchDir() + "/" + c.name;
    if (c.kind == WhyCase::File) WriteFile(c.name, c.bytes);
    if (c.kind == WhyCase::Folder) WriteFile(std::string(c.name) + "/inside.bmp", SolidBmp(4, 4, 1, 1, 1));
    if (c.kind == WhyCase::LinkLoop) {
        const std::string other = path + ".other";
        // The two links name each other, so following either never reaches a file and the open
        // fails. The path itself does exist, which keeps this case apart from a missing file.
        ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
        ASSERT_EQ(::symlink(path.c_str(), other.c_str()), 0);
    }
    ::testing::internal::CaptureStderr();
    // Stderr is captured twice: once over the start, which loads the good picture a and must say
    // nothing, and once over the step to the failing file. The second capture then holds that one
    // message and can be compared whole.
    StartShow({a, path});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a picture shown is not said";
    ::testing::internal::CaptureStderr();
    Elapse(SLIDE_INTERVAL_MS);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vistrel: " + EscapedName(path.c_str()) + ": " + c.reason + "\n");
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
}

testsupport::Bytes Text(const char* text) { return testsupport::Bytes(text, text + std::strlen(text)); }

// A BMP header of a 24-bit width x height picture, its pixels left out.
testsupport::Bytes BmpHeader(uint32_t width, uint32_t height) {
    // The two letters, six 32-bit values and two 16-bit ones make 30 bytes; the rest up to 54 is
    // zero. The values are the file size, a reserved field, the offset of the pixels, the size of
    // the info header, width and height, then planes and bits per pixel. Size and offset are both
    // 54 because no pixels follow.
    testsupport::Bytes b = {'B', 'M'};
    for (uint32_t v : {54u, 0u, 54u, 40u, width, height}) testsupport::Put32(b, v);
    testsupport::Put16(b, 1);
    testsupport::Put16(b, 24);
    b.resize(54, 0);
    return b;
}

// A 24-bit PCX header (three planes of 8 bits) of a width x height
// picture, nothing behind it.
testsupport::Bytes PcxHeader(uint16_t width, uint16_t height) {
    // PCX stores the first and last column and row rather than a size, hence the - 1: 30000 wide
    // is 0 to 29999. The planes go at offset 65, and after them the bytes per line of a plane,
    // rounded up to an even number, so a width of 5 gives 6. The header is filled up to its 128
    // bytes.
    testsupport::Bytes p = {10, 5, 1, 8};
    for (uint32_t v : {0u, 0u, width - 1u, height - 1u}) testsupport::Put16(p, v);
    p.resize(65, 0);
    p.push_back(3);
    testsupport::Put16(p, width + (width & 1u));
    p.resize(128, 0);
    return p;
}

// The huge cases have 30000 x 30000 pixels of 3 bytes, 2,700,000,000 bytes in all, against
// 2,147,483,648 for 2 GB. Their files hold no pixels, yet the reason must be memory and not "cut
// short", so the size has to be refused before the missing pixels are noticed.
INSTANTIATE_TEST_SUITE_P(
    Files, TurnWithoutAPicture,
    ::testing::Values(
        WhyCase{"gone.bmp", {}, WhyCase::Missing, "not found"},
        WhyCase{"folder.gif", {}, WhyCase::Folder, "not a regular file"},
        WhyCase{"notes.bmp", Text("These are my notes, not a picture of anything at all."), WhyCase::File,
                "not a picture Vistrel reads"},
        WhyCase{"empty.bmp", {}, WhyCase::File, "empty"},
        WhyCase{"empty.png", {}, WhyCase::File, "empty"},
        WhyCase{"loop.bmp", {}, WhyCase::LinkLoop, "too many levels of links"},
        // The name cannot forge a line of its own.
        WhyCase{"two\nvistrel: lines.bmp", {}, WhyCase::Missing, "not found"},
        // Fewer bytes than a file header: cut short only when they begin as a bitmap.
        WhyCase{"hello.txt", Text("hello\n"), WhyCase::File, "not a picture Vistrel reads"},
        WhyCase{"bm.bmp", {'B', 'M', 0x46, 0, 0}, WhyCase::File, "cut short"},
        WhyCase{"core.dib", {12, 0, 0, 0, 1, 0}, WhyCase::File, "cut short"},
        WhyCase{"cut.bmp", {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0, 0}, WhyCase::File, "cut short"},
        WhyCase{"head.gif", Text("GIF89a"), WhyCase::File, "cut short"},
        WhyCase{"words.gif", Text("GIF is what this file says, but a picture it is not."), WhyCase::File,
                "not a picture Vistrel reads"},
        WhyCase{"cut.pcx", {10, 5, 1, 8, 0, 0}, WhyCase::File, "cut short"},
        WhyCase{"cut.tga", {0, 0, 2, 0, 0}, WhyCase::File, "cut short"},
        WhyCase{"odd.tga", TgaHeader(2, 4, 4, 13), WhyCase::File, "not a picture Vistrel reads"},
        // More than the 2 GB a picture may take, whatever the format.
        WhyCase{"huge.bmp", BmpHeader(30000, 30000), WhyCase::File, "out of memory"},
        WhyCase{"huge.tga", TgaHeader(2, 30000, 30000, 24), WhyCase::File, "out of memory"},
        WhyCase{"huge.pcx", PcxHeader(30000, 30000), WhyCase::File, "out of memory"}),
    [](const auto& info) {
        // The framework accepts only letters, digits and underscores in a test's name, and each
        // name once: "cut.bmp" becomes cut_bmp. Two file names that differ only in other signs
        // would clash, so a new case needs a name that stays distinct after the change.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(WindowProc, APictureWithoutTheMemoryForItIsSaidToBeOutOfMemory) {
    StartShow({a});
    platform::MemoryLimits small;
    // Blocks are held to 1,048,576 bytes, while the picture below needs 1000 x 1000 x 3 =
    // 3,000,000. The limit is set after StartShow, so the load of a is not touched by it.
    small.maxBlock = 1 << 20;
    platform::SetMemoryLimits(small);
    std::string big = WriteFile("big.tga", TgaHeader(2, 1000, 1000, 24));
    SetCurrentFileName(big);
    ::testing::internal::CaptureStderr();
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vistrel: " + big + ": out of memory\n");
    // The limits go back to their defaults so that, in the loop, the refused allocation alone can
    // cause the failure.
    platform::SetMemoryLimits(platform::MemoryLimits{});
    // Refused blocks of the BMP reader, and of the buffer GIF and PCX read into.
    for (const std::string& name : {a, WriteFile("x.gif", Text("GIF89a")), WriteFile("x.pcx", Text("pcx"))}) {
        SetCurrentFileName(name);
        ::testing::internal::CaptureStderr();
        // Armed just before the load, after the name is set and the capture begun, so that the
        // block refused is one the load asks for. The GIF holds nothing but its signature and
        // would otherwise be called cut short, so the expected words also show that memory is
        // reported first.
        platform::FailNthAllocation(1);
        SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
        platform::FailNthAllocation(0);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vistrel: " + name + ": out of memory\n");
    }
}

TEST_F(WindowProc, TheFileOpenedIsTheOneNamed) {
    // Names that differ only in case, folders that differ only in case, and
    // a name holding a '\\'.
    std::string lower = a;
    std::string upper = WriteFile("A.BMP", SolidBmp(32, 24, 0, 0, 255));
    std::string inPhotos = WriteFile("Photos/x.bmp", SolidBmp(8, 8, 0, 255, 0));
    std::string inphotos = WriteFile("photos/x.bmp", SolidBmp(16, 8, 255, 255, 0));
    std::string backslash = WriteFile("back\\slash.bmp", SolidBmp(12, 4, 255, 0, 255));
    // Every file has a colour of its own, because titles are upper-cased and cannot tell a.bmp
    // from A.BMP. The pixel shows which file was really opened. For the last one the title begins
    // after the backslash, though the file is opened by its whole name.
    StartShow({lower, upper, inPhotos, inphotos, backslash});
    struct Shown {
        uint32_t colour;
        const char* title;  // the upper-cased name
    };
    for (Shown expected : {Shown{0xFF0000u, "A.BMP"}, Shown{0x0000FFu, "A.BMP"}, Shown{0x00FF00u, "X.BMP"},
                           Shown{0xFFFF00u, "X.BMP"}, Shown{0xFF00FFu, "SLASH.BMP"}}) {
        EXPECT_EQ(Show.CurrentImage.imagePresent, 1) << args[Show.slideIndex + 1];
        EXPECT_EQ(platform::WindowPixel(window, 0, 0), expected.colour) << args[Show.slideIndex + 1];
        EXPECT_EQ(Title(), expected.title);
        Elapse(SLIDE_INTERVAL_MS);
    }
}

TEST_F(WindowProc, AFolderNamedLikeAFormatDoesNotChooseTheLoader) {
    // ".gif" occurs in the folder's name but not in the file's own, and the title too is made from
    // the file's own name.
    std::string inFolder = WriteFile("holiday.gifs/sunset.bmp", SolidBmp(8, 8, 0, 255, 0));
    StartShow({inFolder});
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_EQ(Title(), "SUNSET.BMP");
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0x00FF00u);
}

TEST_F(WindowProc, PaletteRealisation) {
    std::string empty = WriteFile("none.bmp", {});
    StartShow({empty});
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0) << "no picture: nothing realised";
    EXPECT_EQ(SendMessage(window, WM_ACTIVATE, WA_ACTIVE, 0), 0);

    // A picture with a colour the system palette does not hold.
    std::string odd = WriteFile("odd.bmp", SolidBmp(8, 8, 17, 99, 201));
    // The slide list holds pointers, not copies, so odd has to stay alive and unchanged while
    // slide 0 may still be loaded from it.
    Show.programArgs[1] = odd.data();
    SelectSlide(window, 0);
    ASSERT_EQ(Show.CurrentImage.imagePresent, 1);
    // Another palette of 236 new colours takes every free system entry.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 236 * sizeof(PALETTEENTRY));
    // LOGPALETTE is declared with a single colour entry, so a larger palette is laid over a byte
    // buffer with room for the others behind it.
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = 236;
    // The red value runs from 0 to 235, so no two entries are alike and none can share a system
    // entry with another.
    for (int i = 0; i < 236; ++i) log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(i), 1, 2, 0};
    HPALETTE other = CreatePalette(log);
    HDC screen = GetDC(0);
    // FALSE asks for a foreground palette, which may claim system entries when it is realised; a
    // background one would only be matched to the colours already there.
    HPALETTE old = SelectPalette(screen, other, FALSE);
    RealizePalette(screen);
    // The old palette goes back in before the context is released and the new one deleted, since a
    // palette should not be deleted while a device context has it selected.
    SelectPalette(screen, old, FALSE);
    ReleaseDC(0, screen);
    DeleteObject(other);

    // The entry for the picture's colour has been taken by the other palette, so the first query
    // has to map it again and says so. The second finds the mapping in place and reports no
    // change.
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 1) << "colours changed";
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0) << "realised already";
    EXPECT_EQ(SendMessage(window, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    EXPECT_EQ(SendMessage(window, WM_PALETTECHANGED, window, 0), 0);
}

// ---- Requests that arrive while a TGA loads ------------------------------------

// A w x h grey TGA at 8 bits; its decoder hands the window one message a row.
testsupport::Bytes GreyTga(uint16_t w, uint16_t h, uint8_t grey) {
    // Type 3 is uncompressed grey, one byte a pixel, so 8 x 200 adds 1600 bytes after the header.
    // The number of rows matters most to the tests: 200 rows give the window 200 chances to take a
    // message during one load.
    testsupport::Bytes t(18, 0);
    t[2] = 3;
    t[12] = static_cast<uint8_t>(w);
    t[13] = static_cast<uint8_t>(w >> 8);
    t[14] = static_cast<uint8_t>(h);
    t[15] = static_cast<uint8_t>(h >> 8);
    t[16] = 8;
    t.insert(t.end(), static_cast<size_t>(w) * h, grey);
    t.insert(t.end(), 26, 0);
    return t;
}

class RequestsDuringALoad : public WindowProc {
protected:
    // A show of a, the 200-row big.tga and the names after, standing at big.
    void StartAtBig(std::vector<std::string> after) {
        std::vector<std::string> names = {a, WriteFile("big.tga", GreyTga(8, 200, 20))};
        names.insert(names.end(), after.begin(), after.end());
        StartShow(names);
        // The timer brings the show to big, so it stands at slide 1 and the names in after begin
        // at slide 2.
        Elapse(SLIDE_INTERVAL_MS);
        ASSERT_EQ(Title(), "BIG.TGA");
        // Grey 20 is 0x14 in each channel. This file stores its bottom row first, so the pixel at
        // the top is decoded last and shows that the load ran to its end.
        ASSERT_EQ(platform::WindowPixel(window, 0, 0), 0x141414u);
    }
    // Loads big again with what the test queued handled between its rows,
    // then carries out what was held back.
    void Reload() {
        // SendMessage runs the load at once, and the messages already queued are taken by the
        // load's own pump between rows. The Pump after it is needed for requests that had to wait
        // until the load returned.
        SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
        Pump();
    }
};

TEST_F(RequestsDuringALoad, EscapeAfterSeventyClicksEndsTheShow) {
    StartAtBig({b});
    // The clicks and the key after them take well under the 200 rows, so all of them arrive within
    // this one load and Escape has to get through behind the 70 clicks.
    for (int i = 0; i < 70; ++i) PostMessage(window, WM_RBUTTONDOWN, 0, 0);
    platform::InputKey(window, VK_ESCAPE, true);
    platform::InputKey(window, VK_ESCAPE, false);
    Reload();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(RequestsDuringALoad, EscapeAfterAStepKeyEndsTheShow) {
    // Both are key presses: what a held key does is part of its kind, so the
    // step held first does not swallow the end.
    StartAtBig({b, b});
    // Two pictures follow big, so if only the step counted, the show would stand at the first b
    // with its window still open. A closed window therefore proves that Escape was kept as well.
    for (WPARAM key : {WPARAM{VK_SPACE}, WPARAM{VK_ESCAPE}}) {
        platform::InputKey(window, key, true);
        platform::InputKey(window, key, false);
    }
    Reload();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(RequestsDuringALoad, ACloseAfterAHundredClicksEndsTheShow) {
    StartAtBig({b});
    for (int i = 0; i < 100; ++i) PostMessage(window, WM_RBUTTONDOWN, 0, 0);
    platform::InputClose(window);
    Reload();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(QuitPosted());
}

TEST_F(RequestsDuringALoad, TenTimerTicksAreOneStep) {
    StartAtBig({b, b});
    // The ticks are held as one request: the show moves from slide 1 to slide 2 and no further.
    // The index is checked because slide 3 is b too and has the same title.
    for (int i = 0; i < 10; ++i) PostMessage(window, WM_TIMER, SLIDE_TIMER_ID, 0);
    Reload();
    EXPECT_EQ(Show.slideIndex, 2);
    EXPECT_EQ(Title(), "B.BMP");
    EXPECT_TRUE(TimerRuns());
}

TEST_F(RequestsDuringALoad, AClickDuringAStepPausesThePictureItLoads) {
    // The timer steps from a to big; the click, taken between big's rows,
    // counts once the step has started big's interval.
    StartShow({a, WriteFile("big.tga", GreyTga(8, 200, 20)), b});
    // The tick is queued first so that the click is still waiting when the step begins to load
    // big.
    PostMessage(window, WM_TIMER, SLIDE_TIMER_ID, 0);
    PostMessage(window, WM_LBUTTONDOWN, 0, 0);
    Pump();
    EXPECT_EQ(Title(), "BIG.TGA - paused");
    EXPECT_FALSE(TimerRuns());
}

TEST_F(RequestsDuringALoad, AnEscapeStopsOnlyTheLoadItArrivedIn) {
    StartAtBig({});
    // Without the key press nothing asks for the show to end; the character only requests an
    // abort. The load stops after its first row, which is the bottom one, y = 199, and leaves the
    // top unpainted. The second Reload shows that the request does not carry over to the next
    // load.
    PostMessage(window, WM_CHAR, VK_ESCAPE, 0);  // the character without its key
    Reload();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(platform::WindowPixel(window, 0, 199), 0x141414u) << "the first row";
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0u) << "stopped";
    Reload();
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), 0x141414u) << "the next load decodes whole";
}

// A load that takes its time: the clock moves on 5 ms each time it looks
// at the messages, once a row.
int16_t SlowPump() {
    // The answer is taken before the clock moves and handed on unchanged, so a request to stop
    // still reaches the loader. With 200 rows, 5 ms each makes a load last 1000 ms.
    const int16_t stop = PumpPendingMessage();
    platform::AdvanceClock(5);
    return stop;
}

TEST_F(RequestsDuringALoad, APaceChangedDuringAStepStartsNoTimerUnderTheLoad) {
    StartShow({a, WriteFile("big.tga", GreyTga(8, 200, 20)), b});
    // Each press takes a second off the 10 s interval, so nine leave 1 s, and the press sent
    // during the load brings it to 0.1 s.
    for (int i = 0; i < 9; ++i) PostMessage(window, WM_KEYDOWN, VK_OEM_MINUS, 0);  // 1 s a picture
    Pump();
    // The loaders look at messages through this pointer, so replacing it slows the load without
    // touching the decoder. It is put back below, before the step to b loads another picture.
    Show.loadHost.pumpPendingMessage = SlowPump;
    // The step loads big for a second of the clock; the key, taken between
    // its rows, makes the pace a tenth of a second. A timer started then
    // would fall due during the load and step on once more behind it:
    // big never seen.
    PostMessage(window, WM_TIMER, SLIDE_TIMER_ID, 0);
    PostMessage(window, WM_KEYDOWN, VK_OEM_MINUS, 0);
    Pump();
    Show.loadHost.pumpPendingMessage = PumpPendingMessage;
    EXPECT_EQ(Show.slideIndex, 1);
    EXPECT_EQ(Title(), "BIG.TGA - 0.1 s a picture");
    EXPECT_EQ(Show.slideIntervalMs, 100u);
    // Exactly one new interval, counted from the end of the load. The load itself lasted ten times
    // as long, so a timer started inside it would already have fallen due.
    platform::AdvanceClock(100);
    Pump();
    EXPECT_EQ(Show.slideIndex, 2) << "the new pace, from the end of the load";
}

TEST_F(WindowProc, AQuitTakenByThePumpStillEndsTheProgram) {
    StartShow({a});
    // Here the pump is called by hand, as a load would call it, and takes the quit off the queue.
    // The program's own loop could then never see it, so it has to be remembered and posted again
    // when a load returns.
    PostQuitMessage(0);
    PumpPendingMessage();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT) << "taken";
    // It comes back once the load that pumped has returned.
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
    EXPECT_TRUE(QuitPosted());
}

}  // namespace
