// Clock-label lag: how long after each second boundary the clock label's new time is painted,
// on the real clock, and whether any second was skipped or repeated. The countdown label, which
// the same ticker pass rewrites, is measured the same way.
//
//   bench_clock_lag [seconds]     (default 120)
#include "bench/benchWindow.h"

#include "workers/clock.h"

#include "core/periodTable.h"
#include "platform/toolkit/toolkit.h"
#include "tests/support/toolkitQt.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int seconds = 120;

// Watches a label's paints on the GUI thread: the first paint of each new text is the moment
// that text reaches the screen. The tickers hand their passes to the GUI thread without waiting,
// so the workers' own timing says nothing about it.
class PaintWatch final : public QObject {
  public:
    explicit PaintWatch(toolkit::ControlRef label) : label_(label) {
        toolkit::testing::widgetFor(label)->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            std::string shown = toolkit::text(label_);
            if (passes_.empty() || passes_.back().shown != shown) {
                passes_.push_back({workers::systemClock().now(), std::move(shown)});
            }
        }
        return false;
    }

    struct Pass {
        workers::TimePoint done;
        std::string shown;
    };
    const std::vector<Pass>& passes() const { return passes_; }

  private:
    toolkit::ControlRef label_;
    std::vector<Pass> passes_;
};

// Lag of each new text after the boundary of the second it should show, the texts that are not
// the expected one, and the seconds skipped or repeated between them.
struct Result {
    std::vector<double> lagMs;
    int wrongText = 0;
    int skipped = 0;
    int repeated = 0;
};

template <class ExpectedText>
Result judge(const std::vector<PaintWatch::Pass>& passes, workers::TimePoint started,
             ExpectedText expectedText) {
    Result r;
    std::int64_t previous = 0;
    std::size_t i = 0;
    // What is painted in the second the tickers started came at the start, not after a boundary.
    while (i < passes.size() &&
           workers::wholeSecond(passes[i].done) <= workers::wholeSecond(started)) {
        ++i;
    }
    for (const std::size_t first = i; i < passes.size(); ++i) {
        const PaintWatch::Pass& p = passes[i];
        const std::int64_t second = workers::wholeSecond(p.done);
        r.lagMs.push_back(bench::millisIntoSecond(p.done));
        const workers::LocalTime t = workers::systemClock().localTime(p.done);
        if (p.shown != expectedText(t)) {
            ++r.wrongText;
        }
        if (i > first) {
            r.skipped += second - previous > 1 ? static_cast<int>(second - previous - 1) : 0;
            r.repeated += second == previous ? 1 : 0;
        }
        previous = second;
    }
    return r;
}

void report(const char* what, const Result& r) {
    const double worst = r.lagMs.empty() ? 0 : *std::max_element(r.lagMs.begin(), r.lagMs.end());
    std::printf("%s label written after the boundary (ms): %s\n", what,
                bench::summary(r.lagMs).c_str());
    std::printf("%s seconds skipped: %d, repeated: %d, label not showing its second: %d; "
                "goal <= 20 ms, none skipped or repeated: %s\n",
                what, r.skipped, r.repeated, r.wrongText,
                worst <= 20.0 && r.skipped == 0 && r.repeated == 0 && r.wrongText == 0 ? "met"
                                                                                       : "NOT met");
}

int entry() {
    const testsupport::WorkerWindow w = testsupport::openWorkerWindow();
    bench::runEvents(std::chrono::milliseconds(500)); // the window's first paints
    PaintWatch clockWatch(w.tickers.clockLabel);
    PaintWatch countdownWatch(w.tickers.countdownLabel);

    const workers::TimePoint started = workers::systemClock().now();
    std::jthread ticker = workers::startTicker(w.tickers);
    bench::runEvents(std::chrono::milliseconds(seconds * 1000 + 500));
    ticker.request_stop();
    ticker.join();

    report("clock", judge(clockWatch.passes(), started, [](const workers::LocalTime& t) {
               return core::clockText(t.hour, t.minute, t.second);
           }));
    const workers::PeriodNames names = testsupport::gbkPeriodNames();
    report("countdown", judge(countdownWatch.passes(), started, [&](const workers::LocalTime& t) {
               return workers::countdownText(t.minute, t.second, names);
           }));
    bench::closeWorkerWindow(w);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runBenchmark(argc, argv, seconds, 2, entry);
}
