// PNG decoding, checked against the decode of the same pictures that the Linux program gets from
// libpng: every backend, and the zlib reader the Windows program uses, must give these exact
// pixels (size, a digest of all RGBA bytes, and a few pixels spelled out), so the Windows
// program shows the same pictures.

#include "platform/png/png.h"
#include "assets/embedded.h"
#include "platform/png/encode.h"
#include "platform/png/zlib/reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace {

using Bytes = std::span<const std::uint8_t>;

// FNV-1a, 64 bits: enough to tell two decodes apart, and the same on every system.
std::uint64_t digest(const std::vector<std::uint8_t>& bytes) {
    // The start value is the 64-bit FNV offset basis. Each byte is XORed in before the multiply by
    // the FNV prime, which makes this 1a. The unsigned multiply wraps modulo 2^64, so the result
    // is defined and the same on every system.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

// One expected pixel at column x, row y, packed as 0xRRGGBBAA, the same order rgbaAt gives.
struct Pixel {
    int x, y;
    std::uint32_t rgba;
};

// One asset case: a name for the test and for printing, a function giving the file's bytes, the
// expected size, the digest of the whole RGBA buffer and a few pixels to check.
struct Decoded {
    const char* name;
    // Called once for each decoder inside the test, not when the suite is built.
    Bytes (*bytes)();
    int width;
    int height;
    std::uint64_t digest;
    std::vector<Pixel> pixels;
};

// Found by argument-dependent lookup when a parameter is printed, so a failure names the picture
// and does not dump the struct's bytes.
void PrintTo(const Decoded& d, std::ostream* out) {
    *out << d.name;
}

// Rows are width*4 bytes with no padding, so pixel (x,y) starts at (y*width+x)*4. In a 3-wide
// image, pixel (1,2) starts at byte (2*3+1)*4 = 28. y is widened before the multiply, and nothing
// checks bounds: callers assert the size first.
std::uint32_t rgbaAt(const png::Image& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    // Red goes in the top byte, so hex output reads as RRGGBBAA. For example, bytes 1C A6 ED FF
    // give 0x1CA6EDFF.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Parameterised over the Decoded cases given below.
class Pictures : public testing::TestWithParam<Decoded> {};

using Decoder = png::Image (*)(Bytes);

// A decode function with a label that SCOPED_TRACE shows, so a failure says which decoder gave it.
struct NamedDecoder {
    const char* name;
    Decoder decode;
};

// The backend of the system the test runs on, and the zlib reader (the same on Windows).
const std::array<NamedDecoder, 2> decoders{
    {{"backend", png::decode}, {"zlibReader", png::readWithZlib}}};

// Size checks are ASSERTs, because rgbaAt would read outside the buffer on a wrong size. An ASSERT
// failure ends the whole test, so the decoders after it are not run. Pixel and digest checks are
// EXPECTs, so every mismatch is reported.
TEST_P(Pictures, DecodeToTheSamePixelsAsLibpng) {
    const Decoded& want = GetParam();
    for (const NamedDecoder& d : decoders) {
        SCOPED_TRACE(d.name);
        const png::Image image = d.decode(want.bytes());
        ASSERT_EQ(image.width, want.width);
        ASSERT_EQ(image.height, want.height);
        // A picture of 110 by 30 must give 110*30*4 = 13200 bytes.
        ASSERT_EQ(image.rgba.size(), static_cast<std::size_t>(want.width) * want.height * 4);
        for (const Pixel& p : want.pixels) {
            EXPECT_EQ(rgbaAt(image, p.x, p.y), p.rgba) << std::hex << p.x << "," << p.y;
        }
        // The message prints the digest actually got in hex, so the value for a changed picture
        // can be read off the failure.
        EXPECT_EQ(digest(image.rgba), want.digest) << std::hex << "0x" << digest(image.rgba);
    }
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
    // The round trip uses only the system's backend, both to decode before encoding and to read
    // back after.
    const png::Image image = png::decode(GetParam().bytes());
    // Checked first so that an empty or broken decode is not passed on to the encoder.
    ASSERT_TRUE(image.valid());
    const std::vector<std::uint8_t> bytes = png::encode(image);
    ASSERT_FALSE(bytes.empty());
    const png::Image again = png::decode(bytes);
    EXPECT_EQ(again.width, image.width);
    EXPECT_EQ(again.height, image.height);
    // Whole buffers are compared, so the colour bytes of fully transparent pixels must survive as
    // well.
    EXPECT_TRUE(again.rgba == image.rgba);
}

// A 3 by 2 image needs 24 bytes. After pop_back it has 23 and encode returns an empty vector, as
// it does for a default Image.
TEST(Encode, RefusesAnImageWhosePixelsDoNotFitItsSize) {
    png::Image image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 0x7F)};
    EXPECT_FALSE(png::encode(image).empty());
    image.rgba.pop_back();
    EXPECT_TRUE(png::encode(image).empty());
    EXPECT_TRUE(png::encode(png::Image{}).empty());
}

// Input that both decoders must refuse; the name is used for the test name and for printing.
struct NotAPicture {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const NotAPicture& n, std::ostream* out) {
    *out << n.name;
}

// A copy of the first n bytes. Nothing here checks that n is within the span; the cases use 8, 20
// and 4000.
std::vector<std::uint8_t> firstBytes(Bytes bytes, std::size_t n) {
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

class Refused : public testing::TestWithParam<NotAPicture> {};

// A refused input must give an image that is not valid and holds no pixels at all, never a partial
// decode.
TEST_P(Refused, GivesTheInvalidImage) {
    for (const NamedDecoder& d : decoders) {
        SCOPED_TRACE(d.name);
        const png::Image image = d.decode(GetParam().bytes);
        EXPECT_FALSE(image.valid());
        EXPECT_TRUE(image.rgba.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Png, Refused,
    testing::Values(NotAPicture{"empty", {}},
                    NotAPicture{"signatureOnly", firstBytes(assets::icon(), 8)},
                    NotAPicture{"cutInTheHeader", firstBytes(assets::icon(), 20)},
                    NotAPicture{"cutInTheData", firstBytes(assets::helpPicture(), 4000)},
                    NotAPicture{"text", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pictures made here chunk by chunk, so that every colour type, filter and transparency chunk
// shows with pixels known in advance.
struct Chunk {
    // The type's characters are written as they stand, so a type of the wrong length or with odd
    // characters goes into the file unchecked.
    std::string type;
    std::vector<std::uint8_t> data;
};

// Big-endian, as PNG stores lengths and sizes: 13 becomes 00 00 00 0D.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Writes the signature, then each chunk as length, type, data and CRC, in the order given and with
// no checks. This lets tests build files with chunks missing, repeated or out of order.
std::vector<std::uint8_t> pngFile(const std::vector<Chunk>& chunks) {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) {
        put32(out, static_cast<std::uint32_t>(c.data.size()));
        std::vector<std::uint8_t> typeAndData(c.type.begin(), c.type.end());
        typeAndData.insert(typeAndData.end(), c.data.begin(), c.data.end());
        out.insert(out.end(), typeAndData.begin(), typeAndData.end());
        // zlib's CRC-32, started from 0 and taken over the type and the data but not the length,
        // which is why typeAndData is built apart.
        put32(out, static_cast<std::uint32_t>(
                       crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size()))));
    }
    return out;
}

// The 13 header bytes are width, height, bit depth, colour type, then compression and filter
// method 0 and the interlace flag. The colour types used are 0 grey, 2 RGB, 3 palette, 4 grey with
// alpha and 6 RGBA.
Chunk header(std::uint32_t width, std::uint32_t height, std::uint8_t colour, std::uint8_t depth = 8,
             std::uint8_t interlace = 0) {
    std::vector<std::uint8_t> d;
    put32(d, width);
    put32(d, height);
    d.insert(d.end(), {depth, colour, 0, 0, interlace});
    return {"IHDR", d};
}

// Predicts from left a, up b and up-left c: the neighbour closest to p = a+b-c wins, ties going to
// a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is chosen.
int paethOf(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The image data of unfiltered rows, each row filtered with the next of `filters` in turn.
Chunk imageData(const std::vector<std::vector<std::uint8_t>>& rows, unsigned bpp,
                const std::vector<std::uint8_t>& filters) {
    // The stream before compression: each row is its filter byte followed by that row's filtered
    // bytes.
    std::vector<std::uint8_t> filtered;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // Filters repeat by row. With {0,1,2,3,4} over five rows each is used once. A value
        // outside 0 to 4 predicts 0, so the bytes stay raw while the file still names that filter.
        const std::uint8_t f = filters[y % filters.size()];
        filtered.push_back(f);
        for (std::size_t i = 0; i < rows[y].size(); ++i) {
            // Neighbours are bpp bytes back, the same channel of the previous pixel. They count as
            // 0 left of the first pixel and above the first row.
            const int left = i >= bpp ? rows[y][i - bpp] : 0;
            const int up = y > 0 ? rows[y - 1][i] : 0;
            const int upLeft = y > 0 && i >= bpp ? rows[y - 1][i - bpp] : 0;
            // The average is taken on ints, not on a wrapping byte sum: left 200 and up 250
            // predict 225.
            const int predicted = f == 1   ? left
                                  : f == 2 ? up
                                  : f == 3 ? (left + up) / 2
                                  : f == 4 ? paethOf(left, up, upLeft)
                                           : 0;
            // The cast wraps modulo 256, so a value of 10 predicted as 200 is stored as 66.
            filtered.push_back(static_cast<std::uint8_t>(rows[y][i] - predicted));
        }
    }
    // compressBound gives room for the worst case. compress then sets size to the bytes it wrote,
    // and its return value is not checked.
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(size);
    compress(packed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()));
    // Shrinks the buffer to the zlib stream's real length before it becomes the IDAT data.
    packed.resize(size);
    return {"IDAT", packed};
}

// A built file with its width and the expected pixels. The height follows from rgba.size() divided
// by width.
struct Made {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int width;
    std::vector<std::uint32_t> rgba; // row by row
};

void PrintTo(const Made& m, std::ostream* out) {
    *out << m.name;
}

// Five RGBA rows of three pixels, one for each filter, with sums that wrap past 255.
Made everyFilter() {
    // The channel formulas overflow a byte on purpose. At x=2, y=4, red is 200+74+44 = 318, stored
    // as 62; green is 310, stored as 54; alpha is 255-160 = 95.
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::uint32_t> want;
    for (int y = 0; y < 5; ++y) {
        rows.emplace_back();
        for (int x = 0; x < 3; ++x) {
            const std::array<std::uint8_t, 4> px{static_cast<std::uint8_t>(200 + 37 * x + 11 * y),
                                                 static_cast<std::uint8_t>(250 - 90 * x + 60 * y),
                                                 static_cast<std::uint8_t>(17 * x * y + 3),
                                                 static_cast<std::uint8_t>(255 - 40 * y)};
            rows.back().insert(rows.back().end(), px.begin(), px.end());
            want.push_back(std::uint32_t(px[0]) << 24 | std::uint32_t(px[1]) << 16 |
                           std::uint32_t(px[2]) << 8 | px[3]);
        }
    }
    // A 3 by 5 RGBA file with 4 bytes per pixel, each row using a different filter.
    return {"rgbaEveryFilter",
            pngFile({header(3, 5, 6), imageData(rows, 4, {0, 1, 2, 3, 4}), {"IEND", {}}}), 3, want};
}

class MadePictures : public testing::TestWithParam<Made> {};

// Made stores no height, so the test checks the width and the pixel count, then maps index i to x
// = i % width and y = i / width.
TEST_P(MadePictures, DecodeToTheirPixels) {
    const Made& made = GetParam();
    for (const NamedDecoder& d : decoders) {
        SCOPED_TRACE(d.name);
        const png::Image image = d.decode(made.bytes);
        ASSERT_EQ(image.width, made.width);
        // The width times the height must match the number of expected pixels.
        ASSERT_EQ(static_cast<std::size_t>(image.width) * image.height, made.rgba.size());
        for (std::size_t i = 0; i < made.rgba.size(); ++i) {
            const int x = static_cast<int>(i % made.width), y = static_cast<int>(i / made.width);
            EXPECT_EQ(rgbaAt(image, x, y), made.rgba[i]) << std::hex << x << "," << y;
        }
    }
}

// tRNS keys are 16-bit samples. For grey the key 0x0040 makes only grey 0x40 transparent. With
// 0x4001 as red, the low byte 01 matches pixel 1 2 3. Palette alpha given for only two of three
// entries leaves the third opaque.
INSTANTIATE_TEST_SUITE_P(
    Png, MadePictures,
    testing::
        Values(
            everyFilter(),
            Made{"greyWithKey",
                 pngFile({header(3, 1, 0),
                          {"tRNS", {0, 0x40}},
                          imageData({{0x00, 0x40, 0xFF}}, 1, {1}),
                          {"IEND", {}}}),
                 3,
                 {0x000000FF, 0x40404000, 0xFFFFFFFF}},
            Made{"keyAbove255TakesItsLowByte",
                 pngFile({header(2, 1, 2),
                          {"tRNS", {0x40, 1, 0, 2, 0, 3}},
                          imageData({{1, 2, 3, 1, 2, 4}}, 3, {0}),
                          {"IEND", {}}}),
                 2,
                 {0x01020300, 0x010204FF}},
            Made{"greyAlpha",
                 pngFile({header(2, 1, 4),
                          imageData({{0x10, 0x80, 0xF0, 0x00}}, 2, {2}),
                          {"IEND", {}}}),
                 2,
                 {0x10101080, 0xF0F0F000}},
            Made{"rgbWithKey",
                 pngFile({header(2, 1, 2),
                          {"tRNS", {0, 1, 0, 2, 0, 3}},
                          {"tEXt", {'a', 0, 'b'}},
                          imageData({{1, 2, 3, 1, 2, 4}}, 3, {4}),
                          {"IEND", {}}}),
                 2,
                 {0x01020300, 0x010204FF}},
            Made{"paletteWithAlphaForTwoOfThree",
                 pngFile({header(3, 2, 3),
                          {"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}},
                          {"tRNS", {0x00, 0x80}},
                          imageData({{0, 1, 2}, {2, 2, 0}}, 1, {0, 3}),
                          {"IEND", {}}}),
                 3,
                 {0xFF000000, 0x00FF0080, 0x0000FFFF, 0x0000FFFF, 0x0000FFFF, 0xFF000000}},
            Made{
                "imageDataInTwoChunks",
                [] {
                    // The compressed stream is cut at its middle into two IDAT chunks, so a
                    // decoder must join their data before inflating.
                    Chunk all = imageData({{9, 8, 7, 6}}, 4, {0});
                    const auto half =
                        all.data.begin() + static_cast<std::ptrdiff_t>(all.data.size() / 2);
                    return pngFile({header(1, 1, 6),
                                    {"IDAT", {all.data.begin(), half}},
                                    {"IDAT", {half, all.data.end()}},
                                    {"IEND", {}}});
                }(),
                1,
                {0x09080706}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files the zlib reader does not take: faults, and valid PNGs it has no use for (the
// program's pictures are 8-bit and not interlaced).
std::vector<std::uint8_t> withFlippedByte(std::vector<std::uint8_t> bytes, std::size_t at) {
    // Flips the lowest bit of one byte in a copy; the original is left as it was.
    bytes[at] ^= 0x01;
    return bytes;
}

// A 1 by 1 RGBA picture with the pixel 01 02 03 04, the base that wrongChecksum changes.
const std::vector<std::uint8_t> onePixel =
    pngFile({header(1, 1, 6), imageData({{1, 2, 3, 4}}, 4, {0}), {"IEND", {}}});

class RefusedByTheReader : public testing::TestWithParam<NotAPicture> {};

TEST_P(RefusedByTheReader, GivesTheInvalidImage) {
    // Checked first, so a refusal below cannot come from a base picture that the reader never
    // took.
    ASSERT_TRUE(png::readWithZlib(onePixel).valid()) << "the unchanged picture is read";
    const png::Image image = png::readWithZlib(GetParam().bytes);
    EXPECT_FALSE(image.valid());
    EXPECT_TRUE(image.rgba.empty());
}

// IEND takes the last 12 bytes and IDAT's CRC the 4 before them. So size-20 is the first of IDAT's
// last four data bytes, and flipping it means IDAT's CRC no longer matches.
INSTANTIATE_TEST_SUITE_P(
    Png, RefusedByTheReader,
    testing::Values(
        NotAPicture{"wrongChecksum", withFlippedByte(onePixel, onePixel.size() - 20)},
        NotAPicture{
            "interlaced",
            pngFile({header(1, 1, 6, 8, 1), imageData({{1, 2, 3, 4}}, 4, {0}), {"IEND", {}}})},
        NotAPicture{"sixteenBits", pngFile({header(1, 1, 6, 16),
                                            imageData({{1, 2, 3, 4, 5, 6, 7, 8}}, 8, {0}),
                                            {"IEND", {}}})},
        NotAPicture{"unknownFilter",
                    pngFile({header(1, 1, 6), imageData({{1, 2, 3, 4}}, 4, {5}), {"IEND", {}}})},
        NotAPicture{"indexPastThePalette", pngFile({header(2, 1, 3),
                                                    {"PLTE", {1, 2, 3}},
                                                    imageData({{0, 1}}, 1, {0}),
                                                    {"IEND", {}}})},
        NotAPicture{"paletteMissing",
                    pngFile({header(1, 1, 3), imageData({{0}}, 1, {0}), {"IEND", {}}})},
        NotAPicture{"rowsMissing",
                    pngFile({header(1, 2, 6), imageData({{1, 2, 3, 4}}, 4, {0}), {"IEND", {}}})},
        NotAPicture{"rowsOver", pngFile({header(1, 1, 6),
                                         imageData({{1, 2, 3, 4}, {5, 6, 7, 8}}, 4, {0}),
                                         {"IEND", {}}})},
        NotAPicture{"noEnd", pngFile({header(1, 1, 6), imageData({{1, 2, 3, 4}}, 4, {0})})},
        NotAPicture{"unknownCriticalChunk", pngFile({header(1, 1, 6),
                                                     {"ABCD", {}},
                                                     imageData({{1, 2, 3, 4}}, 4, {0}),
                                                     {"IEND", {}}})},
        NotAPicture{"paletteAfterTransparency", pngFile({header(1, 1, 2),
                                                         {"tRNS", {0, 1, 0, 2, 0, 3}},
                                                         {"PLTE", {1, 2, 3}},
                                                         imageData({{1, 2, 3}}, 3, {0}),
                                                         {"IEND", {}}})},
        NotAPicture{"transparencyAfterTheImageData", pngFile({header(1, 1, 2),
                                                              imageData({{1, 2, 3}}, 3, {0}),
                                                              {"tRNS", {0, 1, 0, 2, 0, 3}},
                                                              {"IEND", {}}})},
        NotAPicture{"chunkTypeNotLetters", pngFile({header(1, 1, 6),
                                                    {"s(GB", {0}},
                                                    imageData({{1, 2, 3, 4}}, 4, {0}),
                                                    {"IEND", {}}})},
        NotAPicture{"moreThanTheLimitOfPixels",
                    pngFile({header(4097, 4097, 0), imageData({{0}}, 1, {0}), {"IEND", {}}})}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
