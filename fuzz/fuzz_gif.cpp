// The GIF loader on any bytes, through the viewer's loader choice.
#include <cstddef>
#include <cstdint>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLoadBytes(data, size, ".gif");
    return 0;
}
