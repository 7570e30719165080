// libFuzzer entry for the PCX loader: every input is loaded as a .pcx file
// through the viewer's loader choice, device bitmap and paint included.
#include <cstddef>
#include <cstdint>

#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLoadBytes(data, size, ".pcx");
    return 0;
}
