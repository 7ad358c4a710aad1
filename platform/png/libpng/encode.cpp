/*
 * Encodes an Image as PNG bytes through libpng's simplified write API, in two passes over the same
 * pixels: the first only measures, the second fills a buffer of that size.
 */
#include "platform/png/encode.h"

#include <png.h>

namespace png {

std::vector<std::uint8_t> encode(const Image& in) {
    if (!in.valid() || in.rgba.size() != static_cast<std::size_t>(in.width) * in.height * 4)
        return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(in.width);
    image.height = static_cast<png_uint_32>(in.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the bytes needed in size. A row stride of 0 means
    // rows packed at width * 4.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, in.rgba.data(), 0, nullptr))
        return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, in.rgba.data(), 0, nullptr))
        return {};
    // After the second pass, size holds the count of bytes actually written.
    out.resize(size);
    return out;
}

} // namespace png
