// The WAVE reader of the wave-out device on arbitrary bytes: it reads only inside them and
// ends. What it gives the device is a format structure with as many extra bytes as it says,
// taken from the file (PCM's derived fields aside), of at least one channel, frame and byte a
// block, and samples inside the bytes in whole blocks.
#include "fuzz/check.h"
#include "platform/sound/win32/waveFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    const auto wave = sound::readWave(bytes);
    if (!wave) return 0;
    const auto& format = wave->format;
    fuzz::expect(format.size() == sound::waveFormatBytes + wave->extraBytes(),
                 "the format holds its extra bytes");
    fuzz::expect(wave->channels() > 0 && wave->samplesPerSecond() > 0 && wave->blockAlign() > 0,
                 "a channel, a frame rate, a block");
    fuzz::expect(!wave->samples.empty() && wave->samples.size() % wave->blockAlign() == 0,
                 "whole blocks of samples");
    fuzz::expect(wave->samples.data() >= data &&
                     wave->samples.data() + wave->samples.size() <= data + size,
                 "samples inside the bytes");
    // The file's own fields: the first 16 bytes stand in the file (PCM's block alignment and
    // bytes per second aside), and so do the extra bytes after their count.
    const auto in = [&](std::span<const std::uint8_t> part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    const std::span<const std::uint8_t> all(format);
    if (wave->tag() == sound::wavePcm) {
        fuzz::expect(wave->extraBytes() == 0, "no extra bytes for PCM");
        fuzz::expect(wave->blockAlign() == wave->channels() * ((wave->bitsPerSample() + 7) / 8),
                     "PCM's block alignment from its channels and bits");
        fuzz::expect(wave->bytesPerSecond() ==
                         std::uint64_t(wave->samplesPerSecond()) * wave->blockAlign(),
                     "PCM's bytes per second from its frame rate and block");
        fuzz::expect(in(all.first(8)) && in(all.subspan(14, 2)), "PCM's own fields");
    } else if (wave->extraBytes() > 0) {
        fuzz::expect(in(all), "the file's own format and extra bytes");
    } else {
        fuzz::expect(in(all.first(16)), "the file's own format");
    }
    return 0;
}
