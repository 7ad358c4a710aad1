#include "platform/sound/sound.h"

#include "platform/sound/midiStream.h"
#include "platform/sound/waveFile.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <stop_token>
#include <thread>
#include <type_traits>

// WAVE files and the beep go to the wave-out device, MIDI files to the MIDI stream device. Each
// playback is opened on the calling thread, so the caller learns at once whether anything will
// sound, and is then handed to a player thread of its own that feeds it, waits for its end and
// closes it. The system mixes overlapping playbacks. Other formats do not play here.

namespace sound {
namespace {

constexpr double beepHz = 880.0;
constexpr double beepSeconds = 0.15;
constexpr double beepFadeSeconds = 0.01;
constexpr double beepLevel = 0.3;

// A stream header carries at most 64 KB.
constexpr std::size_t midiChunkBytes = 60000;

// winmm.dll, and msacm32.dll behind it, are loaded at the first sound rather than at every
// start: under Wine the two cost each start about 5 ms.
struct Winmm {
    decltype(&::waveOutOpen) waveOutOpen = nullptr;
    decltype(&::waveOutClose) waveOutClose = nullptr;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader = nullptr;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader = nullptr;
    decltype(&::waveOutWrite) waveOutWrite = nullptr;
    decltype(&::waveOutReset) waveOutReset = nullptr;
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
        WaitForMultipleObjects(2, handles, FALSE, 1000);
    }
    return true;
}

struct Player {
    std::jthread thread;
    std::atomic<bool> finished{false};
};

struct State {
    std::mutex mutex;
    std::list<std::unique_ptr<Player>> players;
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

template <class Body> bool startPlayer(Body body) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.closed) return false;
    dropFinished(s);
    auto player = std::make_unique<Player>();
    Player* raw = player.get();
    raw->thread = std::jthread([raw, body = std::move(body)](std::stop_token stop) mutable {
        body(stop);
        raw->finished = true;
    });
    s.players.push_back(std::move(player));
    return true;
}

bool isClosed() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.closed;
}

// The samples stay alive in the player until the device has let go of them.
bool playWave(std::shared_ptr<const std::vector<std::uint8_t>> bytes, const WaveData& wave) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = wave.channels;
    format.nSamplesPerSec = wave.samplesPerSecond;
    format.wBitsPerSample = wave.bitsPerSample;
    format.nBlockAlign = wave.blockAlign();
    format.nAvgBytesPerSec = wave.samplesPerSecond * wave.blockAlign();
    auto done = std::make_shared<Event>();
    HWAVEOUT device = nullptr;
    if (!winmm() || done->handle == nullptr ||
        winmm()->waveOutOpen(&device, WAVE_MAPPER, &format,
                             reinterpret_cast<DWORD_PTR>(done->handle), 0,
                             CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return false;
    const std::span<const std::uint8_t> samples = wave.samples;
    const bool started = startPlayer([device, done, bytes, samples](std::stop_token stop) {
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint8_t*>(samples.data()));
        header.dwBufferLength = static_cast<DWORD>(samples.size());
        if (winmm()->waveOutPrepareHeader(device, &header, sizeof header) == MMSYSERR_NOERROR) {
            if (winmm()->waveOutWrite(device, &header, sizeof header) == MMSYSERR_NOERROR) {
                auto finished = [&] {
                    return (reinterpret_cast<volatile DWORD&>(header.dwFlags) & WHDR_DONE) != 0;
                };
                if (!waitUntil(*done, stop, finished)) winmm()->waveOutReset(device);
            }
            winmm()->waveOutUnprepareHeader(device, &header, sizeof header);
        }
        winmm()->waveOutClose(device);
    });
    if (!started) winmm()->waveOutClose(device);
    return started;
}

bool playMidi(const MidiStream& stream) {
    // The stream device's own event layout: delta time, stream id, event.
    std::vector<std::vector<DWORD>> chunks(1);
    for (const MidiStreamEvent& e : stream.events) {
        if (chunks.back().size() * sizeof(DWORD) + 3 * sizeof(DWORD) > midiChunkBytes)
            chunks.emplace_back();
        chunks.back().insert(chunks.back().end(), {e.delta, 0, e.event});
    }
    if (chunks.front().empty()) return false;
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
    const bool started = startPlayer([device, done,
                                      chunks = std::move(chunks)](std::stop_token stop) mutable {
        std::vector<MIDIHDR> headers(chunks.size());
        std::size_t queued = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            MIDIHDR& h = headers[i];
            h.lpData = reinterpret_cast<LPSTR>(chunks[i].data());
            h.dwBufferLength = h.dwBytesRecorded =
                static_cast<DWORD>(chunks[i].size() * sizeof(DWORD));
            if (winmm()->midiOutPrepareHeader(reinterpret_cast<HMIDIOUT>(device), &h, sizeof h) !=
                MMSYSERR_NOERROR)
                break;
            if (winmm()->midiStreamOut(device, &h, sizeof h) != MMSYSERR_NOERROR) {
                winmm()->midiOutUnprepareHeader(reinterpret_cast<HMIDIOUT>(device), &h, sizeof h);
                break;
            }
            ++queued;
        }
        if (queued > 0 && winmm()->midiStreamRestart(device) == MMSYSERR_NOERROR) {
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
    });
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

bool startsWith(const std::vector<std::uint8_t>& bytes, std::string_view tag, std::size_t at = 0) {
    return bytes.size() >= at + tag.size() &&
           std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

} // namespace

void beep() {
    if (isClosed()) return;
    auto bytes = beepWave();
    if (const auto wave = readWave(*bytes)) playWave(bytes, *wave);
}

bool play(std::vector<std::uint8_t> bytes) {
    if (bytes.size() > maxSoundFileBytes || isClosed()) return false;
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) {
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        const auto wave = readWave(*shared);
        return wave && playWave(shared, *wave);
    }
    if (startsWith(bytes, "MThd")) {
        const auto stream = midiStream(bytes);
        return stream && playMidi(*stream);
    }
    return false;
}

bool playFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > maxSoundFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) return false;
    return play(std::move(bytes));
}

bool isPlaying() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return std::any_of(s.players.begin(), s.players.end(),
                       [](const std::unique_ptr<Player>& p) { return !p->finished.load(); });
}

void shutdown() {
    State& s = state();
    std::list<std::unique_ptr<Player>> players;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
        players.swap(s.players);
    }
    // Each player resets its device when asked to stop; destroying it joins its thread.
    for (auto& p : players)
        p->thread.request_stop();
    players.clear();
}

} // namespace sound
