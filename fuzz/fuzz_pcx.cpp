// SPDX-License-Identifier: MIT
// The PCX loader through the viewer's loader choice, device bitmap and paint
// included.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodPcx();
    FuzzLoadSequence(data, size, ".pcx", good);
    return 0;
}
