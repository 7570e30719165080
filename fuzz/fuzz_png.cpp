// SPDX-License-Identifier: MIT
// The PNG loader through the loader choice, device bitmap and paint
// included: libpng's chunk reading, every colour type, depth and transform,
// Adam7, alpha over black, the ceilings check and the cut-file paths.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodPng();
    FuzzLoadSequence(data, size, ".png", good);
    return 0;
}
