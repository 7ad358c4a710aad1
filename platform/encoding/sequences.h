// How many bytes one character takes, for the converters' replacement rule: where a sequence
// cannot be converted, one replacement stands for the bytes these give, and conversion goes on
// after them. Shared by every backend so that they all give up the same bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace encoding::sequences {

// A UTF-8 character: its lead byte and the continuation bytes that follow it, no more than the
// lead byte announces.
inline std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return k;
    }
    return n;
}

// A GBK character: a lead byte (0x81 to 0xFE) takes the byte after it along, whatever it is.
inline std::size_t gbkLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    return b >= 0x81 && b <= 0xFE && i + 1 < s.size() ? 2 : 1;
}

} // namespace encoding::sequences
