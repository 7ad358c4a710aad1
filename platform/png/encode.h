// Writing PNG pictures, for our picture-drawing tools and the tests; the program only reads them
// (png.h), so this is a library of its own that the program does not link.
#pragma once

#include "platform/png/png.h"

#include <cstdint>
#include <vector>

namespace png {

// The image as PNG bytes (8-bit RGBA, straight alpha); empty on failure. decode() gives the
// same pixels back.
std::vector<std::uint8_t> encode(const Image& image);

} // namespace png
