// The sound output as heard: every case captures the real output through SDL's disk driver.
#include "platform/sound/sound.h"
#include "platform/sound/midiLength.h"
#include "tests/platform/soundCapture.h"
#include "tests/support/testFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace soundcapture;
using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr int loud = 32767 / 10; // a tenth of full scale

// The frequency of the captured sound, from the rising zero crossings of its first channel.
double pitchHz(const Samples& s) {
    int crossings = 0;
    for (std::size_t i = sound::outputChannels; i < s.size(); i += sound::outputChannels)
        if (s[i - sound::outputChannels] < 0 && s[i] >= 0) ++crossings;
    return crossings / soundingSeconds(s);
}

Bytes toneWav(double hz, double seconds, int rate = 22050, int bits = 16, int channels = 1) {
    return wavFile(rate, bits, channels, tone(hz, seconds, rate, channels, 0.4));
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes endOfTrack() {
    return {0x00, 0xFF, 0x2F, 0x00};
}

// One note on a General MIDI program, held for the given ticks (480 per quarter, 120 bpm).
Bytes noteTrack(std::uint8_t program, std::uint8_t key, std::uint32_t ticks) {
    return concat(
        {{0x00, 0xC0, program, 0x00, 0x90, key, 110}, midiQuantity(ticks), {0x80, key, 0x00}});
}

// Four piano notes of a quarter each: two seconds.
Bytes pianoMelody() {
    Bytes track{0x00, 0xC0, 0x00};
    for (std::uint8_t key : {60, 64, 67, 72})
        track = concat({track, {0x00, 0x90, key, 110}, midiQuantity(480), {0x80, key, 0x00}});
    return midiFile(0, 480, {concat({track, endOfTrack()})});
}

TEST(SoundOutput, WaveFilesPlayWholeAtTheirPitch) {
    struct Case {
        const char* coding;
        Coding code;
        int rate, bits, channels;
        double seconds;
    };
    for (Case c :
         {Case{"PCM", Coding::pcm, 11025, 8, 1, 1.0}, Case{"PCM", Coding::pcm, 8000, 8, 2, 0.5},
          Case{"PCM", Coding::pcm, 22050, 16, 1, 0.5}, Case{"PCM", Coding::pcm, 44100, 16, 2, 0.5},
          Case{"PCM", Coding::pcm, 44100, 24, 2, 0.5}, Case{"PCM", Coding::pcm, 22050, 32, 1, 0.5},
          Case{"float", Coding::ieeeFloat, 48000, 32, 2, 0.5},
          Case{"extensible PCM", Coding::extensiblePcm, 48000, 24, 2, 0.5},
          Case{"extensible float", Coding::extensibleFloat, 22050, 32, 1, 0.5},
          // Whole blocks of 505 frames: silence padded after the tone would start
          // with a step that the coding rings after, crossings the pitch counts.
          Case{"IMA ADPCM", Coding::imaAdpcm, 22050, 4, 1, 22 * 505 / 22050.0},
          Case{"IMA ADPCM", Coding::imaAdpcm, 44100, 4, 2, 44 * 505 / 44100.0}}) {
        SCOPED_TRACE(std::string(c.coding) + ", " + std::to_string(c.rate) + " Hz, " +
                     std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels");
        Samples s = capturePlay(waveFile(c.code, c.rate, c.bits, c.channels,
                                         tone(440, c.seconds, c.rate, c.channels, 0.4)));
        EXPECT_NEAR(soundingSeconds(s), c.seconds, 0.02);
        EXPECT_NEAR(pitchHz(s), 440, 440 * 0.02);
        EXPECT_GT(peak(s), loud);
    }
}

TEST(SoundOutput, BeepIsAShortAudibleTone) {
    Samples s = capture([] { sound::beep(); });
    EXPECT_NEAR(soundingSeconds(s), 0.15, 0.01);
    EXPECT_NEAR(pitchHz(s), 880, 880 * 0.02);
    EXPECT_GT(peak(s), loud);
}

TEST(SoundOutput, MidiFilePlaysThroughTheSoundFont) {
    Samples s = capturePlay(pianoMelody());
    EXPECT_GT(peak(s), 300);
    EXPECT_GT(soundingSeconds(s), 1.9);
    EXPECT_LT(soundingSeconds(s), 8.0);
}

TEST(SoundOutput, LongMidiFileIsStreamedOnceToItsEnd) {
    // Two seconds of notes, then a tempo of 16.7 s per quarter at the very end: the file looks
    // far too long to render whole, so it goes through the library's stream.
    Bytes file = pianoMelody();
    file.resize(file.size() - endOfTrack().size());
    file = concat({file, {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}, endOfTrack()});
    file[21] = static_cast<std::uint8_t>(file.size() - 22); // the track's length, below 256
    ASSERT_GT(sound::midiSecondsBound(file).value_or(0), 60);

    Samples s = capturePlay(file); // a looping stream would never let capture() return
    EXPECT_GT(peak(s), 300);
    EXPECT_GT(soundingSeconds(s), 1.9);
    EXPECT_LT(soundingSeconds(s), 8.0);
}

// The samples from the start up to seconds after the first loud one (threshold as in
// soundingSeconds), with a few milliseconds for the synthesiser's release.
Samples firstSpanOf(const Samples& s, double seconds) {
    std::size_t first = 0;
    while (first < s.size() && std::abs(s[first]) <= 16)
        ++first;
    const auto frames = static_cast<std::size_t>((seconds + 0.01) * sound::outputRate);
    const std::size_t end = std::min(s.size(), first + frames * sound::outputChannels);
    return Samples(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(end));
}

TEST(SoundOutput, PlaybacksOverlap) {
    Bytes longWave = toneWav(440, 4.0);
    Bytes shortWave = toneWav(660, 0.3);
    Bytes longMidi = midiFile(0, 480, {concat({noteTrack(19, 60, 8 * 480), endOfTrack()})});
    Bytes shortMidi = midiFile(0, 480, {concat({noteTrack(0, 78, 240), endOfTrack()})});
    const Bytes silence = toneWav(0, 0.01);
    testsupport::TempDir scratch;
    auto playing = [](const Bytes& b) { return [&b] { sound::play(b); }; };
    struct Case {
        const char* name;
        std::function<void()> first, second;
        const Bytes* secondBytes; // cued before the first starts; none for the beep
    };
    for (const Case& c : {
             Case{"wave over wave", playing(longWave), playing(shortWave), &shortWave},
             Case{"MIDI over MIDI", playing(longMidi), playing(shortMidi), &shortMidi},
             Case{"MIDI over wave", playing(longWave), playing(shortMidi), &shortMidi},
             Case{"wave over MIDI", playing(longMidi), playing(shortWave), &shortWave},
             Case{"beep over MIDI", playing(longMidi), [] { sound::beep(); }, nullptr},
         }) {
        SCOPED_TRACE(c.name);
        Samples first = capture(c.first);
        Samples second = capture(c.second);
        // The second is decoded before the first starts: a MIDI file is rendered through the
        // synthesiser, which on a loaded machine can take longer than the first lasts at the
        // capture's speed, and the second would then start after it. The sound thread takes
        // a silent play() after the cue in the same round or a later one, and isPlaying()
        // holds until that round is done: then the cue is decoded.
        const std::filesystem::path secondFile = scratch.path() / "second";
        if (c.secondBytes) testsupport::writeBytes(secondFile, *c.secondBytes);
        Samples both = capture([&] {
            if (c.secondBytes) {
                ASSERT_TRUE(sound::cueFile(secondFile));
                sound::play(silence);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (sound::isPlaying()) {
                    ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                        << "the cue's round never ended";
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            c.first();
            c.second();
        });
        // Started while the first still sounds, the second adds to it: the first is not cut
        // short, and the second's energy lies within the first's span, not after it. The
        // capture runs several times faster than real time, so the moment the sound thread
        // gets to the second is not a fixed number of samples after the first: the span is
        // measured, not a start-to-start distance.
        EXPECT_GE(soundingSeconds(both), soundingSeconds(first) - 0.02);
        const Samples withinFirst = firstSpanOf(both, soundingSeconds(first));
        EXPECT_GT(energy(withinFirst) - energy(first), 0.5 * energy(second));
    }
}

TEST(SoundOutput, BrokenOrUnknownDataPlaysNothing) {
    std::mt19937 random(7);
    auto noise = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(random());
        return b;
    };
    auto withSignature = [&](std::string_view signature, std::size_t n) {
        Bytes b = noise(n);
        std::copy(signature.begin(), signature.end(), b.begin());
        return b;
    };
    Bytes wave = toneWav(440, 0.5);
    auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes b = wave;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    Bytes waveHeaderOnly(wave.begin(), wave.begin() + 44);
    Bytes waveCutShort(wave.begin(), wave.begin() + wave.size() / 2);
    Bytes midiTrackTooLong = pianoMelody();
    midiTrackTooLong[18] = 0x7F;

    struct Case {
        const char* name;
        Bytes bytes;
        bool known;  // carries the signature of a sound format
        bool silent; // else it need only neither crash nor hang
    };
    std::vector<Case> cases{
        {"nothing", {}, false, true},
        {"text", {'h', 'e', 'l', 'l', 'o'}, false, true},
        {"UTF-16 text", {0xFF, 0xFE, 'h', 0, 'i', 0}, false, true},
        {"random bytes", withSignature("\0"sv, 4096), false, true},
        {"WAVE header without data", waveHeaderOnly, true, true},
        {"WAVE cut short", waveCutShort, true, true},
        {"WAVE with a huge data size", patched(40, 0x7FFFFFF0), true, true},
        {"WAVE with a huge format size", patched(16, 0xFFFFFF00), true, true},
        {"WAVE signature on noise", withSignature("RIFF\x10\0\0\0WAVEfmt "sv, 4096), true, true},
        // The synthesiser plays the notes that are there.
        {"MIDI with a huge track size", midiTrackTooLong, true, false},
        {"MIDI signature on noise", withSignature("MThd\0\0\0\x06\0\0\0\x01\x01\xE0"sv, 4096), true,
         true},
        {"OGG signature on noise", withSignature("OggS", 4096), true, true},
        {"FLAC signature on noise", withSignature("fLaC", 4096), true, true},
        {"MP3 signature on noise", withSignature("ID3", 4096), true, true},
        {"MPEG frame sync on noise", withSignature("\xFF\xFB", 4096), true, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool accepted = true;
        Samples s = capture([&] { accepted = sound::play(std::move(c.bytes)); });
        if (c.silent) {
            EXPECT_EQ(soundingSeconds(s), 0);
        }
        if (!c.known) {
            EXPECT_FALSE(accepted);
        }
    }
}

TEST(SoundFlac, AToneFilePlaysWholeAtItsPitch) {
    Samples s = capturePlay(flacFile(44100, 16, 2, tone(440, 0.5, 44100, 2, 0.4)));
    EXPECT_NEAR(soundingSeconds(s), 0.5, 0.02);
    EXPECT_NEAR(pitchHz(s), 440, 440 * 0.02);
    EXPECT_GT(peak(s), loud);
}

// The audio library crashes on frames with fewer channels than the stream's STREAMINFO says.
TEST(SoundFlac, FramesWithFewerChannelsThanDeclaredPlayNothing) {
    std::string crash = testsupport::readBytes(LIBRARY_FAULTS "/crash-flac-channels.flac");
    ASSERT_FALSE(crash.empty());
    Bytes stereo = flacFile(44100, 16, 2, tone(440, 0.5, 44100, 2, 0.4));
    Bytes mono = flacFile(44100, 16, 1, tone(440, 0.5, 44100, 1, 0.4));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : {
             Case{"the input that crashed the library", Bytes(crash.begin(), crash.end())},
             Case{"later frames of one channel", concat({stereo, flacFrames(mono)})},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peak(capturePlay(c.bytes)), 0);
    }
    EXPECT_GT(peak(capture([] { sound::beep(); })), loud); // and the sound goes on
}

TEST(SoundOutput, NoiseBehindSignaturesNeitherCrashesNorStopsTheSound) {
    std::mt19937 random(11);
    const std::string_view signatures[] = {"RIFF\xFF\xFF\xFF\x7FWAVEfmt "sv,
                                           "MThd\0\0\0\x06\0\x01\0\x02\0\x60MTrk"sv,
                                           "OggS"sv,
                                           "fLaC"sv,
                                           "ID3"sv,
                                           "\xFF\xFB"sv,
                                           "FORM\0\0\x10\0AIFFCOMM"sv,
                                           "Creative Voice File\x1A"sv};
    capture([&] {
        for (int round = 0; round < 20; ++round) {
            for (std::string_view signature : signatures) {
                Bytes b(signature.size() + random() % 3000);
                for (auto& x : b)
                    x = static_cast<std::uint8_t>(random());
                std::copy(signature.begin(), signature.end(), b.begin());
                sound::play(std::move(b));
            }
        }
    });
    EXPECT_GT(peak(capture([] { sound::beep(); })), loud);
}

class SoundFiles : public testing::Test {
  protected:
    testsupport::TempDir scratch;
    const std::filesystem::path dir = scratch.path();

    std::filesystem::path write(const char* name, const Bytes& bytes) {
        std::filesystem::path file =
            dir / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
        testsupport::writeBytes(file, bytes);
        return file;
    }
};

TEST_F(SoundFiles, ASoundFileIsReadAndPlayed) {
    std::filesystem::path file = write("铃声.wav", toneWav(440, 0.5));
    bool started = false;
    Samples s = capture([&] { started = sound::playFile(file); });
    EXPECT_TRUE(started);
    EXPECT_NEAR(soundingSeconds(s), 0.5, 0.02);
}

TEST_F(SoundFiles, FilesThatCannotPlayReturnFalseSilently) {
    std::filesystem::path tooLarge = write("large.wav", toneWav(440, 0.5));
    std::filesystem::resize_file(tooLarge, sound::maxSoundFileBytes + 1); // sparse, read never
    const std::filesystem::path fifo = dir / "fifo.wav"; // opened for reading, it would wait
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    for (const Case& c : {
             Case{"missing", dir / "missing.wav"},
             Case{"a directory", dir},
             Case{"text", write("notes.wav", {'n', 'o', 't', 'e', 's'})},
             Case{"empty", write("empty.wav", {})},
             Case{"over the size limit", tooLarge},
             Case{"a FIFO", fifo},
         }) {
        SCOPED_TRACE(c.name);
        bool started = true;
        Samples s = capture([&] { started = sound::playFile(c.file); });
        EXPECT_FALSE(started);
        EXPECT_EQ(peak(s), 0);
    }
}

// The largest single block SDL and SDL2_mixer (which allocates through SDL) were asked for
// since watchSdlAllocations().
std::atomic<std::size_t> largestSdlRequest{0};

void noteRequest(std::size_t n) {
    std::size_t seen = largestSdlRequest.load();
    while (n > seen && !largestSdlRequest.compare_exchange_weak(seen, n)) {
    }
}

void watchSdlAllocations() {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdl, nullptr);
    using Set = int (*)(void* (*)(std::size_t), void* (*)(std::size_t, std::size_t),
                        void* (*)(void*, std::size_t), void (*)(void*));
    auto set = reinterpret_cast<Set>(dlsym(sdl, "SDL_SetMemoryFunctions"));
    ASSERT_NE(set, nullptr);
    // The plain C functions are SDL's own defaults, so blocks allocated before are freed right.
    ASSERT_EQ(
        set([](std::size_t n) { return noteRequest(n), std::malloc(n); },
            [](std::size_t k, std::size_t n) { return noteRequest(k * n), std::calloc(k, n); },
            [](void* p, std::size_t n) { return noteRequest(n), std::realloc(p, n); },
            [](void* p) { std::free(p); }),
        0);
    largestSdlRequest = 0;
}

TEST(SoundOutput, DeclaredSizesBeyondTheFileAreNeitherAllocatedNorPlayed) {
    watchSdlAllocations();
    // The sound fuzzer's find: 346 bytes whose data chunk claims 2,315,256,208.
    Bytes wave = toneWav(440, 0.5, 11025, 8);
    wave.resize(346);
    const std::uint32_t claimed = 2315256208u;
    for (int i = 0; i < 4; ++i)
        wave[40 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    Bytes aiffHeader = {'F',  'O',  'R',  'M',  0, 0,  1, 0, 'A', 'I', 'F', 'F', 'C', 'O',
                        'M',  'M',  0,    0,    0, 18, 0, 1, 0,   0,   0,   0,   0,   8,
                        0x40, 0x0C, 0xAC, 0x44, 0, 0,  0, 0, 0,   0,   'S', 'S', 'N', 'D',
                        0x7F, 0,    0,    0,    0, 0,  0, 0, 0,   0,   0,   0};
    aiffHeader.resize(346, 0x40);
    for (const auto& [name, bytes] : {std::pair{"WAVE", wave}, std::pair{"AIFF", aiffHeader}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(peak(capturePlay(bytes)), 0);
    }
    EXPECT_LT(largestSdlRequest.load(), 64u << 20);
    EXPECT_GT(peak(capture([] { sound::beep(); })), loud); // and the sound goes on
}

// Standard error into a file while work runs; what was written there.
std::string standardErrorOf(const std::function<void()>& work) {
    testsupport::TempDir dir;
    const std::filesystem::path log = dir.path() / "stderr";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
    work();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return testsupport::readBytes(log);
}

TEST(SoundOutput, ADenseMidiFileNeitherFloodsNorSilencesTheNextSound) {
    // 200,000 notes at a tempo of 1 µs a quarter: a few milliseconds that ask the synthesiser
    // for more than it can queue.
    Bytes track{0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01};
    for (int i = 0; i < 200000; ++i) {
        const auto key = static_cast<std::uint8_t>(36 + i % 48);
        track.insert(track.end(), {0x00, 0x90, key, 100, 0x01, 0x80, key, 0x00});
    }
    const Bytes dense = midiFile(0, 96, {concat({track, endOfTrack()})});
    ASSERT_GT(dense.size(), 1'500'000u);
    Samples s;
    const std::string errors = standardErrorOf([&] {
        s = capture([&] {
            sound::play(dense);
            sound::beep();
        });
    });
    EXPECT_LT(errors.size(), 1000u) << errors.substr(0, 1000);
    EXPECT_GT(peak(s), loud); // the beep
    EXPECT_NEAR(soundingSeconds(s), 0.15, 0.02);
    EXPECT_GT(peak(capturePlay(pianoMelody())), 300); // and MIDI plays on
}

// The rule counts every event, not only notes: a file of few notes and a flood of controller
// changes asks as much of the synthesiser as a flood of notes.
TEST(SoundOutput, AMidiFileOfControllerChangesPlaysNothing) {
    Bytes flood{0x00, 0xC0, 0x00, 0x00, 0xB0, 0x07, 0x64};
    for (int i = 0; i < 300000; ++i)
        flood.insert(flood.end(), {0x00, 0x0A, static_cast<std::uint8_t>(i & 0x7F)});
    const Bytes file = midiFile(
        0, 480,
        {concat(
            {flood, {0x00, 0x90, 60, 110}, midiQuantity(960), {0x80, 60, 0x00}, endOfTrack()})});
    EXPECT_EQ(peak(capturePlay(file)), 0);
    EXPECT_GT(peak(capturePlay(pianoMelody())), 300); // and MIDI plays on
}

TEST(SoundOutput, CallsFromManyThreadsAreSafe) {
    Bytes wave = toneWav(440, 0.2);
    Samples s = capture([&] {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 8; ++i) {
                    sound::beep();
                    sound::play(wave);
                    (void)sound::isPlaying();
                }
            });
        }
    });
    EXPECT_GT(peak(s), loud);
    EXPECT_GT(soundingSeconds(s), 0.19);
}

} // namespace

namespace {

// Cues: the output opened and a file decoded ahead of the moment a sound is to start.
class SoundCues : public SoundFiles {
  protected:
    void SetUp() override {
        useDiskAudio();
        sound::uncue();
        ASSERT_TRUE(eventually([] { return !sound::outputOpen(); }));
    }
    void TearDown() override { sound::uncue(); }
};

TEST_F(SoundCues, ACueOpensTheOutputAheadInSilenceAndItsEndClosesIt) {
    const std::filesystem::path file = write("铃声.wav", toneWav(440, 0.5));
    struct Case {
        const char* name;
        std::function<void()> cue;
    };
    for (const Case& c : {Case{"beep", [] { sound::cueBeep(); }},
                          Case{"file", [&] { EXPECT_TRUE(sound::cueFile(file)); }}}) {
        SCOPED_TRACE(c.name);
        c.cue();
        EXPECT_TRUE(eventually([] { return sound::outputOpen(); }));
        EXPECT_FALSE(sound::isPlaying());
        EXPECT_EQ(peak(capture([] {})), 0); // nothing sounds until it is asked for
        EXPECT_TRUE(sound::outputOpen());
        sound::uncue();
        // Closed at once rather than after a spell of silence: an open output wakes the process
        // many times a second.
        EXPECT_TRUE(eventually([] { return !sound::outputOpen(); }, std::chrono::seconds(20)));
    }
}

TEST_F(SoundCues, AnOutputOpenedForASoundClosesWhenItEnds) {
    EXPECT_GT(peak(capture([] { sound::beep(); })), loud);
    EXPECT_TRUE(eventually([] { return !sound::outputOpen(); }, std::chrono::seconds(20)));
}

TEST_F(SoundCues, ACuedSoundPlaysWholeAtItsPitchOncePerCue) {
    const std::filesystem::path file = write("铃声.wav", toneWav(440, 0.5));
    ASSERT_TRUE(sound::cueFile(file));
    sound::cueBeep();
    ASSERT_TRUE(eventually([] { return sound::outputOpen(); }));
    for (int time = 0; time < 2; ++time) { // the second time without a cue
        SCOPED_TRACE(time);
        Samples s = capture([&] { EXPECT_TRUE(sound::playFile(file)); });
        EXPECT_NEAR(soundingSeconds(s), 0.5, 0.02);
        EXPECT_NEAR(pitchHz(s), 440, 440 * 0.02);
        s = capture([] { sound::beep(); });
        EXPECT_NEAR(soundingSeconds(s), 0.15, 0.01);
        EXPECT_NEAR(pitchHz(s), 880, 880 * 0.02);
    }
}

// The cue is the file as it was read ahead; what plays is the file as it is at the moment.
TEST_F(SoundCues, AFileChangedAfterItsCuePlaysWhatItHoldsNow) {
    const std::filesystem::path file = write("铃声.wav", toneWav(440, 0.5));
    ASSERT_TRUE(sound::cueFile(file));
    ASSERT_TRUE(eventually([] { return sound::outputOpen(); }));
    write("铃声.wav", toneWav(660, 0.3));
    const Samples s = capture([&] { EXPECT_TRUE(sound::playFile(file)); });
    EXPECT_NEAR(soundingSeconds(s), 0.3, 0.02);
    EXPECT_NEAR(pitchHz(s), 660, 660 * 0.02);
}

TEST_F(SoundCues, WhatCannotPlayIsNotCued) {
    const std::filesystem::path tooLarge = write("large.wav", toneWav(440, 0.5));
    std::filesystem::resize_file(tooLarge, sound::maxCuedSoundBytes + 1);
    for (const std::filesystem::path& file :
         {dir / "missing.wav", write("notes.wav", {'n', 'o', 't', 'e', 's'}), tooLarge}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(sound::cueFile(file));
        EXPECT_FALSE(sound::outputOpen());
    }
}

} // namespace
