// SPDX-License-Identifier: MIT
// The one EXIF field the viewer uses, the orientation, from an APP1 marker.
//
//   0  "Exif\0\0"
//   6  TIFF header   "II" (little-endian) or "MM" (big-endian), 42, offset of IFD0
//      IFD0          entry count (2 bytes), then 12-byte entries:
//                    tag (2), type (2), count (4), value or its offset (4)
// Offsets count from the TIFF header. Orientation is tag 0x0112, one SHORT,
// its value in the first two bytes of the value field; a writer that stores
// it as one LONG (the whole value field) is read too, as other readers do.
#include <cstring>

#include "jpeg/jpeg_internal.h"
#include "platform/byte_order.h"

namespace {

constexpr uint8_t EXIF_SIGNATURE[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t TIFF_HEADER_SIZE = 8;
constexpr uint16_t TIFF_MAGIC = 42;
constexpr size_t IFD_ENTRY_SIZE = 12;
constexpr uint16_t TAG_ORIENTATION = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;
constexpr uint16_t TYPE_LONG = 4;

// Fields of a TIFF block in the block's own byte order.
struct TiffBlock {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool bigEndian = false;

    bool Has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    uint16_t Get16(size_t at) const { return bigEndian ? ReadBe16(bytes + at) : ReadLe16(bytes + at); }
    uint32_t Get32(size_t at) const { return bigEndian ? ReadBe32(bytes + at) : ReadLe32(bytes + at); }
};

}  // namespace

JpegOrientation JpegExifOrientation(const uint8_t* data, size_t size) {
    if (size < sizeof EXIF_SIGNATURE + TIFF_HEADER_SIZE || std::memcmp(data, EXIF_SIGNATURE, sizeof EXIF_SIGNATURE) != 0)
        return JPEG_ORIENT_NORMAL;
    TiffBlock tiff{data + sizeof EXIF_SIGNATURE, size - sizeof EXIF_SIGNATURE, false};
    if (std::memcmp(tiff.bytes, "MM", 2) == 0)
        tiff.bigEndian = true;
    else if (std::memcmp(tiff.bytes, "II", 2) != 0)
        return JPEG_ORIENT_NORMAL;
    if (tiff.Get16(2) != TIFF_MAGIC) return JPEG_ORIENT_NORMAL;
    const uint32_t ifd = tiff.Get32(4);
    if (!tiff.Has(ifd, 2)) return JPEG_ORIENT_NORMAL;
    const uint16_t entries = tiff.Get16(ifd);
    for (uint32_t k = 0; k < entries; ++k) {
        const size_t at = ifd + 2 + IFD_ENTRY_SIZE * k;
        if (!tiff.Has(at, IFD_ENTRY_SIZE)) break;
        if (tiff.Get16(at) != TAG_ORIENTATION) continue;
        const uint16_t type = tiff.Get16(at + 2);
        if ((type != TYPE_SHORT && type != TYPE_LONG) || tiff.Get32(at + 4) != 1) return JPEG_ORIENT_NORMAL;
        const uint32_t value = type == TYPE_SHORT ? tiff.Get16(at + 8) : tiff.Get32(at + 8);
        return value >= JPEG_ORIENT_NORMAL && value <= JPEG_ORIENT_ROTATE_270 ? static_cast<JpegOrientation>(value)
                                                                              : JPEG_ORIENT_NORMAL;
    }
    return JPEG_ORIENT_NORMAL;
}
