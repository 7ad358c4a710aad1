// The wall-clock wait on Windows: a waitable timer set to an absolute due time, waited on
// together with an event of the waiting thread. An absolute due time is a reading of the system
// time, so the timer follows every change of it: set forward past the deadline, it fires at
// once; set back, it fires when the clock reads the deadline again. The event carries stop
// requests, announced changes and the steps another thread's wait has noticed. A wait that must
// keep a window's messages flowing would use MsgWaitForMultipleObjects instead; none does yet.
#include "platform/threads/threads.h"
#include "platform/threads/wallClockWaiters.h"

#include <cstdint>
#include <ctime>
#include <windows.h>

namespace threads {
namespace {

// The handles of one thread, made at its first wall-clock wait and closed by
// releaseThreadWait() when it ends.
struct WaitHandles {
    bool made = false;
    HANDLE wake = nullptr;  // auto-reset event: a stop request or a change
    HANDLE timer = nullptr; // synchronisation timer: reset by the wait it ends
};
thread_local WaitHandles threadHandles;

WaitHandles& waitHandles() {
    if (!threadHandles.made) {
        threadHandles.made = true;
        threadHandles.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        threadHandles.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return threadHandles;
}

// Leaves the event unsignalled when a wait ends, after the wait has left the list: what
// arrived for this wait stays with it.
struct ResetAfter {
    HANDLE event;
    ~ResetAfter() { ResetEvent(event); }
};

// The deadline as a system time in 100 ns units since 1601, which SetWaitableTimer takes as an
// absolute due time when it is positive.
LARGE_INTEGER dueTime(std::chrono::system_clock::time_point deadline) {
    constexpr std::int64_t from1601To1970 = 116'444'736'000'000'000;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Rounded up: the timer must not fire before the wall clock reads the deadline.
    const std::int64_t ticks = std::chrono::ceil<Ticks>(deadline.time_since_epoch()).count();
    LARGE_INTEGER due;
    due.QuadPart = ticks + from1601To1970;
    if (due.QuadPart <= 0) due.QuadPart = 1; // long past: fires at once
    return due;
}

} // namespace

void wallclock::signal(wallclock::Waker waker) {
    SetEvent(reinterpret_cast<HANDLE>(waker));
}

void wallclock::releaseThreadWait() {
    if (threadHandles.wake) CloseHandle(threadHandles.wake);
    if (threadHandles.timer) CloseHandle(threadHandles.timer);
    threadHandles = {};
}

WallClockWait sleepUntilWallClock(std::chrono::system_clock::time_point deadline,
                                  std::stop_token alsoEndOn) {
    const WaitHandles& handles = waitHandles();
    if (!handles.wake || !handles.timer) return wallclock::steadyWait(deadline, alsoEndOn);

    const std::stop_token token = currentStopToken();
    const ResetAfter resetAfter{handles.wake};
    const wallclock::Waker waker = reinterpret_cast<wallclock::Waker>(handles.wake);
    const wallclock::Registration registered(waker);
    // Made after the registration: a stop that comes now still finds the event to set.
    std::stop_callback onStop(token, [waker] { wallclock::signal(waker); });
    std::stop_callback onAlsoEnd(alsoEndOn, [waker] { wallclock::signal(waker); });
    const auto interrupted = [&] { return token.stop_requested() || alsoEndOn.stop_requested(); };
    if (interrupted()) return WallClockWait::Interrupted;
    // The caller read the clock just before; a step since then would aim this wait wrong.
    if (wallclock::noticeStep()) return WallClockWait::ClockChanged;

    // The timer counts in the system's time, which is the program's less the shift.
    const LARGE_INTEGER due = dueTime(deadline - wallClockShift());
    const HANDLE waitOn[2] = {handles.timer, handles.wake};
    for (;;) {
        if (!SetWaitableTimer(handles.timer, &due, 0, nullptr, nullptr, FALSE)) {
            return wallclock::steadyWait(deadline, alsoEndOn);
        }
        const DWORD woken = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
        CancelWaitableTimer(handles.timer);
        if (interrupted()) return WallClockWait::Interrupted;
        if (woken == WAIT_OBJECT_0 + 1) return WallClockWait::ClockChanged;
        if (woken != WAIT_OBJECT_0) return wallclock::steadyWait(deadline, alsoEndOn);
        // The timer's clock ticks more finely than the one the program reads on some systems:
        // the wait ends only once that one reads the deadline too.
        if (wallClockNow() >= deadline) {
            // Across a suspend or a step the offset moved; the waits of other threads look
            // again.
            wallclock::noticeStep();
            return WallClockWait::Reached;
        }
    }
}

bool localFields(std::time_t moment, LocalFields& fields) {
    std::tm t{};
    if (localtime_s(&t, &moment) != 0) return false;
    // The local fields read as if they were UTC, less the moment: the zone's offset then.
    std::tm asUtc = t;
    const std::time_t shifted = _mkgmtime(&asUtc);
    fields = {t.tm_hour, t.tm_min, t.tm_sec,
              shifted == -1 ? 0L : static_cast<long>(shifted - moment)};
    return true;
}

// The C runtime reads TZ, or the system's zone, again at each _tzset().
void reloadTimeZone() {
    _tzset();
}

} // namespace threads
