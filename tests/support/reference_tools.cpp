// SPDX-License-Identifier: MIT
#include "support/reference_tools.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "dib/dib.h"

namespace testsupport {

// Decodes picture files with other programs and holds the shown bitmap against their pixels.
// ReferenceDecode chooses the program, asks Runs whether it is there, and takes its pixels either
// from a scratch file that PillowRgb reads back or from a pipe through PpmFromCommand and
// ParsePpm. Failures on both ways end as a picture of width 0, which ExpectPixelsAsReferences
// passes over without counting it. ExpectPixelsNear then reports the pixels that differ.
bool Runs(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

std::string PillowPython() {
    // The python3 found on the PATH is tried first; the fixed path helps where that one lacks
    // Pillow but the system's has it.
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (Runs(std::string(python) + " -c 'import PIL'")) return python;
    return "";
}

// Gives bytes 1, 2, 3 as 0x010203. The index is not checked, so i must be below rgb.size() / 3.
uint32_t RgbAt(const RgbPicture& picture, size_t i) {
    const uint8_t* p = picture.rgb.data() + 3 * i;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

std::vector<uint32_t> PackedRgb(const RgbPicture& picture) {
    std::vector<uint32_t> pixels(picture.rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = RgbAt(picture, i);
    return pixels;
}

RgbPicture ParsePpm(const Bytes& bytes) {
    // P6 <width> <height> <maxval> and one whitespace byte, then the triples.
    size_t pos = 2;
    // Skips whitespace, then reads digits; gives 0 where no digit follows. Digits stop once the
    // value reaches 1000000, so a value stays below 10000000 and the size computed from two of
    // them fits 64 bits.
    auto number = [&]() {
        while (pos < bytes.size() && std::isspace(bytes[pos])) ++pos;
        long v = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos]) && v < 1000000) v = v * 10 + (bytes[pos++] - '0');
        return v;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return {};
    RgbPicture picture;
    // Each number() call moves pos on, so width, height and maxval must be read in this order, in
    // separate statements.
    picture.width = static_cast<int>(number());
    picture.height = static_cast<int>(number());
    if (number() != 255) return {};
    // Exactly one byte is skipped, not a run of whitespace: the first pixel byte may itself have
    // the value of a space or newline.
    ++pos;
    const size_t size = 3 * static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    // The first test keeps the unsigned subtraction from wrapping when the header ends the file.
    // Bytes after the picture are ignored, so rgb holds exactly 3 * width * height bytes.
    if (pos > bytes.size() || bytes.size() - pos < size) return {};
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                       bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return picture;
}

RgbPicture ReadPpm(const std::string& path) { return ParsePpm(ReadFileBytes(path)); }

bool PillowRgb(const std::string& python, const std::string& path, RgbPicture* picture) {
    // The pixels, then width and height as two little-endian 16-bit values.
    const std::string raw = ScratchDir() + "/pillow.rgb";
    // The shell takes the script in double quotes, hence the single quotes inside it. A side of
    // 65536 or more makes bytes() raise an error, so the command fails instead of writing a wrong
    // size.
    if (!Runs(python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.seek(0); " +
              "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes() + bytes([im.size[0] % 256, " +
              "im.size[0] >> 8, im.size[1] % 256, im.size[1] >> 8]))\" '" + path + "' '" + raw + "'"))
        return false;
    Bytes rgb = ReadFileBytes(raw);
    if (rgb.size() < 4) return false;
    // The size stands in the last four bytes: a width of 640 is written as 128, 2 and read back as
    // 128 | 2 << 8.
    const int width = rgb[rgb.size() - 4] | rgb[rgb.size() - 3] << 8;
    const int height = rgb[rgb.size() - 2] | rgb[rgb.size() - 1] << 8;
    // The length must fit the size exactly, which shows up a partly written file. *picture is left
    // untouched on every failure.
    if (rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height) + 4) return false;
    rgb.resize(rgb.size() - 4);
    *picture = RgbPicture{width, height, std::move(rgb)};
    return true;
}

namespace {

// What a command writes to its standard output, as a PPM; none when it fails.
RgbPicture PpmFromCommand(const std::string& command) {
    // The exit status of a pipeline is that of its last command, so an earlier tool's failure
    // shows only through what the last one makes of its input, or in ParsePpm.
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    Bytes out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    // The output has been read to its end by now, so the command cannot be stuck on a full pipe
    // while pclose waits for it.
    if (pclose(pipe) != 0) return {};
    return ParsePpm(out);
}

// Gives "tga" for "a.TGA" and an empty string for a path without a dot.
std::string LowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast to unsigned char matters for bytes above 127: tolower is undefined for negative
    // values other than EOF.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

RgbPicture NetpbmBmp(const std::string& path) {
    // ppmtoppm widens the bitmap bmptopnm writes for black-and-white files.
    return PpmFromCommand("bmptopnm '" + path + "' | ppmtoppm");
}

const char* ReferenceName(Reference reference) {
    switch (reference) {
    case Reference::Pillow: return "Pillow";
    case Reference::ImageMagick: return "ImageMagick";
    case Reference::GraphicsMagick: return "GraphicsMagick";
    case Reference::Netpbm: return "netpbm";
    case Reference::Ffmpeg: return "ffmpeg";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

RgbPicture ReferenceDecode(Reference reference, const std::string& path) {
    switch (reference) {
    case Reference::Pillow: {
        // The search starts interpreters, so it is made once per process; an empty result is kept
        // too.
        static const std::string python = PillowPython();
        RgbPicture picture;
        if (python.empty() || !PillowRgb(python, path, &picture)) return {};
        return picture;
    }
    case Reference::ImageMagick:
        if (!Runs("command -v convert")) return {};
        // "[0]" picks the first image, and a depth of 8 gives the maxval of 255 that ParsePpm
        // insists on.
        return PpmFromCommand("convert '" + path + "[0]' -depth 8 ppm:-");
    case Reference::GraphicsMagick:
        if (!Runs("command -v gm")) return {};
        return PpmFromCommand("gm convert '" + path + "[0]' -depth 8 ppm:-");
    case Reference::Netpbm: {
        const std::string ext = LowerExtension(path);
        // Any other extension, or none, goes to bmptopnm.
        const char* tool = ext == "gif" ? "giftopnm" : ext == "pcx" ? "pcxtoppm" : ext == "tga" ? "tgatoppm"
                                                                                  : "bmptopnm";
        if (!Runs(std::string("command -v ") + tool)) return {};
        // ppmtoppm also turns the grey or bitmap output of these tools into the P6 that ParsePpm
        // takes.
        return PpmFromCommand(std::string(tool) + " '" + path + "' | ppmtoppm");
    }
    case Reference::Ffmpeg:
        if (!Runs("command -v ffmpeg")) return {};
        return PpmFromCommand("ffmpeg -v quiet -i '" + path + "' -frames:v 1 -f image2pipe -vcodec ppm -");
    }
    return {};
}

int ExpectPixelsAsReferences(const std::string& path, uint8_t mask, const std::vector<Reference>& references) {
    int w = 0, h = 0;
    const uint32_t* shown = Show.CurrentImage.deviceBitmap ? platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &w, &h)
                                                      : nullptr;
    // A mask of 0xFC becomes 0xFCFCFC, which also clears the top byte of each shown pixel.
    const uint32_t masks = 0x010101u * mask;
    int compared = 0;
    for (Reference reference : references) {
        const RgbPicture picture = ReferenceDecode(reference, path);
        if (picture.width == 0) continue;
        // Counted before the checks, so a reference that disagrees still counts as compared and
        // the caller does not skip.
        ++compared;
        SCOPED_TRACE(ReferenceName(reference));
        if (!shown) {
            ADD_FAILURE() << "no picture is shown; " << ReferenceName(reference) << " shows one";
            continue;
        }
        EXPECT_EQ(h, picture.height);
        // Columns beyond the picture's own, up to the next multiple of 4, are the alignment.
        EXPECT_TRUE(w == picture.width || (w > picture.width && w - picture.width < 4 && w % 4 == 0))
            << w << " columns for " << picture.width;
        // The expectations above do not stop the test; without this the loops below could read
        // past the bitmap's rows or columns.
        if (h != picture.height || w < picture.width) continue;
        std::vector<uint32_t> mine, theirs = PackedRgb(picture);
        // Rows are w apart in the bitmap but picture.width apart in mine: at 301 pixels shown in
        // 304 columns, row 1 starts at 304 and is stored from 301.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < picture.width; ++x) mine.push_back(shown[static_cast<size_t>(y) * w + x] & masks);
        for (uint32_t& p : theirs) p &= masks;
        ExpectPixelsNear(mine.data(), theirs, picture.width, 0);
    }
    return compared;
}

Bytes MasksInsideTheHeader(Bytes file) {
    constexpr uint32_t BITFIELDS = 3;
    constexpr size_t MASKS_AT = 14 + 40, ALPHA_MASK_AT = MASKS_AT + 12;
    // Get32 checks no bounds, so the length of at least 70 bytes is tested first. The field at 30
    // is the header's compression.
    if (file.size() < ALPHA_MASK_AT + 4 || Get32(file, 30) != BITFIELDS) return file;
    // In these headers the alpha mask lies inside the header, at byte 66, and clearing it is the
    // whole change.
    if (Get32(file, 14) == 108 || Get32(file, 14) == 124) Set32(file, ALPHA_MASK_AT, 0);
    if (Get32(file, 14) != 40) return file;
    Bytes masks(file.begin() + MASKS_AT, file.begin() + ALPHA_MASK_AT);
    file.erase(file.begin() + MASKS_AT, file.begin() + ALPHA_MASK_AT);
    // The 12 bytes of masks grow to the 68 that a 108-byte header has beyond the first 40; the
    // zeros make the alpha mask and all later fields 0.
    masks.resize(108 - 40, 0);
    file.insert(file.begin() + MASKS_AT, masks.begin(), masks.end());
    Set32(file, 14, 108);
    // The pixels move by 68 - 12 = 56 bytes: an offset of 66 becomes 122, which is 14 + 108.
    Set32(file, 10, Get32(file, 10) + 108 - 40 - 12);
    return file;
}

// pixels must hold at least expected.size() values, as only the length of expected is known here.
void ExpectPixelsNear(const uint32_t* pixels, const std::vector<uint32_t>& expected, int width, int tolerance) {
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 5; ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((pixels[i] >> shift) & 0xFF);
            const int b = static_cast<int>((expected[i] >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance) {
                ++wrong;
                ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << pixels[i]
                              << " instead of " << expected[i];
                // One failure a pixel is enough, so that the limit of five counts pixels and not
                // channels.
                break;
            }
        }
}

}  // namespace testsupport
