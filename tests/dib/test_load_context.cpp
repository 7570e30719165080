// SPDX-License-Identifier: MIT
// A load on a context of its own: the picture, the reason and the calls back
// are that context's; the show's record and the loads before are untouched.
#include <ostream>
#include <string>

#include "bmp/bmp.h"
#include "bmp/bmp_builder.h"
#include "dib/dib.h"
#include "dib/load.h"
#include "gif/gif.h"
#include "pcx/pcx.h"
#include "tga/tga.h"

namespace {

using testsupport::BmpBytes;
using testsupport::Bytes;

class LoadContextTest : public testsupport::ShowTest {};

Bytes SmallBmp(int32_t width, int32_t height) {
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4;
    return BmpBytes().fileHeader(54).info(width, height, 24).fill(rowBytes * height, 0x40).bytes;
}

HWND fittedWindow = 0;
int fits = 0;
void RecordFit(HWND window) {
    fittedWindow = window;
    ++fits;
}

bool SameHandles(const CurrentImageRecord& a, const CurrentImageRecord& b) {
    return a.palette == b.palette && a.packedDib == b.packedDib && a.deviceBitmap == b.deviceBitmap &&
           a.headerBlock == b.headerBlock && a.imagePresent == b.imagePresent;
}

TEST_F(LoadContextTest, ThePictureGoesToTheContextsRecordAndItsWindowIsFittedThroughItsHost) {
    SetCurrentFileName(testsupport::WriteFile("shown.bmp", SmallBmp(2, 2)));
    ASSERT_EQ(RunLoader(LoadBmp, 0), 1);
    const CurrentImageRecord shown = Show.CurrentImage;

    const std::string other = testsupport::WriteFile("other.bmp", SmallBmp(5, 3));
    CurrentImageRecord image;
    LoadContext load;
    load.fileName = other.c_str();
    load.window = 7;  // a handle no window has: only the host sees it
    load.image = &image;
    load.host.fitWindowToImage = RecordFit;
    fits = 0;
    ASSERT_EQ(LoadBmp(load), LoadResult::Shown);
    EXPECT_EQ(fits, 1);
    EXPECT_EQ(fittedWindow, load.window);
    EXPECT_EQ(image.imagePresent, 1);
    BITMAPINFOHEADER info{};
    ASSERT_TRUE(GetDibInfo(image.headerBlock, &info));
    EXPECT_EQ(info.biWidth, 5);
    EXPECT_NE(image.deviceBitmap, 0);
    EXPECT_TRUE(SameHandles(Show.CurrentImage, shown)) << "the picture on show is not the load's";
    EXPECT_EQ(testsupport::CurrentDibInfo().biWidth, 2);

    // Without a host the same load fits nothing and still makes its picture.
    load.host = LoadHostRecord{};
    fits = 0;
    EXPECT_EQ(LoadBmp(load), LoadResult::Shown);
    EXPECT_EQ(fits, 0);
    EXPECT_EQ(image.imagePresent, 1);
    ReleaseCurrentImage(image);
}

struct CutCase {
    const char* name;
    Loader loader;
    Bytes bytes;  // a file that ends before the loader has what it needs
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class ACutFile : public LoadContextTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ACutFile, IsToldInItsOwnContextAlone) {
    const std::string path = testsupport::WriteFile(GetParam().name, GetParam().bytes);
    CurrentImageRecord image;
    LoadContext load;
    load.fileName = path.c_str();
    load.image = &image;
    EXPECT_EQ(GetParam().loader(load), LoadResult::NoPicture);
    EXPECT_EQ(load.failure, LoadFailure::CutShort);
    EXPECT_EQ(image.imagePresent, 0);
    EXPECT_EQ(image.packedDib, 0);
    EXPECT_EQ(Show.loadFailure, LoadFailure::None);

    // The next load starts without the reason of the one before.
    const std::string good = testsupport::WriteFile("good.bmp", SmallBmp(1, 1));
    LoadContext next;
    next.fileName = good.c_str();
    next.image = &image;
    EXPECT_EQ(LoadBmp(next), LoadResult::Shown);
    EXPECT_EQ(next.failure, LoadFailure::None);
    ReleaseCurrentImage(image);
}

INSTANTIATE_TEST_SUITE_P(
    Loaders, ACutFile,
    ::testing::Values(CutCase{"cut.bmp", LoadBmp, {'B', 'M', 0, 0}},
                      CutCase{"cut.gif", LoadGif, {'G', 'I', 'F', '8', '9', 'a', 1, 0}},
                      CutCase{"cut.pcx", LoadPcx, Bytes(100, 10)},
                      CutCase{"cut.tga", LoadTga, Bytes(12, 0)}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name).substr(4); });

}  // namespace
