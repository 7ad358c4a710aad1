/*
 * Decodes PNG bytes with the zlib-based reader and nothing else.
 */
#include "platform/png/png.h"
#include "platform/png/zlib/reader.h"

namespace png {

Image decode(std::span<const std::uint8_t> bytes) {
    return readWithZlib(bytes);
}

} // namespace png
