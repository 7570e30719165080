// SPDX-License-Identifier: MIT
// The GIF loader on any bytes, through the viewer's loader choice.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodGif();
    FuzzLoadSequence(data, size, ".gif", good);
    return 0;
}
