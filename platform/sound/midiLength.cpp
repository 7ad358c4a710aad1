#include "platform/sound/midiLength.h"

#include "platform/sound/byteReader.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace sound {
namespace {

constexpr std::uint32_t defaultTempo = 500000; // microseconds per quarter note, 120 bpm

using parsing::Reader;

struct Tempo {
    std::uint64_t tick;
    std::uint32_t microsPerQuarter;
};

struct TrackLength {
    std::uint64_t ticks = 0;
    std::uint32_t slowestTempo = 0;
    std::size_t firstTempo = 0, endTempo = 0; // its tempo changes in Scan::tempos, in tick order
};

// What the tracks read so far hold. The tempo changes of every track share one list, so that a
// file of nothing but tempo changes costs one copy of them.
struct Scan {
    std::uint32_t format = 0;
    std::uint32_t division = 0;
    std::vector<TrackLength> tracks;
    std::vector<Tempo> tempos;
    std::uint64_t notes = 0;  // note-ons with a velocity
    std::uint64_t events = 0; // of any kind, the ends of the tracks not counted
    bool cut = false;         // reading stopped after maxMidiEvents + 1 events
};

// Walks the events of one track.
bool scanTrack(std::span<const std::uint8_t> track, Scan& scan) {
    parsing::TrackEvents events{{track}};
    TrackLength length;
    length.firstTempo = scan.tempos.size();
    parsing::TrackEvent e;
    parsing::TrackStep step;
    while ((step = events.next(e)) == parsing::TrackStep::event) {
        length.ticks += e.delta;
        if (const auto tempo = parsing::tempoOf(e)) {
            length.slowestTempo = std::max(length.slowestTempo, *tempo);
            scan.tempos.push_back({length.ticks, *tempo});
        } else if (e.kind == parsing::TrackEvent::Kind::channel && (e.status & 0xF0) == 0x90 &&
                   e.data[1] > 0) {
            ++scan.notes;
        }
        if (++scan.events > maxMidiEvents) {
            scan.cut = true;
            break;
        }
    }
    if (step == parsing::TrackStep::malformed) return false;
    if (step == parsing::TrackStep::end) length.ticks += e.delta;
    length.endTempo = scan.tempos.size();
    scan.tracks.push_back(length);
    return true;
}

// The header and the tracks of the file, or nothing when it is not well-formed.
std::optional<Scan> scanFile(std::span<const std::uint8_t> bytes) {
    Reader r{bytes};
    const auto head = parsing::midiHeader(r);
    if (!head) return std::nullopt;

    Scan scan;
    scan.format = head->format;
    scan.division = head->division;
    while (scan.tracks.size() < head->tracks && !scan.cut) {
        bool isTrack = r.tag("MTrk");
        if (!isTrack && !r.skip(4)) return std::nullopt; // chunks of other kinds are skipped
        auto size = r.bigEndian(4);
        if (!size || !r.has(*size)) return std::nullopt;
        if (isTrack && !scanTrack(bytes.subspan(r.pos, *size), scan)) return std::nullopt;
        r.skip(*size);
    }
    return scan;
}

// Seconds of ticks in SMPTE time (frames per second and ticks per frame), or nothing when the
// division is in ticks per quarter note.
std::optional<double> smpteSeconds(std::uint32_t division, std::uint64_t ticks) {
    if ((division & 0x8000) == 0) return std::nullopt;
    int framesPerSecond = 256 - static_cast<int>(division >> 8);
    int ticksPerFrame = static_cast<int>(division & 0xFF);
    if (ticksPerFrame == 0) return 0.0;
    return static_cast<double>(ticks) / (framesPerSecond * ticksPerFrame);
}

// Seconds up to tick end under the tempo changes (sorted by tick), at 120 bpm before the first.
double secondsByTempoMap(std::span<const Tempo> tempos, std::uint64_t end, std::uint32_t division) {
    double micros = 0;
    std::uint64_t tick = 0;
    std::uint32_t tempo = defaultTempo;
    for (const auto& [at, next] : tempos) {
        if (at >= end) break;
        micros += static_cast<double>(at - tick) * tempo;
        tick = at;
        tempo = next;
    }
    micros += static_cast<double>(end - tick) * tempo;
    return micros / division / 1e6;
}

} // namespace

std::optional<double> midiSecondsBound(std::span<const std::uint8_t> bytes) {
    auto scan = scanFile(bytes);
    if (!scan || scan->cut) return std::nullopt;
    std::uint64_t ticks = 0;
    std::uint32_t slowestTempo = defaultTempo;
    for (const TrackLength& track : scan->tracks) {
        ticks = scan->format == 2 ? ticks + track.ticks : std::max(ticks, track.ticks);
        slowestTempo = std::max(slowestTempo, track.slowestTempo);
    }
    if (auto seconds = smpteSeconds(scan->division, ticks)) {
        if (scan->division & 0xFF) return seconds;
        return std::nullopt;
    }
    return static_cast<double>(ticks) * slowestTempo / scan->division / 1e6;
}

std::optional<MidiLoad> midiLoad(std::span<const std::uint8_t> bytes) {
    auto scan = scanFile(bytes);
    if (!scan) return std::nullopt;
    MidiLoad load{0, scan->notes, scan->events};
    const std::span<const Tempo> tempos = scan->tempos;
    if (scan->format == 2) {
        // Each track's tempo changes are in tick order already.
        for (const TrackLength& track : scan->tracks) {
            load.seconds +=
                smpteSeconds(scan->division, track.ticks)
                    .value_or(secondsByTempoMap(
                        tempos.subspan(track.firstTempo, track.endTempo - track.firstTempo),
                        track.ticks, scan->division));
        }
    } else {
        std::uint64_t ticks = 0;
        for (const TrackLength& track : scan->tracks)
            ticks = std::max(ticks, track.ticks);
        // At equal ticks the tracks keep their order.
        std::stable_sort(scan->tempos.begin(), scan->tempos.end(),
                         [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
        load.seconds = smpteSeconds(scan->division, ticks)
                           .value_or(secondsByTempoMap(scan->tempos, ticks, scan->division));
    }
    return load;
}

MidiVerdict judgeMidi(const MidiLoad& load) {
    const double seconds = std::max(load.seconds, 1.0);
    if (load.events > maxMidiEvents || load.seconds > longestMidiSeconds ||
        static_cast<double>(load.notes) > maxMidiNotesPerSecond * seconds ||
        static_cast<double>(load.events) > maxMidiEventsPerSecond * seconds)
        return MidiVerdict::tooHeavy;
    return MidiVerdict::plays;
}

MidiVerdict judgeMidi(std::span<const std::uint8_t> bytes) {
    const auto load = midiLoad(bytes);
    return load ? judgeMidi(*load) : MidiVerdict::malformed;
}

} // namespace sound
