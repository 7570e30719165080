// SPDX-License-Identifier: MIT
// Messages that the TGA decoder hands to the window between rows: a request
// to step or to end the show waits until the picture is built, and is then
// carried out.
#include <string>
#include <vector>

#include "tga/tga_builder.h"
#include "shell/show_state.h"

namespace {

using tgatest::TgaBytes;
using tgatest::TgaTest;
using testsupport::Bytes;
using testsupport::WriteFile;

// What the window procedure did while a picture was being built: between the
// making of its packed DIB and the end of its decode, imagePresent is 0.
struct DuringLoad {
    int handled = 0;  // messages handled
    int spoiled = 0;  // of them, those after which the picture or the window was gone
};
DuringLoad during;

LRESULT WatchedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const HGLOBAL building = Show.CurrentImage.imagePresent ? 0 : Show.CurrentImage.packedDib;
    LRESULT result = ViewerWindowProc(window, message, wParam, lParam);
    if (building) {
        ++during.handled;
        if (Show.CurrentImage.packedDib != building || Show.CurrentImage.imagePresent || !IsWindow(window)) ++during.spoiled;
    }
    return result;
}

TgaBytes Solid(uint16_t w, uint16_t h, uint8_t grey) {
    return TgaBytes().type(3).size(w, h).depth(8).data(Bytes(static_cast<size_t>(w) * h, grey));
}

class TgaReentry : public TgaTest {
protected:
    void SetUp() override {
        TgaTest::SetUp();
        during = DuringLoad{};
        names = {WriteFile("a.tga", Solid(8, 4, 10).padded()), WriteFile("big.tga", Solid(8, 64, 20).padded()),
                 WriteFile("c.tga", Solid(8, 4, 30).padded())};
    }

    // A list-mode show of a, big and c on the watched viewer procedure,
    // standing at big.
    void StartShowAtBig() {
        args = {"vistrel"};
        args.insert(args.end(), names.begin(), names.end());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        Show.programArgCount = static_cast<int>(args.size());
        Show.programArgs = argv.data();
        Show.listMode = 1;
        Show.slideCount = 3;
        Show.slideIndex = 0;
        ASSERT_NE(MakeWindow(WatchedProc), 0);  // creation loads a
        Show.slideIndex = 1;
        SelectSlide(window, Show.slideIndex);
        Drain();
        ASSERT_EQ(Title(), "BIG.TGA");
        during = DuringLoad{};
    }

    // Handles what is pending now, without moving the clock; a quit is left
    // in the queue.
    void Drain() {
        MSG msg;
        for (int guard = 0; guard < 1000 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++guard) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(msg.wParam);
                return;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }

    bool QuitPending() {
        MSG msg;
        return PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT;
    }

    std::vector<std::string> names, args;
    std::vector<char*> argv;
};

struct RequestCase {
    const char* name;
    void (*request)(HWND window);  // puts the request in the queue ahead of the load
    int slideAfter;                // -1: the show has ended
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class TgaRequestDuringLoad : public TgaReentry, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(TgaRequestDuringLoad, WaitsForThePictureAndIsThenCarriedOut) {
    StartShowAtBig();
    GetParam().request(window);
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);  // big again, 64 rows
    EXPECT_GE(during.handled, 1) << "the request reached the window during the load";
    EXPECT_EQ(during.spoiled, 0) << "no nested load, no release, no destroyed window";
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_EQ(Show.slideIndex, 1) << "nothing stepped yet";

    Drain();
    if (GetParam().slideAfter < 0) {
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(QuitPending());
        EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
    } else {
        EXPECT_EQ(Show.slideIndex, GetParam().slideAfter);
        EXPECT_EQ(Title(), GetParam().slideAfter == 0 ? "A.TGA" : "C.TGA");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TgaRequestDuringLoad,
    ::testing::Values(
        RequestCase{"TimerFallsDue", [](HWND) { platform::AdvanceClock(SLIDE_INTERVAL_MS); }, 2},
        RequestCase{"PostedTimer", [](HWND w) { PostMessage(w, WM_TIMER, SLIDE_TIMER_ID, 0); }, 2},
        RequestCase{"LeftDoubleClick", [](HWND w) { PostMessage(w, WM_LBUTTONDBLCLK, 0, 0); }, 2},
        RequestCase{"RightClick", [](HWND w) { PostMessage(w, WM_RBUTTONDOWN, 0, 0); }, 0},
        RequestCase{"Escape", [](HWND w) { PostMessage(w, WM_KEYDOWN, VK_ESCAPE, 0); }, -1},
        RequestCase{"RightDoubleClick", [](HWND w) { PostMessage(w, WM_RBUTTONDBLCLK, 0, 0); }, -1},
        RequestCase{"Close", [](HWND w) { PostMessage(w, WM_CLOSE, 0, 0); }, -1},
        RequestCase{"Space", [](HWND w) { PostMessage(w, WM_KEYDOWN, VK_SPACE, 0); }, 2},
        RequestCase{"Backspace", [](HWND w) { PostMessage(w, WM_KEYDOWN, VK_BACK, 0); }, 0},
        RequestCase{"Q", [](HWND w) { PostMessage(w, WM_KEYDOWN, 'Q', 0); }, -1}),
    [](const auto& info) { return info.param.name; });

TEST_F(TgaReentry, EscapeDuringALoadStopsItAfterTheCurrentRow) {
    StartShowAtBig();
    PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
    // The key is held back; its character, handled after the next row, asks
    // for the stop. The rows not decoded stay black.
    EXPECT_EQ(Show.abortRequested, 1);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_EQ(Pixel(0, 0), tgatest::Rgb(20, 20, 20));
    EXPECT_EQ(Pixel(0, 63), 0u);
    Drain();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(TgaReentry, AQuitTakenDuringALoadIsGivenBack) {
    StartShowAtBig();
    PostQuitMessage(0);
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
    EXPECT_TRUE(QuitPending());
    EXPECT_TRUE(IsWindow(window));
}

// ---- One message a row ----------------------------------------------------------

int userMessages = 0;

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        ++userMessages;
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(TgaReentry, ThePumpRunsOnceARowEvenForEmptyRows) {
    ASSERT_NE(MakeWindow(CountingProc), 0);
    // Rows of no pixels, rows of pixels, no rows, and rows behind the end of
    // the file; raw 24-bit rows that are read in blocks, whole and cut.
    const Bytes files[] = {Solid(0, 3, 1).padded(), Solid(2, 3, 1).padded(), Solid(4, 0, 1).padded(),
                           TgaBytes().type(3).size(30, 3).depth(8).data(Bytes(10, 1)).bytes(),
                           TgaBytes().type(2).size(4, 3).depth(24).data(Bytes(36, 1)).padded(),
                           TgaBytes().type(2).size(4, 4).depth(24).data(Bytes(13, 1)).bytes()};
    for (const Bytes& file : files) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        }
        for (int i = 0; i < 5; ++i) PostMessage(window, WM_USER, 0, 0);
        userMessages = 0;
        ASSERT_EQ(Load(file, window), 1);
        EXPECT_EQ(userMessages, file[14]) << file[12] << " x " << file[14];
    }
}

}  // namespace
