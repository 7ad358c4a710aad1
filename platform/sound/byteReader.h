// Reading the bytes of a sound file: shared by the MIDI and WAVE readers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sound::parsing {

// A cursor over bytes that never reads past their end.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;

    bool has(std::uint64_t n) const { return n <= bytes.size() - pos; }
    bool atEnd() const { return pos == bytes.size(); }

    std::optional<std::uint8_t> byte() {
        if (!has(1)) return std::nullopt;
        return bytes[pos++];
    }

    std::optional<std::uint32_t> bigEndian(int n) {
        if (!has(n)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | bytes[pos++];
        return v;
    }

    std::optional<std::uint32_t> littleEndian(int n) {
        if (!has(n)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint32_t(bytes[pos++]) << (8 * i);
        return v;
    }

    // A variable-length quantity: at most four bytes, seven bits each.
    std::optional<std::uint32_t> quantity() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            auto b = byte();
            if (!b) return std::nullopt;
            v = (v << 7) | (*b & 0x7Fu);
            if ((*b & 0x80u) == 0) return v;
        }
        return std::nullopt;
    }

    bool skip(std::uint64_t n) {
        if (!has(n)) return false;
        pos += n;
        return true;
    }

    bool tag(std::string_view t) {
        if (!has(t.size()) ||
            !std::equal(t.begin(), t.end(), bytes.begin() + pos,
                        [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }))
            return false;
        pos += t.size();
        return true;
    }
};

// The header chunk of a standard MIDI file.
struct MidiHeader {
    std::uint32_t format;   // 0, 1 or 2
    std::uint32_t tracks;   // at least one
    std::uint32_t division; // ticks per quarter note, or SMPTE frames and ticks; not zero
};

// Reads the header chunk at the start of a MIDI file; nothing when it is not well-formed.
inline std::optional<MidiHeader> midiHeader(Reader& r) {
    if (!r.tag("MThd")) return std::nullopt;
    auto headerSize = r.bigEndian(4);
    auto format = r.bigEndian(2);
    auto tracks = r.bigEndian(2);
    auto division = r.bigEndian(2);
    if (!headerSize || *headerSize < 6 || !format || *format > 2 || !tracks || *tracks == 0 ||
        !division || *division == 0 || !r.skip(*headerSize - 6))
        return std::nullopt;
    return MidiHeader{*format, *tracks, *division};
}

} // namespace sound::parsing
