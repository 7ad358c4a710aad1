// The wall-clock wait: how each of its ends comes about, on the system's own clock.
#include "platform/threads/threads.h"

#include "tests/workers/workerWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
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
    // A long wait and one with about a second left, as the tickers make (a backend may sleep
    // differently for the two).
    for (const std::chrono::milliseconds lead : {std::chrono::milliseconds(24h), 1200ms})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(lead.count());
            std::stop_source also;
            std::atomic<bool> waiting{false};
            std::atomic<int> result{-1};
            std::atomic<bool> early{false};
            std::jthread waiter = threads::start([&] {
                waiting = true;
                const auto deadline = now() + lead;
                const WallClockWait ended =
                    threads::sleepUntilWallClock(deadline, also.get_token());
                early = now() < deadline;
                result = static_cast<int>(ended);
            });
            // Ended again and again until it has ended: the end may come before the wait began.
            while (result.load() < 0) {
                if (waiting) c.end(waiter, also);
                std::this_thread::sleep_for(10ms);
            }
            workertest::joinOrAbort(waiter);
            EXPECT_EQ(result.load(), static_cast<int>(c.expected));
            // At the end, not at the deadline: a wait that looks at its ends only when its time
            // is up would give the same result a second late.
            EXPECT_TRUE(early.load());
        }
}

TEST(Waits, EndRoundAfterRoundWhenAnotherThreadStopsThem) {
    // The stop wakes the waiter while the stopping thread is still inside the stop's callback:
    // the waiter leaves its wait (and the callback) at once all the same. A wake-up lost there
    // hung about one stop in a few hundred on a busy machine; one waiter takes many rounds.
    using threads::WallClockWait;
    struct Case {
        const char* what;
        std::function<bool(std::stop_token also)> wait; // true: ended by the stop
    };
    const Case cases[] = {
        {"wall clock",
         [](std::stop_token also) {
             return threads::sleepUntilWallClock(std::chrono::system_clock::now() + 24h, also) ==
                    WallClockWait::Interrupted;
         }},
        {"wall clock, a second left",
         [](std::stop_token also) {
             // Ended by the stop, not by the time-out that would also see it.
             const auto deadline = std::chrono::system_clock::now() + 1200ms;
             return threads::sleepUntilWallClock(deadline, also) == WallClockWait::Interrupted &&
                    std::chrono::system_clock::now() < deadline;
         }},
        {"steady clock",
         [](std::stop_token also) {
             return !threads::sleepUntil(std::chrono::steady_clock::now() + 24h, also);
         }},
    };
#ifdef _WIN32
    constexpr int rounds = 1000; // where the lost wake-up was found
#else
    constexpr int rounds = 200;
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::stop_source current; // written before published, read after
        std::atomic<int> published{-1}, waiting{-1}, done{-1};
        std::atomic<int> notStopped{0};
        std::jthread waiter = threads::start([&] {
            // A round the stop did not end ends the test: each would take the whole wait.
            for (int round = 0; round < rounds && notStopped.load() == 0; ++round) {
                while (published.load() < round)
                    std::this_thread::yield();
                const std::stop_token also = current.get_token();
                waiting = round;
                if (!c.wait(also)) ++notStopped;
                done = round;
            }
        });
        for (int round = 0; round < rounds; ++round) {
            current = std::stop_source();
            published = round;
            while (waiting.load() < round)
                std::this_thread::yield();
            // Most often the waiter is asleep by then, and the stop's callback runs here.
            std::this_thread::sleep_for(1ms);
            current.request_stop();
            const auto limit = std::chrono::steady_clock::now() + 20s;
            while (done.load() < round) {
                if (std::chrono::steady_clock::now() > limit) {
                    // The waiter cannot be joined: end the whole program rather than hang it.
                    std::fprintf(stderr, "%s: round %d never ended\n", c.what, round);
                    std::abort();
                }
                std::this_thread::yield();
            }
            if (notStopped.load() > 0) break;
        }
        workertest::joinOrAbort(waiter);
        EXPECT_EQ(notStopped.load(), 0);
    }
}

} // namespace
