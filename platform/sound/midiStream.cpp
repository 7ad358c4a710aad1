/*
 * Turns a Standard MIDI File into one list of events in playing order, each with its delta in
 * ticks from the one before. readTrack decodes one track into channel messages and tempo changes
 * at absolute ticks. midiStream walks the chunks and gathers every track into one vector. It then
 * stable-sorts that vector by tick and turns the ticks back into deltas. System-exclusive events
 * and other meta events are read past and dropped.
 */
#include "platform/sound/midiStream.h"

#include "platform/sound/byteReader.h"

#include <algorithm>

namespace sound {
namespace {

using parsing::Reader;

// An event at its absolute tick; event packs midiTempo or midiShortMessage in its top byte over
// the tempo or message in the low three.
struct Timed {
    std::uint64_t tick;
    std::uint32_t event;
};

// The events of one track at their absolute ticks, from offset on; the tick of its end in end.
// The same strictness as the length reader: anything odd makes the whole file unreadable.
bool readTrack(std::span<const std::uint8_t> track, std::uint64_t offset, bool keepTempo,
               std::vector<Timed>& out, std::uint64_t& end) {
    Reader r{track};
    std::uint64_t tick = offset;
    std::uint8_t running = 0;
    while (!r.atEnd()) {
        auto delta = r.quantity();
        auto first = r.byte();
        if (!delta || !first) return false;
        tick += *delta;
        std::uint8_t status = *first;
        if (status < 0x80) {
            if (running == 0) return false;
            status = running;
            --r.pos;
        }
        if (status == 0xFF) {
            auto type = r.byte();
            auto size = r.quantity();
            if (!type || !size || !r.has(*size)) return false;
            // End of track: the bytes after it are not read, and end takes this event's tick.
            if (*type == 0x2F) break;
            if (*type == 0x51 && *size == 3) {
                // Cannot fail, since has(3) held just above; without keepTempo the tempo is read
                // past but not kept.
                const std::uint32_t tempo = *r.bigEndian(3);
                if (keepTempo) out.push_back({tick, midiTempo << 24 | tempo});
            } else {
                r.skip(*size);
            }
            running = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            auto size = r.quantity();
            if (!size || !r.skip(*size)) return false;
            running = 0;
        } else if (status >= 0xF0) {
            return false;
        } else {
            running = status;
            const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            std::uint32_t message = status;
            for (int i = 0; i < dataBytes; ++i) {
                auto data = r.byte();
                if (!data || *data >= 0x80) return false;
                // Status in the low byte, data above it: a note-on 0x90 60 100 gives 0x643C90.
                message |= std::uint32_t(*data) << (8 * (i + 1));
            }
            out.push_back({tick, midiShortMessage << 24 | message});
        }
    }
    end = tick;
    return true;
}

} // namespace

std::optional<MidiStream> midiStream(std::span<const std::uint8_t> bytes) {
    Reader r{bytes};
    const auto header = parsing::midiHeader(r);
    if (!header) return std::nullopt;

    MidiStream stream;
    const bool smpte = (header->division & 0x8000) != 0;
    std::vector<Timed> timed;
    if (smpte) {
        const int framesPerSecond = 256 - (header->division >> 8);
        const int ticksPerFrame = header->division & 0xFF;
        // Under SMPTE time one quarter note is made one second: a tempo of 1,000,000 microseconds
        // a quarter at tick 0, with framesPerSecond × ticksPerFrame ticks to it, e.g. 25 × 40 =
        // 1000; the file's own tempo events are then not kept.
        if (ticksPerFrame == 0) return std::nullopt;
        stream.ticksPerQuarter = static_cast<std::uint16_t>(framesPerSecond * ticksPerFrame);
        timed.push_back({0, midiTempo << 24 | 1000000});
    } else {
        stream.ticksPerQuarter = static_cast<std::uint16_t>(header->division);
    }

    std::uint64_t offset = 0;
    unsigned found = 0;
    while (found < header->tracks) {
        const bool isTrack = r.tag("MTrk");
        if (!isTrack && !r.skip(4)) return std::nullopt;
        auto size = r.bigEndian(4);
        if (!size || !r.has(*size)) return std::nullopt;
        if (isTrack) {
            std::uint64_t end = 0;
            if (!readTrack(bytes.subspan(r.pos, *size), offset, !smpte, timed, end))
                return std::nullopt;
            // Format 2 plays its tracks one after another, so the next starts where this one
            // ended; in other formats every track starts at tick 0.
            if (header->format == 2) offset = end;
            ++found;
        }
        r.skip(*size);
    }

    // Equal ticks keep the order of the tracks and of the events within them.
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    std::uint64_t previous = 0;
    stream.events.reserve(timed.size());
    for (const Timed& t : timed) {
        const std::uint64_t delta = t.tick - previous;
        // A gap wider than 32 bits cannot be a delta, so the whole file is refused.
        if (delta > 0xFFFFFFFFu) return std::nullopt;
        stream.events.push_back({static_cast<std::uint32_t>(delta), t.event});
        previous = t.tick;
    }
    return stream;
}

} // namespace sound
