// The size of characters at which a text fits a control, for the backends. Backend-free.
#pragma once

namespace toolkit::detail {

// The smallest readable character height, in pixels: a text that does not fit at it scrolls.
constexpr int smallestCharacterHeight = 8;

// The largest character height from largest down to smallestCharacterHeight at which
// fits(height) holds; smallestCharacterHeight when none does.
template <class Fits> int largestFittingHeight(int largest, Fits fits) {
    for (int height = largest; height > smallestCharacterHeight; --height) {
        if (fits(height)) return height;
    }
    return smallestCharacterHeight;
}

} // namespace toolkit::detail
