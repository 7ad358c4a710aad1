// The wave-out playback on a device that writes what it is given into a file (an ALSA file
// device under Wine, set up by tests/platform/CMakeLists.txt; one process runs these in turn):
// playbacks start, overlap, reach the device and end; a shutdown stops them. MIDI cannot be heard
// here: there is no synthesiser.

#include "platform/sound/sound.h"
#include "tests/platform/soundFiles.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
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

TEST(WaveOut, ShutdownStopsWhatPlaysAndEndsEverything) {
    const std::vector<std::uint8_t> long_ =
        soundcapture::wavFile(11025, 8, 1, soundcapture::tone(440, 30, 11025, 1, 0.5));
    ASSERT_TRUE(sound::play(long_));
    EXPECT_TRUE(sound::isPlaying());
    sound::shutdown(); // returns once the player threads have ended
    EXPECT_FALSE(sound::isPlaying());
    EXPECT_FALSE(sound::play(toneWave));
    sound::shutdown();
}
