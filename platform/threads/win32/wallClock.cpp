// The wall-clock wait on Windows. A wait with at most a little more than a second left (the
// tickers' waits, every second) sleeps on a condition variable of the waiting thread with a
// relative time-out and reads the wall clock again when it ends: the sleep stays inside the
// process, where a wait on a kernel object is a trip to the system (under Wine, several round
// trips to its server each time). A step of the clock in that time is noticed when the sleep
// ends. A longer wait sleeps on a waitable timer set to an absolute due time, which is a
// reading of the system time and so follows every change of it: set forward past the deadline,
// it fires at once; set back, it fires when the clock reads the deadline again. Both sleeps end
// on the thread's wake-up: a stop request, an announced change, or a step another thread's
// wait has noticed.
#include "platform/threads/threads.h"
#include "platform/threads/wallClockWaiters.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <windows.h>

namespace threads {
namespace {

using std::chrono::system_clock;

// A wait with no more than this left sleeps on the condition variable.
constexpr auto shortWait = std::chrono::milliseconds(1500);

struct SignalWaker {
    wallclock::Waker waker;
    void operator()() const { wallclock::signal(waker); }
};

// The wake-up of one thread, made at its first wall-clock wait and freed by releaseThreadWait()
// when it ends. `woken` is what a signal leaves; the event carries it to a wait on the timer.
struct ThreadWait {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    bool woken = false;     // guarded by lock
    bool onTimer = false;   // guarded by lock: a wait on the timer is under way
    HANDLE event = nullptr; // auto-reset event, set by a signal during a wait on the timer
    HANDLE timer = nullptr; // synchronisation timer, made at the first long wait
    // Registered once for the thread's life, not at every wait: each registration makes and
    // frees two semaphores of the system (the C++ library's, on Windows).
    std::optional<std::stop_callback<SignalWaker>> onStop;
};
thread_local ThreadWait* threadWait = nullptr;

wallclock::Waker wakerOf(ThreadWait* wait) {
    return reinterpret_cast<wallclock::Waker>(wait);
}

ThreadWait& ownWait() {
    if (!threadWait) {
        threadWait = new ThreadWait;
        const std::stop_token token = currentStopToken();
        if (token.stop_possible())
            threadWait->onStop.emplace(token, SignalWaker{wakerOf(threadWait)});
    }
    return *threadWait;
}

// Takes back what a signal left when a wait ends, after the wait has left the list: what
// arrived for this wait stays with it.
struct ForgetAfter {
    ThreadWait& wait;
    ~ForgetAfter() {
        AcquireSRWLockExclusive(&wait.lock);
        wait.woken = false;
        ReleaseSRWLockExclusive(&wait.lock);
    }
};

// The deadline as a system time in 100 ns units since 1601, which SetWaitableTimer takes as an
// absolute due time when it is positive.
LARGE_INTEGER dueTime(system_clock::time_point deadline) {
    constexpr std::int64_t from1601To1970 = 116'444'736'000'000'000;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Rounded up: the timer must not fire before the wall clock reads the deadline.
    const std::int64_t ticks = std::chrono::ceil<Ticks>(deadline.time_since_epoch()).count();
    LARGE_INTEGER due;
    due.QuadPart = ticks + from1601To1970;
    if (due.QuadPart <= 0) due.QuadPart = 1; // long past: fires at once
    return due;
}

enum class Slept { Signalled, TimedOut, Failed };

// Sleeps on the condition variable for the time left until the deadline, or until a signal.
Slept sleepShort(ThreadWait& wait, system_clock::time_point deadline) {
    AcquireSRWLockExclusive(&wait.lock);
    Slept slept = Slept::TimedOut;
    while (!wait.woken) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - wallClockNow());
        if (left.count() <= 0) break;
        if (!SleepConditionVariableSRW(&wait.changed, &wait.lock, static_cast<DWORD>(left.count()),
                                       0) &&
            GetLastError() != ERROR_TIMEOUT) {
            slept = Slept::Failed;
            break;
        }
    }
    if (wait.woken) slept = Slept::Signalled;
    ReleaseSRWLockExclusive(&wait.lock);
    return slept;
}

// Sleeps on the waitable timer until the wall clock reads the deadline, or until a signal.
Slept sleepOnTimer(ThreadWait& wait, system_clock::time_point deadline) {
    if (!wait.event) wait.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wait.timer) wait.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!wait.event || !wait.timer) return Slept::Failed;
    AcquireSRWLockExclusive(&wait.lock);
    const bool woken = wait.woken;
    wait.onTimer = !woken;
    ReleaseSRWLockExclusive(&wait.lock);
    if (woken) return Slept::Signalled;

    // The timer counts in the system's time, which is the program's less the shift.
    const LARGE_INTEGER due = dueTime(deadline - wallClockShift());
    DWORD result = WAIT_FAILED;
    if (SetWaitableTimer(wait.timer, &due, 0, nullptr, nullptr, FALSE)) {
        const HANDLE waitOn[2] = {wait.timer, wait.event};
        result = WaitForMultipleObjects(2, waitOn, FALSE, INFINITE);
        CancelWaitableTimer(wait.timer);
    }
    AcquireSRWLockExclusive(&wait.lock);
    wait.onTimer = false;
    const bool signalled = wait.woken;
    ReleaseSRWLockExclusive(&wait.lock);
    if (signalled) {
        ResetEvent(wait.event); // a signal that came as the timer fired
        return Slept::Signalled;
    }
    return result == WAIT_OBJECT_0 ? Slept::TimedOut : Slept::Failed;
}

} // namespace

void wallclock::signal(wallclock::Waker waker) {
    ThreadWait& wait = *reinterpret_cast<ThreadWait*>(waker);
    AcquireSRWLockExclusive(&wait.lock);
    wait.woken = true;
    const bool onTimer = wait.onTimer;
    ReleaseSRWLockExclusive(&wait.lock);
    WakeAllConditionVariable(&wait.changed);
    if (onTimer) SetEvent(wait.event);
}

void wallclock::releaseThreadWait() {
    if (!threadWait) return;
    threadWait->onStop.reset(); // waits for a stop callback that is running now
    if (threadWait->event) CloseHandle(threadWait->event);
    if (threadWait->timer) CloseHandle(threadWait->timer);
    delete threadWait;
    threadWait = nullptr;
}

WallClockWait sleepUntilWallClock(system_clock::time_point deadline, std::stop_token alsoEndOn) {
    ThreadWait& wait = ownWait();
    const std::stop_token token = currentStopToken();
    const ForgetAfter forgetAfter{wait};
    const wallclock::Waker waker = wakerOf(&wait);
    const wallclock::Registration registered(waker);
    // Made after the registration: a stop that comes now still finds the wake-up to signal.
    std::optional<std::stop_callback<SignalWaker>> onAlsoEnd;
    if (alsoEndOn.stop_possible()) onAlsoEnd.emplace(alsoEndOn, SignalWaker{waker});
    const auto interrupted = [&] { return token.stop_requested() || alsoEndOn.stop_requested(); };
    if (interrupted()) return WallClockWait::Interrupted;
    // The caller read the clock just before; a step since then would aim this wait wrong.
    if (wallclock::noticeStep()) return WallClockWait::ClockChanged;

    for (;;) {
        const Slept slept = deadline - wallClockNow() <= shortWait ? sleepShort(wait, deadline)
                                                                   : sleepOnTimer(wait, deadline);
        if (interrupted()) return WallClockWait::Interrupted;
        if (slept == Slept::Signalled) return WallClockWait::ClockChanged;
        if (slept == Slept::Failed) return wallclock::steadyWait(deadline, alsoEndOn);
        // Across a suspend or a step the offset moved; the waits of other threads look again.
        // A step back while the sleep was short leaves the deadline ahead: look again then.
        const bool stepped = wallclock::noticeStep();
        if (wallClockNow() >= deadline) return WallClockWait::Reached;
        if (stepped) return WallClockWait::ClockChanged;
        // The timer's clock ticks more finely than the one the program reads on some systems:
        // the wait ends only once that one reads the deadline too.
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
