// SPDX-License-Identifier: MIT
// Windows: creation, showing and zooming, sizes against the screen, titles
// and ScrollWindow.
#include <cstdlib>
#include <cstring>

#include "platform/test_user_fixture.h"

namespace {

using usertest::Seen;
using usertest::UserTest;

// Checks windows on a headless display, 1024 x 768 where a test sets no other size. The tests make
// window calls directly or play the host through the platform's Input functions, then read the
// client size, the recorded messages and the surface's pixels. A WM_SIZE that is sent is in seen
// when the call returns, while one queued for a host's change shows up after Drain, so where a
// test puts Drain and seen.clear() is part of what it checks. The scrolling and resizing tests
// share a painted pattern, written straight into the surface, that tells moved, kept and blank
// pixels apart.
class Windows : public UserTest {};

TEST_F(Windows, CreationRunsWmCreateBeforeReturningAndLeavesTheWindowHidden) {
    // Static because the lambda captures nothing and still has to hand the handle out to the test.
    static HWND during;
    react = [](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The handle must already count as a window while WM_CREATE runs; a zero kept here would
        // fail the comparison with w below.
        if (m == WM_CREATE) during = IsWindow(w) ? w : 0;
        return std::nullopt;
    };
    // The class is spelt "plain" here and "Plain" in the other tests, which is what the check on
    // case relies on.
    HWND w = CreateWindow("plain", "T", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
    ASSERT_NE(w, 0) << "class names are matched without regard to case";
    EXPECT_EQ(during, w);
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(CreateWindow("Nobody", "T", 0, 0, 0, 10, 10, 0, 0, 1, nullptr), 0);
}

TEST_F(Windows, ARefusedCreationDestroysTheWindowAndReturnsZero) {
    react = [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // An answer of -1 to WM_CREATE refuses the window; nullopt leaves a message without an
        // answer from the test.
        if (m == WM_CREATE) return -1;
        return std::nullopt;
    };
    EXPECT_EQ(CreateWindow("Plain", "T", 0, 0, 0, 10, 10, 0, 0, 1, nullptr), 0);
    // A window refused in WM_CREATE still gets one WM_DESTROY, so a handler can release what it
    // had set up by then.
    EXPECT_EQ(SeenOf(WM_DESTROY).size(), 1u);
}

TEST_F(Windows, ShowingActivatesAndInvalidatesWithErase) {
    HWND w = Make(40, 30, "Plain", false);
    ShowWindow(w, SW_SHOWNORMAL);
    ASSERT_EQ(SeenOf(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_ACTIVATE)[0].wParam, WA_ACTIVE);
    // Showing leaves one WM_PAINT and nothing else to dispatch; the activation above was already
    // recorded before the queue was run.
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_PAINT});
    EXPECT_EQ(SeenOf(WM_ERASEBKGND).size(), 1u);
    // The last pixel of the 40 x 30 area, so the erase has to reach the far corner.
    EXPECT_EQ(platform::WindowPixel(w, 39, 29), 0xFFFFFFu) << "the class brush";
    EXPECT_NE(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE, 0);
}

struct SizeCase {
    const char* name;
    int width, height;          // asked for
    int gotWidth, gotHeight;    // on a 1024 x 768 screen
    // Whether one WM_SIZE is expected, or none.
    bool wmSize;
};

class Sizes : public UserTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(Sizes, SetWindowPosKeepsTheWindowWithinTheScreenAndAlwaysReportsTheClientSize) {
    const SizeCase& c = GetParam();
    // The window starts as wide as the screen, so asking for 2000 x 300 is cut back to 1024 x 300,
    // the size it already has. That row shows that WM_SIZE comes even when nothing changes.
    HWND w = Make(1024, 300);
    SetWindowPos(w, 0, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
    RECT r = Client(w);
    EXPECT_EQ(r.right, c.gotWidth);
    EXPECT_EQ(r.bottom, c.gotHeight);
    std::vector<Seen> sizes = SeenOf(WM_SIZE);
    // An assertion that ends the test, as sizes[0] is read next.
    ASSERT_EQ(sizes.size(), c.wmSize ? 1u : 0u);
    if (c.wmSize) {
        EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
        EXPECT_EQ(sizes[0].lParam, MAKELPARAM(c.gotWidth, c.gotHeight));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Sizes,
    ::testing::Values(SizeCase{"Smaller", 200, 100, 200, 100, true},
                      SizeCase{"TooWide", 5000, 100, 1024, 100, true},
                      SizeCase{"TooTall", 10, 9999, 10, 768, true},
                      SizeCase{"Unchanged", 1024, 300, 1024, 300, true},
                      // Held at its size by the screen, but still told.
                      SizeCase{"AskedBeyondTheScreen", 2000, 300, 1024, 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, AWindowWithoutWidthCanGrowAndIsErasedWhereItGrew) {
    HWND w = Make(0, 50);
    // Growing from no pixels at all: 0 x 50 to 20 x 60. The pixel checked afterwards, (19, 59), is
    // the new far corner, outside the old area in both directions.
    SetWindowPos(w, 0, 0, 0, 20, 60, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Client(w).right, 20);
    Drain();
    EXPECT_EQ(platform::WindowPixel(w, 19, 59), 0xFFFFFFu);
}

TEST_F(Windows, CreationKeepsTheWindowWithinTheScreen) {
    // Set before Make, because the limit is applied as the window is created.
    platform::SetHeadlessScreenSize(320, 200);
    HWND w = Make(1000, 1000);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 16);
}

TEST_F(Windows, TheScreenIsWhatTheWindowManagersFrameLeavesOfIt) {
    platform::SetHeadlessFrame(4, 32, 4, 4);
    // The frame is given as left, top, right, bottom: 4 + 4 come off the width and 32 + 4 off the
    // height.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024 - 8);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768 - 36);
    HWND w = Make(2000, 300);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 1016) << "with its frame the window is the screen's width";
    SetWindowPos(w, 0, 0, 0, 3000, 3000, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Client(w).right, 1016);
    EXPECT_EQ(Client(w).bottom, 732);
}

TEST_F(Windows, AFrameThatTurnsOutOtherwiseGivesHeldBackWindowsWhatTheyAskedFor) {
    // The frame guessed before the window is mapped, then the one the window
    // manager draws: thinner, then none.
    platform::SetHeadlessFrame(4, 32, 4, 4);
    // Held at 1016 wide by the frame but asking for 2000; the size asked for has to be remembered
    // for the window to grow later. The small window fits under every frame used here and must not
    // change.
    HWND big = Make(2000, 300);
    HWND small = Make(300, 200);
    SetWindowPos(big, 0, 0, 0, 2000, 1000, SWP_NOMOVE | SWP_NOZORDER);
    // Drops the WM_SIZE of the call above, so what is counted below comes from the change of
    // frame.
    seen.clear();
    platform::SetHeadlessFrame(1, 20, 1, 5);
    platform::InputScreenChanged();
    // 1024 - 1 - 1 = 1022 and 768 - 20 - 5 = 743. The size is new at once, though its WM_SIZE
    // waits in the queue.
    EXPECT_EQ(Client(big).right, 1022);
    EXPECT_EQ(Client(big).bottom, 743);
    EXPECT_EQ(Client(small).right, 300);
    EXPECT_TRUE(SeenOf(WM_SIZE).empty()) << "queued, as the host's resizes are";
    Drain();
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].window, big);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(1022, 743));
    platform::SetHeadlessFrame(0, 0, 0, 0);
    platform::InputScreenChanged();
    EXPECT_EQ(Client(big).right, 1024);
    EXPECT_EQ(Client(big).bottom, 768);
    // A thicker frame takes room back: 1024 - 20 = 1004 and 768 - 110 = 658.
    platform::SetHeadlessFrame(10, 100, 10, 10);
    platform::InputScreenChanged();
    EXPECT_EQ(Client(big).right, 1004);
    EXPECT_EQ(Client(big).bottom, 658);
}

TEST_F(Windows, MaximisingTakesTheScreenAndRestoringGivesTheSizeBack) {
    HWND w = Make(300, 200);
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_EQ(Client(w).right, 1024);
    EXPECT_EQ(Client(w).bottom, 768);
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].wParam, SIZE_MAXIMIZED);
    EXPECT_NE(GetWindowLong(w, GWL_STYLE) & WS_MAXIMIZE, 0);

    seen.clear();
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(Client(w).right, 300);
    // Restoring is reported by a WM_SIZE of its own, marked SIZE_RESTORED where the first was
    // SIZE_MAXIMIZED.
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].wParam, SIZE_RESTORED);

    // The host's maximise button: the same, with WM_SIZE queued.
    seen.clear();
    platform::InputMaximize(w, true);
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_TRUE(SeenOf(WM_SIZE).empty());
    Drain();
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(1024, 768));
}

TEST_F(Windows, APopupStyleTakesTheWholeScreenFrameAndAllAndGivingItUpGivesThePlaceBack) {
    platform::SetHeadlessFrame(4, 32, 4, 4);
    HWND w = Make(300, 200);
    // Moves without resizing, giving the window a place other than the origin that the end of the
    // test can recognise.
    SetWindowPos(w, 0, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const LONG framed = GetWindowLong(w, GWL_STYLE);
    seen.clear();
    EXPECT_EQ(SetWindowLong(w, GWL_STYLE, static_cast<LONG>(WS_POPUP)), framed);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_TRUE(usertest::SameRect(r, RECT{0, 0, 1024, 768})) << "the frame's room too";
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u) << "sent, as for SetWindowPos";
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(1024, 768));
    // The style passed in has no WS_VISIBLE, yet the window keeps the bit: SetWindowLong does not
    // hide it.
    EXPECT_NE(GetWindowLong(w, GWL_STYLE) & WS_VISIBLE, 0) << "the state bits stay the layer's";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1016) << "the usable screen is still the framed one";

    // Held there: a size asked for is answered with the size it has.
    seen.clear();
    SetWindowPos(w, 0, 10, 10, 200, 100, SWP_NOZORDER);
    GetWindowRect(w, &r);
    EXPECT_TRUE(usertest::SameRect(r, RECT{0, 0, 1024, 768}));
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(1024, 768));
    platform::InputMaximize(w, true);
    EXPECT_FALSE(IsZoomed(w)) << "the host cannot maximise it either";

    seen.clear();
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    GetWindowRect(w, &r);
    // The place from before the popup style: 40 + 300 = 340 and 50 + 200 = 250. The 10, 10, 200,
    // 100 asked for in between has not replaced it.
    EXPECT_TRUE(usertest::SameRect(r, RECT{40, 50, 340, 250}));
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(300, 200));
}

TEST_F(Windows, AFullScreenWindowFollowsTheScreenAndKeepsItsBars) {
    HWND w = Make(300, 200);
    SetScrollRange(w, SB_VERT, 0, 500, TRUE);
    SetWindowLong(w, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    // The vertical bar takes its 16 pixels from the full screen width, and does so again after the
    // screen shrinks to 800.
    EXPECT_EQ(Client(w).right, 1024 - 16);
    EXPECT_EQ(Client(w).bottom, 768);
    platform::SetHeadlessScreenSize(800, 600);
    platform::InputScreenChanged();
    Drain();
    EXPECT_EQ(Client(w).right, 800 - 16);
    EXPECT_EQ(Client(w).bottom, 600);
    // Made full screen from the start, it leaves for the size it was made with.
    HWND p = CreateWindow("Plain", "Popup", WS_POPUP, 5, 6, 120, 90, 0, 0, 1, nullptr);
    RECT r{};
    GetWindowRect(p, &r);
    EXPECT_TRUE(usertest::SameRect(r, RECT{0, 0, 800, 600}));
    SetWindowLong(p, GWL_STYLE, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
    GetWindowRect(p, &r);
    // The rectangle given to CreateWindow, kept although the window never had it on screen: 5 +
    // 120 = 125 and 6 + 90 = 96.
    EXPECT_TRUE(usertest::SameRect(r, RECT{5, 6, 125, 96}));
}

TEST_F(Windows, TheHostResizingTheWindowQueuesWmSize) {
    HWND w = Make(300, 200);
    platform::InputResize(w, 250, 150);
    EXPECT_EQ(Client(w).right, 250);
    Drain();
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(250, 150));
    // The newly uncovered part is repainted after growing.
    seen.clear();
    platform::InputResize(w, 300, 150);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    // Only the strip from the old right edge, 250, to the new one; the part that stayed visible
    // needs no repaint.
    EXPECT_TRUE(usertest::SameRect(update, RECT{250, 0, 300, 150}));
}

TEST_F(Windows, TheTitleIsKeptAndCutToTheCallersBuffer) {
    HWND w = Make(100, 100);
    SetWindowText(w, "CAT.BMP");
    char buffer[5];
    // Five bytes hold four characters and the terminating zero, and the count returned leaves the
    // zero out.
    EXPECT_EQ(GetWindowText(w, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "CAT.");
    char whole[64];
    GetWindowText(w, whole, sizeof whole);
    EXPECT_STREQ(whole, "CAT.BMP");
}

// ScrollWindow, against a client area painted with a pattern of its own
// coordinates.
struct ScrollCase {
    const char* name;
    // Positive values move the pixels right and down: dx = 5 uncovers columns 0 to 4, dx = -7
    // columns 33 to 39.
    int dx, dy;
    RECT uncovered;  // in a 40 x 30 client area
};

class Patterned : public UserTest {
protected:
    // The 1 keeps every value above zero, so a painted pixel cannot pass for black. In a 40 x 30
    // area y + 1 stays below 100, so no two pixels share a value and one moved to the wrong place
    // shows.
    static uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 100 + y + 1); }
    static void Paint(HWND w) {
        int width = 0;
        int height = 0;
        // The test writes the surface itself, as a painter would.
        auto* pixels = const_cast<uint32_t*>(platform::WindowPixels(w, &width, &height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[y * width + x] = Pattern(x, y);
    }
};

class Scrolling : public Patterned, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, ScrollWindowMovesTheClientPixelsAndInvalidatesWhatItUncovers) {
    const ScrollCase& c = GetParam();
    HWND w = Make(40, 30);
    Paint(w);
    // No Drain between painting and reading back, as an erase would overwrite the pattern.
    ScrollWindow(w, c.dx, c.dy, nullptr, nullptr);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            int fromX = x - c.dx;
            int fromY = y - c.dy;
            // The pixel came from outside the area, so it belongs to the uncovered strip and its
            // contents are left open. With dy = -50 that is the case for all pixels, and the
            // update rectangle alone decides.
            if (fromX < 0 || fromY < 0 || fromX >= 40 || fromY >= 30) continue;
            ASSERT_EQ(platform::WindowPixel(w, x, y), Pattern(fromX, fromY)) << x << "," << y;
        }
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_TRUE(usertest::SameRect(update, c.uncovered))
        << update.left << " " << update.top << " " << update.right << " " << update.bottom;
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_TRUE(SeenOf(WM_ERASEBKGND).empty()) << "no erase";
}

INSTANTIATE_TEST_SUITE_P(Moves, Scrolling,
                         ::testing::Values(ScrollCase{"Right", 5, 0, RECT{0, 0, 5, 30}},
                                           ScrollCase{"Left", -7, 0, RECT{33, 0, 40, 30}},
                                           ScrollCase{"Down", 0, 3, RECT{0, 0, 40, 3}},
                                           ScrollCase{"Up", 0, -4, RECT{0, 26, 40, 30}},
                                           ScrollCase{"FurtherThanTheArea", 0, -50, RECT{0, 0, 40, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, APendingRepaintMovesWithTheScrolledPixels) {
    HWND w = Make(40, 30);
    RECT part{10, 10, 20, 20};
    InvalidateRect(w, &part, FALSE);
    // The part moves to 10, 0, 20, 10 and the strip 0, 20, 40, 30 is uncovered. Had the part
    // stayed put, the bounding rectangle would begin at 10 instead of 0.
    ScrollWindow(w, 0, -10, nullptr, nullptr);
    RECT update{};
    GetUpdateRect(w, &update, FALSE);
    // The bounding rectangle of the moved part and the uncovered strip.
    EXPECT_TRUE(usertest::SameRect(update, RECT{0, 0, 40, 30}));
    // Empties the update region, so the second scroll is measured by itself.
    ValidateRect(w, nullptr);
    InvalidateRect(w, &part, FALSE);
    ScrollWindow(w, 5, 0, nullptr, nullptr);
    GetUpdateRect(w, &update, FALSE);
    // The part is now at 15, 10, 25, 20 and the strip is 0, 0, 5, 30. The right edge of 25 shows
    // the move; an unmoved part would give 20.
    EXPECT_TRUE(usertest::SameRect(update, RECT{0, 0, 25, 30}));
}

TEST_F(Windows, WithoutADisplayToOpenTheHostDisplayCreatesNoWindow) {
    // No X server to reach (and none of the others tried); the display is
    // opened by this process's first CreateWindow on it.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Comes after the environment is changed, since that is read when the display is opened.
    platform::UseDisplay(platform::DisplayKind::Desktop);
    HWND w = CreateWindow("Plain", "T", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 1, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(seen.empty()) << "no WM_CREATE for a window that cannot be shown";
    platform::UseDisplay(platform::DisplayKind::Headless);
}

TEST_F(Windows, ResetUserForgetsWindowsWithoutMessages) {
    HWND w = Make(40, 30);
    platform::ResetUser();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(SeenOf(WM_DESTROY).empty());
}

}  // namespace

// A resize that fits the pixels the window has keeps them where they are:
// what the old client area held stays, in place, and the rest is black
// until painted.
struct ResizeCase {
    const char* name;
    int width, height;  // from 300 x 200
};

// Patterned is in the unnamed namespace closed above, whose names remain usable in the rest of
// this file.
class Resizing : public Patterned, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resizing, AResizeThatFitsKeepsThePixelsInTheirStorage) {
    const ResizeCase& c = GetParam();
    HWND w = Make(300, 200);
    Paint(w);
    const uint32_t* before = platform::WindowPixels(w, nullptr, nullptr);
    // Not followed by Drain, since the pending erase would paint the grown part before it is
    // compared.
    SetWindowPos(w, 0, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
    int width = 0;
    int height = 0;
    const uint32_t* after = platform::WindowPixels(w, &width, &height);
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    // Rows lie width pixels apart, so a new width shifts them within the same storage: row 1
    // starts at pixel 300 before and at pixel 200 in a window 200 wide. The same pointer therefore
    // does not mean that nothing had to move.
    EXPECT_EQ(after, before) << "new storage for a size that fits";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t expected = x < 300 && y < 200 ? Pattern(x, y) : 0u;
            ASSERT_EQ(after[y * width + x], expected) << x << "," << y;
        }
}

// Fitting goes by the number of pixels, not by each side: 300 x 200 is 60000, so 200 x 260 (52000)
// and 340 x 150 (51000) fit although one side grows.
INSTANTIATE_TEST_SUITE_P(Sizes, Resizing,
                         ::testing::Values(ResizeCase{"Smaller", 250, 150}, ResizeCase{"Narrower", 200, 200},
                                           ResizeCase{"NarrowerAndTaller", 200, 260},
                                           ResizeCase{"WiderAndShorter", 340, 150}, ResizeCase{"Shorter", 300, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, AWindowShrunkAndGrownAgainKeepsItsStorageAndIsPaintedWhereItGrew) {
    HWND w = Make(300, 200);
    const uint32_t* first = platform::WindowPixels(w, nullptr, nullptr);
    SetWindowPos(w, 0, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
    Drain();
    // The storage must still count as 60000 pixels after the shrink to 200 x 150, or growing back
    // would need a new block.
    SetWindowPos(w, 0, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(platform::WindowPixels(w, nullptr, nullptr), first);
    // (250, 180) was cut off by the shrink, and its earlier contents must not reappear. (10, 10),
    // checked at the end, was inside the window throughout.
    EXPECT_EQ(platform::WindowPixel(w, 250, 180), 0u) << "black until painted";
    Drain();
    EXPECT_EQ(platform::WindowPixel(w, 250, 180), 0xFFFFFFu);
    EXPECT_EQ(platform::WindowPixel(w, 10, 10), 0xFFFFFFu);
}
