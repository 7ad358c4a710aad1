/*
 * Sends SDL's output into a raw file through the disk audio driver, cuts out the part written
 * while a test's sounds played, and measures it; it also builds FLAC streams in memory with
 * libFLAC. useDiskAudio must set the environment before the first sound:: call, and capture()
 * calls it first. capture() holds the output open with a cue so that the driver does not restart
 * its file. It then notes the file size before start(), waits until playback has ended and one
 * more second has been written, and reads that byte range back as samples. flacFrames strips a
 * stream's metadata blocks so that the frames can be appended to another stream made by flacFile.
 */
#include "tests/platform/soundCapture.h"

#include "platform/sound/sound.h"

#include <FLAC/stream_encoder.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace soundcapture {
namespace {

using namespace std::chrono_literals;

// A frame is one 16-bit sample per channel; with two channels at 48000 Hz, for instance, a frame
// is 4 bytes and a second is 192000 bytes.
constexpr std::uintmax_t frameBytes = sound::outputChannels * 2;
constexpr std::uintmax_t secondBytes = sound::outputRate * frameBytes;

std::filesystem::path capturePath() {
    // Computed once per process; the process id in the name keeps test processes running in
    // parallel apart.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("vorlane-sound-capture-" + std::to_string(getpid()) + ".raw");
    return path;
}

void removeCaptureFile() {
    std::error_code ec;
    std::filesystem::remove(capturePath(), ec);
}

std::uintmax_t captureSize() {
    std::error_code ec;
    // A missing file counts as size 0 instead of throwing, so the waits can poll before the driver
    // has created it.
    auto size = std::filesystem::file_size(capturePath(), ec);
    return ec ? 0 : size;
}

// Polls done() every 2 ms and throws std::runtime_error carrying what once bound has passed.
template <typename Done> void waitFor(Done done, std::chrono::seconds bound, const char* what) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(what);
        std::this_thread::sleep_for(2ms);
    }
}

} // namespace

void useDiskAudio() {
    static std::once_flag once;
    // The environment is set only once; an old file of the same name is removed first, and removal
    // is registered for exit.
    std::call_once(once, [] {
        removeCaptureFile();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capturePath().c_str(), 1);
        // Milliseconds the driver rests per buffer of about 6 ms: output runs some five times
        // faster than real time, slow enough for overlapping sounds to start together.
        setenv("SDL_DISKAUDIODELAY", "1", 1);
        std::atexit(removeCaptureFile);
    });
}

Samples capture(const std::function<void()>& start) {
    useDiskAudio();
    // The output closes as soon as nothing plays or is cued, and the driver starts its file
    // anew at every opening: a cue holds it open from before the start to after the end. One the
    // caller holds is left to the caller.
    const bool heldByCaller = sound::outputOpen();
    // The cue opens the output, and the two waits make sure the driver has begun writing before
    // the start offset is taken.
    sound::cueBeep();
    waitFor([] { return sound::outputOpen(); }, 60s, "no audio output");
    waitFor([] { return captureSize() > 0; }, 60s, "output wrote nothing");

    // Rounded down to a whole frame so that the channels stay aligned; 1003 bytes with 4-byte
    // frames gives 1000.
    std::uintmax_t begin = captureSize() / frameBytes * frameBytes;
    start();
    waitFor([] { return !sound::isPlaying(); }, 60s, "playback did not end");
    // The driver writes each buffer after mixing it: a further second of output holds the end.
    std::uintmax_t end = captureSize() + secondBytes;
    // The driver only writes after mixing, so the wait lasts until one second of bytes beyond the
    // size at the end of playback exists.
    waitFor([&] { return captureSize() >= end; }, 60s, "output stalled");
    // Only an output opened here is released and waited on until it closes.
    if (!heldByCaller) {
        sound::uncue();
        waitFor([] { return !sound::outputOpen(); }, 60s, "output did not close");
    }

    std::ifstream in(capturePath(), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(begin));
    // Two bytes per sample, and the count is trimmed to what was actually read in case the file
    // was shorter.
    Samples samples((end - begin) / 2);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<std::size_t>(in.gcount()) / 2);
    return samples;
}

Samples capturePlay(std::vector<std::uint8_t> bytes) {
    // The lambda captures bytes by reference, which holds because capture() runs it before
    // returning.
    return capture([&] { sound::play(std::move(bytes)); });
}

double soundingSeconds(const Samples& samples, int threshold) {
    // first starts past the end and last at 0, so they stay crossed when no sample is loud enough.
    std::size_t first = samples.size(), last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first > last) return 0;
    // Interleaved indices become frame indices by dividing by the channel count, and the span
    // counts both ends; in stereo, indices 2 and 9 give frames 1 to 4, that is 4 frames divided by
    // the rate.
    return static_cast<double>(last / sound::outputChannels - first / sound::outputChannels + 1) /
           sound::outputRate;
}

int peak(const Samples& samples) {
    int p = 0;
    for (std::int16_t s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

double energy(const Samples& samples) {
    double e = 0;
    for (std::int16_t s : samples)
        e += static_cast<double>(s) * s;
    return e;
}

std::vector<std::uint8_t> flacFile(int rate, int bits, int channels,
                                   const std::vector<double>& samples) {
    // The deleter frees the encoder on every path, the throws included.
    std::unique_ptr<FLAC__StreamEncoder, decltype(&FLAC__stream_encoder_delete)> encoder(
        FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    auto* e = encoder.get();
    if (!e || !FLAC__stream_encoder_set_channels(e, channels) ||
        !FLAC__stream_encoder_set_bits_per_sample(e, bits) ||
        !FLAC__stream_encoder_set_sample_rate(e, rate) ||
        // Written into STREAMINFO, as encoders that can seek back write it afterwards.
        !FLAC__stream_encoder_set_total_samples_estimate(e, samples.size() / channels))
        throw std::runtime_error("FLAC encoder refused the format");
    std::vector<std::uint8_t> out;
    // The write callback appends each block of output to the vector passed as client data.
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], std::size_t bytes,
                    std::uint32_t, std::uint32_t, void* data) {
        auto& out = *static_cast<std::vector<std::uint8_t>*>(data);
        out.insert(out.end(), buffer, buffer + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    // No seek or tell callbacks are given, so the encoder cannot go back and fill in the header
    // after encoding.
    if (FLAC__stream_encoder_init_stream(e, write, nullptr, nullptr, nullptr, &out) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error("FLAC encoder did not start");
    // Full scale for the bit depth; at 16 bits it is 32767, and 0.5 becomes lround(16383.5) =
    // 16384.
    const double full = (1 << (bits - 1)) - 1;
    std::vector<FLAC__int32> pcm;
    for (double s : samples)
        pcm.push_back(static_cast<FLAC__int32>(std::lround(full * s)));
    if (!FLAC__stream_encoder_process_interleaved(
            e, pcm.data(), static_cast<std::uint32_t>(pcm.size()) / channels) ||
        !FLAC__stream_encoder_finish(e))
        throw std::runtime_error("FLAC encoder failed");
    return out;
}

std::vector<std::uint8_t> flacFrames(const std::vector<std::uint8_t>& flac) {
    // Skips the four-byte marker; each metadata block header has a last-block flag in the top bit
    // of its first byte and a 24-bit big-endian length in the next three bytes.
    std::size_t at = 4;
    for (bool last = false; !last;) {
        last = flac.at(at) & 0x80;
        // Steps over the four-byte header and the body; a 34-byte STREAMINFO moves at from 4 to
        // 42. at() throws std::out_of_range on a truncated stream.
        at += 4 + (flac.at(at + 1) << 16 | flac.at(at + 2) << 8 | flac.at(at + 3));
    }
    return {flac.begin() + static_cast<std::ptrdiff_t>(at), flac.end()};
}

} // namespace soundcapture
