#include "platform/sound/sound.h"

#include "platform/files/files.h"
#include "platform/sound/midiLength.h"
#include "platform/sound/sdl/dynamicLoad.h"
#include "platform/sound/sdl/flacCheck.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace sound {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int mixingChannels = 32; // far more than alerts ever overlap
// About 6 ms: a sound started waits for the next buffer, and the sound server's latency is set
// to about one buffer. The output is open only around alerts, so the wake-ups this costs (one
// per buffer) are few.
constexpr int bufferFrames = 256;
// Decoded cues kept at once; an older one goes first.
constexpr std::size_t maxCues = 4;
// Sounds up to this long are decoded whole, so that any number of them overlap. Longer ones,
// and MIDI files whose length cannot be told, are streamed instead: the library has a single
// stream, and a newer long sound takes it over from an older one.
constexpr double longestDecodedSeconds = 30.0;
// After the audio output failed to open, calls stay no-ops this long before it is tried again.
constexpr auto reopenPause = std::chrono::seconds(60);
// The output closes this long after the last sound has finished and the cues have gone.
constexpr auto closeDelay = std::chrono::milliseconds(250);
// At the end of the process the sound thread gets this long to close the output. One that is
// still opening it (a sound server that does not answer) is left behind.
constexpr auto shutdownPatience = std::chrono::seconds(5);

constexpr double beepHz = 880.0;
constexpr double beepSeconds = 0.15;
constexpr double beepFadeSeconds = 0.01; // soft edges, so the tone starts and ends without a click
constexpr double beepLevel = 0.3;

// The General MIDI sound fonts of Debian, best first.
constexpr const char* soundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// The functions of SDL2 and SDL2_mixer this file calls. The libraries are loaded at the first
// sound rather than linked: with the forty-odd libraries behind them they would be mapped and
// relocated at every start of the program, which may play its first sound hours later.
// clang-format off
#define VORLANE_SDL_FUNCTIONS(X)                                                                   \
    X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_RWFromConstMem)
#define VORLANE_MIXER_FUNCTIONS(X)                                                                 \
    X(Mix_Init) X(Mix_Quit) X(Mix_OpenAudioDevice) X(Mix_CloseAudio) X(Mix_SetSoundFonts)          \
    X(Mix_AllocateChannels) X(Mix_ChannelFinished) X(Mix_HookMusicFinished) X(Mix_QuickLoad_RAW)  \
    X(Mix_LoadWAV_RW) X(Mix_FreeChunk) X(Mix_PlayChannel) X(Mix_Playing) X(Mix_HaltChannel)       \
    X(Mix_LoadMUS_RW) X(Mix_FreeMusic) X(Mix_PlayMusic) X(Mix_PlayingMusic) X(Mix_HaltMusic)      \
    X(Mix_MusicDuration)
// clang-format on

struct Library {
#define VORLANE_POINTER(name) decltype(&::name) name = nullptr;
    VORLANE_SDL_FUNCTIONS(VORLANE_POINTER)
    VORLANE_MIXER_FUNCTIONS(VORLANE_POINTER)
#undef VORLANE_POINTER
};

// Filled by loadLibraries() on the sound thread, before it first calls the library.
Library sdl;

// Loads SDL2 and SDL2_mixer and fills sdl; true when every function was found. Only the first
// call tries: a library missing now stays missing, and every further sound is a no-op.
//
// The libraries are never unloaded, not even by shutdown(). SDL and the audio back ends it
// brings in (PulseAudio, ALSA, the MIDI synthesiser) start threads and register handlers of
// their own; unloading code that one of them may still reach risks a crash at exit, and buys
// nothing, since shutdown() comes at the end of the process.
bool loadLibraries() {
    static const bool loaded = [] {
        void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        void* mixer = sdl2 ? dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!mixer) return false;
        bool found = true;
#define VORLANE_LOOK_UP_SDL(name) found = lookUp(sdl2, #name, sdl.name) && found;
#define VORLANE_LOOK_UP_MIXER(name) found = lookUp(mixer, #name, sdl.name) && found;
        VORLANE_SDL_FUNCTIONS(VORLANE_LOOK_UP_SDL)
        VORLANE_MIXER_FUNCTIONS(VORLANE_LOOK_UP_MIXER)
#undef VORLANE_LOOK_UP_SDL
#undef VORLANE_LOOK_UP_MIXER
        return found;
    }();
    return loaded;
}

enum class Kind { unknown, beep, wave, midi, flac, other };

// What the bytes are, by their signature. Wave-like data is PCM the library converts as a
// whole; MIDI is measured by us; the rest is measured by its decoder.
Kind kindOf(std::span<const std::uint8_t> b) {
    auto at = [&](std::size_t offset, std::string_view magic) {
        return b.size() >= offset + magic.size() &&
               std::equal(magic.begin(), magic.end(), b.begin() + offset,
                          [](char c, std::uint8_t x) { return static_cast<std::uint8_t>(c) == x; });
    };
    if ((at(0, "RIFF") && at(8, "WAVE")) || (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) ||
        at(0, "Creative Voice File"))
        return Kind::wave;
    if (at(0, "MThd")) return Kind::midi;
    if (at(0, "fLaC")) return Kind::flac;
    if (at(0, "OggS") || at(0, "ID3")) return Kind::other;
    // An MPEG layer III frame header; the version bits must not be the reserved value.
    if (b.size() >= 2 && b[0] == 0xFF && (b[1] & 0xE6) == 0xE2 && (b[1] & 0x18) != 0x08)
        return Kind::other;
    return Kind::unknown;
}

struct Job {
    Kind kind;
    std::vector<std::uint8_t> bytes;
};

struct ChannelUse {
    Mix_Chunk* chunk = nullptr;
    bool owned = false; // the beep's chunk is shared and kept
};

// A sound decoded ahead, waiting for the play() of the same bytes.
struct Cue {
    std::vector<std::uint8_t> bytes;
    Mix_Chunk* chunk = nullptr;
};

// Touched only by the sound thread.
struct Player {
    std::vector<std::int16_t> beepSamples;
    Mix_Chunk* beepChunk = nullptr;
    std::vector<ChannelUse> channels;
    Mix_Music* music = nullptr;
    std::vector<std::uint8_t> musicBytes; // the stream reads from these while it plays
    std::deque<Cue> cues;
};

// closed -> opening -> open -> closing -> closed, or back to opening when a sound came while
// the output closed. Only the sound thread opens and closes the output and calls the library,
// so no caller ever waits for it.
enum class Output { closed, opening, open, closing };

// What callers, the sound thread and the library's callbacks share, under the mutex m. The
// library is never called with m held: its callbacks take m while the library holds its audio
// lock.
struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Job> jobs;    // sounds to start
    std::deque<Job> cueJobs; // sounds to decode ahead
    bool held = false;       // cued: the output stays open while nothing plays
    bool dropCues = false;   // uncue() came: the decoded cues go
    bool wake = false;       // a channel or the stream finished
    bool working = false;    // the sound thread is starting sounds
    bool sounding = false;   // playbacks are on
    bool stop = false;
    bool closed = false; // shutdown() was called
    Output output = Output::closed;
    Clock::time_point retryAt{};
    Player player;
};

// Never destroyed: the sound thread may still run while static objects go away at exit.
Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

void wakeSoundThread() {
    Shared& s = shared();
    {
        std::lock_guard lock(s.m);
        s.wake = true;
    }
    s.cv.notify_all();
}

void onChannelFinished(int) {
    wakeSoundThread();
}
void onMusicFinished() {
    wakeSoundThread();
}

void makeBeep(Player& p) {
    const int frames = static_cast<int>(std::lround(outputRate * beepSeconds));
    const int fade = static_cast<int>(std::lround(outputRate * beepFadeSeconds));
    p.beepSamples.resize(static_cast<std::size_t>(frames) * outputChannels);
    for (int i = 0; i < frames; ++i) {
        int edge = std::min(i, frames - 1 - i);
        double envelope = edge < fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fade) : 1.0;
        double v = beepLevel * envelope * std::sin(2 * std::numbers::pi * beepHz * i / outputRate);
        auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
        for (int c = 0; c < outputChannels; ++c)
            p.beepSamples[i * outputChannels + c] = sample;
    }
    p.beepChunk = sdl.Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(p.beepSamples.data()),
                                        static_cast<Uint32>(p.beepSamples.size() * 2));
}

// SDL2_mixer brings the MIDI synthesiser in, whose log goes to standard error: a warning for
// every event that does not fit its queue, hundreds of megabytes for one dense file.
void quietSynthesiser() {
    void* fluid = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!fluid) return;
    using LogFunction = void (*)(int, const char*, void*);
    using SetLogFunction = LogFunction (*)(int, LogFunction, void*);
    SetLogFunction setLogFunction = nullptr;
    if (lookUp(fluid, "fluid_set_log_function", setLogFunction)) {
        for (int level = 0; level <= 4; ++level) // panic, error, warning, information, debug
            setLogFunction(level, nullptr, nullptr);
    }
    dlclose(fluid); // SDL2_mixer keeps it loaded
}

// Without a sound card ALSA writes why it cannot open its default device to standard error, eight
// lines at every sound; the program plays nothing then, silently, as without any audio device.
// Called once SDL has chosen its driver, before it opens the device: only where SDL has loaded
// ALSA, so that another driver costs no load of it. At every opening: SDL may unload the
// library, and its handler with it, when the output closes.
extern "C" void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!alsa) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    SetErrorHandler setErrorHandler = nullptr;
    if (lookUp(alsa, "snd_lib_error_set_handler", setErrorHandler))
        setErrorHandler(ignoreAlsaError);
    dlclose(alsa);
}

// Whether every chunk a RIFF (little-endian sizes) or IFF (big-endian) file declares fits in
// the bytes that are there. The audio library allocates what a header declares before it reads
// it: a 346-byte file claiming 2.3 GB of samples would cost 2.3 GB.
bool chunkSizesFit(std::span<const std::uint8_t> b, bool bigEndian) {
    std::size_t pos = 12; // after "RIFF" or "FORM", the size and the form type
    while (b.size() - pos >= 8) {
        std::uint32_t size = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t byte = b[pos + 4 + (bigEndian ? i : 3 - i)];
            size = (size << 8) | byte;
        }
        if (size > b.size() - pos - 8) return false;
        pos += 8 + size;
        if (size % 2 == 1 && pos < b.size()) ++pos; // chunks are padded to even lengths
    }
    return true;
}

bool openAudio(Player& p) {
    if (!loadLibraries()) return false;
    quietSynthesiser();
    sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // the window toolkit handles the signals
    sdl.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vorlane时辰提醒");
    // A WAVE file whose data is cut short is broken: it plays nothing rather than a fragment.
    sdl.SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    quietAlsa();
    sdl.Mix_Init(MIX_INIT_MID | MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_OPUS);
    if (sdl.Mix_OpenAudioDevice(outputRate, AUDIO_S16SYS, outputChannels, bufferFrames, nullptr,
                                0) != 0) {
        sdl.Mix_Quit();
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    for (const char* font : soundFonts) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(font, ec)) {
            sdl.Mix_SetSoundFonts(font);
            break;
        }
    }
    sdl.Mix_AllocateChannels(mixingChannels);
    p.channels.assign(mixingChannels, {});
    sdl.Mix_ChannelFinished(onChannelFinished);
    sdl.Mix_HookMusicFinished(onMusicFinished);
    makeBeep(p);
    return true;
}

SDL_RWops* reader(const std::vector<std::uint8_t>& bytes) {
    return sdl.SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
}

void release(Player& p, int channel) {
    ChannelUse& use = p.channels[channel];
    if (use.owned) sdl.Mix_FreeChunk(use.chunk);
    use = {};
}

void playChunk(Player& p, Mix_Chunk* chunk, bool owned) {
    if (!chunk) return;
    int channel = sdl.Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0 || channel >= static_cast<int>(p.channels.size())) {
        if (owned) sdl.Mix_FreeChunk(chunk);
        return;
    }
    release(p, channel); // what the channel played before; it has finished
    p.channels[channel] = {chunk, owned};
}

void stream(Player& p, Mix_Music* music, std::vector<std::uint8_t> bytes) {
    if (p.music) {
        sdl.Mix_HaltMusic();
        sdl.Mix_FreeMusic(p.music);
    }
    p.music = music;
    p.musicBytes = std::move(bytes); // a move keeps the buffer the stream reads from
    if (sdl.Mix_PlayMusic(music, 0) != 0) {
        sdl.Mix_FreeMusic(music);
        p.music = nullptr;
        p.musicBytes = {};
    }
}

// What the job's bytes become: a chunk decoded whole, or a stream for a long sound; neither
// when they play nothing.
struct Decoded {
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
};

Decoded decode(const Job& job) {
    if (job.kind == Kind::wave) {
        const bool riff = job.bytes[0] == 'R', iff = job.bytes[0] == 'F';
        if ((riff || iff) && !chunkSizesFit(job.bytes, iff)) return {};
        return {sdl.Mix_LoadWAV_RW(reader(job.bytes), 1), nullptr};
    }
    // SDL2_mixer 2.6 crashes on FLAC frames with fewer channels than the stream's header says.
    if (job.kind == Kind::flac && !flacIsConsistent(job.bytes)) return {};

    Mix_Music* music = nullptr;
    bool isShort = false;
    if (job.kind == Kind::midi) {
        // Rendering a file made to flood the synthesiser would hold the sound thread (later
        // sounds, the end of the process) for as long as it takes. One that cannot be measured
        // is streamed, which renders in real time.
        if (judgeMidi(job.bytes) == MidiVerdict::tooHeavy) return {};
        // The synthesiser renders whatever length the file asks for, so only a file known to
        // be short is rendered whole.
        auto seconds = midiSecondsBound(job.bytes);
        isShort = seconds && *seconds <= longestDecodedSeconds;
    } else {
        music = sdl.Mix_LoadMUS_RW(reader(job.bytes), 1);
        if (!music) return {};
        double seconds = sdl.Mix_MusicDuration(music);
        isShort = seconds >= 0 && seconds <= longestDecodedSeconds;
    }
    if (isShort) {
        if (Mix_Chunk* chunk = sdl.Mix_LoadWAV_RW(reader(job.bytes), 1)) {
            if (music) sdl.Mix_FreeMusic(music);
            return {chunk, nullptr};
        }
    }
    if (!music) music = sdl.Mix_LoadMUS_RW(reader(job.bytes), 1);
    return {nullptr, music};
}

void start(Player& p, Job& job) {
    if (job.kind == Kind::beep) return playChunk(p, p.beepChunk, false);
    const auto cued = std::find_if(p.cues.begin(), p.cues.end(),
                                   [&](const Cue& c) { return c.bytes == job.bytes; });
    if (cued != p.cues.end()) {
        Mix_Chunk* chunk = cued->chunk;
        p.cues.erase(cued);
        return playChunk(p, chunk, true);
    }
    const Decoded d = decode(job);
    if (d.chunk) return playChunk(p, d.chunk, true);
    if (d.music) stream(p, d.music, std::move(job.bytes));
}

// Decodes the job's bytes ahead of their play(). A long sound is streamed when it plays, as
// without a cue: it cannot be held decoded.
void cue(Player& p, Job& job) {
    if (std::any_of(p.cues.begin(), p.cues.end(),
                    [&](const Cue& c) { return c.bytes == job.bytes; }))
        return;
    const Decoded d = decode(job);
    if (d.music) sdl.Mix_FreeMusic(d.music);
    if (!d.chunk) return;
    if (p.cues.size() == maxCues) {
        sdl.Mix_FreeChunk(p.cues.front().chunk);
        p.cues.pop_front();
    }
    p.cues.push_back({std::move(job.bytes), d.chunk});
}

void dropCues(Player& p) {
    for (Cue& c : p.cues)
        sdl.Mix_FreeChunk(c.chunk);
    p.cues.clear();
}

// Frees what has finished playing; returns whether anything still plays.
bool reap(Player& p) {
    bool sounding = false;
    for (int c = 0; c < static_cast<int>(p.channels.size()); ++c) {
        if (!p.channels[c].chunk) continue;
        if (sdl.Mix_Playing(c))
            sounding = true;
        else
            release(p, c);
    }
    if (p.music && !sdl.Mix_PlayingMusic()) {
        sdl.Mix_FreeMusic(p.music);
        p.music = nullptr;
        p.musicBytes = {};
    }
    return sounding || p.music;
}

void closeAudio(Player& p) {
    sdl.Mix_ChannelFinished(nullptr);
    sdl.Mix_HookMusicFinished(nullptr);
    sdl.Mix_HaltChannel(-1);
    sdl.Mix_HaltMusic();
    for (int c = 0; c < static_cast<int>(p.channels.size()); ++c)
        release(p, c);
    if (p.music) sdl.Mix_FreeMusic(p.music);
    dropCues(p);
    sdl.Mix_FreeChunk(p.beepChunk);
    p = {};
    sdl.Mix_CloseAudio();
    sdl.Mix_Quit();
    sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Starts sounds and decodes cues while the output is open. Returns, with lock held, at the
// stop or as soon as nothing plays, nothing is cued and nothing waits.
void serve(Shared& s, std::unique_lock<std::mutex>& lock) {
    const auto idle = [&] {
        return !s.sounding && !s.held && s.jobs.empty() && s.cueJobs.empty() && !s.dropCues;
    };
    for (;;) {
        // The last buffers still travel to the device when the last sound has finished here.
        if (idle() && !s.cv.wait_for(lock, closeDelay, [&] { return s.stop || !idle(); })) return;
        s.cv.wait(lock, [&] {
            return s.stop || s.wake || !s.jobs.empty() || !s.cueJobs.empty() || s.dropCues;
        });
        if (s.stop) return;
        s.wake = false;
        std::deque<Job> jobs, cueJobs;
        jobs.swap(s.jobs);
        cueJobs.swap(s.cueJobs);
        const bool drop = std::exchange(s.dropCues, false);
        s.working = !jobs.empty(); // decoding a cue plays nothing
        lock.unlock();
        // Sounds first: a cue is for a later moment.
        for (Job& job : jobs)
            start(s.player, job);
        if (drop) dropCues(s.player);
        for (Job& job : cueJobs)
            cue(s.player, job);
        jobs.clear();
        cueJobs.clear();
        bool sounding = reap(s.player);
        lock.lock();
        s.working = false;
        s.sounding = sounding;
    }
}

void runSoundThread() {
    Shared& s = shared();
    for (;;) {
        const bool opened = openAudio(s.player);
        std::unique_lock lock(s.m);
        if (!opened) {
            // Nothing will play: what waits is dropped, and calls are no-ops for a while.
            s.retryAt = Clock::now() + reopenPause;
            s.jobs.clear();
            s.cueJobs.clear();
            s.held = false;
            s.dropCues = false;
            s.output = Output::closed;
            s.cv.notify_all();
            return;
        }
        s.output = Output::open;
        serve(s, lock);
        s.output = Output::closing;
        if (s.stop) {
            s.jobs.clear();
            s.cueJobs.clear();
        }
        lock.unlock();
        closeAudio(s.player);
        lock.lock();
        s.sounding = false;
        s.dropCues = false; // closing dropped them
        if (s.stop || (s.jobs.empty() && s.cueJobs.empty() && !s.held)) {
            s.output = Output::closed;
            s.cv.notify_all();
            return; // touches nothing shared from here on
        }
        s.output = Output::opening; // a sound came while the output closed
    }
}

// Makes sure the sound thread runs, with s.m held; false when no sound can play now.
bool ensureRunning(Shared& s) {
    if (s.closed) return false;
    if (s.output != Output::closed) return true;
    if (Clock::now() < s.retryAt) return false;
    // Detached: it runs while the output is open, and once it has set closed it touches nothing
    // but the mutex of this never-destroyed state. A thread left finished and unjoined until
    // the next sound would hold its resources for hours.
    try {
        std::thread(runSoundThread).detach();
    } catch (const std::system_error&) {
        return false;
    }
    s.output = Output::opening;
    return true;
}

bool submit(Job job) {
    Shared& s = shared();
    {
        std::lock_guard lock(s.m);
        if (!ensureRunning(s)) return false;
        s.jobs.push_back(std::move(job));
    }
    s.cv.notify_all();
    return true;
}

// Reads a regular file of at most maxBytes into bytes; false when it is no sound file.
bool readSoundFile(const std::filesystem::path& file, std::size_t maxBytes,
                   std::vector<std::uint8_t>& bytes) {
    // Never waits on a FIFO or a device the user names as the sound file.
    std::string content;
    if (files::readRegular(file.string(), content, files::Links::follow, maxBytes) !=
        files::ReadStatus::ok)
        return false;
    bytes.assign(content.begin(), content.end());
    return true;
}

} // namespace

void beep() {
    submit({Kind::beep, {}});
}

bool play(std::vector<std::uint8_t> bytes) {
    if (bytes.size() > maxSoundFileBytes) return false;
    Kind kind = kindOf(bytes);
    if (kind == Kind::unknown) return false;
    return submit({kind, std::move(bytes)});
}

bool playFile(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    return readSoundFile(file, maxSoundFileBytes, bytes) && play(std::move(bytes));
}

bool isPlaying() {
    Shared& s = shared();
    std::lock_guard lock(s.m);
    return !s.jobs.empty() || s.working || s.sounding;
}

void cueBeep() {
    Shared& s = shared();
    {
        std::lock_guard lock(s.m);
        if (!ensureRunning(s)) return;
        s.held = true;
    }
    s.cv.notify_all();
}

bool cueFile(const std::filesystem::path& file) {
    std::vector<std::uint8_t> bytes;
    if (!readSoundFile(file, maxCuedSoundBytes, bytes)) return false;
    const Kind kind = kindOf(bytes);
    if (kind == Kind::unknown) return false;
    Shared& s = shared();
    {
        std::lock_guard lock(s.m);
        if (!ensureRunning(s)) return false;
        s.held = true;
        s.cueJobs.push_back({kind, std::move(bytes)});
    }
    s.cv.notify_all();
    return true;
}

void uncue() {
    Shared& s = shared();
    {
        std::lock_guard lock(s.m);
        s.cueJobs.clear();
        if (!s.held) return;
        s.held = false;
        s.dropCues = true;
    }
    s.cv.notify_all();
}

bool outputOpen() {
    Shared& s = shared();
    std::lock_guard lock(s.m);
    return s.output == Output::open || s.output == Output::closing;
}

void shutdown() {
    Shared& s = shared();
    std::unique_lock lock(s.m);
    if (s.closed) return;
    s.closed = true;
    s.stop = true;
    s.cv.notify_all();
    // A sound thread still opening the output after that (a sound server that does not answer)
    // is left to end with the process.
    s.cv.wait_for(lock, shutdownPatience, [&] { return s.output == Output::closed; });
}

} // namespace sound
