// The samples of a RIFF WAVE file and their format as the wave-out device takes it: the device
// plays PCM itself and hands every other coding its format mapper knows (24 and 32 bits, IEEE
// floating point, WAVE_FORMAT_EXTENSIBLE, ADPCM …) to a converter. Free of system calls, so it
// is tested and fuzzed on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sound {

// The device's format structure (WAVEFORMATEX) is these many bytes, packed, little-endian:
// coding tag, channels, frames per second, bytes per second, block alignment, bits per sample,
// and the count of the extra bytes that follow it.
inline constexpr std::size_t waveFormatBytes = 18;

inline constexpr std::uint16_t wavePcm = 1;

struct WaveData {
    // The file's format chunk as the device's format structure and the extra bytes after it.
    std::vector<std::uint8_t> format;
    std::span<const std::uint8_t> samples; // whole blocks only, within the file's bytes

    std::uint16_t tag() const { return field16(0); }
    std::uint16_t channels() const { return field16(2); }
    std::uint32_t samplesPerSecond() const { return field16(4) | std::uint32_t(field16(6)) << 16; }
    std::uint32_t bytesPerSecond() const { return field16(8) | std::uint32_t(field16(10)) << 16; }
    std::uint16_t blockAlign() const { return field16(12); }
    std::uint16_t bitsPerSample() const { return field16(14); }
    std::uint16_t extraBytes() const { return field16(16); }

  private:
    std::uint16_t field16(std::size_t at) const {
        return static_cast<std::uint16_t>(format.at(at) | format.at(at + 1) << 8);
    }
};

// The format and the data chunk of a RIFF WAVE file; chunks of other kinds (cue points, labels,
// fact …) are passed over. The format is the file's own, with its extra bytes; a format chunk of
// 16 bytes gets none. PCM's block alignment and bytes per second follow from its channels and
// bits, and are set from them (a file with a wrong value there still plays, and a PCM format
// has no extra bytes). A data chunk that runs past the end of the bytes is taken as far as it
// goes. Nothing for anything else: not RIFF WAVE, no format or no sample before the data, no
// channel, no frame rate or block alignment, more extra bytes than the format chunk holds.
// Whether the device can play the format is for the device to say.
std::optional<WaveData> readWave(std::span<const std::uint8_t> bytes);

} // namespace sound
