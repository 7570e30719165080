// SPDX-License-Identifier: MIT
// The BMP/DIB reader through the loader choice, device bitmap and paint
// included, so the layer's DIB conversion and RLE expansion are fuzzed too.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodBmp();
    FuzzLoadSequence(data, size, ".bmp", good);
    return 0;
}
