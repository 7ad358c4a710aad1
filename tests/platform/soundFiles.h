// Small WAVE and MIDI files made as bytes, for the tests of the sound layer on every system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace soundcapture {

// A RIFF WAVE file of linear PCM: 8 or 16 bits, samples in [-1, 1], interleaved when there
// are several channels.
std::vector<std::uint8_t> wavFile(int rate, int bits, int channels,
                                  const std::vector<double>& samples);

// The codings of WAVE files beyond plain PCM of 8 and 16 bits.
enum class Coding {
    pcm,             // format 1: 8, 16, 24 or 32 bits, a format chunk of 16 bytes
    ieeeFloat,       // format 3: 32 bits, a format chunk of 18 bytes and a fact chunk
    extensiblePcm,   // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format: 16, 24 or 32 bits
    extensibleFloat, // WAVE_FORMAT_EXTENSIBLE with the IEEE floating-point sub-format: 32 bits
    imaAdpcm,        // format 0x11: 4 bits, blocks of 256 bytes a channel, a fact chunk; bits
                     // is ignored, the samples are padded with silence to whole blocks
};

// A RIFF WAVE file of the samples (in [-1, 1], interleaved) in the coding. For the extensible
// ones the channel mask names the first channels of the standard order.
std::vector<std::uint8_t> waveFile(Coding coding, int rate, int bits, int channels,
                                   const std::vector<double>& samples);

// Where the format chunk's content starts in every file of wavFile() and waveFile().
inline constexpr std::size_t waveFormatOffset = 20;

// A sine tone for wavFile() (and flacFile() of soundCapture.h), the same in every channel.
std::vector<double> tone(double hz, double seconds, int rate, int channels, double level);

// A Standard MIDI File with the given track bodies (events only; each gets its "MTrk" header,
// and no end-of-track event is added).
std::vector<std::uint8_t> midiFile(int format, int division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks);

// A MIDI variable-length quantity.
std::vector<std::uint8_t> midiQuantity(std::uint32_t value);

// True once done() holds, looked at every few milliseconds; false when it still does not after
// bound. For what the sound layer does in the background: opening and closing the output.
bool eventually(const std::function<bool()>& done,
                std::chrono::seconds bound = std::chrono::seconds(60));

} // namespace soundcapture
