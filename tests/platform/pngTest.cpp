// PNG decoding, checked against the decode of the same pictures that the Linux program gets from
// libpng: every backend must give these exact pixels (size, a digest of all RGBA bytes, and a
// few pixels spelled out), so the Windows program shows the same pictures.

#include "platform/png/png.h"
#include "assets/embedded.h"
#include "platform/png/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;

// FNV-1a, 64 bits: enough to tell two decodes apart, and the same on every system.
std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

struct Pixel {
    int x, y;
    std::uint32_t rgba;
};

struct Decoded {
    const char* name;
    Bytes (*bytes)();
    int width;
    int height;
    std::uint64_t digest;
    std::vector<Pixel> pixels;
};

void PrintTo(const Decoded& d, std::ostream* out) {
    *out << d.name;
}

std::uint32_t rgbaAt(const png::Image& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

class Pictures : public testing::TestWithParam<Decoded> {};

TEST_P(Pictures, DecodeToTheSamePixelsAsLibpng) {
    const Decoded& want = GetParam();
    const png::Image image = png::decode(want.bytes());
    ASSERT_EQ(image.width, want.width);
    ASSERT_EQ(image.height, want.height);
    ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(want.width) * want.height * 4);
    for (const Pixel& p : want.pixels) {
        EXPECT_EQ(rgbaAt(image, p.x, p.y), p.rgba) << std::hex << p.x << "," << p.y;
    }
    EXPECT_EQ(digest(image.rgba), want.digest) << std::hex << "0x" << digest(image.rgba);
}

// The digests and pixels are those of libpng's decode (PNG_FORMAT_RGBA): straight, not
// premultiplied alpha, so a transparent pixel keeps its colour bytes.
INSTANTIATE_TEST_SUITE_P(
    Assets, Pictures,
    testing::Values(Decoded{"periodUnselected",
                            assets::periodUnselected,
                            110,
                            30,
                            0x461ca2da7ee66d55,
                            {{0, 0, 0x00000000}, {6, 3, 0x80808004}, {3, 10, 0x000000FF}}},
                    Decoded{"periodSelected",
                            assets::periodSelected,
                            110,
                            30,
                            0xe3d6f3d64d1c298d,
                            {{0, 0, 0x00000000}, {39, 0, 0x30AB6A73}, {3, 10, 0x000000FF}}},
                    Decoded{"switchRunning",
                            assets::switchRunning,
                            83,
                            25,
                            0x553b71b5d862128c,
                            {{0, 0, 0x00000000}, {41, 12, 0x1CA6EDFF}, {7, 0, 0x1CA6ED08}}},
                    Decoded{"switchStopped",
                            assets::switchStopped,
                            83,
                            25,
                            0xc907d910139b7a59,
                            {{0, 0, 0x00000000}, {41, 12, 0x10151BFF}, {7, 0, 0x10151B08}}},
                    Decoded{"icon",
                            assets::icon,
                            32,
                            32,
                            0x993b092d310f6c68,
                            {{0, 0, 0x00000000}, {16, 16, 0x0E4D55FF}, {12, 0, 0x9AA0A619}}},
                    Decoded{"helpPicture",
                            assets::helpPicture,
                            1139,
                            482,
                            0x08d205b62d6b4a8c,
                            {{0, 0, 0x99ACAAFF}, {569, 241, 0xF0F0F0FF}, {1136, 478, 0x99ACAAFF}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The writer the tools and the tests use: what it writes reads back as the same pixels, partly
// transparent ones and their colour bytes included.
TEST_P(Pictures, EncodeGivesTheSamePixelsBack) {
    const png::Image image = png::decode(GetParam().bytes());
    ASSERT_TRUE(image.valid());
    const std::vector<std::uint8_t> bytes = png::encode(image);
    ASSERT_FALSE(bytes.empty());
    const png::Image again = png::decode(bytes);
    EXPECT_EQ(again.width, image.width);
    EXPECT_EQ(again.height, image.height);
    EXPECT_TRUE(again.rgba == image.rgba);
}

TEST(Encode, RefusesAnImageWhosePixelsDoNotFitItsSize) {
    png::Image image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 0x7F)};
    EXPECT_FALSE(png::encode(image).empty());
    image.rgba.pop_back();
    EXPECT_TRUE(png::encode(image).empty());
    EXPECT_TRUE(png::encode(png::Image{}).empty());
}

struct NotAPicture {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const NotAPicture& n, std::ostream* out) {
    *out << n.name;
}

std::vector<std::uint8_t> firstBytes(Bytes bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

class Refused : public testing::TestWithParam<NotAPicture> {};

TEST_P(Refused, GivesTheInvalidImage) {
    const png::Image image = png::decode(GetParam().bytes);
    EXPECT_FALSE(image.valid());
    EXPECT_TRUE(image.rgba.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Png, Refused,
    testing::Values(NotAPicture{"empty", {}},
                    NotAPicture{"signatureOnly", firstBytes(assets::icon(), 8)},
                    NotAPicture{"cutInTheHeader", firstBytes(assets::icon(), 20)},
                    NotAPicture{"cutInTheData", firstBytes(assets::helpPicture(), 4000)},
                    NotAPicture{"text", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
