/*
 * Walks the chunks of a RIFF WAVE file, keeps the PCM format its fmt chunk declares, and returns
 * it with the whole frames of the first data chunk; a data chunk before any format, or one without
 * a single whole frame, yields nothing.
 */
#include "platform/sound/waveFile.h"

#include "platform/sound/byteReader.h"

namespace sound {

std::optional<WaveData> readWave(std::span<const std::uint8_t> bytes) {
    parsing::Reader r{bytes};
    if (!r.tag("RIFF") || !r.skip(4) || !r.tag("WAVE")) return std::nullopt;
    std::optional<WaveData> format;
    while (r.has(8)) {
        const bool isFormat = r.tag("fmt ");
        const bool isData = !isFormat && r.tag("data");
        if (!isFormat && !isData) r.skip(4);
        // The has(8) check above guarantees the identifier and these four size bytes, so the value
        // is present.
        const std::uint32_t size = *r.littleEndian(4);
        if (isFormat) {
            // Bounded by the declared size or the bytes left, so a short fmt chunk fails a field
            // read instead of reading past it.
            parsing::Reader f{
                bytes.subspan(r.pos, std::min<std::uint64_t>(size, bytes.size() - r.pos))};
            const auto tag = f.littleEndian(2);
            const auto channels = f.littleEndian(2);
            const auto rate = f.littleEndian(4);
            const bool skipped = f.skip(6); // bytes per second and block alignment: recomputed
            const auto bits = f.littleEndian(2);
            if (!tag || !channels || !rate || !skipped || !bits || *tag != 1 ||
                (*channels != 1 && *channels != 2) || *rate == 0 || *rate > 192000 ||
                (*bits != 8 && *bits != 16))
                return std::nullopt;
            format = WaveData{static_cast<std::uint16_t>(*channels),
                              *rate,
                              static_cast<std::uint16_t>(*bits),
                              {}};
        } else if (isData) {
            if (!format) return std::nullopt; // the format must come first
            const std::size_t available = std::min<std::uint64_t>(size, bytes.size() - r.pos);
            // For 16-bit stereo blockAlign is 4, so 1,001 available bytes keep 1,000.
            const std::size_t whole = available - available % format->blockAlign();
            if (whole == 0) return std::nullopt;
            format->samples = bytes.subspan(r.pos, whole);
            return format;
        }
        // Chunks are padded to an even length.
        if (!r.skip(std::uint64_t(size) + (size & 1))) break;
    }
    return std::nullopt;
}

} // namespace sound
