// Runs one input through the viewer's loader choice on the headless display,
// device bitmap included, and checks that releasing the picture gives back
// every block, object, DC and file the load took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// extension: the name's ending that picks the loader, e.g. ".gif".
void FuzzLoadBytes(const uint8_t* data, size_t size, const char* extension);

// Keeps a hostile header from asking for more than a fuzzing machine has, or
// from spending seconds converting a picture that is mostly zeros: the
// refusals of large pictures have tests of their own. maxBlock: bytes of one
// block or device bitmap; all of them together may take four times that.
void LimitFuzzMemory(uint64_t maxBlock);

// A folder of the fuzzer's own for its files, under an upper-case name made
// from tag, so that the upper-cased name a loader opens is found at once.
std::string FuzzFolder(const char* tag);
