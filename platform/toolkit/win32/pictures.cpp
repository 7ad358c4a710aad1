// The program's pictures as Win32 bitmaps, regions and icons.
#include "platform/toolkit/win32/native.h"

#include "platform/png/png.h"
#include "platform/toolkit/pictures.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace toolkit::detail {

// Caches by the bytes' address and the white flag together, so one picture can be cached twice.
// The entry is made before decoding, so a picture that fails to decode, or whose DIB section
// fails, keeps an entry with a null handle and later calls return nullptr without decoding again.
const Bitmap* bitmapFor(Picture png, bool whiteIsTransparent) {
    static std::map<std::pair<const void*, bool>, Bitmap> cache; // GUI thread only
    const auto key = std::make_pair(static_cast<const void*>(png.data()), whiteIsTransparent);
    if (auto it = cache.find(key); it != cache.end())
        return it->second.handle ? &it->second : nullptr;
    Bitmap& bitmap = cache[key];
    png::Image image = png::decode(png);
    if (!image.valid()) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    // A negative height makes the rows run top-down, the same order as the decoded rgba rows.
    info.bmiHeader.biHeight = -image.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!handle) return nullptr;
    // Widened before multiplying so the pixel count is computed as size_t, not int.
    premultiply(image.rgba.data(), static_cast<std::size_t>(image.width) * image.height,
                whiteIsTransparent, static_cast<std::uint32_t*>(bits));
    GdiFlush();
    bitmap.handle = handle;
    bitmap.width = image.width;
    bitmap.height = image.height;
    // The straight-alpha pixels are kept beside the premultiplied DIB because shapeOf reads them
    // for its runs.
    bitmap.rgba = std::move(image.rgba);
    return &bitmap;
}

void drawPicture(HDC dc, const Bitmap& bitmap, int x, int y) {
    // One memory DC for every picture the GUI thread draws: making one costs Wine a look at the
    // display settings in its server, at every paint of a button.
    static HDC memory = CreateCompatibleDC(nullptr);
    // If the one memory DC could not be made, it stays null and every later draw does nothing.
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, bitmap.handle);
    // AC_SRC_ALPHA with a constant alpha of 255 blends by each pixel's own alpha, which needs the
    // premultiplied bits that bitmapFor writes.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, bitmap.width, bitmap.height, memory, 0, 0, bitmap.width, bitmap.height,
               blend);
    // The previous object goes back into the DC so the picture's bitmap is not left selected
    // between draws.
    SelectObject(memory, old);
}

HRGN shapeOf(const Bitmap& bitmap, int width, int height) {
    // Each run becomes a rectangle one pixel tall on its row.
    std::vector<RECT> runs;
    for (const Run& run :
         clickableRuns(bitmap.rgba.data(), bitmap.width, bitmap.height, width, height))
        runs.push_back(RECT{run.left, run.top, run.left + run.width, run.top + 1});
    if (runs.empty()) return nullptr;
    // The bounds are the smaller of picture and requested size: a 40×20 picture asked for at 32×32
    // gets bounds of 32×20.
    const int w = std::min(bitmap.width, width);
    const int h = std::min(bitmap.height, height);
    // RGNDATA is its header followed directly by the array of rectangles, so one buffer holds
    // both.
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(runs.size());
    data->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    data->rdh.rcBound = RECT{0, 0, w, h};
    std::copy(runs.begin(), runs.end(), reinterpret_cast<RECT*>(data->Buffer));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

// Icons made from the program's pictures, kept for the program's life.
HICON iconFor(Picture png) {
    static std::map<const void*, HICON> cache; // GUI thread only
    // Failed pictures are cached too, as a null icon, so they are not decoded again.
    if (auto it = cache.find(png.data()); it != cache.end()) return it->second;
    HICON icon = nullptr;
    const png::Image image = png::decode(png);
    if (image.valid()) {
        BITMAPV5HEADER header{};
        header.bV5Size = sizeof header;
        header.bV5Width = image.width;
        header.bV5Height = -image.height;
        header.bV5Planes = 1;
        header.bV5BitCount = 32;
        header.bV5Compression = BI_BITFIELDS;
        header.bV5RedMask = 0x00FF0000;
        header.bV5GreenMask = 0x0000FF00;
        header.bV5BlueMask = 0x000000FF;
        header.bV5AlphaMask = 0xFF000000;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        if (color) {
            auto* out = static_cast<std::uint8_t*>(bits);
            // Reorders each pixel from RGBA to B, G, R, A in memory, the byte order the masks
            // above describe for a little-endian 32-bit value.
            for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
                out[i] = image.rgba[i + 2];
                out[i + 1] = image.rgba[i + 1];
                out[i + 2] = image.rgba[i];
                out[i + 3] = image.rgba[i + 3];
            }
            HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, nullptr);
            ICONINFO info{TRUE, 0, 0, mask, color};
            icon = CreateIconIndirect(&info);
            // CreateIconIndirect copies both bitmaps, so they are deleted here.
            DeleteObject(mask);
            DeleteObject(color);
        }
    }
    cache[png.data()] = icon;
    return icon;
}

} // namespace toolkit::detail
