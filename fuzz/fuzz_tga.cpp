// The TGA loader through the loader choice, device bitmap and paint
// included: header checks, colour maps, packets, origin and interleave, and
// the message pump between rows.
//
// Headers that ask for more than a million pixels are passed over: their
// load is the same code run longer (zero-filled blocks of hundreds of
// megabytes and their conversion), which would slow the search a
// hundredfold. The tests load such headers, and ones too large to hold.
#include "fuzz_harness.h"

namespace {

constexpr size_t TGA_WIDTH_AT = 12;
constexpr size_t TGA_HEIGHT_AT = 14;
constexpr uint32_t FUZZ_MAX_PIXELS = 1u << 20;

uint32_t Field16(const uint8_t* data, size_t at) { return data[at] | (data[at + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TGA_HEIGHT_AT + 1 && Field16(data, TGA_WIDTH_AT) * Field16(data, TGA_HEIGHT_AT) > FUZZ_MAX_PIXELS)
        return 0;
    FuzzLoadBytes(data, size, ".tga");
    return 0;
}
