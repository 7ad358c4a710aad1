// Alert onset: how long after the start of its due second the reminder loop hands a period to
// the alert delivery, on the real clock, with both tickers running and the advance boxes read
// through the toolkit as in the program. Twelve periods are made due two seconds apart.
//
//   bench_alert_onset [rounds]     (default 1 round of 12 alerts, about 30 s)
#include "bench/benchWindow.h"

#include "workers/clock.h"

#include "core/textRules.h"
#include "platform/sound/sound.h"
#include "platform/toolkit/toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

int rounds = 1;

// One delivered alert: the period, the whole second it was made due for, the second it was
// delivered in, and both times in milliseconds into that delivered second.
struct Onset {
    int period;
    std::int64_t expectedSecond;
    std::int64_t second = 0;
    double onsetMs = -1;
    double beepIssuedMs = -1;
};

// Sets the advance boxes so that period k falls due firstDelay + 2 (k - 1) seconds from now.
std::array<std::int64_t, core::periodCount> makeDue(const testsupport::WorkerWindow& w,
                                                    int firstDelay) {
    // The boxes are computed from one reading of the clock, so every period's delay counts from
    // the same moment.
    workers::Clock& clock = workers::systemClock();
    const workers::TimePoint now = clock.now();
    const workers::LocalTime t = clock.localTime(now);
    std::array<std::int64_t, core::periodCount> due{};
    for (int k = 1; k <= core::periodCount; ++k) {
        const int delay = firstDelay + 2 * (k - 1);
        // The due moment is kept as seconds into the hour, so the advance is worked out against
        // the clock's position within the hour.
        const int target = (t.minute * 60 + t.second + delay) % 3600;
        // Period 1 takes the offset periodCount times secondsPerPeriod, and every other period
        // takes (k − 1) times secondsPerPeriod.
        const int start = (k == 1 ? core::periodCount : k - 1) * core::secondsPerPeriod;
        // The double modulo keeps the advance in 0 to 3599 even when start lies before target:
        // start − target = −5 gives 3595.
        const int advance = ((start - target) % 3600 + 3600) % 3600;
        toolkit::setText(w.advanceBoxes[k - 1], core::intToText(advance));
        // The due moment is also kept as an absolute whole second, which is later compared with
        // the whole second of the delivery.
        due[k - 1] = workers::wholeSecond(now) + delay;
    }
    return due;
}

int entry() {
    const testsupport::WorkerWindow w = testsupport::openWorkerWindow();
    toolkit::setChecked(w.alerts.beepBox, true); // beep only: the delivery returns at once
    std::jthread ticker = workers::startTicker(w.tickers);

    workers::SharedSelection selection;
    std::string all;
    for (const std::string& name : testsupport::gbkPeriodNames()) {
        all += name + "*";
    }
    selection.store(std::make_shared<const std::string>(all));

    std::mutex mutex;
    std::vector<Onset> onsets;
    // Period 1 is due three seconds from now, so the loop and the ticker have started before the
    // first alert.
    std::array<std::int64_t, core::periodCount> due = makeDue(w, 3);
    int round = 0;

    workers::InputsChanged changes;
    workers::ReminderInputs inputs = testsupport::reminderInputs(w, &selection);
    inputs.changes = &changes;
    inputs.deliver = [&](int k) {
        // The time is read both before and after the delivery. Its duration added to the onset
        // gives the moment the beep was issued, measured from the same second boundary.
        const workers::TimePoint at = workers::systemClock().now();
        workers::deliverAlert(k, w.alerts);
        const workers::TimePoint beeped = workers::systemClock().now();
        std::lock_guard lock(mutex);
        const std::int64_t second = workers::wholeSecond(at);
        onsets.push_back({k, due[k - 1], second, bench::millisIntoSecond(at),
                          std::chrono::duration<double, std::milli>(beeped - at).count() +
                              bench::millisIntoSecond(at)});
        // After the last period of a round, the boxes are set again on the GUI thread and the loop
        // is told that its inputs changed. Once the rounds are done, the event loop is ended.
        if (k == core::periodCount) {
            if (++round < rounds) {
                toolkit::callOnGui([&] { due = makeDue(w, 3); });
                changes.raise();
            } else {
                bench::quitEvents();
            }
        }
    };
    inputs.alertNear = [&](std::span<const int> due) { workers::alertNear(due, w.alerts); };
    std::jthread loop = workers::startReminderLoop(inputs);
    // Runs the events for at most two minutes per round. Ending the events from the last delivery
    // usually stops it sooner.
    bench::runEvents(std::chrono::minutes(2 * rounds));
    // Both threads are stopped and joined before the window they read is closed.
    for (std::jthread* t : {&loop, &ticker}) {
        t->request_stop();
        t->join();
    }
    bench::closeWorkerWindow(w);
    sound::shutdown();

    std::vector<double> onsetMs;
    std::vector<double> beepMs;
    int wrongSecond = 0;
    std::printf("period  due second  onset ms  beep issued ms\n");
    for (const Onset& o : onsets) {
        const bool right = o.second == o.expectedSecond;
        wrongSecond += right ? 0 : 1;
        // An alert delivered in a later second is counted from its due second: one second late and
        // 5 ms into that second gives 1005 ms.
        onsetMs.push_back(o.onsetMs + 1000.0 * static_cast<double>(o.second - o.expectedSecond));
        beepMs.push_back(o.beepIssuedMs +
                         1000.0 * static_cast<double>(o.second - o.expectedSecond));
        std::printf("%6d  %10lld  %8.3f  %14.3f%s\n", o.period,
                    static_cast<long long>(o.expectedSecond % 3600), onsetMs.back(), beepMs.back(),
                    right ? "" : "  (not in its due second)");
    }
    const double worst = onsetMs.empty() ? 0 : *std::max_element(onsetMs.begin(), onsetMs.end());
    std::printf("onset after the start of the due second (ms): %s\n",
                bench::summary(onsetMs).c_str());
    std::printf("beep handed to the sound output (ms):         %s\n",
                bench::summary(beepMs).c_str());
    // The number of alerts missing is the expected rounds × periodCount minus the alerts recorded.
    std::printf("alerts missing: %d, outside their due second: %d; goal <= 20 ms each: %s\n",
                rounds * core::periodCount - static_cast<int>(onsets.size()), wrongSecond,
                worst <= 20.0 && wrongSecond == 0 ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmark(argc, argv, rounds, 1, entry);
}
