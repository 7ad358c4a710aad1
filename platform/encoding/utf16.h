// UTF-16 text, as an editor saves a file it calls "Unicode", to UTF-8 and back. Only the step
// between the two Unicode forms: GBK still goes through the GBK converter (gbk.h).
#pragma once

#include <string>
#include <string_view>

namespace encoding {

enum class ByteOrder { littleEndian, bigEndian };

// UTF-16 bytes (no byte-order mark) as UTF-8. False when they are not well-formed UTF-16: an odd
// number of bytes, or a surrogate without its partner. out then holds the text with U+FFFD for
// each such unit (and for the odd byte at the end), so that it can still be read.
bool utf8FromUtf16(std::string_view bytes, ByteOrder order, std::string& out);

// Well-formed UTF-8 as UTF-16 bytes (no byte-order mark). A byte that does not belong to a
// well-formed character becomes U+FFFD.
std::string utf16FromUtf8(std::string_view utf8, ByteOrder order);

} // namespace encoding
