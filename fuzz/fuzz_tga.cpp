// SPDX-License-Identifier: MIT
// The TGA loader through the loader choice, device bitmap and paint
// included: header checks, colour maps, packets, origin and interleave, and
// the message pump between rows.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodTga();
    FuzzLoadSequence(data, size, ".tga", good);
    return 0;
}
