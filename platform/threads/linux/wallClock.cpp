// The wall-clock wait on Linux: a timerfd on CLOCK_REALTIME armed with an absolute time and
// TFD_TIMER_CANCEL_ON_SET, polled together with an eventfd of the waiting thread. The kernel
// fires the timer when the wall clock reaches the deadline (at the resume, when that happened
// during a suspend) and cancels it whenever the clock is set; the eventfd carries stop requests
// and announced changes.
#include "platform/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

namespace threads {
namespace {

// The descriptors of one thread, made at its first wall-clock wait and closed when it ends.
struct WaitFds {
    int wake = -1;  // eventfd: a stop request or an announced change
    int timer = -1; // timerfd on CLOCK_REALTIME

    WaitFds() {
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        timer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    ~WaitFds() {
        if (wake >= 0) ::close(wake);
        if (timer >= 0) ::close(timer);
    }
    WaitFds(const WaitFds&) = delete;
    WaitFds& operator=(const WaitFds&) = delete;
};

void signal(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drain(int fd) {
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// The eventfds of the threads now in a wall-clock wait. Never destroyed: a thread that is joined
// while the process's statics go away (an exit() from inside a library) still leaves its wait.
struct Waiters {
    std::mutex mutex;
    std::vector<int> fds; // guarded by mutex
};
Waiters& waiters() {
    static Waiters* const list = new Waiters;
    return *list;
}

void wakeWaiters() {
    std::lock_guard lock(waiters().mutex);
    for (int fd : waiters().fds) {
        signal(fd);
    }
}

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The wall clock less the monotonic clock. It moves when the wall clock is stepped and across a
// suspend (the monotonic clock stands still then); NTP's slewing moves it by at most half a
// millisecond a second. A reading that a preemption split is taken again.
std::int64_t wallClockOffset() {
    std::int64_t offset = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        timespec before{}, wall{}, after{};
        ::clock_gettime(CLOCK_MONOTONIC, &before);
        ::clock_gettime(CLOCK_REALTIME, &wall);
        ::clock_gettime(CLOCK_MONOTONIC, &after);
        const std::int64_t b = nanoseconds(before), a = nanoseconds(after);
        offset = nanoseconds(wall) - (b + (a - b) / 2);
        if (a - b < 1'000'000) break;
    }
    return offset;
}

// A move of the offset beyond this between two looks is a step.
constexpr std::int64_t stepTolerance = 100'000'000;
constexpr std::int64_t unknownOffset = INT64_MIN;
std::atomic<std::int64_t> lastOffset{unknownOffset};

// Whether the wall clock moved against the monotonic clock since any thread last looked. Steps
// the kernel announces are seen here too, which costs the other waiters one more look at most.
bool noticeStep() {
    const std::int64_t now = wallClockOffset();
    const std::int64_t before = lastOffset.exchange(now);
    if (before == unknownOffset) return false;
    const std::int64_t moved = now > before ? now - before : before - now;
    if (moved <= stepTolerance) return false;
    wakeWaiters();
    return true;
}

struct Registration {
    explicit Registration(int fd) : fd(fd) {
        std::lock_guard lock(waiters().mutex);
        waiters().fds.push_back(fd);
    }
    ~Registration() {
        {
            std::lock_guard lock(waiters().mutex);
            auto& fds = waiters().fds;
            fds.erase(std::find(fds.begin(), fds.end(), fd));
        }
        drain(fd); // what arrived for this wait stays with it
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    int fd;
};

// Without descriptors (the process ran out of them) the wait falls back on the steady clock,
// still bounded by the time left, and cannot see steps.
WallClockWait steadyFallback(std::chrono::system_clock::time_point deadline,
                             std::stop_token alsoEndOn) {
    const auto left = deadline - std::chrono::system_clock::now();
    if (!sleepUntil(std::chrono::steady_clock::now() + left, std::move(alsoEndOn))) {
        return WallClockWait::Interrupted;
    }
    return WallClockWait::Reached;
}

} // namespace

WallClockWait sleepUntilWallClock(std::chrono::system_clock::time_point deadline,
                                  std::stop_token alsoEndOn) {
    thread_local WaitFds fds;
    if (fds.wake < 0 || fds.timer < 0) return steadyFallback(deadline, std::move(alsoEndOn));

    const std::stop_token token = currentStopToken();
    const Registration registered(fds.wake);
    const int wake = fds.wake;
    // Made after the registration: a stop that comes now still finds the eventfd to signal.
    std::stop_callback onStop(token, [wake] { signal(wake); });
    std::stop_callback onAlsoEnd(alsoEndOn, [wake] { signal(wake); });
    const auto interrupted = [&] { return token.stop_requested() || alsoEndOn.stop_requested(); };
    if (interrupted()) return WallClockWait::Interrupted;
    // The caller read the clock just before; a step since then would aim this wait wrong.
    if (noticeStep()) return WallClockWait::ClockChanged;

    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    if (when.it_value.tv_sec <= 0 && when.it_value.tv_nsec == 0) {
        when.it_value.tv_nsec = 1; // zero would disarm the timer
    }
    if (::timerfd_settime(fds.timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) !=
        0) {
        return steadyFallback(deadline, alsoEndOn);
    }

    pollfd polled[2] = {{fds.timer, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return steadyFallback(deadline, alsoEndOn);
        }
        if (interrupted()) return WallClockWait::Interrupted;
        if (polled[1].revents != 0) return WallClockWait::ClockChanged;
        if (polled[0].revents != 0) {
            std::uint64_t expirations = 0;
            const ssize_t got = ::read(fds.timer, &expirations, sizeof expirations);
            if (got < 0 && errno == ECANCELED) {
                noticeStep();
                return WallClockWait::ClockChanged;
            }
            if (got < 0 && errno == EAGAIN) continue;
            // Across a suspend the offset moved; the waits of other threads look again.
            noticeStep();
            return WallClockWait::Reached;
        }
    }
}

void announceWallClockChange() {
    wakeWaiters();
}

} // namespace threads
