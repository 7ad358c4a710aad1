// The wall-clock wait on Linux: a timerfd on CLOCK_REALTIME armed with an absolute time and
// TFD_TIMER_CANCEL_ON_SET, polled together with an eventfd of the waiting thread. The kernel
// fires the timer when the wall clock reaches the deadline (at the resume, when that happened
// during a suspend) and cancels it whenever the clock is set; the eventfd carries stop requests
// and announced changes.
#include "platform/threads/threads.h"
#include "platform/threads/wallClockWaiters.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace threads {
namespace {

// The descriptors of one thread, made at its first wall-clock wait and closed by
// releaseThreadWait() when it ends.
struct WaitFds {
    bool made = false;
    int wake = -1;  // eventfd: a stop request or an announced change
    int timer = -1; // timerfd on CLOCK_REALTIME
};
thread_local WaitFds threadFds;

WaitFds& waitFds() {
    if (!threadFds.made) {
        threadFds.made = true;
        threadFds.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        threadFds.timer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    return threadFds;
}

void drain(int fd) {
    std::uint64_t count;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// Drains the eventfd when a wait ends, after the wait has left the list: what arrived for
// this wait stays with it.
struct DrainAfter {
    int fd;
    ~DrainAfter() { drain(fd); }
};

} // namespace

void wallclock::signal(wallclock::Waker waker) {
    const std::uint64_t one = 1;
    while (::write(static_cast<int>(waker), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void wallclock::releaseThreadWait() {
    if (threadFds.wake >= 0) ::close(threadFds.wake);
    if (threadFds.timer >= 0) ::close(threadFds.timer);
    threadFds = {};
}

WallClockWait sleepUntilWallClock(std::chrono::system_clock::time_point deadline,
                                  std::stop_token alsoEndOn) {
    const WaitFds& fds = waitFds();
    if (fds.wake < 0 || fds.timer < 0) return wallclock::steadyWait(deadline, std::move(alsoEndOn));

    const std::stop_token token = currentStopToken();
    const DrainAfter drainAfter{fds.wake};
    const wallclock::Registration registered(fds.wake);
    const int wake = fds.wake;
    // Made after the registration: a stop that comes now still finds the eventfd to signal.
    std::stop_callback onStop(token, [wake] { wallclock::signal(wake); });
    std::stop_callback onAlsoEnd(alsoEndOn, [wake] { wallclock::signal(wake); });
    const auto interrupted = [&] { return token.stop_requested() || alsoEndOn.stop_requested(); };
    if (interrupted()) return WallClockWait::Interrupted;
    // The caller read the clock just before; a step since then would aim this wait wrong.
    if (wallclock::noticeStep()) return WallClockWait::ClockChanged;

    // The timer counts in the system's time, which is the program's less the shift.
    const auto since = (deadline - wallClockShift()).time_since_epoch();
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
        return wallclock::steadyWait(deadline, alsoEndOn);
    }

    pollfd polled[2] = {{fds.timer, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        if (::poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return wallclock::steadyWait(deadline, alsoEndOn);
        }
        if (interrupted()) return WallClockWait::Interrupted;
        if (polled[1].revents != 0) return WallClockWait::ClockChanged;
        if (polled[0].revents != 0) {
            std::uint64_t expirations = 0;
            const ssize_t got = ::read(fds.timer, &expirations, sizeof expirations);
            if (got < 0 && errno == ECANCELED) {
                wallclock::noticeStep();
                return WallClockWait::ClockChanged;
            }
            if (got < 0 && errno == EAGAIN) continue;
            // Across a suspend the offset moved; the waits of other threads look again.
            wallclock::noticeStep();
            return WallClockWait::Reached;
        }
    }
}

bool localFields(std::time_t moment, LocalFields& fields) {
    std::tm t{};
    if (::localtime_r(&moment, &t) == nullptr) return false;
    fields = {t.tm_hour, t.tm_min, t.tm_sec, t.tm_gmtoff};
    return true;
}

// glibc looks at the zone again (TZ, or /etc/localtime when TZ is unset) at each tzset().
void reloadTimeZone() {
    ::tzset();
}

} // namespace threads
