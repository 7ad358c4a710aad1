// Reading the bytes of a sound file, and the events of a MIDI track: shared by the MIDI and
// WAVE readers.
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

// One event of a MIDI track.
struct TrackEvent {
    enum class Kind { channel, meta, sysex } kind = Kind::channel;
    std::uint32_t delta = 0; // ticks since the event before
    std::uint8_t status = 0; // of a channel message (running status resolved); a meta type
    std::uint8_t data[2] = {};
    int dataBytes = 0;                     // of a channel message: 1 or 2
    std::span<const std::uint8_t> payload; // of a meta or system-exclusive event
};

enum class TrackStep { event, end, malformed };

// The events of one track in their order, up to its end-of-track event or the end of its
// bytes. Strict: anything a careful reader would stumble over makes the track malformed, so
// that an odd file is never taken for a short or a light one.
struct TrackEvents {
    Reader r;
    std::uint8_t running = 0;

    // At the end, e.delta is the end-of-track event's distance (0 without one).
    TrackStep next(TrackEvent& e) {
        e.delta = 0;
        if (r.atEnd()) return TrackStep::end;
        auto delta = r.quantity();
        auto first = r.byte();
        if (!delta || !first) return TrackStep::malformed;
        e.delta = *delta;
        std::uint8_t status = *first;
        if (status < 0x80) {
            if (running == 0) return TrackStep::malformed;
            status = running;
            --r.pos; // the byte was the first data byte
        }
        if (status == 0xFF) {
            auto type = r.byte();
            auto size = r.quantity();
            if (!type || !size || !r.has(*size)) return TrackStep::malformed;
            running = 0;
            if (*type == 0x2F) {
                r.pos = r.bytes.size(); // what follows the end is not read
                return TrackStep::end;
            }
            e.kind = TrackEvent::Kind::meta;
            e.status = *type;
            e.payload = r.bytes.subspan(r.pos, *size);
            r.skip(*size);
        } else if (status == 0xF0 || status == 0xF7) {
            auto size = r.quantity();
            if (!size || !r.has(*size)) return TrackStep::malformed;
            running = 0;
            e.kind = TrackEvent::Kind::sysex;
            e.status = status;
            e.payload = r.bytes.subspan(r.pos, *size);
            r.skip(*size);
        } else if (status >= 0xF0) {
            return TrackStep::malformed; // system common and real-time messages: not in a file
        } else {
            running = status;
            e.kind = TrackEvent::Kind::channel;
            e.status = status;
            e.dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            for (int i = 0; i < e.dataBytes; ++i) {
                auto data = r.byte();
                if (!data || *data >= 0x80) return TrackStep::malformed;
                e.data[i] = *data;
            }
        }
        return TrackStep::event;
    }
};

// The microseconds per quarter note of a tempo event, or nothing for another event.
inline std::optional<std::uint32_t> tempoOf(const TrackEvent& e) {
    if (e.kind != TrackEvent::Kind::meta || e.status != 0x51 || e.payload.size() != 3)
        return std::nullopt;
    return std::uint32_t(e.payload[0]) << 16 | std::uint32_t(e.payload[1]) << 8 | e.payload[2];
}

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
