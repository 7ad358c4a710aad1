// The program's pictures as both backends draw them and take clicks on them. Backend-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace toolkit::detail {

// Pixels (8-bit RGBA, straight alpha) made premultiplied 32-bit words 0xAARRGGBB, as QImage's
// premultiplied format and a 32-bit DIB section hold them. whiteIsTransparent leaves the
// pure-white pixels out, as the styled button shows its pictures.
void premultiply(const std::uint8_t* rgba, std::size_t pixels, bool whiteIsTransparent,
                 std::uint32_t* out);

// A run of clickable pixels of one row.
struct Run {
    int left = 0, top = 0, width = 0;
};

// Where an image button takes the mouse: the picture's pixels that are not pure white, whatever
// their alpha, within width × height, row by row from the left.
std::vector<Run> clickableRuns(const std::uint8_t* rgba, int pictureWidth, int pictureHeight,
                               int width, int height);

} // namespace toolkit::detail
