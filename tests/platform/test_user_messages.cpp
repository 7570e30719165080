// SPDX-License-Identifier: MIT
// The message queue, timers on the manual clock, WM_QUIT and GetMessage's
// rule for an empty queue.
#include "platform/test_user_fixture.h"

namespace {

using usertest::Seen;
using usertest::UserTest;

// Checks which message PeekMessage and GetMessage hand out next. Posted messages come first in
// their order, then a quit, then paint, then a due timer, whatever order they arose in. Time
// stands still unless AdvanceClock moves it or GetMessage, finding nothing ready, skips to the
// next timer. Drain takes and dispatches what is pending, and seen records what reaches the window
// procedure, so the tests can check both the order and the delivery.
class Messages : public UserTest {};

TEST_F(Messages, PostedMessagesComeFirstThenPaintThenTheTimer) {
    HWND w = Make(100, 100);
    SetTimer(w, 7, 100, nullptr);
    platform::AdvanceClock(100);
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER, 1, 0);
    PostMessage(w, WM_USER + 1, 2, 0);

    MSG msg;
    std::vector<UINT> order;
    // Ends because dispatching the paint validates the window and the timer's next interval cannot
    // pass while the clock stands still.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        DispatchMessage(&msg);  // the default processing validates the paint
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_PAINT, WM_TIMER}));
}

TEST_F(Messages, PaintIsMadeAgainUntilBeginPaintValidates) {
    HWND w = Make(100, 100);
    RECT part{10, 10, 20, 20};
    InvalidateRect(w, &part, FALSE);
    MSG msg;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "taking it does not validate";
        EXPECT_EQ(msg.message, WM_PAINT);
        EXPECT_EQ(msg.hwnd, w);
    }
    PAINTSTRUCT ps;
    ASSERT_NE(BeginPaint(w, &ps), 0);
    EXPECT_TRUE(usertest::SameRect(ps.rcPaint, part));
    EndPaint(w, &ps);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));

    InvalidateRect(w, nullptr, FALSE);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "ValidateRect validates too";
}

TEST_F(Messages, AHiddenWindowIsNotPaintedUntilShown) {
    HWND w = Make(100, 100, "Plain", false);
    InvalidateRect(w, nullptr, TRUE);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
}

TEST_F(Messages, BeginPaintErasesWithTheClassBrushAndClipsToTheUpdateRectangle) {
    HWND w = Make(50, 40);
    RECT part{0, 0, 10, 10};
    InvalidateRect(w, &part, FALSE);
    InvalidateRect(w, &part, TRUE);  // the erase request accumulates
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    EXPECT_EQ(SeenOf(WM_ERASEBKGND).size(), 1u);
    EXPECT_EQ(SeenOf(WM_ERASEBKGND)[0].wParam, dc);
    EXPECT_FALSE(ps.fErase) << "the default processing erased it";
    RECT all{0, 0, 50, 40};
    // Asks for the whole 50 x 40 area, but the DC from BeginPaint is clipped to the 10 x 10 update
    // rectangle, so the pixel at 20,20 keeps its white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(w, &ps);
    // The whole client area was white after the first paint; only the
    // update rectangle took the black.
    EXPECT_EQ(platform::WindowPixel(w, 5, 5), 0x000000u);
    EXPECT_EQ(platform::WindowPixel(w, 20, 20), 0xFFFFFFu);
}

TEST_F(Messages, QuitComesAfterTheQueueAndBeforePaintAndEndsGetMessage) {
    HWND w = Make(100, 100);
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_PAINT) << "the quit is taken once";
}

TEST_F(Messages, ATimerFallsDueOnceAfterItsIntervalHoweverLate) {
    HWND w = Make(100, 100);
    SetTimer(w, 0, 100, nullptr);
    MSG msg;
    platform::AdvanceClock(99);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    platform::AdvanceClock(1);
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 0);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "the next interval starts now";

    // 350 ms cover three more intervals of 100, yet they leave one message: missed ticks do not
    // add up.
    platform::AdvanceClock(350);
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) << "one pending WM_TIMER per timer";
}

TEST_F(Messages, SettingARunningTimerStartsItsIntervalAgainAndKillTimerDropsAPendingOne) {
    HWND w = Make(100, 100);
    MSG msg;
    SetTimer(w, 1, 100, nullptr);
    platform::AdvanceClock(60);
    // Moves the due time from 100 to 160. The check at 120 would find the timer due if the first
    // setting still counted.
    SetTimer(w, 1, 100, nullptr);
    platform::AdvanceClock(60);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    platform::AdvanceClock(40);
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(w, 1)) << "gone already";
}

// A timer callback is a plain function without a context pointer, so it counts in a global, which
// the test sets back to 0 first.
int ticks = 0;
void CountTick(HWND, UINT, UINT, DWORD) { ++ticks; }

TEST_F(Messages, ATimerWithACallbackIsDispatchedToIt) {
    HWND w = Make(100, 100);
    ticks = 0;
    SetTimer(w, 4, 10, CountTick);
    platform::AdvanceClock(10);
    Drain();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(SeenOf(WM_TIMER).empty()) << "the callback takes it instead of the procedure";
}

TEST_F(Messages, AnIdleGetMessageMovesTheManualClockToTheNextTimer) {
    HWND w = Make(100, 100);
    SetTimer(w, 2, 500, nullptr);
    SetTimer(w, 3, 300, nullptr);
    MSG msg;
    // The earlier of the two timers is due at 300, and the clock jumps there instead of waiting.
    // The absolute reading below relies on the clock starting the test at 0.
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 3);
    EXPECT_EQ(GetTickCount(), 300u);
}

TEST_F(Messages, AnIdleGetMessageWithoutTimersEndsTheLoop) {
    Make(100, 100);
    MSG msg;
    // On the manual clock a wait could not end, so GetMessage reports a quit with code 0 although
    // nobody called PostQuitMessage.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)) << "nothing can ever arrive";
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0);
}

TEST_F(Messages, TheIdleHookRunsFirstAndTheDefaultRuleWhenItDeliversNothing) {
    // Static, because the hook below captures nothing and could not reach ordinary locals of the
    // test.
    static HWND target;
    static int calls;
    target = Make(100, 100);
    calls = 0;
    platform::SetIdleHook([] {
        if (++calls == 1) platform::InputKey(target, 'Q', true);
    });
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // The queue is idle again, so the hook runs a second time. It delivers nothing and there is no
    // timer, which leaves the default rule to return the quit.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(calls, 2);
}

struct CharCase {
    WPARAM key;
    int character;  // -1: no WM_CHAR
};

class Characters : public UserTest, public ::testing::WithParamInterface<CharCase> {};

TEST_P(Characters, TranslateMessagePostsTheCharacterOfAKey) {
    HWND w = Make(100, 100);
    platform::InputKey(w, GetParam().key, true);
    platform::InputKey(w, GetParam().key, false);
    std::vector<UINT> taken = Drain();
    std::vector<Seen> chars = SeenOf(WM_CHAR);
    if (GetParam().character < 0) {
        EXPECT_EQ(taken, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
        EXPECT_TRUE(chars.empty());
    } else {
        // The key-up was queued before the key-down was translated, so the character has to go
        // ahead of what is already waiting, not to the end of the queue.
        EXPECT_EQ(taken, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP})) << "the character follows its key";
        ASSERT_EQ(chars.size(), 1u);
        EXPECT_EQ(chars[0].wParam, GetParam().character);
    }
}

// Letter keys are named by their capitals and, with no shift held, give small letters.
INSTANTIATE_TEST_SUITE_P(Keys, Characters,
                         ::testing::Values(CharCase{VK_ESCAPE, 27}, CharCase{VK_RETURN, 13}, CharCase{VK_BACK, 8},
                                           CharCase{VK_TAB, 9}, CharCase{VK_SPACE, 32}, CharCase{'A', 'a'},
                                           CharCase{'Z', 'z'}, CharCase{'7', '7'}, CharCase{VK_LEFT, -1},
                                           CharCase{VK_PRIOR, -1}, CharCase{VK_F1, -1}));

TEST_F(Messages, DestroyWindowSendsDestroyAndDropsTheWindowsMessagesAndTimers) {
    HWND w = Make(100, 100);
    HWND other = Make(100, 100);
    PostMessage(w, WM_USER, 0, 0);
    PostMessage(other, WM_USER, 0, 0);
    SetTimer(w, 1, 10, nullptr);
    react = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_DESTROY) PostQuitMessage(0);
        return std::nullopt;
    };
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(SeenOf(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(w));
    // The handle of a destroyed window is refused: these calls return FALSE or 0, and nothing is
    // queued.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);

    platform::AdvanceClock(10);
    MSG msg;
    // w was posted to first, so getting the other window's message shows that w's was dropped
    // along with it.
    ASSERT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.hwnd, other);
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0)) << "the quit, and no timer of the gone window";
}

TEST_F(Messages, CloseDestroysTheWindowThroughTheDefaultProcessing) {
    HWND w = Make(100, 100);
    platform::InputClose(w);
    EXPECT_TRUE(IsWindow(w)) << "queued, not sent";
    Drain();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SeenOf(WM_DESTROY).size(), 1u);
}

}  // namespace
