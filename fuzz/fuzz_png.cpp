// SPDX-License-Identifier: MIT
// The PNG loader through the loader choice, device bitmap and paint
// included: libpng's chunk reading, every colour type, depth and transform,
// Adam7, alpha over black, the ceilings check and the cut-file paths.
// Its mutator also repeats a marker, a scan or a chunk thousands of times
// (fuzz_repeats.h), as the floods of hostile files do.
#include "fuzz_harness.h"
#include "fuzz_repeats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodPng();
    FuzzLoadSequence(data, size, ".png", good);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    return MutateWithRepeats(data, size, maxSize, seed, RepeatPngChunk);
}
