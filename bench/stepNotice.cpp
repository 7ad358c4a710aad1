// Step to notice: how long after a step of the clock the reminder loop makes its pass on the new
// time, while it sleeps towards a due second a minute away. Two clocks: the manual clock of the
// tests, stepped with set(); and the system clock, whose waits are woken the way the kernel's
// notice of a set clock wakes them (the wait's poll returns), here through
// threads::announceWallClockChange(), since stepping the machine's own clock would disturb every
// other program on it.
//
//   bench_step_notice [steps]     (default 200 steps on each clock)
#include "tests/support/manualClock.h"
#include "workers/reminderLoop.h"

#include "platform/encoding/gbk.h"
#include "platform/threads/threads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

struct Passes {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    steady::time_point last;

    void note() {
        std::lock_guard lock(m);
        ++count;
        last = steady::now();
        cv.notify_all();
    }
    // Waits for the pass after the count-th; its time.
    steady::time_point after(int seen) {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, 10s, [&] { return count > seen; })) {
            std::fputs("the loop made no pass after the step\n", stderr);
            std::exit(1);
        }
        return last;
    }
    int seen() {
        std::lock_guard lock(m);
        return count;
    }
};

void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s median %.3f ms, p95 %.3f ms, max %.3f ms (%zu steps)\n", what,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), ms.size());
}

// A loop with 巳 selected; its advance is chosen so that nothing falls due during the run.
std::vector<double> run(workers::Clock& clock, int steps, auto step, auto waitAsleep) {
    workers::SharedSelection selection;
    selection.store(std::make_shared<const std::string>(encoding::toGbk("巳*")));
    workers::InputsChanged changes(clock);
    Passes passes;
    workers::ReminderInputs inputs;
    inputs.selection = &selection;
    inputs.changes = &changes;
    const char* const names[] = {"辰", "巳", "午", "未", "申", "酉",
                                 "戌", "亥", "子", "丑", "寅", "卯"};
    for (int k = 0; k < core::periodCount; ++k) {
        inputs.periodNames[k] = encoding::toGbk(names[k]);
    }
    const workers::LocalTime now = clock.localTime(clock.now());
    // Due 30 s ahead of now, so that the loop sleeps and no step reaches it.
    const int dueOfHour = (now.minute * 60 + now.second + 30) % 3600;
    const int advance = ((300 - dueOfHour) % 3600 + 3600) % 3600;
    inputs.advanceText = [&passes, advance](int) {
        passes.note();
        return std::to_string(advance);
    };
    inputs.deliver = [](int) {};
    inputs.clock = &clock;
    std::jthread loop = workers::startReminderLoop(inputs);
    std::vector<double> delays;
    for (int i = 0; i < steps; ++i) {
        waitAsleep();
        const int seen = passes.seen();
        const steady::time_point stepped = steady::now();
        step(i);
        const steady::time_point noticed = passes.after(seen);
        delays.push_back(std::chrono::duration<double, std::milli>(noticed - stepped).count());
    }
    loop.request_stop();
    loop.join();
    return delays;
}

} // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    testsupport::ManualClock manual(testsupport::ManualClock::at(10, 0, 0));
    report("manual clock, steps of ±2 s",
           run(
               manual, steps, [&](int i) { manual.set(manual.now() + (i % 2 ? -2s : 2s)); },
               [&] { manual.waitForSleepers(); }));

    report("system clock, a set clock announced",
           run(
               workers::systemClock(), steps, [](int) { threads::announceWallClockChange(); },
               [] { std::this_thread::sleep_for(20ms); }));
    return 0;
}
