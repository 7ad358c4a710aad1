#include "ui/advanceBox.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace ui {

bool takesAdvanceCharacter(char32_t character) {
    return character == U'-' || (character >= U'0' && character <= U'9');
}

std::string normalisedAdvance(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Past 2^32 the value is out of range whatever follows; stopping there keeps it from
    // overflowing on a long run of digits.
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
    if (negative) value = -value;
    value = std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return value == 0 ? std::string() : std::to_string(value);
}

} // namespace ui
