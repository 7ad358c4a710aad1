#include "tests/platform/soundFiles.h"

#include <cmath>
#include <numbers>

namespace soundcapture {
namespace {

void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void put(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace

std::vector<std::uint8_t> wavFile(int rate, int bits, int channels,
                                  const std::vector<double>& samples) {
    const std::uint32_t bytesPerSample = bits / 8;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size()) * bytesPerSample;
    std::vector<std::uint8_t> out;
    put(out, "RIFF");
    put(out, 36 + dataSize + (dataSize & 1), 4, false);
    put(out, "WAVE");
    put(out, "fmt ");
    put(out, 16, 4, false);
    put(out, 1, 2, false); // PCM
    put(out, channels, 2, false);
    put(out, rate, 4, false);
    put(out, rate * channels * bytesPerSample, 4, false);
    put(out, channels * bytesPerSample, 2, false);
    put(out, bits, 2, false);
    put(out, "data");
    put(out, dataSize, 4, false);
    for (double s : samples) {
        if (bits == 8)
            out.push_back(static_cast<std::uint8_t>(128 + std::lround(127 * s)));
        else
            put(out, static_cast<std::uint16_t>(std::lround(32767 * s)), 2, false);
    }
    if (dataSize & 1) out.push_back(0);
    return out;
}

std::vector<double> tone(double hz, double seconds, int rate, int channels, double level) {
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<double> out;
    out.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(level * std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

std::vector<std::uint8_t> midiFile(int format, int division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks) {
    std::vector<std::uint8_t> out;
    put(out, "MThd");
    put(out, 6, 4, true);
    put(out, format, 2, true);
    put(out, static_cast<std::uint32_t>(tracks.size()), 2, true);
    put(out, division, 2, true);
    for (const auto& track : tracks) {
        put(out, "MTrk");
        put(out, static_cast<std::uint32_t>(track.size()), 4, true);
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

std::vector<std::uint8_t> midiQuantity(std::uint32_t value) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

} // namespace soundcapture
