// SPDX-License-Identifier: MIT
// The standard scroll bars: ranges show and hide them, the client area gives
// them room, and positions stay inside the ranges.
#include "platform/test_user_fixture.h"

namespace {

using usertest::Seen;
using usertest::UserTest;

class ScrollBars : public UserTest {};

TEST_F(ScrollBars, ARangeShowsTheBarAndTheClientAreaHearsOfItBeforeTheCallReturns) {
    HWND w = Make(200, 100);
    static RECT clientDuringSize;
    react = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SIZE) GetClientRect(h, &clientDuringSize);
        return std::nullopt;
    };
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u) << "sent, not queued";
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(184, 100));
    EXPECT_EQ(clientDuringSize.right, 184);
    EXPECT_NE(GetWindowLong(w, GWL_STYLE) & WS_VSCROLL, 0);
    RECT window{};
    GetWindowRect(w, &window);
    EXPECT_EQ(window.right - window.left, 200) << "the window keeps its size";

    seen.clear();
    SetScrollRange(w, SB_VERT, 0, 70, TRUE);
    EXPECT_TRUE(SeenOf(WM_SIZE).empty()) << "shown already";

    SetScrollRange(w, SB_HORZ, 0, 10, TRUE);
    EXPECT_EQ(Client(w).right, 184);
    EXPECT_EQ(Client(w).bottom, 84);
}

TEST_F(ScrollBars, ARangeOfZeroToZeroHidesTheBarAndGivesTheClientAreaBack) {
    HWND w = Make(200, 100);
    SetScrollRange(w, SB_HORZ, 0, 30, TRUE);
    Drain();
    seen.clear();
    SetScrollRange(w, SB_HORZ, 0, 0, TRUE);
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(Client(w).bottom, 100);
    ASSERT_EQ(SeenOf(WM_SIZE).size(), 1u);
    EXPECT_EQ(SeenOf(WM_SIZE)[0].lParam, MAKELPARAM(200, 100));
    // Where the bar was is part of the client area again, to be erased.
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_TRUE(usertest::SameRect(update, RECT{0, 84, 200, 100}));
    Drain();
    EXPECT_EQ(platform::WindowPixel(w, 100, 90), 0xFFFFFFu);
}

TEST_F(ScrollBars, TheWmSizeOfShowingABarMayReenterAndSetTheOtherBar) {
    HWND w = Make(200, 100);
    react = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SIZE && !(GetWindowLong(h, GWL_STYLE) & WS_HSCROLL))
            SetScrollRange(h, SB_HORZ, 0, 5, TRUE);
        return std::nullopt;
    };
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    EXPECT_EQ(SeenOf(WM_SIZE).size(), 2u);
    EXPECT_EQ(Client(w).right, 184);
    EXPECT_EQ(Client(w).bottom, 84);
}

TEST_F(ScrollBars, PositionsStayInsideTheRange) {
    HWND w = Make(200, 100);
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 80, TRUE), 0) << "the old position";
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 50);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, -3, TRUE), 50);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
    SetScrollPos(w, SB_VERT, 40, TRUE);
    SetScrollRange(w, SB_VERT, 0, 20, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 20) << "pulled back into the new range";
    int lo = -1;
    int hi = -1;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 20);
    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 0);
}

TEST_F(ScrollBars, ABarIsDrawnOnTheWindowOutsideTheClientArea) {
    HWND w = Make(200, 100);
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    Drain();
    int width = 0;
    int height = 0;
    const uint32_t* pixels = platform::WindowPixels(w, &width, &height);
    ASSERT_EQ(width, 200);
    // Track, arrow boxes and thumb all differ from the white client area.
    for (int y = 0; y < height; ++y) EXPECT_NE(pixels[y * width + 195], 0xFFFFFFu) << y;
    EXPECT_EQ(pixels[50 * width + 183], 0xFFFFFFu);
}

}  // namespace
