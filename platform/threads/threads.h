// Background threads that can be asked to stop: every blocking wait of the program honours the
// stop token of the thread it runs on, so a stop request ends the wait at once.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <stop_token>
#include <thread>

namespace threads {

// Starts body on a new std::jthread. While body runs, currentStopToken() on that thread is the
// jthread's own token.
std::jthread start(std::function<void()> body);

// Asks the thread to stop and waits until it has ended. Meanwhile the calling thread still
// answers what other threads send to its windows and waits for (nothing else: no input, no
// posted work), so a thread that is inside such a call while it winds down can end.
void stopAndJoin(std::jthread& thread);

// The stop token of the calling thread: the one of a thread made by start(), else a token
// that is never stopped.
std::stop_token currentStopToken();

// Whether the calling thread has been asked to stop.
bool stopRequested();

// Sleeps until the deadline, until the calling thread is asked to stop, or until alsoEndOn is
// stopped. Returns false when one of the two tokens ended it.
bool sleepUntil(std::chrono::steady_clock::time_point deadline, std::stop_token alsoEndOn = {});

// The wall clock as the program reads it: the system's time plus wallClockShift().
std::chrono::system_clock::time_point wallClockNow();

// How far the program's wall clock is ahead of the system's: nothing in the program itself
// (platform/threads/wallClockShift.cpp). A test build of the program links a definition of its
// own in place of that one, so that a test can set and step the clock of the program alone.
// Wall-clock waits aim at wallClockNow().
std::chrono::system_clock::duration wallClockShift();

// How a wait on the wall clock ended.
enum class WallClockWait {
    Reached,      // the wall clock reads the deadline or later
    ClockChanged, // the wall clock was set, stepped or resumed from a suspend; look again
    Interrupted,  // the calling thread was asked to stop, or alsoEndOn was stopped
};

// Sleeps until the wall clock (std::chrono::system_clock) reads the deadline. The wait aims at
// the wall clock itself, not at an estimate on another clock: one that spans a suspend ends at
// the resume when its deadline has passed meanwhile. It ends at once with ClockChanged when the
// wall clock is set or stepped either way, when it resumes from a suspend, or when
// announceWallClockChange() is called; a step the system does not announce (a library that
// shifts the process's clock) is noticed at the next wall-clock wait of any thread, and ends the
// others then. It ends at once with Interrupted when the calling thread is asked to stop or
// alsoEndOn is stopped.
WallClockWait sleepUntilWallClock(std::chrono::system_clock::time_point deadline,
                                  std::stop_token alsoEndOn = {});

// Ends every wall-clock wait of the process with ClockChanged, as a step of the clock does: for
// changes the system does not announce itself, such as a new local time zone.
void announceWallClockChange();

// The local wall-clock fields of a moment, and the local time zone's offset from UTC then (in
// seconds, east positive), by the zone rules read at the last reloadTimeZone().
struct LocalFields {
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..60 (60 only on a leap second)
    long utcOffset = 0;
};
// False when the moment cannot be read as local time.
bool localFields(std::time_t moment, LocalFields& fields);

// Reads the local time zone's rules again, so that a new zone shows in localFields().
void reloadTimeZone();

} // namespace threads
