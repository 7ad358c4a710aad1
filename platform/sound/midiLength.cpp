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

struct TrackLength {
    std::uint64_t ticks = 0;
    std::uint32_t slowestTempo = 0;
    std::uint64_t notes = 0;                                     // note-ons with a velocity
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos; // (tick, tempo) in order
};

// Walks the events of one track. Anything a strict reader would stumble over makes the track
// malformed, so that an odd file is never taken for a short one.
std::optional<TrackLength> scanTrack(std::span<const std::uint8_t> track) {
    Reader r{track};
    TrackLength length;
    std::uint8_t running = 0;
    while (!r.atEnd()) { // a track that ends without its end-of-track event ends here
        auto delta = r.quantity();
        auto first = r.byte();
        if (!delta || !first) return std::nullopt;
        length.ticks += *delta;
        std::uint8_t status = *first;
        if (status < 0x80) {
            if (running == 0) return std::nullopt;
            status = running;
            --r.pos; // the byte was the first data byte
        }
        if (status == 0xFF) {
            auto type = r.byte();
            auto size = r.quantity();
            if (!type || !size || !r.has(*size)) return std::nullopt;
            if (*type == 0x2F) return length;
            if (*type == 0x51 && *size == 3) {
                std::uint32_t tempo = *r.bigEndian(3);
                length.slowestTempo = std::max(length.slowestTempo, tempo);
                length.tempos.emplace_back(length.ticks, tempo);
            } else {
                r.skip(*size);
            }
            running = 0;
        } else if (status == 0xF0 || status == 0xF7) {
            auto size = r.quantity();
            if (!size || !r.skip(*size)) return std::nullopt;
            running = 0;
        } else if (status >= 0xF0) {
            return std::nullopt; // system common and real-time messages have no place in a file
        } else {
            running = status;
            int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            std::uint8_t last = 0;
            for (int i = 0; i < dataBytes; ++i) {
                auto data = r.byte();
                if (!data || *data >= 0x80) return std::nullopt;
                last = *data;
            }
            if ((status & 0xF0) == 0x90 && last > 0) ++length.notes;
        }
    }
    return length;
}

struct Header {
    std::uint32_t format = 0;
    std::uint32_t division = 0;
    std::vector<TrackLength> tracks;
};

// The header and every track of the file, or nothing when it is not well-formed.
std::optional<Header> scanFile(std::span<const std::uint8_t> bytes) {
    Reader r{bytes};
    const auto head = parsing::midiHeader(r);
    if (!head) return std::nullopt;

    Header header{head->format, head->division, {}};
    while (header.tracks.size() < head->tracks) {
        bool isTrack = r.tag("MTrk");
        if (!isTrack && !r.skip(4)) return std::nullopt; // chunks of other kinds are skipped
        auto size = r.bigEndian(4);
        if (!size || !r.has(*size)) return std::nullopt;
        if (isTrack) {
            auto track = scanTrack(bytes.subspan(r.pos, *size));
            if (!track) return std::nullopt;
            header.tracks.push_back(std::move(*track));
        }
        r.skip(*size);
    }
    return header;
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
double secondsByTempoMap(std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos,
                         std::uint64_t end, std::uint32_t division) {
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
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
    auto header = scanFile(bytes);
    if (!header) return std::nullopt;
    std::uint64_t ticks = 0;
    std::uint32_t slowestTempo = defaultTempo;
    for (const TrackLength& track : header->tracks) {
        ticks = header->format == 2 ? ticks + track.ticks : std::max(ticks, track.ticks);
        slowestTempo = std::max(slowestTempo, track.slowestTempo);
    }
    if (auto seconds = smpteSeconds(header->division, ticks)) {
        if (header->division & 0xFF) return seconds;
        return std::nullopt;
    }
    return static_cast<double>(ticks) * slowestTempo / header->division / 1e6;
}

std::optional<MidiLoad> midiLoad(std::span<const std::uint8_t> bytes) {
    auto header = scanFile(bytes);
    if (!header) return std::nullopt;
    MidiLoad load;
    std::uint64_t ticks = 0;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> tempos;
    for (const TrackLength& track : header->tracks) {
        load.notes += track.notes;
        if (header->format == 2) {
            load.seconds +=
                smpteSeconds(header->division, track.ticks)
                    .value_or(secondsByTempoMap(track.tempos, track.ticks, header->division));
        } else {
            ticks = std::max(ticks, track.ticks);
            tempos.insert(tempos.end(), track.tempos.begin(), track.tempos.end());
        }
    }
    if (header->format != 2) {
        load.seconds = smpteSeconds(header->division, ticks)
                           .value_or(secondsByTempoMap(std::move(tempos), ticks, header->division));
    }
    return load;
}

} // namespace sound
