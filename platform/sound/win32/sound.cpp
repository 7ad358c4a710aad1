#include "platform/sound/sound.h"

#include "platform/encoding/paths.h"
#include "platform/files/files.h"
#include "platform/sound/midiLength.h"
#include "platform/sound/win32/midiStream.h"
#include "platform/sound/win32/waveFile.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

// WAVE files and the beep go to the wave-out device, MIDI files to the MIDI stream device. Each
// playback is opened on the calling thread, so the caller learns at once whether anything will
// sound, and is then handed to a player thread of its own that feeds it, waits for its end and
// closes it. The system mixes overlapping playbacks. Other formats do not play here.
//
// A cued sound is such a playback opened ahead and paused, its first pieces already with the
// device: the player waits for the play() of the same bytes (or the beep()) and then only
// restarts the device. Every device is closed when its playback ends or its cue is dropped, so
// that no device stays open in between.

namespace sound {
namespace {

constexpr double beepHz = 880.0;
constexpr double beepSeconds = 0.15;
constexpr double beepFadeSeconds = 0.01;
constexpr double beepLevel = 0.3;

// A stream header carries at most 64 KB.
constexpr std::size_t midiChunkBytes = 60000;

// WAVE data goes to the device in pieces of about this size, a few queued at a time: the
// format mapper converts each piece into a buffer of its own, which for a whole file of ADPCM
// would be four times the file.
constexpr std::size_t wavePieceBytes = 64 * 1024;
constexpr std::size_t wavePiecesQueued = 4;

// The file's format goes to the device as it is.
static_assert(sizeof(WAVEFORMATEX) == waveFormatBytes && offsetof(WAVEFORMATEX, cbSize) == 16);

// winmm.dll, and msacm32.dll behind it, are loaded at the first sound rather than at every
// start: under Wine the two cost each start about 5 ms.
struct Winmm {
    decltype(&::waveOutOpen) waveOutOpen = nullptr;
    decltype(&::waveOutClose) waveOutClose = nullptr;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader = nullptr;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader = nullptr;
    decltype(&::waveOutWrite) waveOutWrite = nullptr;
    decltype(&::waveOutReset) waveOutReset = nullptr;
    decltype(&::waveOutPause) waveOutPause = nullptr;
    decltype(&::waveOutRestart) waveOutRestart = nullptr;
    decltype(&::midiStreamOpen) midiStreamOpen = nullptr;
    decltype(&::midiStreamClose) midiStreamClose = nullptr;
    decltype(&::midiStreamOut) midiStreamOut = nullptr;
    decltype(&::midiStreamProperty) midiStreamProperty = nullptr;
    decltype(&::midiStreamRestart) midiStreamRestart = nullptr;
    decltype(&::midiOutPrepareHeader) midiOutPrepareHeader = nullptr;
    decltype(&::midiOutUnprepareHeader) midiOutUnprepareHeader = nullptr;
    decltype(&::midiOutReset) midiOutReset = nullptr;
};

// The functions, or nullptr when the library or one of them is missing.
const Winmm* winmm() {
    static const Winmm* const loaded = []() -> const Winmm* {
        static Winmm w;
        HMODULE library = LoadLibraryW(L"winmm.dll");
        if (!library) return nullptr;
        const auto get = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
            return function != nullptr;
        };
        bool ok = true;
        ok = get(w.waveOutOpen, "waveOutOpen") && ok;
        ok = get(w.waveOutClose, "waveOutClose") && ok;
        ok = get(w.waveOutPrepareHeader, "waveOutPrepareHeader") && ok;
        ok = get(w.waveOutUnprepareHeader, "waveOutUnprepareHeader") && ok;
        ok = get(w.waveOutWrite, "waveOutWrite") && ok;
        ok = get(w.waveOutReset, "waveOutReset") && ok;
        ok = get(w.waveOutPause, "waveOutPause") && ok;
        ok = get(w.waveOutRestart, "waveOutRestart") && ok;
        ok = get(w.midiStreamOpen, "midiStreamOpen") && ok;
        ok = get(w.midiStreamClose, "midiStreamClose") && ok;
        ok = get(w.midiStreamOut, "midiStreamOut") && ok;
        ok = get(w.midiStreamProperty, "midiStreamProperty") && ok;
        ok = get(w.midiStreamRestart, "midiStreamRestart") && ok;
        ok = get(w.midiOutPrepareHeader, "midiOutPrepareHeader") && ok;
        ok = get(w.midiOutUnprepareHeader, "midiOutUnprepareHeader") && ok;
        ok = get(w.midiOutReset, "midiOutReset") && ok;
        return ok ? &w : nullptr;
    }();
    return loaded;
}

// An event object closed when the last owner goes.
struct Event {
    HANDLE handle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ~Event() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

// Waits until done() holds or the player is asked to stop; the device signals the event
// whenever a buffer is finished.
template <class Done> bool waitUntil(const Event& device, std::stop_token stop, Done done) {
    Event stopped;
    std::stop_callback wake(stop, [&] { SetEvent(stopped.handle); });
    const HANDLE handles[] = {device.handle, stopped.handle};
    while (!done()) {
        if (stop.stop_requested()) return false;
        // Without its events (the system out of them) the player looks again now and then.
        if (WaitForMultipleObjects(2, handles, FALSE, 1000) == WAIT_FAILED) Sleep(10);
    }
    return true;
}

// The start of a cued playback: set by the play() that takes the cue.
struct Gate {
    Event event;
    std::atomic<bool> open{false};
};

// Waits until the gate opens (true) or the player is asked to stop (false).
bool waitForGate(const Gate& gate, std::stop_token stop) {
    return waitUntil(gate.event, stop, [&] { return gate.open.load(); });
}

struct Player {
    std::jthread thread;
    std::size_t held = 0; // bytes counted against maxHeldSoundBytes until the player has ended
    std::atomic<bool> finished{false};
    std::atomic<bool> cued{false}; // waiting at its gate
};

// A playback opened ahead, waiting for the call that starts it.
struct Cue {
    Player* player;
    std::shared_ptr<Gate> gate;
    bool beep;
    std::shared_ptr<const void> owner; // holds bytes
    std::span<const std::uint8_t> bytes;
};

// Cues kept at once; an older one goes first.
constexpr std::size_t maxCues = 4;

struct State {
    std::mutex mutex;
    std::list<std::unique_ptr<Player>> players;
    std::vector<Cue> cues; // each of them among players
    std::size_t held = 0;  // the sum of the players' held
    bool closed = false;
};

State& state() {
    static State s;
    return s;
}

// Finished players are joined (at once, as they have ended) and dropped.
void dropFinished(State& s) {
    s.players.remove_if([](const std::unique_ptr<Player>& p) { return p->finished.load(); });
}

// How many more bytes a playback may hold now.
std::size_t roomLeft() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.closed ? 0 : maxHeldSoundBytes - s.held;
}

// How much of a sound file may be read now: what a new playback may hold, or the size of a
// cued file, whose bytes are held already and go when the file starts as that cue.
std::size_t readLimit() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.closed) return 0;
    const bool fileCued =
        std::any_of(s.cues.begin(), s.cues.end(), [](const Cue& c) { return !c.beep; });
    return std::min(maxSoundFileBytes,
                    std::max(maxHeldSoundBytes - s.held, fileCued ? maxCuedSoundBytes : 0));
}

// Runs body on a player thread of its own, holding held bytes until it has ended. False when
// the sound layer is shut down, the bytes do not fit, or no thread can be made: then body,
// and what it owns, is dropped here.
template <class Body> bool startPlayer(std::size_t held, Body body, const Cue* cue = nullptr) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.closed || held > maxHeldSoundBytes - s.held) return false;
    dropFinished(s);
    if (cue && s.cues.size() == maxCues) {
        s.cues.front().player->thread.request_stop();
        s.cues.erase(s.cues.begin());
    }
    try {
        s.players.push_back(std::make_unique<Player>());
    } catch (const std::bad_alloc&) {
        return false;
    }
    Player* raw = s.players.back().get();
    raw->held = held;
    raw->cued = cue != nullptr;
    try {
        raw->thread = std::jthread([raw, body = std::move(body)](std::stop_token stop) mutable {
            {
                Body work = std::move(body);
                work(stop);
            } // what the playback owned is freed before its bytes count no more
            State& s = state();
            std::lock_guard lock(s.mutex);
            s.held -= raw->held;
            raw->finished = true;
        });
    } catch (const std::exception&) { // no thread (std::system_error) or no memory for one
        s.players.pop_back();
        return false;
    }
    s.held += held;
    if (cue) {
        try {
            s.cues.push_back(*cue);
            s.cues.back().player = raw;
        } catch (const std::bad_alloc&) {
            raw->thread.request_stop(); // ends at its gate
        }
    }
    return true;
}

bool isClosed() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.closed;
}

// Feeds the samples to the device a piece at a time until the last has played or the player
// is asked to stop.
// A cued playback's device is paused: its first pieces wait there until the gate opens.
void feedWave(HWAVEOUT device, const Event& done, std::stop_token stop,
              std::span<const std::uint8_t> samples, std::size_t blockAlign, const Gate* gate) {
    const std::size_t piece = std::max(blockAlign, wavePieceBytes / blockAlign * blockAlign);
    std::array<WAVEHDR, wavePiecesQueued> headers{};
    std::array<bool, wavePiecesQueued> queued{};
    std::size_t next = 0; // where the next piece starts
    bool failed = false;
    const auto queue = [&](std::size_t i) {
        if (failed || next >= samples.size()) return;
        WAVEHDR& h = headers[i];
        h = WAVEHDR{};
        const std::size_t size = std::min(piece, samples.size() - next);
        h.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(samples.data() + next));
        h.dwBufferLength = static_cast<DWORD>(size);
        if (winmm()->waveOutPrepareHeader(device, &h, sizeof h) != MMSYSERR_NOERROR) {
            failed = true;
            return;
        }
        if (winmm()->waveOutWrite(device, &h, sizeof h) != MMSYSERR_NOERROR) {
            winmm()->waveOutUnprepareHeader(device, &h, sizeof h);
            failed = true;
            return;
        }
        next += size;
        queued[i] = true;
    };
    const auto isDone = [&](std::size_t i) {
        return (reinterpret_cast<volatile DWORD&>(headers[i].dwFlags) & WHDR_DONE) != 0;
    };
    const auto reset = [&] {
        winmm()->waveOutReset(device); // every queued piece is marked done
        for (std::size_t i = 0; i < wavePiecesQueued; ++i)
            if (queued[i]) winmm()->waveOutUnprepareHeader(device, &headers[i], sizeof headers[i]);
    };
    for (std::size_t i = 0; i < wavePiecesQueued; ++i)
        queue(i);
    if (gate) {
        if (!waitForGate(*gate, stop)) return reset();
        winmm()->waveOutRestart(device);
    }
    for (;;) {
        bool any = false;
        for (std::size_t i = 0; i < wavePiecesQueued; ++i) {
            if (queued[i] && isDone(i)) {
                winmm()->waveOutUnprepareHeader(device, &headers[i], sizeof headers[i]);
                queued[i] = false;
                queue(i);
            }
            any = any || queued[i];
        }
        if (!any) return;
        const auto oneDone = [&] {
            for (std::size_t i = 0; i < wavePiecesQueued; ++i)
                if (queued[i] && isDone(i)) return true;
            return false;
        };
        if (!waitUntil(done, stop, oneDone)) return reset();
    }
}

// The device is opened with the file's own format through the format mapper, which plays what
// the device takes and converts what a converter of the system knows. The samples stay alive
// in the player until the device has let go of them.
bool playWave(std::shared_ptr<const void> owner, std::size_t held, const WaveData& wave,
              const Cue* cue = nullptr) {
    auto done = std::make_shared<Event>();
    HWAVEOUT device = nullptr;
    if (!winmm() || done->handle == nullptr ||
        winmm()->waveOutOpen(
            &device, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX*>(wave.format.data()),
            reinterpret_cast<DWORD_PTR>(done->handle), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return false;
    if (cue && winmm()->waveOutPause(device) != MMSYSERR_NOERROR) {
        winmm()->waveOutClose(device);
        return false;
    }
    const std::span<const std::uint8_t> samples = wave.samples;
    const std::size_t blockAlign = wave.blockAlign();
    std::shared_ptr<const Gate> gate = cue ? cue->gate : nullptr;
    const bool started = startPlayer(
        held,
        [device, done, owner, samples, blockAlign, gate](std::stop_token stop) {
            feedWave(device, *done, stop, samples, blockAlign, gate.get());
            winmm()->waveOutClose(device);
        },
        cue);
    if (!started) winmm()->waveOutClose(device);
    return started;
}

bool playMidi(const MidiStream& stream, const Cue* cue = nullptr) {
    // The stream device's own event layout: delta time, stream id, event; each chunk allocated
    // once, at its size.
    constexpr std::size_t perChunk = midiChunkBytes / (3 * sizeof(DWORD));
    if (stream.events.empty()) return false;
    std::vector<std::vector<DWORD>> chunks((stream.events.size() + perChunk - 1) / perChunk);
    std::size_t held = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const std::size_t first = c * perChunk;
        const std::size_t end = std::min(stream.events.size(), first + perChunk);
        chunks[c].reserve(3 * (end - first));
        for (std::size_t i = first; i < end; ++i)
            chunks[c].insert(chunks[c].end(), {stream.events[i].delta, 0, stream.events[i].event});
        held += chunks[c].size() * sizeof(DWORD);
    }
    auto done = std::make_shared<Event>();
    UINT deviceId = MIDI_MAPPER;
    HMIDISTRM device = nullptr;
    if (!winmm() || done->handle == nullptr ||
        winmm()->midiStreamOpen(&device, &deviceId, 1, reinterpret_cast<DWORD_PTR>(done->handle), 0,
                                CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return false;
    MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), stream.ticksPerQuarter};
    if (winmm()->midiStreamProperty(device, reinterpret_cast<LPBYTE>(&division),
                                    MIDIPROP_SET | MIDIPROP_TIMEDIV) != MMSYSERR_NOERROR) {
        winmm()->midiStreamClose(device);
        return false;
    }
    // The stream device opens paused: a cued one is restarted when its gate opens.
    std::shared_ptr<const Gate> gate = cue ? cue->gate : nullptr;
    const bool started = startPlayer(
        held,
        [device, done, gate, chunks = std::move(chunks)](std::stop_token stop) mutable {
            std::vector<MIDIHDR> headers(chunks.size());
            std::size_t queued = 0;
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                MIDIHDR& h = headers[i];
                h.lpData = reinterpret_cast<LPSTR>(chunks[i].data());
                h.dwBufferLength = h.dwBytesRecorded =
                    static_cast<DWORD>(chunks[i].size() * sizeof(DWORD));
                if (winmm()->midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(device), &h,
                                                  sizeof h) != MMSYSERR_NOERROR)
                    break;
                if (winmm()->midiStreamOut(device, &h, sizeof h) != MMSYSERR_NOERROR) {
                    winmm()->midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(device), &h,
                                                    sizeof h);
                    break;
                }
                ++queued;
            }
            const bool go = queued > 0 && (!gate || waitForGate(*gate, stop));
            if (go && winmm()->midiStreamRestart(device) == MMSYSERR_NOERROR) {
                auto finished = [&] {
                    return std::all_of(headers.begin(), headers.begin() + queued, [](MIDIHDR& h) {
                        return (reinterpret_cast<volatile DWORD&>(h.dwFlags) & MHDR_DONE) != 0;
                    });
                };
                if (!waitUntil(*done, stop, finished))
                    winmm()->midiOutReset(reinterpret_cast<HMIDIOUT>(device));
            } else if (queued > 0) {
                winmm()->midiOutReset(reinterpret_cast<HMIDIOUT>(device));
            }
            for (std::size_t i = 0; i < queued; ++i)
                winmm()->midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(device), &headers[i],
                                                sizeof headers[i]);
            winmm()->midiStreamClose(device);
        },
        cue);
    if (!started) winmm()->midiStreamClose(device);
    return started;
}

// The beep as a WAVE file of our own: a short tone with soft edges, so that it starts and ends
// without a click.
std::shared_ptr<const std::vector<std::uint8_t>> beepWave() {
    static const auto bytes = [] {
        const int frames = static_cast<int>(std::lround(outputRate * beepSeconds));
        const int fade = static_cast<int>(std::lround(outputRate * beepFadeSeconds));
        const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * outputChannels * 2);
        std::vector<std::uint8_t> out;
        auto put = [&out](std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        put(36 + dataBytes, 4);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        put(16, 4);
        put(1, 2);
        put(outputChannels, 2);
        put(outputRate, 4);
        put(outputRate * outputChannels * 2, 4);
        put(outputChannels * 2, 2);
        put(16, 2);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        put(dataBytes, 4);
        for (int i = 0; i < frames; ++i) {
            const double envelope =
                std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
            const double v =
                beepLevel * envelope * std::sin(2 * std::numbers::pi * beepHz * i / outputRate);
            const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
            for (int c = 0; c < outputChannels; ++c)
                put(static_cast<std::uint16_t>(sample), 2);
        }
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(out));
    }();
    return bytes;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view tag, std::size_t at = 0) {
    return bytes.size() >= at + tag.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// Plays what the bytes hold, kept alive by owner; held of them count against maxHeldSoundBytes.
// With cue, the playback is opened as that cue and waits at its gate.
bool playBytes(std::shared_ptr<const void> owner, std::size_t held,
               std::span<const std::uint8_t> bytes, const Cue* cue = nullptr) {
    if (bytes.size() > maxSoundFileBytes || isClosed()) return false;
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) {
        const auto wave = readWave(bytes);
        return wave && playWave(std::move(owner), held, *wave, cue);
    }
    if (startsWith(bytes, "MThd")) {
        // The same rule as every system's: checked before anything grows with the file.
        if (judgeMidi(bytes) != MidiVerdict::plays) return false;
        const auto stream = midiStream(bytes);
        return stream && playMidi(*stream, cue);
    }
    return false;
}

// Starts the cued playback that matches, if one waits: the beep's, or that of the same bytes.
bool startCued(bool beep, std::span<const std::uint8_t> bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto c = s.cues.begin(); c != s.cues.end(); ++c) {
        if (c->beep != beep ||
            !std::equal(c->bytes.begin(), c->bytes.end(), bytes.begin(), bytes.end()))
            continue;
        const Cue cue = *c;
        s.cues.erase(c);
        if (cue.player->finished) return false; // its device failed meanwhile
        cue.player->cued = false;
        cue.gate->open = true;
        SetEvent(cue.gate->event.handle);
        return true;
    }
    return false;
}

bool isCued(bool beep, std::span<const std::uint8_t> bytes) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::any_of(s.cues.begin(), s.cues.end(), [&](const Cue& c) {
        return c.beep == beep && !c.player->finished &&
               std::equal(c.bytes.begin(), c.bytes.end(), bytes.begin(), bytes.end());
    });
}

// A new cue with a gate of its own, for the bytes owner holds.
std::optional<Cue> newCue(bool beep, std::shared_ptr<const void> owner,
                          std::span<const std::uint8_t> bytes) {
    auto gate = std::make_shared<Gate>();
    if (gate->event.handle == nullptr) return std::nullopt;
    return Cue{nullptr, std::move(gate), beep, std::move(owner), bytes};
}

} // namespace

void beep() {
    if (isClosed() || startCued(true, {})) return;
    auto bytes = beepWave();
    try {
        if (const auto wave = readWave(*bytes)) playWave(bytes, 0, *wave);
    } catch (const std::bad_alloc&) {
    }
}

bool play(std::vector<std::uint8_t> bytes) {
    // Whatever the bytes ask for is bounded beforehand; this is for a process that is short of
    // memory for other reasons: a sound is not worth its end.
    try {
        if (bytes.size() > maxSoundFileBytes || isClosed()) return false;
        if (startCued(false, bytes)) return true;
        if (bytes.size() > roomLeft()) return false;
        auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        return playBytes(owner, owner->size(), *owner);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace {

// The whole file, or nothing when it is no regular file or larger than maxBytes.
std::shared_ptr<const std::string> readSoundFile(const std::filesystem::path& file,
                                                 std::size_t maxBytes) {
    // Never waits on a pipe or a device the user names as the sound file.
    std::string content;
    if (files::readRegular(encoding::utf8FromPath(file), content, files::Links::follow, maxBytes) !=
        files::ReadStatus::ok)
        return nullptr;
    return std::make_shared<const std::string>(std::move(content));
}

std::span<const std::uint8_t> bytesOf(const std::string& content) {
    return {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()};
}

} // namespace

bool playFile(const std::filesystem::path& file) {
    try {
        // A cued file is read again, so that the file as it is now is what plays.
        auto owner = readSoundFile(file, readLimit());
        if (!owner) return false;
        if (startCued(false, bytesOf(*owner))) return true;
        if (owner->size() > roomLeft()) return false;
        return playBytes(owner, owner->size(), bytesOf(*owner));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void cueBeep() {
    try {
        if (isClosed() || isCued(true, {})) return;
        auto bytes = beepWave();
        const auto wave = readWave(*bytes);
        const auto cue = newCue(true, bytes, {});
        if (wave && cue) playWave(bytes, 0, *wave, &*cue);
    } catch (const std::bad_alloc&) {
    }
}

bool cueFile(const std::filesystem::path& file) {
    try {
        if (isClosed()) return false;
        auto owner = readSoundFile(file, std::min(maxCuedSoundBytes, roomLeft()));
        if (!owner) return false;
        if (isCued(false, bytesOf(*owner))) return true;
        const auto cue = newCue(false, owner, bytesOf(*owner));
        return cue && playBytes(owner, owner->size(), bytesOf(*owner), &*cue);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void uncue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Each player resets and closes its device when asked to stop, and ends on its own.
    for (Cue& c : s.cues)
        c.player->thread.request_stop();
    s.cues.clear();
}

bool outputOpen() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::any_of(s.players.begin(), s.players.end(),
                       [](const std::unique_ptr<Player>& p) { return !p->finished.load(); });
}

bool isPlaying() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::any_of(s.players.begin(), s.players.end(), [](const std::unique_ptr<Player>& p) {
        return !p->finished.load() && !p->cued.load();
    });
}

void shutdown() {
    State& s = state();
    std::list<std::unique_ptr<Player>> players;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
        s.cues.clear();
        players.swap(s.players);
    }
    // Each player resets its device when asked to stop; destroying it joins its thread.
    for (auto& p : players)
        p->thread.request_stop();
    players.clear();
}

} // namespace sound
