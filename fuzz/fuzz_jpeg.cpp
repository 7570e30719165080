// SPDX-License-Identifier: MIT
// The JPEG loader through the loader choice, device bitmap and paint
// included: libjpeg's markers and scans, the colour spaces, the EXIF reader
// and the turning of the rows, the ceilings check and the cut-file paths.
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzpictures::Bytes good = fuzzpictures::GoodJpeg();
    FuzzLoadSequence(data, size, ".jpg", good);
    return 0;
}
