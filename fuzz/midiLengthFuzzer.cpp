// The MIDI measures and the rule on arbitrary bytes: they read only inside them and end; a
// bound is finite and not negative, and never below the playing time by the tempo map; a file
// with a load has no more notes than events; the rule's verdict on the bytes is its verdict on
// their load.
#include "fuzz/check.h"
#include "platform/sound/midiLength.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    const auto seconds = sound::midiSecondsBound(bytes);
    if (seconds) fuzz::expect(std::isfinite(*seconds) && *seconds >= 0, "a finite bound");
    const auto load = sound::midiLoad(bytes);
    if (seconds) fuzz::expect(load.has_value(), "a file with a bound has a load");
    if (load) {
        fuzz::expect(std::isfinite(load->seconds) && load->seconds >= 0, "a finite playing time");
        fuzz::expect(load->notes <= load->events, "no more notes than events");
        if (seconds) {
            fuzz::expect(*seconds >= load->seconds * (1 - 1e-9), "the bound bounds the time");
        }
    }
    const sound::MidiVerdict verdict = sound::judgeMidi(bytes);
    fuzz::expect(load ? verdict == sound::judgeMidi(*load)
                      : verdict == sound::MidiVerdict::malformed,
                 "the verdict on the bytes is the verdict on their load");
    return 0;
}
