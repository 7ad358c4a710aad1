// The program's pictures decoded for Qt.
#include "platform/toolkit/qt/controls.h"

#include "platform/png/png.h"
#include "platform/toolkit/pictures.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace toolkit::detail {

const QImage& decodedPicture(Picture png, bool whiteIsTransparent) {
    static std::map<std::pair<const void*, bool>, QImage> cache; // GUI thread only
    const auto key = std::make_pair(static_cast<const void*>(png.data()), whiteIsTransparent);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    QImage image;
    const png::Image decoded = png::decode(png);
    if (decoded.valid()) {
        // Premultiplied here rather than by QImage's converter, which may hand large pictures
        // to a thread pool.
        image = QImage(decoded.width, decoded.height, QImage::Format_ARGB32_Premultiplied);
        const auto width = static_cast<std::size_t>(decoded.width);
        for (int y = 0; y < decoded.height; ++y) {
            premultiply(decoded.rgba.data() + y * width * 4, width, whiteIsTransparent,
                        reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
        }
    }
    return cache.emplace(key, std::move(image)).first->second;
}

} // namespace toolkit::detail
