// The UTF-8 check and the step between UTF-16 and UTF-8 are plain arithmetic, the same on every
// system.
#include "platform/encoding/gbk.h"
#include "platform/encoding/sequences.h"
#include "platform/encoding/utf16.h"

#include <cstdint>

namespace encoding {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Encodes c in one to four bytes, chosen by its size; U+00E9 becomes 0xC3 (0xC0 | 0xE9 >> 6) and
// 0xA9 (0x80 | 0x29). Callers pass only values up to U+10FFFF that are not surrogates.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Writes the unit as two bytes in the chosen order: 0x20AC gives 0xAC 0x20 little-endian and 0x20
// 0xAC big-endian.
void appendUnit(std::string& out, std::uint16_t unit, ByteOrder order) {
    const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    if (order == ByteOrder::littleEndian) {
        out += low;
        out += high;
    } else {
        out += high;
        out += low;
    }
}

bool isHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The character at s[i] and its length, when it is well-formed UTF-8: no overlong forms,
// surrogates or values beyond U+10FFFF.
bool decodeUtf8(std::string_view s, std::size_t i, char32_t& c, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t min = 0;
    // The lead byte sets n, the count of continuation bytes, and min, the smallest value that
    // needs that length. Leads 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes, fail at
    // once.
    if (b < 0x80) {
        c = b;
        length = 1;
        return true;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 1, c = b & 0x1Fu, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 2, c = b & 0x0Fu, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 3, c = b & 0x07u, min = 0x10000;
    } else {
        return false;
    }
    // Fails when fewer than n bytes follow the lead; i must be below s.size().
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3Fu);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80
    // 80 gives 0x110000) and encoded surrogates.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    length = n + 1;
    return true;
}

} // namespace

// Empty input counts as UTF-8; the first malformed character ends the scan.
bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        if (!decodeUtf8(bytes, i, c, length)) return false;
        i += length;
    }
    return true;
}

bool utf8FromUtf16(std::string_view bytes, ByteOrder order, std::string& out) {
    out.clear();
    // Each two-byte unit yields at most three UTF-8 bytes, hence 1.5 times the input.
    out.reserve(bytes.size() + bytes.size() / 2);
    // Reads the unit at byte i; callers keep i + 1 inside bytes.
    const auto unitAt = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return order == ByteOrder::littleEndian ? (b << 8 | a) : (a << 8 | b);
    };
    bool wellFormed = bytes.size() % 2 == 0;
    // An odd final byte is outside every unit and is replaced after the loop.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t u = 0; u < units; ++u) {
        const char32_t unit = unitAt(2 * u);
        // A high surrogate followed by a low one forms a character: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600. The ++u then skips the low unit.
        if (isHighSurrogate(unit) && u + 1 < units && isLowSurrogate(unitAt(2 * u + 2))) {
            const char32_t low = unitAt(2 * u + 2);
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            ++u;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, replacement);
            wellFormed = false;
        } else {
            appendUtf8(out, unit);
        }
    }
    if (bytes.size() % 2 != 0) appendUtf8(out, replacement);
    return wellFormed;
}

std::string utf16FromUtf8(std::string_view utf8, ByteOrder order) {
    std::string out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        std::size_t length = 0;
        if (!decodeUtf8(utf8, i, c, length)) {
            c = replacement;
            // The bytes that utf8Length counts from i are skipped, and they yield a single U+FFFD.
            length = sequences::utf8Length(utf8, i);
        }
        // Characters past the BMP are split into a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving D83D (0xF600 >> 10 = 0x3D) and DE00 (0xF600 & 0x3FF = 0x200).
        if (c >= 0x10000) {
            appendUnit(out, static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)), order);
            appendUnit(out, static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)), order);
        } else {
            appendUnit(out, static_cast<std::uint16_t>(c), order);
        }
        i += length;
    }
    return out;
}

} // namespace encoding
