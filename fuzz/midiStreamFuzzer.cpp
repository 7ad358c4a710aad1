// The MIDI stream builder of the Windows backend on arbitrary bytes: it reads only inside them
// and ends, gives no more than the rule's most events, and merges the tracks as a model does:
// each track turned into a stream of its own (a one-track file of format 0), their events put
// in order of time, the earlier track first at equal times (tracks after one another in format
// 2). A file it takes has a load by the rule's reader, with as many notes.
#include "fuzz/check.h"
#include "platform/sound/midiLength.h"
#include "platform/sound/win32/midiStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t bigEndian(std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | b[at + i];
    return v;
}

// The bodies of the first track chunks the header counts, or nothing when they are not all
// there (then the builder must refuse the file anyway).
std::optional<std::vector<std::span<const std::uint8_t>>>
trackBodies(std::span<const std::uint8_t> b) {
    const std::size_t headerSize = bigEndian(b, 4, 4);
    const std::uint32_t count = bigEndian(b, 10, 2);
    std::vector<std::span<const std::uint8_t>> bodies;
    std::size_t pos = 8 + headerSize;
    while (bodies.size() < count) {
        if (pos > b.size() || b.size() - pos < 8) return std::nullopt;
        const std::uint32_t size = bigEndian(b, pos + 4, 4);
        if (size > b.size() - pos - 8) return std::nullopt;
        if (std::equal(b.begin() + pos, b.begin() + pos + 4, "MTrk"))
            bodies.push_back(b.subspan(pos + 8, size));
        pos += 8 + size;
    }
    return bodies;
}

struct Timed {
    std::uint64_t tick;
    std::uint32_t event;
    bool operator==(const Timed&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    const auto stream = sound::midiStream(bytes);
    if (!stream) return 0;
    fuzz::expect(stream->events.size() <= sound::maxMidiEvents, "at most the rule's events");

    const auto load = sound::midiLoad(bytes);
    fuzz::expect(load.has_value(), "the rule's reader takes the file too");
    std::uint64_t notes = 0;
    for (const sound::MidiStreamEvent& e : stream->events) {
        if (e.event >> 24 == sound::midiShortMessage && (e.event & 0xF0) == 0x90 &&
            (e.event >> 16 & 0x7F) > 0)
            ++notes;
    }
    if (load->events <= sound::maxMidiEvents) fuzz::expect(notes == load->notes, "as many notes");

    // The model.
    const std::uint32_t format = bigEndian(bytes, 8, 2);
    const std::uint32_t division = bigEndian(bytes, 12, 2);
    const bool smpte = (division & 0x8000) != 0;
    const auto bodies = trackBodies(bytes);
    fuzz::expect(bodies.has_value(), "every track there");
    std::vector<std::vector<Timed>> tracks;
    for (const auto& body : *bodies) {
        Bytes one{'M',
                  'T',
                  'h',
                  'd',
                  0,
                  0,
                  0,
                  6,
                  0,
                  0,
                  0,
                  1,
                  static_cast<std::uint8_t>(division >> 8),
                  static_cast<std::uint8_t>(division),
                  'M',
                  'T',
                  'r',
                  'k'};
        for (int i = 3; i >= 0; --i)
            one.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
        one.insert(one.end(), body.begin(), body.end());
        const auto alone = sound::midiStream(one);
        // Refused on its own only for a distance between two of its events beyond 32 bits,
        // which events of other tracks split in the whole: no model for that file.
        if (!alone) return 0;
        fuzz::expect(alone->ticksPerQuarter == stream->ticksPerQuarter, "the same time base");
        std::vector<Timed> events;
        std::uint64_t tick = 0;
        for (const sound::MidiStreamEvent& e : alone->events) {
            tick += e.delta;
            events.push_back({tick, e.event});
        }
        if (smpte) events.erase(events.begin()); // its own tempo of a second a quarter note
        tracks.push_back(std::move(events));
    }
    std::vector<Timed> got;
    std::uint64_t tick = 0;
    for (const sound::MidiStreamEvent& e : stream->events) {
        tick += e.delta;
        got.push_back({tick, e.event});
    }
    std::vector<Timed> expected;
    if (smpte) expected.push_back({0, sound::midiTempo << 24 | 1000000});
    if (format == 2) {
        // One after another: the same events in the same order; each track's own distances
        // but for its first event, which also waits for the end of the track before.
        for (const auto& track : tracks)
            expected.insert(expected.end(), track.begin(), track.end());
        fuzz::expect(got.size() == expected.size(), "format 2: every event once");
        for (std::size_t i = 0; i < got.size(); ++i)
            fuzz::expect(got[i].event == expected[i].event, "format 2: in the tracks' order");
        return 0;
    }
    for (const auto& track : tracks)
        expected.insert(expected.end(), track.begin(), track.end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
    fuzz::expect(got == expected, "the tracks merged in time order, the earlier first");
    return 0;
}
