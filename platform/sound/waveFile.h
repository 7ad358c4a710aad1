// The samples of a RIFF WAVE file, for an output that takes PCM as it is (the wave-out device).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace sound {

struct WaveData {
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSecond = 0;
    std::uint16_t bitsPerSample = 0;
    std::span<const std::uint8_t> samples; // whole frames only, within the file's bytes

    std::uint16_t blockAlign() const {
        return static_cast<std::uint16_t>(channels * bitsPerSample / 8);
    }
};

// The format and the data chunk of a RIFF WAVE file of PCM samples (8 or 16 bits, mono or
// stereo, 1 to 192,000 frames per second); chunks of other kinds (cue points, labels …) are
// passed over. A data chunk that runs past the end of the bytes is taken as far as it goes.
// Nothing for anything else: not RIFF WAVE, another coding, no format or no sample.
std::optional<WaveData> readWave(std::span<const std::uint8_t> bytes);

} // namespace sound
