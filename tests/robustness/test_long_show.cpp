// SPDX-License-Identifier: MIT
// A thousand timer steps through a show that mixes every format, good and
// damaged files and missing names, run by the program entry on the headless
// display. Between steps the layer holds nothing but the picture on show,
// every good picture is on show in its turn, and the peak memory stays
// within one picture plus a margin, however many pictures came before.
#include <algorithm>

#include "dib/dib.h"
#include "robustness/fixtures.h"
#include "shell/shell.h"
#include "shell/show_state.h"

namespace robustness {
namespace {

constexpr int TIMER_STEPS = 1000;
#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_ASAN 1
#endif
#endif

#ifdef VISTREL_ASAN
// The address sanitizer keeps freed memory aside (256 MiB by default) to
// catch late uses, so freed pictures stay resident for a while.
constexpr uint64_t MEMORY_MARGIN = (64ull + 256ull) << 20;
#else
constexpr uint64_t MEMORY_MARGIN = 64ull << 20;
#endif
constexpr int MAX_IDLE_CALLS = 4 * TIMER_STEPS;  // the show ends well before this

struct Slide {
    std::string path;
    bool good;  // must be on show in its turn
};

// What the idle hook sees; the hook is a plain function, so the show's
// record is file-wide.
struct ShowRecord {
    const std::vector<Slide>* slides = nullptr;
    platform::LiveCounts empty;
    int idleCalls = 0;
    int lastSeenIndex = -1;
    int steps = 0;
    int goodShown = 0;
    uint64_t largestPicture = 0;  // packed DIB plus device bitmap, bytes
    std::vector<std::string> faults;
} show;

uint64_t PictureBytes() {
    uint64_t bytes = 0;
    if (Show.CurrentImage.packedDib) bytes += GlobalSize(Show.CurrentImage.packedDib);
    int w = 0, h = 0;
    if (Show.CurrentImage.deviceBitmap && platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &w, &h))
        bytes += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
    return bytes;
}

void Fault(const std::string& what) {
    if (show.faults.size() < 10)
        show.faults.push_back("slide " + std::to_string(Show.slideIndex) + " (" +
                              (*show.slides)[static_cast<size_t>(std::min<int>(Show.slideIndex, Show.slideCount - 1))].path +
                              "): " + what);
}

// Called whenever the queue is empty: one step has run its course. Checks
// it, then lets the next slide's ten seconds pass.
void BetweenSteps() {
    if (++show.idleCalls > MAX_IDLE_CALLS) {
        Fault("the show does not end");
        PostQuitMessage(0);
        return;
    }
    if (Show.slideIndex != show.lastSeenIndex && Show.slideIndex < Show.slideCount) {
        show.lastSeenIndex = Show.slideIndex;
        if (!(platform::GetLiveCounts() == HeldByCurrentImage(show.empty)))
            Fault("the layer holds more than the picture on show");
        if ((*show.slides)[static_cast<size_t>(Show.slideIndex)].good) {
            if (Show.CurrentImage.imagePresent && Show.CurrentImage.deviceBitmap)
                ++show.goodShown;
            else
                Fault("a good picture is not on show");
        }
        show.largestPicture = std::max(show.largestPicture, PictureBytes());
    }
    ++show.steps;
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
}

class LongShow : public testsupport::ShowTest {
protected:
    void TearDown() override {
        platform::SetIdleHook(nullptr);
        ShowTest::TearDown();
    }
};

TEST_F(LongShow, AThousandStepsLeaveNothingBehindAndStayWithinOnePicture) {
    using testsupport::WriteFile;
    std::vector<Slide> kinds;
    std::vector<Fixture> built = BuiltFixtures();
    for (const Fixture& f : built) {
        kinds.push_back({WriteFile(f.label + f.extension, f.bytes), true});
        Bytes half(f.bytes.begin(), f.bytes.begin() + static_cast<long>(f.bytes.size() / 2));
        kinds.push_back({WriteFile(f.label + "_half" + f.extension, half), false});
        Bytes header(f.bytes.begin(), f.bytes.begin() + static_cast<long>(std::min<size_t>(f.bytes.size(), 20)));
        kinds.push_back({WriteFile(f.label + "_header" + f.extension, header), false});
    }
    // Larger pictures, so a leak of one would show in the peak memory.
    kinds.push_back({WriteFile("large.tga", TgaFile(900, 700, 10)), true});
    kinds.push_back({WriteFile("large.bmp", BmpFile(1000, 600, 24)), true});
    kinds.push_back({WriteFile("large.gif", GifFile(800, 600, 256)), true});
    kinds.push_back({WriteFile("large.pcx", PcxFile(1000, 500)), true});
    kinds.push_back({WriteFile("gif_named.bmp", GifFile(5, 5, 4)), false});
    kinds.push_back({WriteFile("empty.pcx", {}), false});
    kinds.push_back({testsupport::ScratchDir() + "/missing.tga", false});
    kinds.push_back({testsupport::ScratchDir() + "/missing.gif", false});
    kinds.push_back({testsupport::ScratchDir() + "/missing.bmp", false});
    for (const char* corpus : {"hopper.gif", "p_8.tga", "pil184.pcx", "bmp/g/pal8rle.bmp", "bmp/b/badrle.bmp",
                               "decompression_bomb.gif", "cross_scan_line_truncated.tga"})
        kinds.push_back({testsupport::CorpusPath(corpus), false});

    // Stepping by 7 through the kinds mixes them: every kind follows every
    // other one somewhere in the show.
    std::vector<Slide> slides;
    for (int i = 0; i < TIMER_STEPS; ++i) slides.push_back(kinds[static_cast<size_t>(i * 7) % kinds.size()]);
    std::vector<std::string> args = {"vistrel"};
    for (const Slide& s : slides) args.push_back(s.path);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    show = ShowRecord{};
    show.slides = &slides;
    show.empty = platform::GetLiveCounts();
    uint64_t peakBefore = PeakResidentBytes();
    platform::SetIdleHook(BetweenSteps);

    EXPECT_EQ(VistrelMain(1, static_cast<int>(argv.size() - 1), argv.data(), SW_SHOWNORMAL), 0);

    for (const std::string& f : show.faults) ADD_FAILURE() << f;
    EXPECT_GE(show.steps, TIMER_STEPS);
    int goodSlides = static_cast<int>(std::count_if(slides.begin(), slides.end(), [](const Slide& s) { return s.good; }));
    EXPECT_EQ(show.goodShown, goodSlides);
    EXPECT_EQ(platform::GetLiveCounts(), show.empty) << "the end of the show releases the picture";
    uint64_t peakAfter = PeakResidentBytes();
    EXPECT_LE(peakAfter, peakBefore + show.largestPicture + MEMORY_MARGIN)
        << "largest picture " << show.largestPicture << " bytes";
}

}  // namespace
}  // namespace robustness
