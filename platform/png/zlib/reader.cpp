/*
 * Reads a PNG from memory. It checks the signature, then walks the chunks, checking each length,
 * CRC and type. Along the way it gathers the header, palette, transparency and the joined IDAT
 * data. After IEND it inflates the data to an exact size, undoes the row filters and expands every
 * pixel to RGBA. Any breach of these rules returns the empty Image.
 */
#include "platform/png/zlib/reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace png {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads four bytes as a big-endian number, the byte order of PNG lengths, sizes and CRCs: 00 00 01
// 00 gives 256.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The values are PNG's colour type numbers, so a header byte can be compared and cast directly.
enum ColourType : std::uint8_t { grey = 0, rgb = 2, palette = 3, greyAlpha = 4, rgba = 6 };

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ColourType colour = rgba;
    // At 8 bits a sample, channels is also the bytes per pixel that unfilter steps back by.
    unsigned channels = 4;
};

std::optional<Header> readHeader(Bytes data) {
    // Width, height, bit depth, colour type, compression, filter, interlace.
    if (data.size() != 13) return std::nullopt;
    Header h;
    h.width = bigEndian32(data.data());
    h.height = bigEndian32(data.data() + 4);
    // libpng's default limit of a side, and ours of the whole.
    if (h.width == 0 || h.height == 0 || h.width > 1000000 || h.height > 1000000 ||
        std::uint64_t(h.width) * h.height > maxPixels)
        return std::nullopt;
    // Only bit depth 8, compression 0, filter method 0 and no interlacing are taken, so 16-bit,
    // low-depth and interlaced pictures are refused.
    if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return std::nullopt;
    switch (data[9]) {
    case grey:
        h.channels = 1;
        break;
    case rgb:
        h.channels = 3;
        break;
    // A palette pixel is one index byte, so it counts as one channel, like grey.
    case palette:
        h.channels = 1;
        break;
    case greyAlpha:
        h.channels = 2;
        break;
    case rgba:
        h.channels = 4;
        break;
    default:
        return std::nullopt;
    }
    // The colour type is set only once the switch has accepted the byte, so the cast never holds
    // an unknown type.
    h.colour = static_cast<ColourType>(data[9]);
    return h;
}

// Inflates the joined IDAT data into exactly `size` bytes: fewer, or more left over, is a fault.
bool inflateExactly(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out,
                    std::size_t size) {
    // zlib counts in uInt.
    if (in.size() > UINT_MAX || size > UINT_MAX) return false;
    out.resize(size);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call must use up the whole stream. Z_STREAM_END together with avail_out 0
    // means exactly size bytes came out; short data leaves avail_out above 0, and surplus data
    // stops before the stream end.
    const int status = inflate(&z, Z_FINISH);
    const bool whole = status == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return whole;
}

// The Paeth predictor: of left a, up b and up-left c, the one nearest a + b - c, with ties going
// to a, then b. For a = 10, b = 20, c = 15: p = 15 and the distances are 5, 5 and 0, so c is
// chosen.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes each row's filter in place; `stride` is a row's bytes without its filter byte.
bool unfilter(std::vector<std::uint8_t>& data, std::size_t rows, std::size_t stride, unsigned bpp) {
    // The first row has no row above, so up and up-left count as 0 there.
    const std::uint8_t* previous = nullptr;
    for (std::size_t y = 0; y < rows; ++y) {
        // Each row in data is its filter byte followed by stride bytes.
        std::uint8_t* row = &data[y * (stride + 1)];
        const std::uint8_t filter = row[0];
        std::uint8_t* cur = row + 1;
        for (std::size_t i = 0; i < stride; ++i) {
            // left and upLeft are the matching byte of the previous pixel, bpp bytes back; within
            // the first pixel they are 0.
            const int left = i >= bpp ? cur[i - bpp] : 0;
            const int up = previous != nullptr ? previous[i] : 0;
            const int upLeft = previous != nullptr && i >= bpp ? previous[i - bpp] : 0;
            int add = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                add = left;
                break;
            case 2:
                add = up;
                break;
            case 3:
                // Average takes the already unfiltered neighbours with integer division: left 200
                // and up 101 give 150.
                add = (left + up) / 2;
                break;
            case 4:
                add = paeth(left, up, upLeft);
                break;
            default:
                // An unknown filter type makes the whole picture fail.
                return false;
            }
            // The cast wraps the sum modulo 256. cur[i] is final before later bytes read it as
            // left.
            cur[i] = static_cast<std::uint8_t>(cur[i] + add);
        }
        // The next row reads this row's reconstructed bytes as up.
        previous = cur;
    }
    return true;
}

} // namespace

Image readWithZlib(Bytes bytes) {
    if (bytes.size() < signature.size() ||
        std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
        return {};
    std::optional<Header> header;
    std::vector<std::uint8_t> compressed;
    // Only entries that PLTE sets are filled, with alpha 0xFF; tRNS then overwrites alpha for the
    // first entries.
    std::array<std::uint8_t, 256 * 4> colours{}; // the palette with its alpha, as RGBA
    std::size_t paletteSize = 0;
    std::optional<std::array<std::uint8_t, 3>> key; // the transparent colour of grey or RGB
    bool ended = false;
    bool dataSeen = false;
    bool transparencySeen = false;
    bool inData = false; // the chunk before was image data
    for (std::size_t at = signature.size(); !ended;) {
        // At least a length, a type and a CRC must remain, or the file is cut.
        if (bytes.size() - at < 12) return {};
        const std::uint32_t length = bigEndian32(&bytes[at]);
        // The check is written as a subtraction, so a huge length cannot overflow at + length.
        if (length > bytes.size() - at - 12) return {};
        const Bytes typeAndData = bytes.subspan(at + 4, 4 + std::size_t(length));
        const std::uint32_t crc = bigEndian32(&bytes[at + 8 + length]);
        // The CRC covers type and data, not the length.
        if (crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size())) != crc) return {};
        const auto letter = [](std::uint8_t c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        };
        if (!std::all_of(typeAndData.begin(), typeAndData.begin() + 4, letter)) return {};
        const Bytes data = typeAndData.subspan(4);
        const auto is = [&](const char* type) {
            return std::memcmp(typeAndData.data(), type, 4) == 0;
        };
        // IHDR must come first, which also makes header valid in every later branch.
        if (!header && !is("IHDR")) return {};
        if (is("IHDR")) {
            if (header || !(header = readHeader(data))) return {};
        } else if (is("PLTE")) {
            // A palette has 1 to 256 three-byte entries, comes once, before tRNS and the data, and
            // never in grey pictures.
            if (length % 3 != 0 || length == 0 || length / 3 > 256 || dataSeen ||
                transparencySeen || paletteSize != 0 || header->colour == grey ||
                header->colour == greyAlpha)
                return {};
            paletteSize = length / 3;
            for (std::size_t i = 0; i < paletteSize; ++i) {
                std::memcpy(&colours[i * 4], &data[i * 3], 3);
                colours[i * 4 + 3] = 0xFF;
            }
        } else if (is("tRNS")) {
            if (transparencySeen || dataSeen) return {};
            transparencySeen = true;
            // Alpha for the palette's first entries, or the one grey or RGB colour that is
            // transparent: 16-bit samples, of which an 8-bit picture takes the low byte (libpng
            // warns of a higher one and does the same).
            if (header->colour == palette) {
                // At most one alpha per palette entry; entries past length keep 0xFF.
                if (length > paletteSize) return {};
                for (std::size_t i = 0; i < length; ++i) {
                    colours[i * 4 + 3] = data[i];
                }
            } else if (header->colour == grey || header->colour == rgb) {
                const std::size_t samples = header->colour == grey ? 1 : 3;
                if (length != samples * 2) return {};
                // For grey, sample 0 is copied into all three bytes, so the key compares with the
                // grey value spread over R, G and B. The odd offsets pick each sample's low byte.
                key.emplace();
                for (std::size_t i = 0; i < 3; ++i) {
                    (*key)[i] = data[(samples == 1 ? 0 : i) * 2 + 1];
                }
            } else {
                return {};
            }
        } else if (is("IDAT")) {
            // The image data comes in one run of chunks.
            if (header->colour == palette && paletteSize == 0) return {};
            // An IDAT after some other chunk that followed an earlier IDAT breaks the single run.
            if (dataSeen && !inData) return {};
            dataSeen = true;
            compressed.insert(compressed.end(), data.begin(), data.end());
        } else if (is("IEND")) {
            ended = true;
        } else if ((typeAndData[0] & 0x20) == 0) {
            return {}; // a critical chunk this reader does not know
        }
        // Set after each chunk, so the next IDAT can tell whether the run is unbroken.
        inData = is("IDAT");
        // Steps past length, type, data and CRC: 12 bytes plus the data.
        at += 12 + std::size_t(length);
    }
    // The loop leaves only at IEND, which may come with no image data at all.
    if (!dataSeen) return {};

    const Header& h = *header;
    // A 100-pixel RGB row has a stride of 300 bytes and takes 301 with its filter byte, so the
    // inflated data must be exactly 301 * height bytes.
    const std::size_t stride = std::size_t(h.width) * h.channels;
    std::vector<std::uint8_t> raw;
    if (!inflateExactly(compressed, raw, (stride + 1) * h.height) ||
        !unfilter(raw, h.height, stride, h.channels))
        return {};

    Image out;
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.rgba.resize(std::size_t(h.width) * h.height * 4);
    std::uint8_t* to = out.rgba.data();
    for (std::size_t y = 0; y < h.height; ++y) {
        // The + 1 skips each row's filter byte.
        const std::uint8_t* from = &raw[y * (stride + 1) + 1];
        for (std::size_t x = 0; x < h.width; ++x, to += 4, from += h.channels) {
            switch (h.colour) {
            case grey:
            case greyAlpha:
                std::memset(to, from[0], 3);
                // A greyAlpha pixel's second byte is its alpha.
                to[3] = h.colour == grey ? 0xFF : from[1];
                break;
            case rgb:
                std::memcpy(to, from, 3);
                to[3] = 0xFF;
                break;
            case rgba:
                std::memcpy(to, from, 4);
                break;
            case palette:
                // An index past the palette's size makes the picture fail.
                if (from[0] >= paletteSize) return {};
                std::memcpy(to, &colours[from[0] * 4], 4);
                break;
            }
            // A pixel whose RGB equals the tRNS key becomes fully transparent; key is set only for
            // grey and RGB pictures.
            if (key && std::memcmp(to, key->data(), 3) == 0) to[3] = 0;
        }
    }
    return out;
}

} // namespace png
