// The wave-out playback on a device that writes what it is given into a file (an ALSA file
// device under Wine, set up by tests/platform/CMakeLists.txt; one process runs these in turn):
// playbacks start, overlap, reach the device and end; every coding the format mapper knows
// plays; what a file asks for cannot take the process's memory; a shutdown stops them. MIDI
// cannot be heard here: there is no synthesiser.

#include "platform/sound/sound.h"
#include "tests/platform/soundFiles.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::uintmax_t captured() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(CAPTURE_FILE, ec);
    return ec ? 0 : size;
}

// True once nothing plays any more; false when playbacks are still going after a generous
// bound (they last a fraction of a second).
bool waitForSilence() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (sound::isPlaying()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The WAVE file of 8-bit samples (a data chunk of even length right after a format chunk of 16
// bytes) with its samples played that many times over.
std::vector<std::uint8_t> repeated(const std::vector<std::uint8_t>& wave, std::uint32_t times) {
    std::vector<std::uint8_t> out(wave.begin(), wave.begin() + 44);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(wave.size() - 44) * times;
    out.reserve(44 + dataBytes);
    for (std::uint32_t i = 0; i < times; ++i)
        out.insert(out.end(), wave.begin() + 44, wave.end());
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>((36 + dataBytes) >> (8 * i));
        out[40 + i] = static_cast<std::uint8_t>(dataBytes >> (8 * i));
    }
    return out;
}

const std::vector<std::uint8_t> toneWave =
    soundcapture::wavFile(22050, 16, 1, soundcapture::tone(440, 0.4, 22050, 1, 0.5));

} // namespace

TEST(WaveOut, PlaysReachTheDeviceOverlapAndEnd) {
    // The device makes the file anew when it opens.
    std::filesystem::remove(CAPTURE_FILE);
    ASSERT_TRUE(sound::play(toneWave));
    ASSERT_TRUE(sound::play(toneWave)); // at the same time as the first
    sound::beep();
    EXPECT_TRUE(sound::isPlaying());
    ASSERT_TRUE(waitForSilence());
    EXPECT_GT(captured(), 0u);
}

TEST(WaveOut, FilesPlayAndOtherFormatsDoNot) {
    const testsupport::TempDir scratch;
    const std::filesystem::path file = scratch.path() / "tone.wav";
    testsupport::writeBytes(file, toneWave);
    EXPECT_TRUE(sound::playFile(file));
    EXPECT_FALSE(sound::playFile(scratch.path() / "missing.wav"));
    EXPECT_FALSE(sound::playFile(scratch.path())); // a folder
    // Only WAVE and MIDI are played on this system.
    EXPECT_FALSE(sound::play({'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A WAVE file that cannot be read plays nothing.
    EXPECT_FALSE(sound::play({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}));
    // No MIDI synthesiser here: the stream device does not open.
    EXPECT_FALSE(sound::play(soundcapture::midiFile(
        0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00}})));
    EXPECT_FALSE(sound::play(std::vector<std::uint8_t>(sound::maxSoundFileBytes + 1, 0)));
    ASSERT_TRUE(waitForSilence());
}

// The device is opened with the file's own format (its fmt chunk, extra bytes and all) through
// the format mapper, which converts what the device does not take. Before, only 8- and 16-bit
// PCM played. The longer files go to the device in several pieces.
TEST(WaveOut, EveryCodingTheMapperKnowsPlays) {
    using soundcapture::Coding;
    struct Case {
        const char* name;
        Coding coding;
        int rate, bits, channels;
        double seconds;
    };
    for (const Case& c : {Case{"PCM 24 bits", Coding::pcm, 44100, 24, 2, 0.3},
                          Case{"PCM 32 bits", Coding::pcm, 22050, 32, 1, 0.3},
                          Case{"float", Coding::ieeeFloat, 48000, 32, 2, 0.3},
                          Case{"extensible PCM", Coding::extensiblePcm, 48000, 24, 2, 0.3},
                          Case{"extensible float", Coding::extensibleFloat, 22050, 32, 1, 0.3},
                          Case{"IMA ADPCM", Coding::imaAdpcm, 22050, 4, 1, 0.3},
                          Case{"IMA ADPCM, many pieces", Coding::imaAdpcm, 44100, 4, 2, 8.0},
                          Case{"PCM 16 bits, many pieces", Coding::pcm, 44100, 16, 2, 2.0}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(CAPTURE_FILE);
        ASSERT_TRUE(sound::play(
            soundcapture::waveFile(c.coding, c.rate, c.bits, c.channels,
                                   soundcapture::tone(440, c.seconds, c.rate, c.channels, 0.5))));
        EXPECT_TRUE(sound::isPlaying());
        ASSERT_TRUE(waitForSilence());
        EXPECT_GT(captured(), 0u);
    }
}

// 60 MB of notes, running status, three bytes each: about 20 million events. Turned into the
// stream device's events they took more than the 32-bit process had, and the program ended
// (std::bad_alloc) at every alert that played it. The MIDI rule refuses the file before
// anything grows with it.
TEST(WaveOut, AHugeDenseMidiFileNeitherEndsTheProcessNorPlays) {
    std::vector<std::uint8_t> track{0x00, 0x90, 0x3C, 0x64};
    const std::size_t events = 20'000'000;
    track.reserve(3 * events + 8);
    for (std::size_t i = 1; i < events; ++i)
        track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0x24 + i % 48),
                                   static_cast<std::uint8_t>(i % 2 ? 0x00 : 0x64)});
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    auto dense = soundcapture::midiFile(0, 96, {track});
    track = {};
    ASSERT_GT(dense.size(), 60'000'000u);
    ASSERT_LE(dense.size(), sound::maxSoundFileBytes);

    const testsupport::TempDir scratch;
    const std::filesystem::path file = scratch.path() / "dense.mid";
    testsupport::writeBytes(file, dense);
    for (int alert = 0; alert < 3; ++alert) {
        SCOPED_TRACE(alert);
        EXPECT_FALSE(sound::playFile(file));
    }
    EXPECT_FALSE(sound::play(std::move(dense)));
    EXPECT_TRUE(sound::play(toneWave)); // and the sound goes on
    ASSERT_TRUE(waitForSilence());
}

TEST(WaveOut, ShutdownStopsWhatPlaysAndEndsEverything) {
    const std::vector<std::uint8_t> long_ =
        soundcapture::wavFile(11025, 8, 1, soundcapture::tone(440, 30, 11025, 1, 0.5));
    ASSERT_TRUE(sound::play(long_));
    EXPECT_TRUE(sound::isPlaying());
    // A playback holds its file until it ends. Files of two hours, one started at every alert,
    // would take the whole memory of the process: a playback that would hold more than the
    // bound plays nothing, and a short sound still fits.
    const std::vector<std::uint8_t> twoHours =
        repeated(soundcapture::wavFile(8000, 8, 1, soundcapture::tone(440, 1, 8000, 1, 0.5)), 7200);
    ASSERT_GT(twoHours.size() * 3, sound::maxHeldSoundBytes);
    ASSERT_LE(twoHours.size() * 2 + long_.size() + toneWave.size(), sound::maxHeldSoundBytes);
    EXPECT_TRUE(sound::play(twoHours));
    EXPECT_TRUE(sound::play(twoHours));
    EXPECT_FALSE(sound::play(twoHours));
    const testsupport::TempDir scratch;
    testsupport::writeBytes(scratch.path() / "two-hours.wav", twoHours);
    EXPECT_FALSE(sound::playFile(scratch.path() / "two-hours.wav"));
    EXPECT_TRUE(sound::play(toneWave));
    sound::shutdown(); // returns once the player threads have ended
    EXPECT_FALSE(sound::isPlaying());
    EXPECT_FALSE(sound::play(toneWave));
    sound::shutdown();
}
