// SPDX-License-Identifier: MIT
// The format table: the format a name picks, and the file's first bytes
// overruling a name that is wrong.
#include <string>

#include "dib/dib.h"
#include "shell/formats.h"
#include "shell/shell.h"
#include "shell/show_fixture.h"
#include "support/picture_writers.h"

namespace {

using testsupport::Bytes;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// A 1 x 1 GIF of two colours, byte by byte.
const Bytes TINY_GIF = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};

// Anywhere in the file's own name, in any case; the folders have no say;
// every other name is the last row's (BMP).
TEST(FormatByName, TheFilesOwnNamePicksTheFormat) {
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\gifs.pcx\\photo.bmp", "BMP"}, {"pic.gif.tga", "GIF"},     {"a.tga", "TGA"},
        {"x.Gif", "GIF"},                   {"x.dib", "BMP"},           {"photo.jpg", "JPEG"},
        {"photo.JPEG", "JPEG"},             {"scan.png", "PNG"},        {"x.png.bmp", "PNG"},
        {"pngs/x.bmp", "BMP"},              {"tgafile", "BMP"},         {"holiday.gifs/sunset.bmp", "BMP"},
        {"X.GIF.BMP", "GIF"},               {"a.tga/b.pcx\\c.gif.bmp", "GIF"}, {"pics.gif/", "BMP"},
        {"d.PCX", "PCX"},
    };
    for (auto [name, format] : cases) EXPECT_STREQ(FormatByName(name).name, format) << name;
    EXPECT_STREQ(PictureFormats().back().name, "BMP");
}

struct Choice {
    const char* name;
    Bytes first;
    const char* format;
};

// The bytes overrule the name only when the name's format has a signature
// that they fail and they are plainly another format's.
TEST(ChooseFormat, PlainSignaturesOverruleAWrongName) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
    const Bytes bmp = {'B', 'M', 0x36, 0};
    const Bytes bareDib = {40, 0, 0, 0, 4, 0, 0, 0};
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    const Choice cases[] = {
        {"photo.jpg", png, "PNG"},   {"photo.jpg", bmp, "BMP"},    {"photo.png", jpeg, "JPEG"},
        {"x.gif.bmp", TINY_GIF, "GIF"}, {"x.gif.bmp", bmp, "BMP"}, {"x.bmp", TINY_GIF, "GIF"},
        {"noext", png, "PNG"},       {"noext", text, "BMP"},       {"x.png", bareDib, "PNG"},
        {"x.bmp", bareDib, "BMP"},   {"x.bmp", {}, "BMP"},         {"x.jpg", {0xFF, 0xD8}, "JPEG"},
        // Without a signature of their own, PCX and TGA keep the name's choice.
        {"a.tga", png, "TGA"},       {"a.pcx", TINY_GIF, "PCX"},
        // "GIF" then two digits and a letter, as the GIF loader reads its version.
        {"x.bmp", {'G', 'I', 'F', '9', 'x', 'a'}, "BMP"},
    };
    for (const Choice& c : cases)
        EXPECT_STREQ(ChooseFormat(c.name, c.first.data(), c.first.size()).name, c.format)
            << c.name << " with " << c.first.size() << " bytes";
}

class LoaderChoice : public testsupport::ShowTest {
protected:
    int16_t Load(const std::string& path) {
        SetCurrentFileName(path);
        return LoadChosenFile(0);
    }
};

// Through the viewer's load: each file named as another format is shown, the
// picture its bytes hold.
TEST_F(LoaderChoice, AFileNamedWronglyIsShownAsWhatItsBytesAre) {
    testsupport::PngSpec spec;
    const std::pair<std::string, Bytes> files[] = {
        {"png-from-the-web.jpg", testsupport::WritePng(spec, 5, 3)},
        {"old-bitmap.jpg", SolidBmp(5, 3, 1, 2, 3)},
        {"phone.png", testsupport::WriteJpeg({}, 5, 3)},
        {"frame.gif.bmp", TINY_GIF},
        {"IMG_0001", testsupport::WriteJpeg({}, 5, 3)},
    };
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(Load(WriteFile(name, bytes)), 1) << name;
        const BITMAPINFOHEADER info = testsupport::CurrentDibInfo();
        EXPECT_EQ(info.biWidth, name == "frame.gif.bmp" ? 1 : 5) << name;
        EXPECT_TRUE(Show.CurrentImage.imagePresent) << name;
    }
    // Nothing reads it: no picture, whatever the name said.
    EXPECT_EQ(Load(WriteFile("notes.jpg", {'h', 'e', 'l', 'l', 'o'})), 0);
    EXPECT_FALSE(Show.CurrentImage.imagePresent);
}

}  // namespace
