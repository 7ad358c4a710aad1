/*
 * Builds WAVE and MIDI files as byte vectors for the sound tests. waveFile turns samples in [-1,
 * 1] into PCM, float or IMA ADPCM data, then writes a format chunk, a fact chunk where the coding
 * needs one, and the data chunk inside a RIFF header. The put helpers write integers in either
 * byte order and four-character tags; the WAVE parts are little-endian and the MIDI parts
 * big-endian. tone() supplies test signals, and eventually() polls for background state changes.
 */
#include "tests/platform/soundFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace soundcapture {
namespace {

// Writes the low bytes of v, the most significant first when bigEndian; 0x0102 in two bytes gives
// 01 02 big-endian and 02 01 little-endian.
void put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// Copies exactly four characters and no terminator; tag must have at least four.
void put(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

} // namespace

std::vector<std::uint8_t> wavFile(int rate, int bits, int channels,
                                  const std::vector<double>& samples) {
    return waveFile(Coding::pcm, rate, bits, channels, samples);
}

namespace {

// The IMA ADPCM tables: step sizes, and the change of the step's index by a code's magnitude.
constexpr int imaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Codes of magnitude 0 to 3 lower the step index by one, and larger ones raise it by 2, 4, 6 or 8.
constexpr int imaIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
// Four bytes of the block header per channel, leaving 252 bytes of codes.
constexpr int imaBlockBytesPerChannel = 256;

// Predictor and step index, kept in step with what a decoder will reconstruct.
struct ImaChannel {
    int predictor = 0;
    int index = 0;

    // The 4-bit code of the sample, the state moved on as the decoder will.
    std::uint8_t encode(int sample) {
        // Bit 8 of the code holds the sign; the magnitude bits 4, 2 and 1 are found by comparing
        // against the step, half of it and a quarter of it.
        int diff = sample - predictor;
        std::uint8_t code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        int step = imaSteps[index];
        // delta starts at an eighth of the step and collects each part taken, so it equals the
        // decoder's reconstructed difference. With step 7 and diff 10, bit 4 takes 7 and bit 2
        // takes 3: code 6, delta 10.
        int delta = step >> 3;
        for (std::uint8_t bit = 4; bit > 0; bit >>= 1, step >>= 1) {
            if (diff >= step) {
                code |= bit;
                diff -= step;
                delta += step;
            }
        }
        // Both predictor and index are clamped, to the 16-bit range and to the 89 table entries.
        predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
        index = std::clamp(index + imaIndexChange[code & 7], 0, 88);
        return code;
    }
};

int pcm16(double s) {
    // Values outside [-1, 1] are clamped before scaling to 16 bits.
    return static_cast<int>(std::lround(32767 * std::clamp(s, -1.0, 1.0)));
}

// Blocks of IMA ADPCM: a header a channel (the first sample, the step's index), then the codes
// of each channel in turns of eight samples, two to a byte, the earlier in the low half.
std::vector<std::uint8_t> imaAdpcm(int channels, std::vector<double> samples,
                                   std::uint32_t& samplesPerBlock) {
    const int dataBytes = imaBlockBytesPerChannel - 4;
    // 252 bytes hold 504 codes, plus the raw sample in the header: 505 samples per block.
    samplesPerBlock = static_cast<std::uint32_t>(dataBytes * 2 + 1);
    const std::size_t frames = samples.size() / channels;
    // Rounded up to whole blocks and padded with silence; 1000 frames make 2 blocks, padded to
    // 1010 frames.
    const std::size_t blocks = (frames + samplesPerBlock - 1) / samplesPerBlock;
    samples.resize(blocks * samplesPerBlock * channels, 0.0);
    std::vector<ImaChannel> state(channels);
    std::vector<std::uint8_t> out;
    for (std::size_t b = 0; b < blocks; ++b) {
        const double* block = samples.data() + b * samplesPerBlock * channels;
        for (int c = 0; c < channels; ++c) {
            // Each block's first sample is stored raw and becomes the predictor, while the step
            // index carries over from the previous block.
            state[c].predictor = pcm16(block[c]);
            // The header: the sample as two little-endian bytes, the index, and a zero byte.
            put(out, static_cast<std::uint16_t>(state[c].predictor), 2, false);
            out.push_back(static_cast<std::uint8_t>(state[c].index));
            out.push_back(0);
        }
        // (505 - 1) / 8 = 63 groups, each writing four bytes a channel: 252 bytes, which fills the
        // block exactly.
        for (std::uint32_t group = 0; group < (samplesPerBlock - 1) / 8; ++group) {
            for (int c = 0; c < channels; ++c) {
                for (int pair = 0; pair < 4; ++pair) {
                    // Offset 1 skips the header sample; the two codes of a pair go into the low
                    // and high halves of one byte.
                    const std::size_t frame = 1 + group * 8 + pair * 2;
                    const std::uint8_t low = state[c].encode(pcm16(block[frame * channels + c]));
                    const std::uint8_t high =
                        state[c].encode(pcm16(block[(frame + 1) * channels + c]));
                    out.push_back(static_cast<std::uint8_t>(low | high << 4));
                }
            }
        }
    }
    return out;
}

void putGuid(std::vector<std::uint8_t>& out, std::uint32_t subFormat) {
    // The sub-format code fills the first four bytes of the 16-byte GUID, followed by the fixed
    // remaining twelve bytes.
    put(out, subFormat, 4, false);
    put(out, 0x0000, 2, false);
    put(out, 0x0010, 2, false);
    for (std::uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        out.push_back(b);
}

} // namespace

std::vector<std::uint8_t> waveFile(Coding coding, int rate, int bits, int channels,
                                   const std::vector<double>& samples) {
    const bool floating = coding == Coding::ieeeFloat || coding == Coding::extensibleFloat;
    const bool extensible = coding == Coding::extensiblePcm || coding == Coding::extensibleFloat;
    std::vector<std::uint8_t> data;
    std::uint32_t samplesPerBlock = 0;
    // Bytes per frame; two channels of 16 bits give 4.
    std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    if (coding == Coding::imaAdpcm) {
        data = imaAdpcm(channels, samples, samplesPerBlock);
        // For ADPCM the block alignment is the whole block, and bits becomes 4 for the header.
        blockAlign = static_cast<std::uint32_t>(imaBlockBytesPerChannel * channels);
        bits = 4;
    } else {
        for (double s : samples) {
            if (floating) {
                const float f = static_cast<float>(s);
                std::uint32_t raw;
                std::memcpy(&raw, &f, 4);
                put(data, raw, 4, false);
            } else if (bits == 8) {
                // 8-bit data is unsigned around 128: -1 gives 1, 0 gives 128, 1 gives 255.
                data.push_back(static_cast<std::uint8_t>(128 + std::lround(127 * s)));
            } else {
                // Full scale for the width, 8388607 at 24 bits; going through int64_t to uint32_t
                // keeps the two's-complement low bytes that put writes.
                const double full = std::ldexp(1.0, bits - 1) - 1;
                const auto v = static_cast<std::int64_t>(std::llround(full * s));
                put(data, static_cast<std::uint32_t>(v), bits / 8, false);
            }
        }
    }
    // Taken from the unpadded samples, since imaAdpcm padded only its own copy; the fact chunk
    // therefore holds the true frame count.
    const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / channels);
    const std::uint32_t bytesPerSecond =
        coding == Coding::imaAdpcm
            ? static_cast<std::uint32_t>(std::uint64_t(rate) * blockAlign / samplesPerBlock)
            : rate * blockAlign;

    std::vector<std::uint8_t> format;
    // Extensible is tested first, so both extensible codings get 0xFFFE whatever their sub-format.
    const std::uint32_t tag = extensible                   ? 0xFFFE
                              : coding == Coding::imaAdpcm ? 0x11
                              : floating                   ? 3
                                                           : 1;
    put(format, tag, 2, false);
    put(format, channels, 2, false);
    put(format, rate, 4, false);
    put(format, bytesPerSecond, 4, false);
    put(format, blockAlign, 2, false);
    put(format, bits, 2, false);
    if (extensible) {
        // 22 extension bytes: valid bits (2), channel mask (4) and the sub-format GUID (16).
        put(format, 22, 2, false);
        put(format, bits, 2, false);                 // valid bits
        // One bit per channel from the lowest; two channels give mask 3.
        put(format, (1u << channels) - 1, 4, false); // front left, front right, …
        putGuid(format, floating ? 3 : 1);
    } else if (coding == Coding::imaAdpcm) {
        // Two extension bytes holding the samples per block.
        put(format, 2, 2, false);
        put(format, samplesPerBlock, 2, false);
    } else if (floating) {
        // An empty extension makes the float format chunk 18 bytes.
        put(format, 0, 2, false);
    }
    std::vector<std::uint8_t> fact;
    // The fact chunk holds the number of frames.
    if (coding == Coding::imaAdpcm || floating) {
        put(fact, "fact");
        put(fact, 4, 4, false);
        put(fact, frames, 4, false);
    }

    const std::uint32_t dataSize = static_cast<std::uint32_t>(data.size());
    std::vector<std::uint8_t> out;
    put(out, "RIFF");
    put(out,
        static_cast<std::uint32_t>(4 + 8 + format.size() + fact.size() + 8 + dataSize +
                                   (dataSize & 1)),
        4, false);
    put(out, "WAVE");
    put(out, "fmt ");
    put(out, static_cast<std::uint32_t>(format.size()), 4, false);
    out.insert(out.end(), format.begin(), format.end());
    out.insert(out.end(), fact.begin(), fact.end());
    put(out, "data");
    put(out, dataSize, 4, false);
    out.insert(out.end(), data.begin(), data.end());
    // Chunks are padded to an even length; the pad byte is not counted in the data size.
    if (dataSize & 1) out.push_back(0);
    return out;
}

std::vector<double> tone(double hz, double seconds, int rate, int channels, double level) {
    // The frame count is rounded to the nearest whole frame, the phase starts at zero, and every
    // channel gets the same value.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<double> out;
    out.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.push_back(level * std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

std::vector<std::uint8_t> midiFile(int format, int division,
                                   const std::vector<std::vector<std::uint8_t>>& tracks) {
    std::vector<std::uint8_t> out;
    put(out, "MThd");
    // The header length is always 6, and all MIDI fields are big-endian.
    put(out, 6, 4, true);
    put(out, format, 2, true);
    put(out, static_cast<std::uint32_t>(tracks.size()), 2, true);
    put(out, division, 2, true);
    for (const auto& track : tracks) {
        put(out, "MTrk");
        put(out, static_cast<std::uint32_t>(track.size()), 4, true);
        out.insert(out.end(), track.begin(), track.end());
    }
    return out;
}

// Seven bits per byte, most significant group first, with the high bit set on every byte but the
// last; 200 becomes 0x81 0x48.
std::vector<std::uint8_t> midiQuantity(std::uint32_t value) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

bool eventually(const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // done() is checked before the deadline, so a condition that holds on the first look returns
    // true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace soundcapture
