/*
 * Tests three checks on Standard MIDI File bytes. sound::midiSecondsBound times the ticks at the
 * slowest tempo the file sets. sound::midiLoad times the file by its tempo map and counts notes
 * and events. sound::judgeMidi weighs those counts against the playing time, taking either a load
 * or the bytes. Cases are built with soundcapture::midiFile and the local helpers, and expected
 * seconds follow from 480 ticks a quarter and the default 500,000 µs a quarter unless a case sets
 * its own tempo.
 */
#include "platform/sound/midiLength.h"
#include "tests/platform/soundFiles.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using soundcapture::midiFile;
using soundcapture::midiQuantity;
using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Delta 0, then the meta event FF 2F with zero length; the event totals below show midiLoad does
// not count it.
const Bytes endOfTrack{0x00, 0xFF, 0x2F, 0x00};

// The delta is a variable-length quantity, then meta FF 51 with three big-endian bytes of
// microseconds per quarter; the casts keep only the low 24 bits.
Bytes tempo(std::uint32_t delta, std::uint32_t microsPerQuarter) {
    return concat({midiQuantity(delta),
                   {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsPerQuarter >> 16),
                    static_cast<std::uint8_t>(microsPerQuarter >> 8),
                    static_cast<std::uint8_t>(microsPerQuarter)}});
}

// A note of the given length, in ticks, on channel 1.
Bytes note(std::uint32_t ticks) {
    // Two events: a note-on at delta 0 (key 60, velocity 100) and, after the given ticks, a
    // note-off with its own status byte.
    return concat({{0x00, 0x90, 60, 100}, midiQuantity(ticks), {0x80, 60, 0}});
}

TEST(MidiLength, BoundsThePlayingTime) {
    Bytes withOtherChunk = midiFile(0, 480, {concat({note(960), endOfTrack})});
    // A 4-byte id, a big-endian length of 2 and two data bytes, inserted at offset 14, after the
    // 14-byte header and before MTrk.
    const Bytes otherChunk{'X', 'F', 'I', 'H', 0, 0, 0, 2, 1, 2};
    withOtherChunk.insert(withOtherChunk.begin() + 14, otherChunk.begin(), otherChunk.end());
    struct Case {
        const char* name;
        Bytes file;
        double seconds;
    };
    // At 0.5 s a quarter, 960 ticks last 1 s, so 1920 ticks give 2.0 s, or 4.0 s at 1,000,000 µs.
    // Format 2 adds tracks: 960 + 1920 ticks give 3.0 s. Division 0xE728 is -25 frames of 40
    // ticks, 1000 ticks a second, so 2500 ticks give 2.5 s. The running-status track runs 480 +
    // 480 + 960 = 1920 ticks.
    const Case cases[] = {
        {"default tempo", midiFile(0, 480, {concat({note(1920), endOfTrack})}), 2.0},
        {"set tempo", midiFile(0, 480, {concat({tempo(0, 1000000), note(1920), endOfTrack})}), 4.0},
        {"slowest tempo counts for the whole track",
         midiFile(0, 480, {concat({tempo(0, 250000), note(1920), tempo(0, 1000000), endOfTrack})}),
         4.0},
        {"long delta time", midiFile(0, 480, {concat({note(0x0FFFFFFF), endOfTrack})}),
         0x0FFFFFFF / 960.0},
        {"format 1: the longest track",
         midiFile(1, 480,
                  {concat({tempo(0, 500000), endOfTrack}), concat({note(960), endOfTrack}),
                   concat({note(1920), endOfTrack})}),
         2.0},
        {"format 1: a tempo in any track",
         midiFile(1, 480,
                  {concat({note(960), endOfTrack}), concat({tempo(0, 2000000), endOfTrack})}),
         4.0},
        {"format 2: the tracks one after another",
         midiFile(2, 480, {concat({note(960), endOfTrack}), concat({note(1920), endOfTrack})}),
         3.0},
        {"SMPTE time, 25 frames of 40 ticks",
         midiFile(0, 0xE728, {concat({note(2500), endOfTrack})}), 2.5},
        {"running status, program change, sysex",
         midiFile(0, 480,
                  {concat({{0x00, 0xC0, 19, 0x00, 0x90, 60, 100},
                           midiQuantity(480),
                           {62, 100},
                           midiQuantity(480),
                           {60, 0, 0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7},
                           midiQuantity(960),
                           {0x80, 62, 0},
                           endOfTrack})}),
         2.0},
        {"events after the end of the track are ignored",
         midiFile(0, 480, {concat({note(960), endOfTrack, note(96000)})}), 1.0},
        {"a track may end without its end event", midiFile(0, 480, {note(960)}), 1.0},
        {"other chunks are skipped", withOtherChunk, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto seconds = sound::midiSecondsBound(c.file);
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, c.seconds, 1e-9);
    }
}

TEST(MidiLength, MalformedFilesHaveNoBound) {
    const Bytes good = midiFile(0, 480, {concat({note(960), endOfTrack})});
    auto changed = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + at);
        return b;
    };
    // Dropping two bytes cuts the end-of-track meta after FF, and lowering the track length by 2
    // keeps it matching the file, so only the cut event is at fault.
    Bytes cutInEvent(good.begin(), good.end() - 2);
    cutInEvent[21] -= 2;
    ASSERT_TRUE(sound::midiSecondsBound(good).has_value());
    // Layout of good: header 0..13, "MTrk" 14..17, length 18..21, events from 22:
    // 00 90 3C 64 | 87 40 80 3C 00 | 00 FF 2F 00
    struct Case {
        const char* name;
        Bytes file;
    };
    // Offset 7 is the header size's low byte, 9 the format, 11 the track count, 12 and 13 the
    // division, and 0x100 at 18 claims 256 track bytes. At 23 the status becomes a data byte, at
    // 24 the key gets its high bit, at 26 the delta 87 40 becomes five bytes, and 0x7F at 34 is
    // the end-of-track length.
    const Case cases[] = {
        {"no bytes", {}},
        {"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}},
        {"header cut short", Bytes(good.begin(), good.begin() + 12)},
        {"header size below 6", changed(7, {5})},
        {"unknown format", changed(9, {3})},
        {"no tracks", changed(11, {0})},
        {"more tracks than present", changed(11, {2})},
        {"zero division", changed(12, {0, 0})},
        {"SMPTE time without ticks", changed(12, {0xE7, 0})},
        {"track longer than the file", changed(18, {0, 0, 1, 0})},
        {"track cut in an event", cutInEvent},
        {"running status without a status", changed(23, {0x3C, 0x64, 0x64})},
        {"data byte with its high bit set", changed(24, {0xBC})},
        {"delta time of five bytes", changed(26, {0x81, 0x81, 0x81, 0x81, 0x01})},
        {"system common message", changed(23, {0xF2, 0x00, 0x00})},
        {"meta event longer than its track", changed(34, {0x7F})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(sound::midiSecondsBound(c.file).has_value());
    }
}

} // namespace

namespace {

TEST(MidiLoad, PlayingTimeByTheTempoMapAndNotesCounted) {
    struct Case {
        const char* name;
        Bytes file;
        double seconds;
        std::uint64_t notes;
        std::uint64_t events;
    };
    const Bytes silentNote = {0x00, 0x90, 62, 0, 0x00, 0x80, 62, 0}; // velocity 0: a note-off
    // In format 2 each track starts at the default tempo; in format 1 a tempo in any track applies
    // to all. With 250,000 µs from tick 480, 1920 ticks take 0.5 s plus 1440 ticks at 0.25 s a
    // quarter, 1.25 s. End-of-track and anything after it are not counted.
    const Case cases[] = {
        {"default tempo", midiFile(0, 480, {concat({note(960), endOfTrack})}), 1.0, 1, 2},
        {"a slower tempo from the second quarter on",
         midiFile(0, 480, {concat({note(480), tempo(0, 1000000), note(480), endOfTrack})}), 1.5, 2,
         5},
        // The slowest tempo stands at the very end: the bound is long, the playing time not.
        {"a tempo at the end",
         midiFile(0, 480, {concat({note(960), tempo(0, 0xFFFFFF), endOfTrack})}), 1.0, 1, 3},
        {"tempo track beside a note track",
         midiFile(1, 480,
                  {concat({tempo(480, 250000), endOfTrack}),
                   concat({note(960), note(960), endOfTrack})}),
         0.5 + 1.5 * 0.5, 2, 5},
        {"a tempo in a later track counts for every track",
         midiFile(1, 480,
                  {concat({note(960), endOfTrack}), concat({tempo(0, 250000), endOfTrack})}),
         0.5, 1, 3},
        {"format 2: one after another",
         midiFile(
             2, 480,
             {concat({note(480), endOfTrack}), concat({tempo(0, 1000000), note(480), endOfTrack})}),
         1.5, 2, 5},
        {"format 2: each track's tempo its own",
         midiFile(2, 480,
                  {concat({tempo(0, 1000000), note(480), endOfTrack}),
                   concat({note(480), tempo(0, 250000), note(480), endOfTrack})}),
         1.0 + 0.5 + 0.25, 3, 8},
        {"velocity 0 is no note", midiFile(0, 480, {concat({silentNote, note(480), endOfTrack})}),
         0.5, 1, 4},
        {"system-exclusive and meta events are events",
         midiFile(0, 480,
                  {concat({{0x00, 0xF0, 0x01, 0xF7, 0x00, 0xFF, 0x01, 0x01, 'x'},
                           note(480),
                           endOfTrack,
                           note(480)})}),
         0.5, 1, 4},
        {"1 µs a quarter", midiFile(0, 96, {concat({tempo(0, 1), note(96000), endOfTrack})}), 0.001,
         1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto load = sound::midiLoad(c.file);
        ASSERT_TRUE(load.has_value());
        EXPECT_NEAR(load->seconds, c.seconds, 1e-9);
        EXPECT_EQ(load->notes, c.notes);
        EXPECT_EQ(load->events, c.events);
    }
    EXPECT_FALSE(sound::midiLoad(Bytes{'M', 'T', 'h', 'd'}).has_value());
}

// The one rule every backend plays MIDI files by.
TEST(MidiRule, LengthNotesAndEventsAgainstThePlayingTime) {
    using sound::MidiVerdict;
    struct Case {
        const char* name;
        sound::MidiLoad load;
        MidiVerdict verdict;
    };
    // The cases pin the limits: 400 notes and 1000 events a second, under a second counted as one,
    // at most 1800 seconds, and at most sound::maxMidiEvents events however long the file.
    const Case cases[] = {
        {"nothing", {0, 0, 0}, MidiVerdict::plays},
        {"at every limit", {10, 4000, 10000}, MidiVerdict::plays},
        {"one note too many", {10, 4001, 10000}, MidiVerdict::tooHeavy},
        {"one event too many", {10, 4000, 10001}, MidiVerdict::tooHeavy},
        {"a short file counts as a second", {0.001, 400, 1000}, MidiVerdict::plays},
        {"a short file with more", {0.001, 401, 401}, MidiVerdict::tooHeavy},
        {"a short file with more events", {0.001, 0, 1001}, MidiVerdict::tooHeavy},
        {"thirty minutes", {1800, 0, sound::maxMidiEvents}, MidiVerdict::plays},
        {"longer", {1800.001, 0, 0}, MidiVerdict::tooHeavy},
        {"more events than any file may have",
         {1e9, 0, sound::maxMidiEvents + 1},
         MidiVerdict::tooHeavy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound::judgeMidi(c.load), c.verdict);
    }
}

// Controller changes, running status: three bytes each.
Bytes controllers(std::uint64_t count) {
    // Only the first event carries status B0 (controller 7, value 100); the rest reuse it by
    // running status, so a count of 0 still gives one event.
    Bytes track{0x00, 0xB0, 0x07, 0x64};
    track.reserve(3 * count + 4);
    for (std::uint64_t i = 1; i < count; ++i)
        track.insert(track.end(), {0x00, 0x07, 0x64});
    return track;
}

TEST(MidiRule, AppliedToFiles) {
    using sound::MidiVerdict;
    struct Case {
        const char* name;
        Bytes file;
        MidiVerdict verdict;
    };
    // 1001 controllers plus a 480-tick note make 1003 events in 0.5 s, counted as 1 s and over
    // 1000; over 2 s, 2000 are allowed. 31 × 60 × 960 ticks at 960 ticks a second last 1860 s.
    const Case cases[] = {
        {"a melody", midiFile(0, 480, {concat({note(480), note(480), note(960), endOfTrack})}),
         MidiVerdict::plays},
        {"not MIDI", Bytes{'R', 'I', 'F', 'F'}, MidiVerdict::malformed},
        {"a track cut in an event", midiFile(0, 480, {Bytes{0x00, 0x90, 60}}),
         MidiVerdict::malformed},
        // One note, and controllers changed faster than anything sounds.
        {"controllers without notes",
         midiFile(0, 480, {concat({controllers(1001), note(480), endOfTrack})}),
         MidiVerdict::tooHeavy},
        {"the same over two seconds",
         midiFile(0, 480, {concat({controllers(1001), note(1920), endOfTrack})}),
         MidiVerdict::plays},
        {"thirty-one minutes of one note",
         midiFile(0, 480, {concat({note(31 * 60 * 960), endOfTrack})}), MidiVerdict::tooHeavy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sound::judgeMidi(c.file), c.verdict);
    }
}

// However large the file, reading it stops once it cannot pass: what is after that, even a
// fault, is not read.
TEST(MidiRule, ReadingStopsAfterTheMostEventsAFileMayHave) {
    // Track 1 holds maxMidiEvents + 1 controllers, then a note-on cut before its velocity; track 2
    // opens with a data byte and no status.
    const Bytes tooMany = midiFile(
        1, 96,
        {concat({controllers(sound::maxMidiEvents + 1), {0x00, 0x90, 60}}), Bytes{0x00, 0x3C}});
    // The load counts exactly one past the cap, so neither fault was reached; the bound gives no
    // value for this file.
    const auto load = sound::midiLoad(tooMany);
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->events, sound::maxMidiEvents + 1);
    EXPECT_EQ(sound::judgeMidi(tooMany), sound::MidiVerdict::tooHeavy);
    EXPECT_FALSE(sound::midiSecondsBound(tooMany).has_value());
    // One fewer, and the fault is found.
    const Bytes broken = midiFile(
        1, 96, {concat({controllers(sound::maxMidiEvents), endOfTrack}), Bytes{0x00, 0x3C}});
    // With exactly maxMidiEvents controllers the first track stays within the cap, so reading
    // reaches track 2's status-less data byte.
    EXPECT_EQ(sound::judgeMidi(broken), sound::MidiVerdict::malformed);
}

} // namespace
