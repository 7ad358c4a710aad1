// Makes the Windows program's icon file: reads icon.png from the directory named by the only
// argument and writes icon.ico beside it, one 32 × 32 image of 32 bits per pixel (BGRA, its own
// alpha) with the AND mask that older systems draw by (set where the picture is transparent).

#include "platform/png/png.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<std::uint8_t> iconFile(const png::Image& image) {
    const int w = image.width, h = image.height;
    const std::uint32_t maskStride = ((w + 31) / 32) * 4;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(w * h * 4);
    const std::uint32_t imageBytes = 40 + pixelBytes + maskStride * h;
    std::vector<std::uint8_t> out;
    // The directory: one icon image.
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(h));
    out.push_back(0); // no palette
    out.push_back(0);
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, imageBytes);
    put32(out, 22); // the image follows the directory
    // The image: a bitmap header whose height counts the colour rows and the mask rows.
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(h * 2));
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // uncompressed
    put32(out, pixelBytes + maskStride * h);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    // Rows from the bottom up.
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x) {
            if (image.rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] == 0)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeIcon <assets directory>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::ifstream in(dir / "icon.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    const png::Image image = png::decode(bytes);
    if (!image.valid() || image.width > 255 || image.height > 255) {
        std::fprintf(stderr, "makeIcon: %s is no icon picture\n", (dir / "icon.png").c_str());
        return 1;
    }
    const std::vector<std::uint8_t> ico = iconFile(image);
    std::ofstream out(dir / "icon.ico", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    return out ? 0 : 1;
}
