/*
 * Holds the byte rules shared by the lists and number parsing: two character-length rules, a
 * search that matches only where list steps land, and a text-to-int conversion that folds
 * full-width forms before a wrapping decimal parse.
 */
#include "core/textRules.h"

namespace core {

std::size_t gbkCharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte in the last position counts as one byte, and 0x80 and 0xFF never start a pair.
    return lead >= 0x81 && lead != 0xFF && i + 1 < text.size() ? 2 : 1;
}

std::size_t listCharLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Unlike gbkCharLength, this also takes 0x80 and 0xFF as two bytes, so the two rules can step
    // differently over the same text.
    return lead >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

std::size_t gbkFind(std::string_view text, std::string_view needle, std::size_t from) {
    if (needle.empty()) return std::string_view::npos;
    for (std::size_t i = from; i < text.size(); i += listCharLength(text, i)) {
        // A needle longer than what remains compares unequal, so a match must fit before the end.
        if (text.compare(i, needle.size(), needle) == 0) return i;
    }
    return std::string_view::npos;
}

namespace {

// Full-width ASCII (row A3) and the full-width space folded to their single-byte forms.
std::string foldFullWidth(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = gbkCharLength(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto trail = len == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (len == 2 && lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // A trail byte of 0xB5 gives 0xB5 - 0x80 = 0x35, the digit 5.
            out += static_cast<char>(trail - 0x80);
        } else if (len == 2 && lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::int32_t textToInt(std::string_view text) {
    const std::string folded = foldFullWidth(text);
    std::size_t i = 0;
    while (i < folded.size() && isSpace(folded[i]))
        ++i;
    bool negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) {
        negative = folded[i] == '-';
        ++i;
    }
    std::uint32_t value = 0; // unsigned arithmetic wraps by definition
    for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(folded[i] - '0');
    }
    // For "-5", the value 5 becomes 2^32 - 5, which casts back to -5; "4294967297" wraps to 1.
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::string intToText(std::int64_t value) {
    return std::to_string(value);
}

} // namespace core
