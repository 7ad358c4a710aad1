/*
 * Reads a RIFF WAVE file as the device's format structure plus a span of whole sample blocks.
 * readWave walks the chunks after the header: a "fmt " chunk goes through deviceFormat, which
 * builds a fixed-size structure from the chunk's first 16 bytes, and the "data" chunk after it is
 * cut to whole blocks and ends the walk. Nothing when the header or a needed chunk is missing or
 * bad.
 */
#include "platform/sound/win32/waveFile.h"

#include "platform/sound/byteReader.h"

#include <algorithm>

namespace sound {
namespace {

// Writes value low byte first over bytes bytes from at; out must already reach that far.
void put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The format chunk's content (as far as the file has it) as the device's format structure.
std::optional<std::vector<std::uint8_t>> deviceFormat(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) return std::nullopt;
    parsing::Reader f{chunk};
    const std::uint32_t tag = *f.littleEndian(2);
    const std::uint32_t channels = *f.littleEndian(2);
    const std::uint32_t rate = *f.littleEndian(4);
    f.skip(4);
    const std::uint32_t blockAlign = *f.littleEndian(2);
    const std::uint32_t bits = *f.littleEndian(2);
    if (channels == 0 || rate == 0) return std::nullopt;

    std::vector<std::uint8_t> format(chunk.begin(), chunk.begin() + 16);
    format.resize(waveFormatBytes, 0);
    if (tag == wavePcm) {
        // For PCM the byte rate and block align are computed rather than taken from the file: 2
        // channels of 16 bits give a frameBytes of 4, at 44100 Hz a byte rate of 176400.
        const std::uint64_t frameBytes = std::uint64_t(channels) * ((bits + 7) / 8);
        if (frameBytes == 0 || frameBytes > 0xFFFF || rate * frameBytes > 0xFFFFFFFFu)
            return std::nullopt;
        put(format, 8, static_cast<std::uint32_t>(rate * frameBytes), 4);
        put(format, 12, static_cast<std::uint32_t>(frameBytes), 2);
        return format;
    }
    if (blockAlign == 0) return std::nullopt;
    // Other formats keep the file's block align; the extra bytes after cbSize are copied only when
    // the chunk reaches that field, and must fit within the chunk.
    if (chunk.size() >= waveFormatBytes) {
        const std::uint32_t extra = *f.littleEndian(2);
        if (extra > f.bytes.size() - f.pos) return std::nullopt;
        format.insert(format.end(), chunk.begin() + f.pos, chunk.begin() + f.pos + extra);
        put(format, 16, extra, 2);
    }
    return format;
}

} // namespace

std::optional<WaveData> readWave(std::span<const std::uint8_t> bytes) {
    parsing::Reader r{bytes};
    if (!r.tag("RIFF") || !r.skip(4) || !r.tag("WAVE")) return std::nullopt;
    std::optional<WaveData> wave;
    while (r.has(8)) {
        const bool isFormat = r.tag("fmt ");
        const bool isData = !isFormat && r.tag("data");
        if (!isFormat && !isData) r.skip(4);
        const std::uint32_t size = *r.littleEndian(4);
        // A chunk whose size runs past the end is cut to what the file has.
        const auto content =
            bytes.subspan(r.pos, std::min<std::uint64_t>(size, bytes.size() - r.pos));
        if (isFormat) {
            auto format = deviceFormat(content);
            if (!format) return std::nullopt;
            wave = WaveData{std::move(*format), {}};
        } else if (isData) {
            if (!wave) return std::nullopt; // the format must come first
            // With a block align of 4, 1001 data bytes give 1000 bytes of samples.
            const std::size_t whole = content.size() - content.size() % wave->blockAlign();
            if (whole == 0) return std::nullopt;
            wave->samples = content.first(whole);
            return wave;
        }
        // Chunks are padded to an even length.
        if (!r.skip(std::uint64_t(size) + (size & 1))) break;
    }
    return std::nullopt;
}

} // namespace sound
