/*
 * Converts straight-alpha RGBA pixels (4 bytes each, red first) into premultiplied 0xAARRGGBB
 * words, and lists each row's runs of non-white pixels. Both use the same pure-white test, which
 * ignores alpha.
 */
#include "platform/toolkit/pictures.h"

#include <algorithm>

namespace toolkit::detail {

namespace {
bool pureWhite(const std::uint8_t* p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}
} // namespace

void premultiply(const std::uint8_t* rgba, std::size_t pixels, bool whiteIsTransparent,
                 std::uint32_t* out) {
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
        const std::uint32_t a = whiteIsTransparent && pureWhite(rgba) ? 0 : rgba[3];
        // Each channel is scaled by alpha with truncating integer division. For example, (200,
        // 100, 50, 128) gives 200*128/255 = 100, then 50 and 25, so the word is 0x80643219.
        out[i] = a << 24 | (rgba[0] * a / 255) << 16 | (rgba[1] * a / 255) << 8 | rgba[2] * a / 255;
    }
}

std::vector<Run> clickableRuns(const std::uint8_t* rgba, int pictureWidth, int pictureHeight,
                               int width, int height) {
    std::vector<Run> runs;
    // Only the part inside both the picture and the control counts. Rows still step by
    // pictureWidth, so a picture wider than the button stays aligned.
    const int w = std::min(pictureWidth, width);
    const int h = std::min(pictureHeight, height);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * pictureWidth * 4;
        int start = -1;
        // x goes one past the last column, so a run that reaches the right edge is closed there. A
        // row of white, red, red with w = 3 gives {1, y, 2}.
        for (int x = 0; x <= w; ++x) {
            const bool clickable = x < w && !pureWhite(row + static_cast<std::size_t>(x) * 4);
            if (clickable && start < 0) start = x;
            if (!clickable && start >= 0) {
                runs.push_back({start, y, x - start});
                start = -1;
            }
        }
    }
    return runs;
}

} // namespace toolkit::detail
