// The wall-clock wait: how each of its ends comes about, on the system's own clock.
#include "platform/threads/threads.h"

#include "tests/workers/workerWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(WallClockWait, EndsAtTheDeadlineOnAStopOrAnAnnouncedChange) {
    using threads::WallClockWait;
    const auto now = std::chrono::system_clock::now;
    // Reached: not before the deadline.
    const auto deadline = now() + 30ms;
    EXPECT_EQ(threads::sleepUntilWallClock(deadline), WallClockWait::Reached);
    EXPECT_GE(now(), deadline);
    EXPECT_EQ(threads::sleepUntilWallClock(now() - 1h), WallClockWait::Reached);

    struct Case {
        const char* what;
        std::function<void(std::jthread&, std::stop_source&)> end;
        WallClockWait expected;
    };
    const Case cases[] = {
        {"a stop request", [](std::jthread& t, std::stop_source&) { t.request_stop(); },
         WallClockWait::Interrupted},
        {"alsoEndOn stopped", [](std::jthread&, std::stop_source& s) { s.request_stop(); },
         WallClockWait::Interrupted},
        {"a change announced",
         [](std::jthread&, std::stop_source&) { threads::announceWallClockChange(); },
         WallClockWait::ClockChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::stop_source also;
        std::atomic<bool> waiting{false};
        std::atomic<int> result{-1};
        std::jthread waiter = threads::start([&] {
            waiting = true;
            result = static_cast<int>(threads::sleepUntilWallClock(now() + 24h, also.get_token()));
        });
        // Ended again and again until it has ended: the end may come before the wait began.
        while (result.load() < 0) {
            if (waiting) c.end(waiter, also);
            std::this_thread::sleep_for(10ms);
        }
        workertest::joinOrAbort(waiter);
        EXPECT_EQ(result.load(), static_cast<int>(c.expected));
    }
}

} // namespace
