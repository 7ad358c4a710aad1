// A Standard MIDI File as the events of a MIDI stream device: every track merged into one list
// in time order, each event with its distance in ticks from the one before. Free of system
// calls, so it is tested and fuzzed on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sound {

// The kinds of stream events, in the top byte of MidiStreamEvent::event.
inline constexpr std::uint32_t midiShortMessage = 0x00; // status | data1 << 8 | data2 << 16
inline constexpr std::uint32_t midiTempo = 0x01;        // microseconds per quarter note

struct MidiStreamEvent {
    std::uint32_t delta; // ticks since the event before
    std::uint32_t event; // kind << 24 | parameters

    bool operator==(const MidiStreamEvent&) const = default;
};

struct MidiStream {
    std::uint16_t ticksPerQuarter = 0;
    std::vector<MidiStreamEvent> events;
};

// The file's channel messages (running status resolved) and tempo changes; system-exclusive
// and other meta events are left out, their time kept. Format 0 and 1 tracks sound together,
// format 2 tracks one after another; at equal ticks the tracks keep their order, and the events
// of a track theirs. A file timed in SMPTE frames is given as many ticks per quarter note as it
// has per second and a tempo of one second per quarter note. Nothing when the bytes are not a
// well-formed Standard MIDI File, or would give more than maxMidiEvents (midiLength.h) events:
// the list is the only memory that grows with the file, and it is allocated once, at its size.
std::optional<MidiStream> midiStream(std::span<const std::uint8_t> bytes);

} // namespace sound
