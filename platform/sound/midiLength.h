// How long a Standard MIDI File plays and what it asks of a synthesiser, read from its events
// without rendering it; and the one rule by which every backend decides whether to play it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace sound {

// A MIDI file plays only when it lasts at most longestMidiSeconds by its tempo map and has at
// most maxMidiNotesPerSecond notes and maxMidiEventsPerSecond events a second of that time (at
// least one second). Dense piano music stays under a hundred notes a second; files made to
// flood a synthesiser have thousands, and each event costs memory where the file is turned
// into a device's event list (a 32-bit process) and time where it is rendered. A file at the
// note limit needs 800 events a second for its notes alone; the rest leaves room for
// controllers.
inline constexpr double longestMidiSeconds = 30.0 * 60.0;
inline constexpr double maxMidiNotesPerSecond = 400.0;
inline constexpr double maxMidiEventsPerSecond = 1000.0;
// No file with more events than this passes, whatever its length, so reading stops there.
inline constexpr std::uint64_t maxMidiEvents =
    static_cast<std::uint64_t>(maxMidiEventsPerSecond * longestMidiSeconds);

// An upper bound of the playing time in seconds of the Standard MIDI File in bytes: the longest
// track (the tracks one after another in format 2) at the slowest tempo the file sets. Nothing
// when the bytes are not a well-formed Standard MIDI File, or have more than maxMidiEvents
// events.
std::optional<double> midiSecondsBound(std::span<const std::uint8_t> bytes);

// What a Standard MIDI File asks of the synthesiser: its playing time in seconds by its tempo
// map (each tempo from its own tick on; the tracks one after another in format 2), how many
// notes it starts and how many events of any kind its tracks hold (their ends not counted).
// Reading stops after maxMidiEvents + 1 events: the load of a file with more says that many
// events, and the time and notes of the part read. Nothing when the bytes are not a well-formed
// Standard MIDI File (as far as they were read).
struct MidiLoad {
    double seconds = 0;
    std::uint64_t notes = 0;
    std::uint64_t events = 0;
};
std::optional<MidiLoad> midiLoad(std::span<const std::uint8_t> bytes);

enum class MidiVerdict {
    plays,     // within the rule
    tooHeavy,  // too long or too dense: never handed to a synthesiser
    malformed, // not a well-formed Standard MIDI File: cannot be measured
};

// The rule above, applied to the file's load.
MidiVerdict judgeMidi(const MidiLoad& load);
MidiVerdict judgeMidi(std::span<const std::uint8_t> bytes);

} // namespace sound
