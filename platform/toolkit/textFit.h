// How texts are fitted into their controls, for the backends. Backend-free.
#pragma once

#include <algorithm>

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

// Where the lines of a multi-line label stand: the first line's baseline, from the label's top,
// and the step from one baseline to the next.
struct LinePlaces {
    int firstBaseline = 0;
    int step = 0;
};

// Lines in a font of lineHeight and ascent stand one under the other from the label's top when
// they fit its height. When they do not, they come closer together, as in the small bitmap fonts
// the texts were laid out for, so that the first line's ink (inkAbove rows above its baseline)
// begins at the label's top and the last line's (inkBelow rows from its baseline down) ends at
// its bottom: the countdown's arrow keeps its head under the first line in 24 pixels.
inline LinePlaces placeLines(int height, int lines, int lineHeight, int ascent, int inkAbove,
                             int inkBelow) {
    if (lines <= 1 || lines * lineHeight <= height) return {ascent, lineHeight};
    const int step = std::clamp((height - inkAbove - inkBelow) / (lines - 1), 1, lineHeight);
    return {inkAbove, step};
}

} // namespace toolkit::detail
