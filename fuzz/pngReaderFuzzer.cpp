// The Windows program's PNG reader on arbitrary bytes (their chunks' CRCs mended): it reads only
// inside them and ends, it gives a whole picture within its limit or none, and every picture it
// gives has libpng's pixels for the same bytes.
#include "fuzz/check.h"
#include "platform/png/png.h"
#include "platform/png/zlib/reader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Every whole chunk's CRC put right, so that the search reaches what lies behind it (a wrong
// CRC is refused, as the tests show).
std::vector<std::uint8_t> withCrcsMended(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    for (std::size_t at = 8; at + 12 <= size;) {
        const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 |
                                   std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > size - at - 12) break;
        const uLong crc = crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) {
            bytes[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        }
        at += 12 + length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> mended = withCrcsMended(data, size);
    const std::span<const std::uint8_t> bytes(mended);
    const png::Image image = png::readWithZlib(bytes);
    if (!image.valid()) {
        fuzz::expect(image.rgba.empty(), "no pixels without a picture");
        return 0;
    }
    const std::uint64_t pixels = std::uint64_t(image.width) * std::uint64_t(image.height);
    fuzz::expect(pixels <= png::maxPixels, "within the limit");
    fuzz::expect(image.rgba.size() == pixels * 4, "four bytes a pixel");
    // On Linux png::decode is libpng, which reads every file the reader takes.
    const png::Image reference = png::decode(bytes);
    fuzz::expect(reference.width == image.width && reference.height == image.height,
                 "libpng's size");
    fuzz::expect(reference.rgba == image.rgba, "libpng's pixels");
    return 0;
}
