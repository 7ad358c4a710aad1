// The program's pictures decoded for Qt.
#include "platform/toolkit/qt/controls.h"

#include "platform/png/png.h"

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
        const std::uint8_t* src = decoded.rgba.data();
        for (int y = 0; y < decoded.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < decoded.width; ++x, src += 4) {
                const bool white = src[0] == 255 && src[1] == 255 && src[2] == 255;
                const int a = whiteIsTransparent && white ? 0 : src[3];
                row[x] = qRgba(src[0] * a / 255, src[1] * a / 255, src[2] * a / 255, a);
            }
        }
    }
    return cache.emplace(key, std::move(image)).first->second;
}

} // namespace toolkit::detail
