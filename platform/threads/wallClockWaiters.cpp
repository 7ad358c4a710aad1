#include "platform/threads/wallClockWaiters.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <vector>

namespace threads::wallclock {
namespace {

// The wakers of the threads now in a wall-clock wait. Never destroyed: a thread that is joined
// while the process's statics go away (an exit() from inside a library) still leaves its wait.
struct Waiters {
    std::mutex mutex;
    std::vector<Waker> wakers; // guarded by mutex
};
Waiters& waiters() {
    static Waiters* const list = new Waiters;
    return *list;
}

std::int64_t nanoseconds(auto timePoint) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(timePoint.time_since_epoch())
        .count();
}

// The wall clock less the steady clock. It moves when the wall clock is stepped and across a
// suspend (the steady clock stands still then); NTP's slewing moves it by at most half a
// millisecond a second. A reading that a preemption split is taken again.
std::int64_t wallClockOffset() {
    std::int64_t offset = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::int64_t b = nanoseconds(std::chrono::steady_clock::now());
        const std::int64_t wall = nanoseconds(wallClockNow());
        const std::int64_t a = nanoseconds(std::chrono::steady_clock::now());
        offset = wall - (b + (a - b) / 2);
        if (a - b < 1'000'000) break;
    }
    return offset;
}

// A move of the offset beyond this between two looks is a step.
constexpr std::int64_t stepTolerance = 100'000'000;
constexpr std::int64_t unknownOffset = INT64_MIN;
std::atomic<std::int64_t> lastOffset{unknownOffset};

} // namespace

void wakeWaiters() {
    std::lock_guard lock(waiters().mutex);
    for (const Waker waker : waiters().wakers) {
        signal(waker);
    }
}

bool noticeStep() {
    const std::int64_t now = wallClockOffset();
    const std::int64_t before = lastOffset.exchange(now);
    if (before == unknownOffset) return false;
    const std::int64_t moved = now > before ? now - before : before - now;
    if (moved <= stepTolerance) return false;
    wakeWaiters();
    return true;
}

WallClockWait steadyWait(std::chrono::system_clock::time_point deadline,
                         std::stop_token alsoEndOn) {
    const auto left = deadline - wallClockNow();
    if (!sleepUntil(std::chrono::steady_clock::now() + left, std::move(alsoEndOn))) {
        return WallClockWait::Interrupted;
    }
    return WallClockWait::Reached;
}

Registration::Registration(Waker waker) : waker_(waker) {
    std::lock_guard lock(waiters().mutex);
    waiters().wakers.push_back(waker);
}

Registration::~Registration() {
    std::lock_guard lock(waiters().mutex);
    auto& wakers = waiters().wakers;
    wakers.erase(std::find(wakers.begin(), wakers.end(), waker_));
}

} // namespace threads::wallclock

namespace threads {

std::chrono::system_clock::time_point wallClockNow() {
    return std::chrono::system_clock::now() + wallClockShift();
}

void announceWallClockChange() {
    wallclock::wakeWaiters();
}

} // namespace threads
