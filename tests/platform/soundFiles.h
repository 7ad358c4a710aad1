// Small WAVE and MIDI files made as bytes, for the tests of the sound layer on every system.
#pragma once

#include <cstdint>
#include <vector>

namespace soundcapture {

// A RIFF WAVE file of linear PCM: 8 or 16 bits, samples in [-1, 1], interleaved when there
// are several channels.
std::vector<std::uint8_t> wavFile(int rate, int bits, int channels,
                                  const std::vector<double>& samples);

// A sine tone for wavFile() (and flacFile() of soundCapture.h), the same in every channel.
std::vector<double> tone(double hz, double seconds, int rate, int channels, double level);

// A Standard MIDI File with the given track bodies (events only; each gets its "MTrk" header,
// and no end-of-track event is added).
std::vector<std::uint8_t> midiFile(int format, int division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks);

// A MIDI variable-length quantity.
std::vector<std::uint8_t> midiQuantity(std::uint32_t value);

} // namespace soundcapture
