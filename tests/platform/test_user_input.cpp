// SPDX-License-Identifier: MIT
// Input turned into messages: clicks and double clicks, the mouse on the
// scroll bars, keys, and the host's window events.
#include <climits>

#include "platform/test_user_fixture.h"

namespace {

using platform::MouseButton;
using usertest::Seen;
using usertest::UserTest;

// Feeds host input to windows and compares what their procedure received with exact lists of
// messages. Client-area input waits in the queue, so those tests call Drain before reading seen,
// while a press on a scroll bar sends its request during the call and can be checked at once.
// Presses and Requests cut seen down to the clicks or the scroll requests. Time is the manual
// clock, moved by AdvanceClock or by an idle GetMessage, so limits are tested to the millisecond.
class Input : public UserTest {
protected:
    static void Click(HWND w, MouseButton b, int x, int y) {
        platform::InputMouseButton(w, b, true, x, y);
        platform::InputMouseButton(w, b, false, x, y);
    }
    static std::vector<UINT> Presses() {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            if (s.message == WM_LBUTTONDOWN || s.message == WM_LBUTTONDBLCLK || s.message == WM_RBUTTONDOWN ||
                s.message == WM_RBUTTONDBLCLK)
                out.push_back(s.message);
        return out;
    }
    // The scroll requests a window received, as (message, code, position).
    struct Request {
        UINT message;
        WPARAM code;
        int position;
        bool operator==(const Request&) const = default;
    };
    // The position is the low word of lParam, read through int16_t so that a negative one keeps
    // its sign: 0xFFFF gives -1, not 65535.
    static std::vector<Request> Requests() {
        std::vector<Request> out;
        for (const Seen& s : seen)
            if (s.message == WM_HSCROLL || s.message == WM_VSCROLL)
                out.push_back(Request{s.message, s.wParam, static_cast<int16_t>(LOWORD(s.lParam))});
        return out;
    }
};

TEST_F(Input, ButtonsAndMovesInTheClientAreaAreQueuedWithTheirPoint) {
    HWND w = Make(100, 80, "Clicks");
    platform::InputMouseMove(w, 3, 4);
    Click(w, MouseButton::Left, 10, 20);
    Click(w, MouseButton::Right, 30, 40);
    EXPECT_TRUE(seen.empty()) << "queued, not sent";
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(3, 4));
    EXPECT_EQ(seen[1].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(seen[4].lParam, MAKELPARAM(30, 40));
}

// A left click, a wait, then the second click. cls picks the window class: Clicks gets double
// clicks, Plain does not.
struct PairCase {
    const char* name;
    const char* cls;
    MouseButton second;
    DWORD after;  // ms between the presses
    int moved;    // pixels between them
    UINT secondMessage;
};

class DoubleClicks : public Input, public ::testing::WithParamInterface<PairCase> {};

TEST_P(DoubleClicks, TheSecondPressOfAQuickPairAtOnePlaceIsADoubleClick) {
    const PairCase& c = GetParam();
    HWND w = Make(100, 80, c.cls);
    Click(w, MouseButton::Left, 50, 40);
    platform::AdvanceClock(c.after);
    Click(w, c.second, 50 + c.moved, 40);
    Drain();
    UINT first = WM_LBUTTONDOWN;
    EXPECT_EQ(Presses(), (std::vector<UINT>{first, c.secondMessage}));
}

// Both limits are inclusive: 500 ms and 4 pixels together still pair, while 501 ms or 5 pixels
// alone break the pair. The last two cases are well inside both, so there the button or the class
// decides.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DoubleClicks,
    ::testing::Values(PairCase{"Quick", "Clicks", MouseButton::Left, 100, 0, WM_LBUTTONDBLCLK},
                      PairCase{"AtTheTimeLimit", "Clicks", MouseButton::Left, 500, 4, WM_LBUTTONDBLCLK},
                      PairCase{"TooSlow", "Clicks", MouseButton::Left, 501, 0, WM_LBUTTONDOWN},
                      PairCase{"TooFar", "Clicks", MouseButton::Left, 100, 5, WM_LBUTTONDOWN},
                      PairCase{"OtherButton", "Clicks", MouseButton::Right, 100, 0, WM_RBUTTONDOWN},
                      PairCase{"ClassWithoutDoubleClicks", "Plain", MouseButton::Left, 100, 0, WM_LBUTTONDOWN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Input, AThirdPressStartsANewPair) {
    HWND w = Make(100, 80, "Clicks");
    // No time passes and nothing moves, so the limits cannot separate these presses. If a double
    // click could also be the first half of a pair, the third press would come as a double click
    // too.
    for (int i = 0; i < 4; ++i) Click(w, MouseButton::Right, 5, 5);
    Drain();
    EXPECT_EQ(Presses(), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}));
}

// A 200 x 200 window with only a vertical bar: arrows at 0..15 and 184..199,
// a track of 168 and, at position 50 of 0..100, the thumb at 92..107.
class BarMouse : public Input {
protected:
    HWND Barred() {
        HWND w = Make(200, 200, "Clicks");
        SetScrollRange(w, SB_VERT, 0, 100, TRUE);
        SetScrollPos(w, SB_VERT, 50, TRUE);
        // Showing the bar narrows the client area and sends WM_SIZE, which must not count among
        // the messages of the test.
        seen.clear();
        return w;
    }
};

struct BarCase {
    const char* name;
    int y;
    WPARAM code;
};

class BarPresses : public BarMouse, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarPresses, APressOnTheBarSendsItsRequestAndTheReleaseEndsTheScroll) {
    HWND w = Barred();
    // x 192 is in the bar's columns 184..199. Of the y values, 5 and 195 hit the arrows, 60 lies
    // between the top arrow and the thumb, and 150 between the thumb and the bottom arrow.
    platform::InputMouseButton(w, MouseButton::Left, true, 192, GetParam().y);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_VSCROLL, GetParam().code, 0}})) << "sent at once";
    platform::InputMouseButton(w, MouseButton::Left, false, 192, GetParam().y);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_VSCROLL, GetParam().code, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}}));
    EXPECT_TRUE(Drain().empty()) << "nothing for the client area";
}

INSTANTIATE_TEST_SUITE_P(BarRegions, BarPresses,
                         ::testing::Values(BarCase{"TopArrow", 5, SB_LINEUP}, BarCase{"BottomArrow", 195, SB_LINEDOWN},
                                           BarCase{"TrackAboveTheThumb", 60, SB_PAGEUP},
                                           BarCase{"TrackBelowTheThumb", 150, SB_PAGEDOWN}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BarMouse, DraggingTheThumbTracksAndTheReleaseSetsThePosition) {
    HWND w = Barred();
    // Grabs the thumb 8 pixels below its start at 92. The grab alone sends nothing; requests begin
    // with the first move.
    platform::InputMouseButton(w, MouseButton::Left, true, 192, 100);
    EXPECT_TRUE(Requests().empty());
    // x 150 is outside the bar, yet the drag goes on, as just the y distance counts. At position
    // 50 the thumb starts 76 into its travel of 168 - 16 = 152; 38 more makes 114, and 114 * 100 /
    // 152 = 75.
    platform::InputMouseMove(w, 150, 138);  // the thumb's start 38 further: 114 of 152
    platform::InputMouseMove(w, 192, 500);  // held beyond the end
    // The release repeats the last tracked position as SB_THUMBPOSITION, held to the range's 100,
    // before it ends the scroll.
    platform::InputMouseButton(w, MouseButton::Left, false, 192, 500);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_VSCROLL, SB_THUMBTRACK, 75},
                                                {WM_VSCROLL, SB_THUMBTRACK, 100},
                                                {WM_VSCROLL, SB_THUMBPOSITION, 100},
                                                {WM_VSCROLL, SB_ENDSCROLL, 0}}));
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 50) << "the window sets the position itself";
}

TEST_F(BarMouse, TheHorizontalBarSendsHorizontalRequests) {
    HWND w = Make(200, 100, "Clicks");
    SetScrollRange(w, SB_HORZ, 0, 10, TRUE);
    seen.clear();
    // The bottom bar has rows 84..99 and its right arrow columns 184..199. SB_LINEDOWN and
    // SB_LINERIGHT are the same value, so the expected code reads like a vertical one.
    platform::InputMouseButton(w, MouseButton::Left, true, 195, 90);
    platform::InputMouseButton(w, MouseButton::Left, false, 195, 90);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_HSCROLL, SB_LINEDOWN, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}}));
}

TEST_F(BarMouse, MovesOverABarAreNonClientMoves) {
    HWND w = Barred();
    // The client area ends at 184, so x 190 is on the bar. Unlike a press there, a move with no
    // button held is queued.
    platform::InputMouseMove(w, 190, 50);
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_NCMOUSEMOVE});
}

TEST_F(Input, AHeldKeyRepeatsAsFurtherKeyDowns) {
    HWND w = Make(100, 80);
    platform::InputKey(w, VK_DOWN, true);
    // The host reports the same press twice without marking a repeat, so the layer must remember
    // that the key is down to set bit 30, the previous key state.
    platform::InputKey(w, VK_DOWN, true);
    platform::InputKey(w, VK_DOWN, false);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(seen[0].wParam, VK_DOWN);
    EXPECT_EQ(seen[0].lParam & (1 << 30), 0);
    EXPECT_NE(seen[1].lParam & (1 << 30), 0) << "the key was down already";
}

TEST_F(Input, ActivationIsQueued) {
    HWND w = Make(100, 80);
    platform::InputActivate(w, false);
    platform::InputActivate(w, true);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_ACTIVATE, WM_ACTIVATE}));
    EXPECT_EQ(seen[0].wParam, WA_INACTIVE);
    EXPECT_EQ(seen[1].wParam, WA_ACTIVE);
}

}  // namespace

namespace {

// Held presses on the 200 x 200 window's vertical bar (see BarMouse).
class BarRepeat : public BarMouse {
protected:
    // The requests after the clock moves on by ms, the queue then looked at.
    std::vector<Request> After(DWORD ms) {
        seen.clear();
        platform::AdvanceClock(ms);
        Drain();
        return Requests();
    }
};

TEST_F(BarRepeat, AHeldArrowRepeatsAfter400MsThenEvery50UntilReleased) {
    HWND w = Barred();
    platform::InputMouseButton(w, MouseButton::Left, true, 192, 195);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_VSCROLL, SB_LINEDOWN, 0}}));
    // The steps end at 399, 400, 449, 450 and 500 ms after the press, which pins the first delay
    // and the first interval to the millisecond.
    EXPECT_TRUE(After(399).empty());
    EXPECT_EQ(After(1), (std::vector<Request>{{WM_VSCROLL, SB_LINEDOWN, 0}}));
    EXPECT_TRUE(After(49).empty());
    EXPECT_EQ(After(1), (std::vector<Request>{{WM_VSCROLL, SB_LINEDOWN, 0}}));
    EXPECT_EQ(After(50), (std::vector<Request>{{WM_VSCROLL, SB_LINEDOWN, 0}}));
    seen.clear();
    platform::InputMouseButton(w, MouseButton::Left, false, 192, 195);
    EXPECT_EQ(Requests(), (std::vector<Request>{{WM_VSCROLL, SB_ENDSCROLL, 0}}));
    EXPECT_TRUE(After(1000).empty()) << "released";
}

TEST_F(BarRepeat, OffTheArrowTheBarWaitsAndBackOnItRepeatsAgain) {
    HWND w = Barred();
    platform::InputMouseButton(w, MouseButton::Left, true, 192, 5);
    platform::InputMouseMove(w, 192, 60);
    EXPECT_TRUE(After(1000).empty());
    platform::InputMouseMove(w, 195, 8);
    // Exactly one: the repeats missed while the mouse was away are not made up, and the first
    // delay of 400 ms does not run again.
    EXPECT_EQ(After(50), (std::vector<Request>{{WM_VSCROLL, SB_LINEUP, 0}}));
}

TEST_F(BarRepeat, TheTrackRepeatsUntilTheThumbComesUnderTheMouse) {
    HWND w = Barred();
    react = [](HWND window, UINT message, WPARAM code, LPARAM) -> std::optional<LRESULT> {
        // A window that pages by 10 of its 0..100.
        if (message == WM_VSCROLL && code == SB_PAGEDOWN) SetScrollPos(window, SB_VERT, GetScrollPos(window, SB_VERT) + 10, TRUE);
        return std::nullopt;
    };
    // The thumb at 92..107 for 50; the mouse at 150 is under it from 80 on.
    platform::InputMouseButton(w, MouseButton::Left, true, 192, 150);
    // The press itself pages once, from 50 to 60. The repeats at 400 and 450 ms bring 70 and 80.
    // At 70 the thumb covers about 122..137 and has not reached 150; at 80 it has, so nothing is
    // sent at 500 ms.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 60);
    After(400);
    After(50);
    After(50);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 80);
    EXPECT_TRUE(After(50).empty()) << "the thumb is under the mouse";
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 80);
}

TEST_F(BarRepeat, AnIdleLoopWakesForTheRepeatAsForATimer) {
    HWND w = Barred();
    platform::InputMouseButton(w, MouseButton::Left, true, 192, 195);
    seen.clear();
    DWORD start = GetTickCount();
    // Nothing queued and no timer: the held bar alone keeps the loop going.
    PostMessage(w, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    // The repeats are sent to the window and do not make GetMessage return, so this timer is what
    // ends the wait.
    SetTimer(w, 1, 5000, nullptr);
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(GetTickCount() - start, 5000u);
    // 400, 450 … 5000: 93 repeats on the way.
    EXPECT_EQ(Requests().size(), 93u);
}

TEST_F(Input, DoubleClicksAreTimedByWhenThePressesHappened) {
    HWND w = Make(100, 80, "Clicks");
    // Two quick presses that the queue gets to only a second later pair up;
    // two slow ones handled at once do not.
    platform::InputMouseButtonAt(w, MouseButton::Left, true, 5, 5, 1000);
    platform::InputMouseButtonAt(w, MouseButton::Left, false, 5, 5, 1050);
    // 100 ms after the press at 1000, so the two pair, although the clock stands at 3000 before
    // either is taken.
    platform::InputMouseButtonAt(w, MouseButton::Left, true, 5, 5, 1100);
    platform::AdvanceClock(3000);
    platform::InputMouseButtonAt(w, MouseButton::Left, true, 5, 5, 3000);
    platform::InputMouseButtonAt(w, MouseButton::Left, true, 5, 5, 3501);
    Drain();
    EXPECT_EQ(Presses(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDOWN}));
    MSG msg{};
    platform::InputMouseButtonAt(w, MouseButton::Left, true, 5, 5, 4242);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.time, 4242u) << "the message carries the host's time";
}

TEST_F(Input, TheWheelScrollsALineANotchThenEndsTheScroll) {
    HWND w = Make(100, 80);
    // Positive turns go down or right, negative ones up or left, and one SB_ENDSCROLL closes the
    // turn. A turn of 0 sends nothing, not even that end.
    platform::InputWheel(w, 2, false);
    platform::InputWheel(w, -1, true);
    platform::InputWheel(w, 0, true);
    platform::InputWheel(w, 1000, false);
    Drain();
    std::vector<Request> expected{{WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0},
                                  {WM_HSCROLL, SB_LINEUP, 0},   {WM_HSCROLL, SB_ENDSCROLL, 0}};
    for (int i = 0; i < 16; ++i) expected.push_back({WM_VSCROLL, SB_LINEDOWN, 0});
    expected.push_back({WM_VSCROLL, SB_ENDSCROLL, 0});
    EXPECT_EQ(Requests(), expected) << "a runaway wheel is held to 16 notches";
}

TEST_F(Input, TheLargestWheelTurnEitherWayIsHeldTo16Notches) {
    HWND w = Make(100, 80);
    // INT_MIN has no positive counterpart in int, so the count must be limited before its sign is
    // dropped; negating it first would overflow.
    platform::InputWheel(w, INT_MIN, false);
    platform::InputWheel(w, INT_MAX, true);
    Drain();
    std::vector<Request> expected;
    for (int i = 0; i < 16; ++i) expected.push_back({WM_VSCROLL, SB_LINEUP, 0});
    expected.push_back({WM_VSCROLL, SB_ENDSCROLL, 0});
    for (int i = 0; i < 16; ++i) expected.push_back({WM_HSCROLL, SB_LINEDOWN, 0});
    expected.push_back({WM_HSCROLL, SB_ENDSCROLL, 0});
    EXPECT_EQ(Requests(), expected);
}

}  // namespace
