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


// The bars of a window that went through these steps, against the bars of a
// window made at once with the final sizes, ranges and positions: drawing
// only what changed leaves the same pixels as drawing everything.
struct BarStep {
    int width, height;
    int hMax, vMax;  // ranges 0..max; 0 hides the bar
    int hPos, vPos;
};

TEST_F(ScrollBars, BarsDrawnStepByStepLookAsBarsDrawnAtOnce) {
    const BarStep steps[] = {
        {200, 100, 0, 50, 0, 0},   {200, 100, 0, 50, 0, 10},  {200, 100, 0, 50, 0, 50},
        {200, 100, 30, 50, 5, 50}, {200, 100, 30, 50, 30, 0}, {200, 100, 30, 20, 30, 20},
        {180, 90, 30, 20, 12, 7},  {180, 90, 30, 20, 13, 7},  {220, 120, 30, 20, 13, 7},
        {220, 120, 30, 0, 0, 0},   {220, 120, 90, 8, 44, 8},  {40, 30, 90, 8, 44, 3},
        {40, 30, 90, 8, 45, 4},    {150, 60, 0, 0, 0, 0},     {150, 60, 500, 500, 499, 1},
    };
    HWND stepped = Make(200, 100);
    for (const BarStep& s : steps) {
        SetWindowPos(stepped, 0, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER);
        SetScrollRange(stepped, SB_HORZ, 0, s.hMax, TRUE);
        SetScrollRange(stepped, SB_VERT, 0, s.vMax, TRUE);
        SetScrollPos(stepped, SB_HORZ, s.hPos, TRUE);
        SetScrollPos(stepped, SB_VERT, s.vPos, TRUE);
        Drain();
        HWND fresh = Make(s.width, s.height);
        SetScrollRange(fresh, SB_HORZ, 0, s.hMax, FALSE);
        SetScrollRange(fresh, SB_VERT, 0, s.vMax, FALSE);
        SetScrollPos(fresh, SB_HORZ, s.hPos, FALSE);
        SetScrollPos(fresh, SB_VERT, s.vPos, FALSE);
        // Drawn once, whole, now that the positions are set.
        SetWindowPos(fresh, 0, 0, 0, s.width + 1, s.height, SWP_NOMOVE | SWP_NOZORDER);
        SetWindowPos(fresh, 0, 0, 0, s.width, s.height, SWP_NOMOVE | SWP_NOZORDER);
        Drain();
        int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        const uint32_t* a = platform::WindowPixels(stepped, &w1, &h1);
        const uint32_t* b = platform::WindowPixels(fresh, &w2, &h2);
        ASSERT_EQ(w1, w2);
        ASSERT_EQ(h1, h2);
        for (int i = 0; i < w1 * h1; ++i)
            ASSERT_EQ(a[i], b[i]) << "step " << (&s - steps) << " at " << i % w1 << "," << i / w1;
        DestroyWindow(fresh);
    }
}

TEST_F(ScrollBars, MovingTheThumbRedrawsOnlyWhereItWasAndWhereItIs) {
    HWND w = Make(200, 100);
    SetScrollRange(w, SB_VERT, 0, 100, TRUE);
    SetScrollRange(w, SB_HORZ, 0, 100, TRUE);
    Drain();
    int width = 0;
    int height = 0;
    auto* pixels = const_cast<uint32_t*>(platform::WindowPixels(w, &width, &height));
    // Marks on the arrow boxes, on the track away from the thumb and in the
    // corner: a bar drawn anew would paint over them.
    const int marks[][2] = {{190, 2}, {190, 80}, {190, 60}, {2, 90}, {170, 90}, {120, 90}, {190, 90}};
    for (const auto& m : marks) pixels[m[1] * width + m[0]] = 0x123456;
    const uint32_t thumbFace = pixels[(16 + 8) * width + 192];  // the thumb's middle at position 0
    SetScrollPos(w, SB_VERT, 40, TRUE);
    SetScrollPos(w, SB_HORZ, 40, TRUE);
    for (const auto& m : marks) EXPECT_EQ(pixels[m[1] * width + m[0]], 0x123456u) << m[0] << "," << m[1];
    EXPECT_NE(pixels[(16 + 8) * width + 192], thumbFace) << "track where the thumb was";
    // Vertical: length 84, track 52, travel 36: position 40 puts it at 16 + 14.
    EXPECT_EQ(pixels[(30 + 8) * width + 192], thumbFace);
}

}  // namespace
