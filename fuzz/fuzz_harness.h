// Runs one input through the viewer's loader choice on the headless display,
// device bitmap included, and checks that releasing the picture gives back
// every block, object, DC and file the load took.
#pragma once

#include <cstddef>
#include <cstdint>

// extension: the name's ending that picks the loader, e.g. ".gif".
void FuzzLoadBytes(const uint8_t* data, size_t size, const char* extension);
