// Sound output: the alert beep and playback of sound files held in memory.
//
// The audio output is opened when a sound asks for it and closed again as soon as nothing plays
// and nothing is cued, so that an idle program holds no audio device and costs no wake-ups.
// Opening it takes tens of milliseconds (the libraries are loaded the first time), so sounds
// that are to start at a known moment are cued a few seconds ahead: the output is opened and
// the sound decoded then, and the call at the moment only starts it. No call waits for the
// output to open or for a sound to play. Without a usable output every call is a silent no-op;
// the output is tried again at most once a minute, the libraries never again once they were
// found missing. Every function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sound {

// Files larger than this are not played: a sound file the user names is read whole into memory.
inline constexpr std::size_t maxSoundFileBytes = 64u * 1024u * 1024u;

// Where a playback holds its file's bytes until it ends (Windows), the playbacks that sound at
// once hold at most this many together, and a sound that would go beyond plays nothing: a
// long file named as the sound starts a new playback at every alert while the last ones still
// sound, in a 32-bit process. Room for two of the largest files and the small ones.
inline constexpr std::size_t maxHeldSoundBytes = 2 * maxSoundFileBytes + 32u * 1024u * 1024u;

// The output format: signed 16-bit samples, interleaved stereo, 44,100 frames per second.
inline constexpr int outputRate = 44100;
inline constexpr int outputChannels = 2;

// A short tone of our own (880 Hz, 150 ms) that is really heard through the audio output.
// Returns at once.
void beep();

// Plays the bytes once, on their own, without waiting: RIFF WAVE, MIDI and whatever else the
// audio library reads (OGG, MP3, FLAC, AIFF, VOC). Any number of playbacks may overlap.
// Returns false when nothing will play: no audio output (as far as is known: a first call that
// opens it is answered before the output has opened), after shutdown(), data larger than
// maxSoundFileBytes (or than maxHeldSoundBytes allows) or of no known sound format. Data that
// looks like a sound but turns out to be broken, and a MIDI file the rule of midiLength.h
// refuses, play nothing, silently (where the data is read later, after a true).
bool play(std::vector<std::uint8_t> bytes);

// Reads the whole file (up to maxSoundFileBytes) and plays it. A missing, unreadable, too large
// or unknown file plays nothing, says nothing and returns false.
bool playFile(const std::filesystem::path& file);

// Whether a playback is waiting to start or still sounding.
bool isPlaying();

// ---- sounds expected at a known moment -----------------------------------------------------

// A sound file larger than this is not cued: it is read and decoded when it is played.
inline constexpr std::size_t maxCuedSoundBytes = 8u * 1024u * 1024u;

// Readies the beep for a beep() within seconds: the audio output is opened now, in the
// background, and kept open until uncue(). Returns at once.
void cueBeep();

// Reads the file now and readies it as cueBeep() does, decoded, so that a playFile() or play()
// of the same bytes starts it without decoding it again. One cue serves one playback. False,
// and nothing cued, when the file would play nothing or is larger than maxCuedSoundBytes.
bool cueFile(const std::filesystem::path& file);

// No cued sound is expected any more: the cues are dropped, and the output closes as soon as
// nothing plays.
void uncue();

// Whether an audio device of the system is held open now (for a sound, a cue, or while it is
// being closed).
bool outputOpen();

// Stops every playback, frees everything and closes the audio output; called once at the end
// of the process. Safe when audio was never opened; every call afterwards does nothing.
void shutdown();

} // namespace sound
