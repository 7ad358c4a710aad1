// The sound files' readers that every backend shares: the WAVE samples that the wave-out
// device takes as they are, and a MIDI file turned into the events of a MIDI stream device.

#include "tests/platform/soundFiles.h"
#include "assets/embedded.h"
#include "platform/sound/midiStream.h"
#include "platform/sound/waveFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using soundcapture::midiFile;
using soundcapture::tone;
using soundcapture::wavFile;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Replaces the little-endian 32-bit value at offset.
Bytes with32(Bytes bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

Bytes withoutLast(Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

Bytes with16(Bytes bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
    return bytes;
}

// ---- WAVE -----------------------------------------------------------------------------------

TEST(WaveFile, TheAlarmSound) {
    const auto alarm = assets::alarmWav();
    const auto wave = sound::readWave(alarm);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->samplesPerSecond, 11025u);
    EXPECT_EQ(wave->bitsPerSample, 8);
    // The data chunk alone, not the cue points and labels after it.
    EXPECT_EQ(wave->samples.size(), 53731u);
    EXPECT_EQ(wave->samples.data(), alarm.data() + 44);
}

struct Readable {
    const char* name;
    Bytes bytes;
    int channels;
    std::uint32_t rate;
    int bits;
    std::size_t sampleBytes;
};

void PrintTo(const Readable& c, std::ostream* out) {
    *out << c.name;
}

class WaveReadable : public testing::TestWithParam<Readable> {};

TEST_P(WaveReadable, GivesItsFormatAndWholeFrames) {
    const auto wave = sound::readWave(GetParam().bytes);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, GetParam().channels);
    EXPECT_EQ(wave->samplesPerSecond, GetParam().rate);
    EXPECT_EQ(wave->bitsPerSample, GetParam().bits);
    EXPECT_EQ(wave->samples.size(), GetParam().sampleBytes);
}

const Bytes stereo16 = wavFile(44100, 16, 2, tone(440, 0.01, 44100, 2, 0.5));  // 441 frames
const Bytes mono8odd = wavFile(8000, 8, 1, tone(440, 0.001875, 8000, 1, 0.5)); // 15 bytes + pad
// A chunk of odd length ahead of the format, padded as chunks are.
const Bytes listFirst = Bytes(stereo16.begin(), stereo16.begin() + 12) +
                        Bytes{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0} +
                        Bytes(stereo16.begin() + 12, stereo16.end());

INSTANTIATE_TEST_SUITE_P(
    Wave, WaveReadable,
    testing::Values(Readable{"stereo16", stereo16, 2, 44100, 16, 441 * 4},
                    Readable{"mono8PaddedData", mono8odd, 1, 8000, 8, 15},
                    Readable{"chunkBeforeTheFormat", listFirst, 2, 44100, 16, 441 * 4},
                    // The data runs past the end: what is there, in whole frames.
                    Readable{"cut", withoutLast(stereo16, 3), 2, 44100, 16, 440 * 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct Unreadable {
    const char* name;
    Bytes bytes;
};

void PrintTo(const Unreadable& c, std::ostream* out) {
    *out << c.name;
}

class WaveRefused : public testing::TestWithParam<Unreadable> {};

TEST_P(WaveRefused, GivesNothing) {
    EXPECT_FALSE(sound::readWave(GetParam().bytes));
}

// Offsets in wavFile's layout: format tag 20, channels 22, rate 24, bits 34, "data" 36.
INSTANTIATE_TEST_SUITE_P(
    Wave, WaveRefused,
    testing::Values(Unreadable{"empty", {}},
                    Unreadable{"notRiff", Bytes{'R', 'I', 'F', 'X'} +
                                              Bytes(stereo16.begin() + 4, stereo16.end())},
                    Unreadable{"float", with16(stereo16, 20, 3)},
                    Unreadable{"threeChannels", with16(stereo16, 22, 3)},
                    Unreadable{"noRate", with32(stereo16, 24, 0)},
                    Unreadable{"24Bits", with16(stereo16, 34, 24)},
                    Unreadable{"noData", Bytes(stereo16.begin(), stereo16.begin() + 36)},
                    Unreadable{"emptyData", with32(stereo16, 40, 0)},
                    Unreadable{"dataBeforeFormat",
                               Bytes(stereo16.begin(), stereo16.begin() + 12) +
                                   Bytes{'d', 'a', 't', 'a', 2, 0, 0, 0, 1, 2} +
                                   Bytes(stereo16.begin() + 12, stereo16.end())}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MIDI -----------------------------------------------------------------------------------

constexpr std::uint32_t note(std::uint8_t status, std::uint8_t key, std::uint8_t velocity) {
    return sound::midiShortMessage << 24 | std::uint32_t(velocity) << 16 | std::uint32_t(key) << 8 |
           status;
}

constexpr std::uint32_t tempo(std::uint32_t microseconds) {
    return sound::midiTempo << 24 | microseconds;
}

const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};

struct Conversion {
    const char* name;
    Bytes file;
    std::uint16_t ticksPerQuarter;
    std::vector<sound::MidiStreamEvent> events;
};

void PrintTo(const Conversion& c, std::ostream* out) {
    *out << c.name;
}

class MidiEvents : public testing::TestWithParam<Conversion> {};

TEST_P(MidiEvents, InTimeOrderWithTheirDistances) {
    const auto stream = sound::midiStream(GetParam().file);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->ticksPerQuarter, GetParam().ticksPerQuarter);
    EXPECT_EQ(stream->events, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Midi, MidiEvents,
    testing::Values(
        // Note on, then note off by running status.
        Conversion{"runningStatus",
                   midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x64, 0x60, 0x3C, 0x00} + endOfTrack}),
                   96,
                   {{0, note(0x90, 0x3C, 0x64)}, {96, note(0x90, 0x3C, 0x00)}}},
        // One data byte; a tempo change; a quantity of two bytes (200 ticks).
        Conversion{"programAndTempo",
                   midiFile(0, 480,
                            {Bytes{0x00, 0xC0, 0x05, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81,
                                   0x48, 0x90, 0x40, 0x7F} +
                             endOfTrack}),
                   480,
                   {{0, note(0xC0, 0x05, 0)}, {0, tempo(500000)}, {200, note(0x90, 0x40, 0x7F)}}},
        // Format 1: the tracks sound together; at equal ticks the first track comes first.
        Conversion{"tracksTogether",
                   midiFile(1, 96,
                            {Bytes{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x40, 0xFF, 0x51, 0x03,
                                   0x07, 0xA1, 0x20} +
                                 endOfTrack,
                             Bytes{0x00, 0x91, 0x30, 0x50, 0x30, 0x91, 0x30, 0x00, 0x30, 0x91, 0x32,
                                   0x50} +
                                 endOfTrack}),
                   96,
                   {{0, tempo(1000000)},
                    {0, note(0x91, 0x30, 0x50)},
                    {48, note(0x91, 0x30, 0x00)},
                    {16, tempo(500000)},
                    {32, note(0x91, 0x32, 0x50)}}},
        // Format 2: one track after the other, from where the one before ended.
        Conversion{"tracksInTurn",
                   midiFile(2, 96,
                            {Bytes{0x00, 0x90, 0x3C, 0x64, 0x64, 0xFF, 0x2F, 0x00},
                             Bytes{0x0A, 0x90, 0x3E, 0x64} + endOfTrack}),
                   96,
                   {{0, note(0x90, 0x3C, 0x64)}, {110, note(0x90, 0x3E, 0x64)}}},
        // System-exclusive and text events are left out, their time kept.
        Conversion{"leftOutKeepTheirTime",
                   midiFile(0, 96,
                            {Bytes{0x0A, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x14, 0xFF, 0x01, 0x02, 'h',
                                   'i', 0x05, 0x80, 0x3C, 0x40} +
                             endOfTrack}),
                   96,
                   {{35, note(0x80, 0x3C, 0x40)}}},
        // SMPTE time, 25 frames of 40 ticks: 1000 ticks a second, one second a quarter note;
        // the file's own tempo has no say.
        Conversion{
            "smpte",
            midiFile(0, 0xE728,
                     {Bytes{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64} +
                      endOfTrack}),
            1000,
            {{0, tempo(1000000)}, {0, note(0x90, 0x3C, 0x64)}}}),
    [](const auto& info) { return std::string(info.param.name); });

class MidiRefused : public testing::TestWithParam<Unreadable> {};

TEST_P(MidiRefused, GivesNothing) {
    EXPECT_FALSE(sound::midiStream(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Midi, MidiRefused,
    testing::Values(
        Unreadable{"empty", {}}, Unreadable{"wave", stereo16},
        Unreadable{"runningStatusWithoutStatus", midiFile(0, 96, {Bytes{0x00, 0x3C, 0x64}})},
        Unreadable{"statusByteAsData", midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C, 0x90}})},
        Unreadable{"cutEvent", midiFile(0, 96, {Bytes{0x00, 0x90, 0x3C}})},
        Unreadable{"systemCommon", midiFile(0, 96, {Bytes{0x00, 0xF2, 0x00, 0x00}})},
        Unreadable{"format3", midiFile(3, 96, {endOfTrack})},
        Unreadable{"missingTrack", withoutLast(midiFile(1, 96, {endOfTrack, endOfTrack}), 12)},
        Unreadable{"smpteWithoutTicks", midiFile(0, 0xE700, {endOfTrack})}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
