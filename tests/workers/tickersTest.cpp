// The countdown and clock tickers on real controls and a hand-driven clock. The tests run on the
// toolkit's GUI thread, inside toolkit::run: Qt's offscreen windows on Linux, Win32 windows on a
// virtual display under Wine.
#include "workers/tickers.h"

#include "tests/support/manualClock.h"
#include "workerWatch.h"

#include "platform/encoding/gbk.h"
#include "platform/toolkit/toolkit.h"
#include "tests/support/guiPump.h"
#include "tests/support/periodNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace toolkit;
using namespace workers;
using testsupport::ManualClock;
using namespace std::chrono_literals;
using testsupport::runPending;
using testsupport::runPendingUntil;

namespace {

const ControlTemplate controls[] = {
    {.name = "button",
     .kind = Kind::StyledButton,
     .left = 0,
     .top = 60,
     .width = 30,
     .height = 30,
     .visible = false},
    {.name = "countdown",
     .kind = Kind::TransparentLabel,
     .left = 5,
     .top = 10,
     .width = 104,
     .height = 40,
     .visible = true,
     .multiLine = true},
    {.name = "clock",
     .kind = Kind::TransparentLabel,
     .left = 400,
     .top = 10,
     .width = 80,
     .height = 20,
     .visible = true},
};

const FormTemplate form{.name = "tickers", .width = 536, .height = 191, .controls = controls};

class Tickers : public ::testing::Test {
  protected:
    ManualClock clock{ManualClock::at(0, 0, 0)};
    TickerInputs inputs;
    std::jthread countdown;
    std::jthread clockTicker;

    // Waits until every running ticker has queued its pass and waits again, then runs the
    // passes they queued.
    void settle(int running) {
        ASSERT_TRUE(runPendingUntil([&] { return clock.sleepers() == running; }))
            << clock.sleepers() << " tickers waiting, not " << running;
        runPending();
    }

    // Moves the clock on and lets the running tickers make their passes.
    void moveTo(TimePoint moment, int running) {
        clock.set(moment);
        settle(running);
    }

    void SetUp() override {
        clock.set(ManualClock::at(0, 0, 0));
        inputs.mainWindow = loadWindow(form);
        ASSERT_FALSE(inputs.mainWindow.isNull());
        inputs.countdownLabel = control(inputs.mainWindow, "countdown");
        inputs.clockLabel = control(inputs.mainWindow, "clock");
        const ControlRef templ = control(inputs.mainWindow, "button");
        for (int k = 0; k < core::periodCount; ++k) {
            inputs.periodButtons[k] = clone(templ);
            setLeft(inputs.periodButtons[k], 20 + 40 * k);
            setVisible(inputs.periodButtons[k], true);
        }
        inputs.periodNames = testsupport::gbkPeriodNames();
        inputs.clock = &clock;
    }

    void TearDown() override {
        for (std::jthread* ticker : {&countdown, &clockTicker}) {
            if (ticker->joinable()) {
                workertest::stopAndJoin(*ticker);
            }
        }
        if (windowExists(inputs.mainWindow)) {
            closeWindow(inputs.mainWindow);
        }
        runPending();
    }
};

TEST_F(Tickers, CountdownStandsOverTheCurrentPeriod) {
    clock.set(ManualClock::at(10, 7, 15));
    countdown = startCountdownTicker(inputs);
    settle(1);
    struct Case {
        TimePoint at;
        const char* firstLine;
        int period;
    };
    const Case cases[] = {
        {ManualClock::at(10, 7, 15), "还有165秒进入午", 2},
        {ManualClock::at(10, 59, 59), "还有1秒进入辰", 12},
        {ManualClock::at(11, 0, 0), "还有300秒进入巳", 1},
        {ManualClock::at(11, 4, 59), "还有1秒进入巳", 1},
        {ManualClock::at(11, 5, 0), "还有300秒进入午", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        moveTo(c.at, 1);
        EXPECT_EQ(text(inputs.countdownLabel),
                  encoding::toGbk(std::string(c.firstLine) + "\r\n       ↓"));
        // Centred over the button: label 104 and button 30 wide.
        EXPECT_EQ(left(inputs.countdownLabel), left(inputs.periodButtons[c.period - 1]) - 37);
        EXPECT_EQ(top(inputs.countdownLabel), 10);
    }
}

TEST_F(Tickers, ClockShowsEverySecondWithoutLeadingZeros) {
    clock.set(ManualClock::at(9, 5, 7));
    clockTicker = startClockTicker(inputs);
    settle(1);
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:7"));
    const char* const shown[] = {"9:5:8", "9:5:9", "9:5:10", "9:5:11"};
    for (const char* expected : shown) {
        moveTo(clock.now() + 1s, 1);
        EXPECT_EQ(text(inputs.clockLabel), std::string(expected));
    }
    moveTo(ManualClock::at(23, 59, 59), 1);
    EXPECT_EQ(text(inputs.clockLabel), std::string("23:59:59"));
    moveTo(clock.now() + 1s, 1);
    EXPECT_EQ(text(inputs.clockLabel), std::string("0:0:0"));
}

// A step of the clock, either way, mid-second: both labels show the new time at once, not at
// the next second of the old clock.
TEST_F(Tickers, BothShowAStepOfTheClockAtOnce) {
    clock.set(ManualClock::at(10, 7, 15) + 300ms);
    countdown = startCountdownTicker(inputs);
    clockTicker = startClockTicker(inputs);
    settle(2);
    const TimePoint steps[] = {ManualClock::at(10, 12, 40) + 300ms,
                               ManualClock::at(9, 59, 58) + 600ms};
    const char* const clocks[] = {"10:12:40", "9:59:58"};
    const char* const countdowns[] = {"还有140秒进入未", "还有2秒进入辰"};
    for (int i = 0; i < 2; ++i) {
        clock.set(steps[i]);
        settle(2);
        EXPECT_EQ(text(inputs.clockLabel), std::string(clocks[i]));
        EXPECT_EQ(text(inputs.countdownLabel),
                  encoding::toGbk(std::string(countdowns[i]) + "\r\n       ↓"));
    }
}

TEST_F(Tickers, ABusyGuiThreadGetsOnePassShowingTheLatestSecond) {
    clock.set(ManualClock::at(9, 5, 7));
    clockTicker = startClockTicker(inputs);
    settle(1);
    // Three seconds pass while the GUI thread runs nothing.
    for (int i = 0; i < 3; ++i) {
        clock.advance(1s);
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:7"));
    setText(inputs.clockLabel, "mark");
    runPending();
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:10"));
    // One pass was queued for the three seconds: nothing else overwrites the label.
    setText(inputs.clockLabel, "mark");
    runPending();
    EXPECT_EQ(text(inputs.clockLabel), std::string("mark"));
}

TEST_F(Tickers, BothEndByThemselvesOnceTheWindowIsGone) {
    clock.set(ManualClock::at(10, 0, 0));
    countdown = startCountdownTicker(inputs);
    clockTicker = startClockTicker(inputs);
    settle(2);
    closeWindow(inputs.mainWindow);
    ASSERT_TRUE(runPendingUntil([&] { return !windowExists(inputs.mainWindow); }));
    // The passes of the next second find the window gone; the tickers end at the one after.
    clock.advance(1s);
    settle(2);
    clock.advance(1s);
    // Joined without a stop request, while the GUI thread keeps serving their calls.
    std::atomic<int> ended{0};
    std::thread joiner([&] {
        workertest::joinOrAbort(countdown);
        workertest::joinOrAbort(clockTicker);
        ended = 2;
    });
    EXPECT_TRUE(runPendingUntil([&] { return ended.load() == 2; }));
    joiner.join();
}

TEST_F(Tickers, StopWhileAPassIsQueuedForTheBusyGuiThread) {
    clock.set(ManualClock::at(10, 0, 0));
    countdown = startCountdownTicker(inputs);
    clockTicker = startClockTicker(inputs);
    settle(2);
    const std::string before = text(inputs.clockLabel);
    clock.advance(1s); // both wake and queue a pass; the GUI thread is busy joining them
    workertest::stopAndJoin(countdown);
    workertest::stopAndJoin(clockTicker);
    runPending(); // a call left queued for the GUI thread must not run any more
    EXPECT_EQ(text(inputs.clockLabel), before);
}

} // namespace

int main(int argc, char** argv) {
    // Every line out at once: a crash under Wine would otherwise lose where it happened.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no windows, nor a display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    return toolkit::run(argc, argv, [] { return RUN_ALL_TESTS(); });
}
