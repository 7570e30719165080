// SPDX-License-Identifier: MIT
// The views beside the plain show on the headless display: the fitted view
// (Z), full screen (F, F11), both together, and + and - for the pace; the
// title that tells of them; Escape during a scale.
#include <string>

#include "bmp/bmp_builder.h"
#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::Bytes;
using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// A w x h BMP at 8 bits whose columns are black and white in turn (the
// first black), so that every 2 x 2 block averages to 128 grey.
Bytes StripedBmp(int w, int h) {
    // BMP rows are padded to a multiple of 4 bytes, so a width of 1025 gives rows of 1028 bytes.
    // Without the padding the stripes would shift from row to row.
    int row = (w + 3) / 4 * 4;
    testsupport::BmpBytes bmp;
    // The pixels start at byte 62, behind 14 bytes of file header, 40 of info header and two
    // palette entries of 4 bytes.
    bmp.fileHeader(14 + 40 + 8).info(w, h, 8, 0, 2);
    // Entry 0 is black and entry 1 white, so the pixel byte x & 1 written below is a palette
    // index, not a grey value.
    bmp.raw({0, 0, 0, 0, 255, 255, 255, 0});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < row; ++x) bmp.bytes.push_back(static_cast<uint8_t>(x < w ? x & 1 : 0));
    return bmp.bytes;
}

class ShowViews : public ShowWindowTest {
protected:
    // The big picture is twice the 1024 x 768 screen in both directions, so it fits at exactly
    // 50%. The small one fits as it is.
    void SetUp() override {
        ShowWindowTest::SetUp();
        big = WriteFile("big.bmp", StripedBmp(2048, 1536));
        small = WriteFile("small.bmp", SolidBmp(64, 48, 255, 0, 0));
    }
    // Press and release are queued first and handled by Pump, so a test can read the title and the
    // pixels as soon as this returns.
    void Key(WPARAM vk) {
        platform::InputKey(window, vk, true);
        platform::InputKey(window, vk, false);
        Pump();
    }
    RECT WindowBox() {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }
    // True when either bar is there. An EXPECT_FALSE on it therefore proves that both are gone,
    // while an EXPECT_TRUE does not prove that both are shown.
    bool BarsShown() { return (GetWindowLong(window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0; }
    uint32_t Pixel(int x, int y) { return platform::WindowPixel(window, x, y); }
    std::string big, small;
};

TEST_F(ShowViews, ZShowsAPictureLargerThanTheScreenScaledToFitAndAgainAtFullSizeFromItsCentre) {
    StartShow({big});
    ASSERT_TRUE(BarsShown()) << "at full size the picture needs the bars";
    Key('Z');
    EXPECT_EQ(Title(), "BIG.BMP - 50%");
    EXPECT_EQ(Client().right, 1024);
    EXPECT_EQ(Client().bottom, 768);
    EXPECT_FALSE(BarsShown());
    // Each screen pixel is the mean of one black and one white column.
    EXPECT_EQ(Pixel(0, 0), 0x808080u);
    EXPECT_EQ(Pixel(1023, 767), 0x808080u);

    Key('Z');
    EXPECT_EQ(Title(), "BIG.BMP");
    EXPECT_TRUE(BarsShown());
    const RECT c = Client();
    // Half of what does not fit lies to the left of the view: a client 1008 wide would stand at
    // (2048 - 1008) / 2 = 520.
    EXPECT_EQ(GetScrollPos(window, SB_HORZ), (2048 - c.right) / 2);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), (1536 - c.bottom) / 2);
    // The unscaled stripes again: column 512 + h is black when h is even.
    const int h = GetScrollPos(window, SB_HORZ);
    // Client column 0 shows picture column h, and odd columns are white, so the two expected
    // colours swap with the parity of h.
    EXPECT_EQ(Pixel(0, 0), h % 2 ? 0xFFFFFFu : 0u);
    EXPECT_EQ(Pixel(1, 0), h % 2 ? 0u : 0xFFFFFFu);
}

TEST_F(ShowViews, AScaledPictureNeverSaysAHundredNorNoughtPercent) {
    struct Case {
        int screenW, screenH, w, h;
        const char* title;
    };
    // 1025 columns into 1024 rounds to 100%, 20000 into 64 to 0%: both are
    // scaled pictures all the same.
    for (const Case& c : {Case{1024, 768, 1025, 8, "EDGE.BMP - 99%"}, Case{64, 48, 20000, 4, "EDGE.BMP - 1%"}}) {
        platform::SetHeadlessScreenSize(c.screenW, c.screenH);
        StartShow({WriteFile("edge.bmp", StripedBmp(c.w, c.h))});
        Key('Z');
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Client().right, c.screenW);
        // The fixture is taken down and set up by hand to give the next case a window of its own.
        // Ending on SetUp leaves something for the framework's own TearDown to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(ShowViews, TheWordsOfTheTitleComeInTheirOrder) {
    StartShow({big});
    Key('Z');
    platform::InputMouseButton(window, platform::MouseButton::Left, true, 5, 5);
    platform::InputMouseButton(window, platform::MouseButton::Left, false, 5, 5);
    Pump();
    // The pace goes from 10 s to 11 s while the show is paused, so the scale, the pause and the
    // pace all have a word in the title.
    Key(VK_OEM_PLUS);
    EXPECT_EQ(Title(), "BIG.BMP - 50% - paused - 11 s a picture");
}

TEST_F(ShowViews, TheFittedViewCountsTheWindowFrameAndStaysForTheNextPictures) {
    platform::SetHeadlessFrame(4, 32, 4, 4);  // room for a window: 1016 x 732
    StartShow({big, small, big});
    Key('Z');
    // 1536 rows into 732: 2048 columns into 976 (47.66%).
    EXPECT_EQ(Client().right, 976);
    // Height is the tighter limit here: 732 / 1536 is 0.4766, while 1016 / 2048 would allow 0.496.
    // The smaller factor counts for both directions.
    EXPECT_EQ(Client().bottom, 732);
    EXPECT_EQ(Title(), "BIG.BMP - 48%");
    Key(VK_SPACE);
    EXPECT_EQ(Title(), "SMALL.BMP") << "a picture that fits is unchanged";
    EXPECT_EQ(Client().right, 64);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
    Key(VK_SPACE);
    EXPECT_EQ(Title(), "BIG.BMP - 48%");
    EXPECT_EQ(Client().right, 976);
}

TEST_F(ShowViews, AScaledCopyThatCannotBeMadeLeavesThePictureAtFullSize) {
    StartShow({big});
    // Armed after the show has started, so that the creation refused is one made for the scaled
    // copy and not one the first load needs.
    platform::FailNthGdiCreation(1);
    Key('Z');
    EXPECT_EQ(Title(), "BIG.BMP");
    EXPECT_EQ(Show.views.fittedBitmap, 0);
    EXPECT_TRUE(BarsShown());
    EXPECT_EQ(Pixel(0, 0), 0u) << "the stripes at full size";
    EXPECT_EQ(Pixel(1, 0), 0xFFFFFFu);
    // The mode is on all the same: the next try scales.
    Key('Z');
    // The press before this one turned the mode off. This one turns it on again, and with the one
    // refusal used up the scale succeeds.
    Key('Z');
    EXPECT_EQ(Title(), "BIG.BMP - 50%");
}

TEST_F(ShowViews, AFittedPictureIsScaledAgainWhenTheRoomChanges) {
    platform::SetHeadlessFrame(4, 32, 4, 4);
    StartShow({big});
    Key('Z');
    ASSERT_EQ(Title(), "BIG.BMP - 48%");
    // A frame learned late, of another size.
    platform::SetHeadlessFrame(0, 0, 0, 0);
    platform::InputScreenChanged();
    Pump();
    // With no frame the room is the whole 1024 x 768, so the factor rises from 732 / 1536 to 768 /
    // 1536 without another key.
    EXPECT_EQ(Title(), "BIG.BMP - 50%");
    EXPECT_EQ(Client().right, 1024);
    EXPECT_EQ(Client().bottom, 768);
    EXPECT_FALSE(BarsShown());
    EXPECT_EQ(Pixel(1023, 767), 0x808080u);
    // A change that leaves the room as it was keeps the scaled copy.
    const HBITMAP second = Show.views.fittedBitmap;
    // Without this check the comparison below would also hold if there were no scaled copy before
    // or after the message.
    EXPECT_NE(second, 0);
    platform::InputScreenChanged();
    Pump();
    EXPECT_EQ(Show.views.fittedBitmap, second);
}

TEST_F(ShowViews, ZOnAPictureThatFitsChangesNothing) {
    StartShow({small});
    Key('Z');
    EXPECT_EQ(Title(), "SMALL.BMP");
    EXPECT_EQ(Client().right, 64);
    EXPECT_EQ(Client().bottom, 48);
    EXPECT_EQ(Pixel(63, 47), 0xFF0000u);
}

TEST_F(ShowViews, FAndF11ShowThePictureFullScreenCentredOnBlackAndAgainInItsWindow) {
    platform::SetHeadlessFrame(4, 32, 4, 4);
    for (WPARAM key : {WPARAM{'F'}, WPARAM{VK_F11}}) {
        StartShow({small});
        Key(key);
        RECT r = WindowBox();
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, 1024) << "the whole screen, the frame's room too";
        EXPECT_EQ(r.bottom, 768);
        EXPECT_FALSE(BarsShown());
        // 64 x 48 in the middle of 1024 x 768: from (480, 360) to (543, 407).
        EXPECT_EQ(Pixel(480, 360), 0xFF0000u);
        EXPECT_EQ(Pixel(543, 407), 0xFF0000u);
        // One column left of the picture and, below, one column right of it: a picture centred one
        // pixel off fails here.
        EXPECT_EQ(Pixel(479, 360), 0u);
        EXPECT_EQ(Pixel(544, 407), 0u);
        EXPECT_EQ(Pixel(0, 0), 0u);
        EXPECT_EQ(Title(), "SMALL.BMP");
        Key(key);
        EXPECT_EQ(Client().right, 64);
        EXPECT_EQ(Client().bottom, 48);
        EXPECT_EQ(Pixel(0, 0), 0xFF0000u);
        TearDown();
        SetUp();
        // Set again after the new SetUp, so that the pass for F11 runs with the same frame as the
        // pass for F.
        platform::SetHeadlessFrame(4, 32, 4, 4);
    }
}

TEST_F(ShowViews, FullScreenALargerPictureScrollsAsUsualAndTheShowGoesOn) {
    StartShow({big, small});
    Key('F');
    EXPECT_TRUE(BarsShown());
    // Each bar takes 16 pixels from the client, which leaves 1008 x 752 of the full screen.
    EXPECT_EQ(Client().right, 1024 - 16);
    EXPECT_EQ(Client().bottom, 768 - 16);
    const int before = GetScrollPos(window, SB_HORZ);
    Key(VK_END);
    EXPECT_GT(GetScrollPos(window, SB_HORZ), before);
    Key(VK_SPACE);
    EXPECT_EQ(Title(), "SMALL.BMP");
    EXPECT_EQ(WindowBox().right, 1024) << "the next picture stays full screen";
    EXPECT_FALSE(BarsShown());
    EXPECT_EQ(Pixel(512, 384), 0xFF0000u);
}

TEST_F(ShowViews, FullScreenAndFittedTheWholeScreenIsTheRoom) {
    platform::SetHeadlessFrame(4, 32, 4, 4);
    StartShow({big});
    Key('Z');
    EXPECT_EQ(Title(), "BIG.BMP - 48%");
    Key('F');
    EXPECT_EQ(Title(), "BIG.BMP - 50%") << "scaled again for the whole screen";
    EXPECT_FALSE(BarsShown());
    EXPECT_EQ(Pixel(0, 0), 0x808080u);
    EXPECT_EQ(Pixel(1023, 767), 0x808080u);
    // Leaving full screen does not leave the fitted view: the picture is scaled once more, for the
    // 1016 x 732 a framed window has.
    Key('F');
    EXPECT_EQ(Title(), "BIG.BMP - 48%");
    EXPECT_EQ(Client().right, 976);
}

TEST_F(ShowViews, AFittedPictureWiderThanTheScreenIsCentredFullScreen) {
    std::string wide = WriteFile("wide.bmp", StripedBmp(4096, 1024));
    StartShow({wide});
    Key('F');
    // Full screen comes first and the scale second, the other way round from the test before.
    // Width decides: 1024 / 4096 is 25%, which makes the 1024 rows 256.
    Key('Z');
    EXPECT_EQ(Title(), "WIDE.BMP - 25%");
    // 1024 x 256 in the middle of the screen's height.
    EXPECT_EQ(Pixel(0, 256), 0x808080u);
    EXPECT_EQ(Pixel(0, 511), 0x808080u);
    EXPECT_EQ(Pixel(0, 255), 0u);
    EXPECT_EQ(Pixel(0, 512), 0u);
}

TEST_F(ShowViews, EscapeDuringAScaleEndsTheShowWithoutWaitingForIt) {
    // Some twenty megapixels: the scale runs in several bands, with a look
    // at the messages between them.
    std::string huge = WriteFile("huge.bmp", StripedBmp(5120, 3840));
    StartShow({huge});
    platform::InputKey(window, 'Z', true);
    // Both keys are queued without a Pump, so Escape is already waiting when the scale looks at
    // the messages.
    platform::InputKey(window, VK_ESCAPE, true);  // its character follows it
    MSG msg;
    // One message is taken by hand, because Pump would go on to handle Escape as well and the
    // state in between could not be seen.
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_KEYDOWN);
    TranslateMessage(&msg);
    DispatchMessage(&msg);  // Z: the scale, which meets Escape
    EXPECT_EQ(Show.views.fittedBitmap, 0) << "the scale stopped half-way";
    EXPECT_EQ(Title(), "HUGE.BMP");
    EXPECT_TRUE(IsWindow(window)) << "Escape is carried out once the scale has stopped";
    Pump();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(ShowViews, PlusAndMinusChangeThePaceByASecondAndTheTitleSaysSoForAMoment) {
    std::string other = WriteFile("other.bmp", SolidBmp(32, 24, 0, 0, 255));
    StartShow({small, other, small, other});
    Key(VK_OEM_PLUS);
    EXPECT_EQ(Title(), "SMALL.BMP - 11 s a picture");
    platform::AdvanceClock(2000);
    Pump();
    EXPECT_EQ(Title(), "SMALL.BMP");
    // 2000 ms have passed since the key, so this brings the total to 10999, one short of the new
    // 11000.
    platform::AdvanceClock(SLIDE_INTERVAL_MS + 1000 - 2000 - 1);
    Pump();
    EXPECT_EQ(Title(), "SMALL.BMP") << "11 s from the key";
    platform::AdvanceClock(1);
    Pump();
    EXPECT_EQ(Title(), "OTHER.BMP");

    // Ten presses bring 11 s down to 1 s, the eleventh stops at 0.1 s instead of 0, and the
    // twelfth changes nothing.
    for (int i = 0; i < 12; ++i) Key(VK_SUBTRACT);
    EXPECT_EQ(Title(), "OTHER.BMP - 0.1 s a picture") << "no less than a tenth of a second";
    Key(VK_ADD);
    EXPECT_EQ(Title(), "OTHER.BMP - 1.1 s a picture");
    // Long enough for the step at 1.1 s but short of the 2000 ms after which the pace leaves the
    // title, so the word outlives the change of picture.
    platform::AdvanceClock(1100);
    Pump();
    EXPECT_EQ(Show.slideIndex, 2);
    EXPECT_EQ(Title(), "SMALL.BMP - 1.1 s a picture") << "the word on the pace stays its moment";
}

TEST_F(ShowViews, APausedShowStaysPausedWhenThePaceChanges) {
    StartShow({small, big});
    platform::InputMouseButton(window, platform::MouseButton::Left, true, 5, 5);
    platform::InputMouseButton(window, platform::MouseButton::Left, false, 5, 5);
    Pump();
    Key(VK_OEM_MINUS);
    EXPECT_EQ(Title(), "SMALL.BMP - paused - 9 s a picture");
    // Five old intervals would have stepped the show if the change of pace had started the timer.
    // They also outlast the word on the pace, so just the pause is left in the title.
    platform::AdvanceClock(5 * SLIDE_INTERVAL_MS);
    Pump();
    EXPECT_EQ(Show.slideIndex, 0);
    EXPECT_EQ(Title(), "SMALL.BMP - paused");
    // Resumed, the picture gets the new pace.
    platform::InputMouseButton(window, platform::MouseButton::Left, true, 5, 5);
    platform::InputMouseButton(window, platform::MouseButton::Left, false, 5, 5);
    Pump();
    platform::AdvanceClock(9000);
    Pump();
    EXPECT_EQ(Show.slideIndex, 1);
}

}  // namespace
