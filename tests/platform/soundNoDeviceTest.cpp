// Runs without audio output: with SDL_AUDIODRIVER naming a driver that does not exist, and
// again with a stand-in for SDL2_mixer that lacks its functions (tests/platform/CMakeLists.txt).
#include "platform/sound/sound.h"
#include "tests/platform/soundFiles.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(SoundWithoutDevice, EveryCallIsASilentNoOp) {
    auto wave = soundcapture::wavFile(11025, 8, 1, soundcapture::tone(440, 0.5, 11025, 1, 0.4));
    const testsupport::TempDir scratch;
    const std::filesystem::path file = scratch.path() / "tone.wav";
    testsupport::writeBytes(file, wave);

    testing::internal::CaptureStderr();
    // The first sound tries the output in the background, without waiting for it: it may be
    // answered before the attempt has failed, which drops it.
    sound::beep();
    ASSERT_TRUE(soundcapture::eventually([] { return !sound::isPlaying(); }));
    for (int i = 0; i < 3; ++i) {
        sound::beep();
        sound::cueBeep();
        EXPECT_FALSE(sound::cueFile(file));
        EXPECT_FALSE(sound::play(wave));
        EXPECT_FALSE(sound::playFile(file));
        EXPECT_FALSE(sound::isPlaying());
        EXPECT_FALSE(sound::outputOpen());
        sound::uncue();
    }
    sound::shutdown();
    sound::shutdown();
    sound::beep();
    EXPECT_FALSE(sound::play(wave));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
