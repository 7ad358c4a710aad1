// The sound files' readers that every backend shares: the WAVE samples that the wave-out
// device takes as they are, and a MIDI file turned into the events of a MIDI stream device.

#include "tests/platform/soundFiles.h"
#include "assets/embedded.h"
#include "platform/sound/midiLength.h"
#include "platform/sound/win32/midiStream.h"
#include "platform/sound/win32/waveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using soundcapture::Coding;
using soundcapture::midiFile;
using soundcapture::tone;
using soundcapture::waveFile;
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

// The content of the file's format chunk (the first one, right after "WAVE"), or its first
// bytes.
Bytes formatChunk(const Bytes& file, std::size_t bytes = SIZE_MAX) {
    const std::size_t size = file.at(16) | file.at(17) << 8;
    const auto begin = file.begin() + soundcapture::waveFormatOffset;
    return Bytes(begin, begin + std::min(size, bytes));
}

// ---- WAVE -----------------------------------------------------------------------------------

TEST(WaveFile, TheAlarmSound) {
    const auto alarm = assets::alarmWav();
    const auto wave = sound::readWave(alarm);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->tag(), sound::wavePcm);
    EXPECT_EQ(wave->channels(), 1);
    EXPECT_EQ(wave->samplesPerSecond(), 11025u);
    EXPECT_EQ(wave->bitsPerSample(), 8);
    EXPECT_EQ(wave->blockAlign(), 1);
    EXPECT_EQ(wave->extraBytes(), 0);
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
    EXPECT_EQ(wave->channels(), GetParam().channels);
    EXPECT_EQ(wave->samplesPerSecond(), GetParam().rate);
    EXPECT_EQ(wave->bitsPerSample(), GetParam().bits);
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

// What the device is handed: the file's format chunk (PCM's derived fields set from its channels
// and bits, no extra bytes for PCM), and the data in whole blocks.
struct DeviceFormat {
    const char* name;
    Bytes file;
    Bytes format;
    std::size_t sampleBytes;
};

void PrintTo(const DeviceFormat& c, std::ostream* out) {
    *out << c.name;
}

class WaveDeviceFormat : public testing::TestWithParam<DeviceFormat> {};

TEST_P(WaveDeviceFormat, IsTheFilesOwn) {
    const auto wave = sound::readWave(GetParam().file);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->format, GetParam().format);
    EXPECT_EQ(wave->format.size(), sound::waveFormatBytes + wave->extraBytes());
    EXPECT_EQ(wave->samples.size(), GetParam().sampleBytes);
    EXPECT_EQ(wave->samples.size() % wave->blockAlign(), 0u);
}

const Bytes zeroExtra{0, 0};
const Bytes pcm24 = waveFile(Coding::pcm, 44100, 24, 2, tone(440, 0.01, 44100, 2, 0.5));
const Bytes pcm32 = waveFile(Coding::pcm, 8000, 32, 1, tone(440, 0.01, 8000, 1, 0.5));
const Bytes float32 = waveFile(Coding::ieeeFloat, 44100, 32, 1, tone(440, 0.01, 44100, 1, 0.5));
const Bytes extensible24 =
    waveFile(Coding::extensiblePcm, 48000, 24, 2, tone(440, 0.01, 48000, 2, 0.5));
const Bytes extensibleFloat =
    waveFile(Coding::extensibleFloat, 48000, 32, 1, tone(440, 0.01, 48000, 1, 0.5));
// 2,205 frames: five blocks of 505 once padded.
const Bytes adpcmStereo = waveFile(Coding::imaAdpcm, 22050, 4, 2, tone(440, 0.1, 22050, 2, 0.5));

// The file with its format chunk's content replaced.
Bytes withFormatChunk(const Bytes& file, const Bytes& content) {
    const std::size_t oldSize = formatChunk(file).size();
    Bytes chunk{'f', 'm', 't', ' '};
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<std::uint8_t>(content.size() >> (8 * i)));
    chunk.insert(chunk.end(), content.begin(), content.end());
    if (content.size() % 2) chunk.push_back(0);
    return Bytes(file.begin(), file.begin() + 12) + chunk +
           Bytes(file.begin() + soundcapture::waveFormatOffset + oldSize + oldSize % 2, file.end());
}

INSTANTIATE_TEST_SUITE_P(
    Wave, WaveDeviceFormat,
    testing::Values(
        DeviceFormat{"pcm16", stereo16, formatChunk(stereo16) + zeroExtra, 441 * 4},
        DeviceFormat{"pcm24", pcm24, formatChunk(pcm24) + zeroExtra, 441 * 6},
        DeviceFormat{"pcm32", pcm32, formatChunk(pcm32) + zeroExtra, 80 * 4},
        DeviceFormat{"float", float32, formatChunk(float32), 441 * 4},
        DeviceFormat{"extensiblePcm24", extensible24, formatChunk(extensible24), 480 * 6},
        DeviceFormat{"extensibleFloat", extensibleFloat, formatChunk(extensibleFloat), 480 * 4},
        DeviceFormat{"imaAdpcm", adpcmStereo, formatChunk(adpcmStereo), 5 * 512},
        // A frame of 4 bytes at 44,100 frames a second, whatever the file says.
        DeviceFormat{"pcmWithWrongAlignmentAndRate", with16(with32(stereo16, 28, 1234), 32, 1),
                     formatChunk(stereo16) + zeroExtra, 441 * 4},
        DeviceFormat{"pcmWithExtraBytes",
                     withFormatChunk(stereo16, formatChunk(stereo16) + Bytes{2, 0, 7, 7}),
                     formatChunk(stereo16) + zeroExtra, 441 * 4},
        DeviceFormat{"floatInA16ByteChunk", withFormatChunk(float32, formatChunk(float32, 16)),
                     formatChunk(float32, 16) + zeroExtra, 441 * 4},
        // Bytes after the extra bytes the format counts are not the format's.
        DeviceFormat{"chunkLongerThanTheFormat",
                     withFormatChunk(adpcmStereo, formatChunk(adpcmStereo) + Bytes{9, 9, 9}),
                     formatChunk(adpcmStereo), 5 * 512},
        // An ADPCM block cut short is left out.
        DeviceFormat{"imaAdpcmCut", withoutLast(adpcmStereo, 100), formatChunk(adpcmStereo),
                     4 * 512}),
    [](const auto& info) { return std::string(info.param.name); });

const Bytes adpcm = waveFile(Coding::imaAdpcm, 22050, 4, 1, tone(440, 0.1, 22050, 1, 0.5));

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

// Offsets in wavFile's layout: format tag 20, channels 22, rate 24, block alignment 32, bits 34,
// "data" 36; in the ADPCM file the count of extra bytes is at 36.
INSTANTIATE_TEST_SUITE_P(
    Wave, WaveRefused,
    testing::Values(
        Unreadable{"empty", {}},
        Unreadable{"notRiff",
                   Bytes{'R', 'I', 'F', 'X'} + Bytes(stereo16.begin() + 4, stereo16.end())},
        Unreadable{"noChannel", with16(stereo16, 22, 0)},
        Unreadable{"noRate", with32(stereo16, 24, 0)},
        Unreadable{"noBits", with16(stereo16, 34, 0)},
        // Not PCM: the block alignment is the file's to give.
        Unreadable{"adpcmWithoutBlockAlignment", with16(adpcm, 32, 0)},
        Unreadable{"moreExtraBytesThanTheChunkHolds", with16(adpcm, 36, 3)},
        Unreadable{"pcmFramesOverTheDevicesLimit", with16(with16(stereo16, 22, 0x8000), 34, 16)},
        Unreadable{"formatChunkOf14Bytes", withFormatChunk(stereo16, formatChunk(stereo16, 14))},
        Unreadable{"noData", Bytes(stereo16.begin(), stereo16.begin() + 36)},
        Unreadable{"emptyData", with32(stereo16, 40, 0)},
        Unreadable{"dataBeforeFormat", Bytes(stereo16.begin(), stereo16.begin() + 12) +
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
        // Three tracks at once: equal ticks in the order of the tracks, each track's own
        // events in their order, a track that ends early, an event after a track's end left out.
        Conversion{"threeTracksMerged",
                   midiFile(1, 96,
                            {Bytes{0x00, 0xB0, 0x07, 0x64, 0x00, 0x07, 0x50, 0x0A, 0x07, 0x40} +
                                 endOfTrack,
                             Bytes{0x00, 0xC1, 0x02, 0x05, 0xC1, 0x03} + endOfTrack +
                                 Bytes{0x00, 0xC1, 0x04},
                             Bytes{0x05, 0xB2, 0x01, 0x01, 0x00, 0xB2, 0x01, 0x02}}),
                   96,
                   {{0, note(0xB0, 0x07, 0x64)},
                    {0, note(0xB0, 0x07, 0x50)},
                    {0, note(0xC1, 0x02, 0)},
                    {5, note(0xC1, 0x03, 0)},
                    {0, note(0xB2, 0x01, 0x01)},
                    {0, note(0xB2, 0x01, 0x02)},
                    {5, note(0xB0, 0x07, 0x40)}}},
        // Format 2 counts a track's time to its end event, past its last kept event.
        Conversion{
            "tracksInTurnFromTheirEnds",
            midiFile(2, 96,
                     {Bytes{0x00, 0xC0, 0x01, 0x10, 0xFF, 0x01, 0x00, 0x20, 0xFF, 0x2F, 0x00},
                      Bytes{0x00, 0xC0, 0x02} + endOfTrack, Bytes{0x03, 0xC0, 0x03}}),
            96,
            {{0, note(0xC0, 0x01, 0)}, {48, note(0xC0, 0x02, 0)}, {3, note(0xC0, 0x03, 0)}}},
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

Bytes longGap() {
    Bytes track{0x00, 0x90, 0x3C, 0x64};
    for (int i = 0; i < 17; ++i)
        track.insert(track.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    return track + Bytes{0x00, 0x90, 0x3C, 0x00};
}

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
        Unreadable{"smpteWithoutTicks", midiFile(0, 0xE700, {endOfTrack})},
        // Seventeen text events of the longest distance between two notes: more ticks than
        // the device's 32-bit distance holds.
        Unreadable{"distanceBeyond32Bits", midiFile(0, 96, {longGap() + endOfTrack})}),
    [](const auto& info) { return std::string(info.param.name); });

// The list is the memory that grows with the file: it has a bound of its own, whoever calls.
TEST(MidiStreamSize, MoreThanTheRuleAllowsIsRefused) {
    const auto controllers = [](std::uint64_t count) {
        Bytes track{0x00, 0xB0, 0x07, 0x64};
        track.reserve(3 * count + 4);
        for (std::uint64_t i = 1; i < count; ++i)
            track.insert(track.end(), {0x00, 0x07, static_cast<std::uint8_t>(i & 0x7F)});
        return midiFile(0, 96, {track + endOfTrack});
    };
    const auto atTheLimit = sound::midiStream(controllers(sound::maxMidiEvents));
    ASSERT_TRUE(atTheLimit);
    EXPECT_EQ(atTheLimit->events.size(), sound::maxMidiEvents);
    EXPECT_EQ(atTheLimit->events.capacity(), sound::maxMidiEvents);
    const auto last = static_cast<std::uint8_t>((sound::maxMidiEvents - 1) & 0x7F);
    EXPECT_EQ(atTheLimit->events.back(), (sound::MidiStreamEvent{0, note(0xB0, 0x07, last)}));
    EXPECT_FALSE(sound::midiStream(controllers(sound::maxMidiEvents + 1)));
    // Split over two tracks, the sum counts.
    Bytes half{0x00, 0xB0, 0x07, 0x64};
    for (std::uint64_t i = 1; i < sound::maxMidiEvents / 2 + 1; ++i)
        half.insert(half.end(), {0x00, 0x07, 0x01});
    EXPECT_FALSE(sound::midiStream(midiFile(1, 96, {half + endOfTrack, half + endOfTrack})));
}

} // namespace
