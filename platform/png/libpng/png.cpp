/*
 * Decodes PNG bytes with libpng's simplified read API. The header is read first, then the format
 * is set to 8-bit RGBA so that finishing the read converts any colour type into it.
 */
#include "platform/png/png.h"

#include <png.h>

namespace png {

Image decode(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    Image out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // PNG_IMAGE_SIZE counts the buffer for the format just set, width * height * 4 bytes.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

} // namespace png
