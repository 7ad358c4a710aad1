#include "platform/sound/win32/midiStream.h"

#include "platform/sound/byteReader.h"
#include "platform/sound/midiLength.h"

#include <functional>
#include <queue>
#include <utility>

namespace sound {
namespace {

using parsing::Reader;

struct Timed {
    std::uint64_t tick;
    std::uint32_t event;
};

using parsing::TrackStep;

// The events of one track that the stream keeps, at their absolute ticks.
struct TrackReader {
    parsing::TrackEvents events;
    std::uint64_t tick; // of the event read last; at the end, of the track's end
    bool keepTempo;

    TrackStep next(Timed& out) {
        parsing::TrackEvent e;
        TrackStep step;
        while ((step = events.next(e)) == TrackStep::event) {
            tick += e.delta;
            if (e.kind == parsing::TrackEvent::Kind::channel) {
                std::uint32_t message = e.status;
                for (int i = 0; i < e.dataBytes; ++i)
                    message |= std::uint32_t(e.data[i]) << (8 * (i + 1));
                out = {tick, midiShortMessage << 24 | message};
                return step;
            }
            if (const auto tempo = parsing::tempoOf(e); tempo && keepTempo) {
                out = {tick, midiTempo << 24 | *tempo};
                return step;
            }
        }
        tick += e.delta;
        return step;
    }
};

} // namespace

std::optional<MidiStream> midiStream(std::span<const std::uint8_t> bytes) {
    Reader r{bytes};
    const auto header = parsing::midiHeader(r);
    if (!header) return std::nullopt;

    MidiStream stream;
    const bool smpte = (header->division & 0x8000) != 0;
    std::uint64_t count = 0;
    if (smpte) {
        const int framesPerSecond = 256 - (header->division >> 8);
        const int ticksPerFrame = header->division & 0xFF;
        if (ticksPerFrame == 0) return std::nullopt;
        stream.ticksPerQuarter = static_cast<std::uint16_t>(framesPerSecond * ticksPerFrame);
        count = 1; // the tempo of one second a quarter note
    } else {
        stream.ticksPerQuarter = static_cast<std::uint16_t>(header->division);
    }

    // First the whole file is checked and its events counted, with each track's start.
    std::vector<TrackReader> tracks;
    std::uint64_t offset = 0;
    while (tracks.size() < header->tracks) {
        const bool isTrack = r.tag("MTrk");
        if (!isTrack && !r.skip(4)) return std::nullopt;
        auto size = r.bigEndian(4);
        if (!size || !r.has(*size)) return std::nullopt;
        if (isTrack) {
            const TrackReader start{{{bytes.subspan(r.pos, *size)}}, offset, !smpte};
            TrackReader counter = start;
            Timed ignored{};
            TrackStep step;
            while ((step = counter.next(ignored)) == TrackStep::event) {
                if (++count > maxMidiEvents) return std::nullopt;
            }
            if (step == TrackStep::malformed) return std::nullopt;
            if (header->format == 2) offset = counter.tick;
            tracks.push_back(start);
        }
        r.skip(*size);
    }

    // Then the tracks are merged: the next event is the earliest, the first track's at equal
    // ticks, and a track's own events come in their order.
    stream.events.reserve(static_cast<std::size_t>(count));
    std::uint64_t previous = 0;
    const auto add = [&](const Timed& t) {
        const std::uint64_t delta = t.tick - previous;
        if (delta > 0xFFFFFFFFu) return false;
        stream.events.push_back({static_cast<std::uint32_t>(delta), t.event});
        previous = t.tick;
        return true;
    };
    if (smpte) add({0, midiTempo << 24 | 1000000});
    using Pending = std::pair<std::pair<std::uint64_t, std::size_t>, std::uint32_t>;
    std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
    const auto advance = [&](std::size_t i) {
        Timed t{};
        if (tracks[i].next(t) == TrackStep::event) pending.push({{t.tick, i}, t.event});
    };
    for (std::size_t i = 0; i < tracks.size(); ++i)
        advance(i);
    while (!pending.empty()) {
        const auto [at, event] = pending.top();
        pending.pop();
        if (!add({at.first, event})) return std::nullopt;
        advance(at.second);
    }
    return stream;
}

} // namespace sound
