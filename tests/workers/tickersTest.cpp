// The ticker of the countdown and clock labels on real controls and a hand-driven clock. The
// tests run on the toolkit's GUI thread, inside toolkit::run: Qt's offscreen windows on Linux,
// Win32 windows on a virtual display under Wine.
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
    std::jthread ticker;

    // Waits until the ticker has queued its pass and waits again, then runs the pass.
    void settle() {
        ASSERT_TRUE(runPendingUntil([&] { return clock.sleepers() == 1; }))
            << clock.sleepers() << " tickers waiting, not one";
        runPending();
    }

    // Moves the clock on and lets the ticker make its pass.
    void moveTo(TimePoint moment) {
        clock.set(moment);
        settle();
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
        if (ticker.joinable()) {
            workertest::stopAndJoin(ticker);
        }
        if (windowExists(inputs.mainWindow)) {
            closeWindow(inputs.mainWindow);
        }
        runPending();
    }
};

TEST_F(Tickers, CountdownStandsOverTheCurrentPeriod) {
    clock.set(ManualClock::at(10, 7, 15));
    ticker = startTicker(inputs);
    settle();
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
        moveTo(c.at);
        EXPECT_EQ(text(inputs.countdownLabel),
                  encoding::toGbk(std::string(c.firstLine) + "\r\n       ↓"));
        // Centred over the button: label 104 and button 30 wide.
        EXPECT_EQ(left(inputs.countdownLabel), left(inputs.periodButtons[c.period - 1]) - 37);
        EXPECT_EQ(top(inputs.countdownLabel), 10);
    }
}

TEST_F(Tickers, ClockShowsEverySecondWithoutLeadingZeros) {
    clock.set(ManualClock::at(9, 5, 7));
    ticker = startTicker(inputs);
    settle();
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:7"));
    const char* const shown[] = {"9:5:8", "9:5:9", "9:5:10", "9:5:11"};
    for (const char* expected : shown) {
        moveTo(clock.now() + 1s);
        EXPECT_EQ(text(inputs.clockLabel), std::string(expected));
    }
    moveTo(ManualClock::at(23, 59, 59));
    EXPECT_EQ(text(inputs.clockLabel), std::string("23:59:59"));
    moveTo(clock.now() + 1s);
    EXPECT_EQ(text(inputs.clockLabel), std::string("0:0:0"));
}

// A step of the clock, either way, mid-second: both labels show the new time at once, not at
// the next second of the old clock.
TEST_F(Tickers, BothShowAStepOfTheClockAtOnce) {
    clock.set(ManualClock::at(10, 7, 15) + 300ms);
    ticker = startTicker(inputs);
    settle();
    const TimePoint steps[] = {ManualClock::at(10, 12, 40) + 300ms,
                               ManualClock::at(9, 59, 58) + 600ms};
    const char* const clocks[] = {"10:12:40", "9:59:58"};
    const char* const countdowns[] = {"还有140秒进入未", "还有2秒进入辰"};
    for (int i = 0; i < 2; ++i) {
        clock.set(steps[i]);
        settle();
        EXPECT_EQ(text(inputs.clockLabel), std::string(clocks[i]));
        EXPECT_EQ(text(inputs.countdownLabel),
                  encoding::toGbk(std::string(countdowns[i]) + "\r\n       ↓"));
    }
}

TEST_F(Tickers, ABusyGuiThreadGetsOnePassShowingTheLatestSecond) {
    clock.set(ManualClock::at(9, 5, 7));
    ticker = startTicker(inputs);
    settle();
    // Three seconds pass while the GUI thread runs nothing.
    for (int i = 0; i < 3; ++i) {
        clock.advance(1s);
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:7"));
    setText(inputs.clockLabel, "mark");
    setText(inputs.countdownLabel, "mark");
    runPending();
    // Both labels from the one pass, at the latest second.
    EXPECT_EQ(text(inputs.clockLabel), std::string("9:5:10"));
    EXPECT_EQ(text(inputs.countdownLabel), encoding::toGbk("还有290秒进入午\r\n       ↓"));
    // One pass was queued for the three seconds: nothing else overwrites the labels.
    setText(inputs.clockLabel, "mark");
    setText(inputs.countdownLabel, "mark");
    runPending();
    EXPECT_EQ(text(inputs.clockLabel), std::string("mark"));
    EXPECT_EQ(text(inputs.countdownLabel), std::string("mark"));
}

TEST_F(Tickers, EndsByItselfOnceTheWindowIsGone) {
    clock.set(ManualClock::at(10, 0, 0));
    ticker = startTicker(inputs);
    settle();
    closeWindow(inputs.mainWindow);
    ASSERT_TRUE(runPendingUntil([&] { return !windowExists(inputs.mainWindow); }));
    // The pass of the next second finds the window gone; the ticker ends at the one after.
    clock.advance(1s);
    settle();
    clock.advance(1s);
    // Joined without a stop request, while the GUI thread keeps serving their calls.
    std::atomic<bool> ended{false};
    std::thread joiner([&] {
        workertest::joinOrAbort(ticker);
        ended = true;
    });
    EXPECT_TRUE(runPendingUntil([&] { return ended.load(); }));
    joiner.join();
}

TEST_F(Tickers, StopWhileAPassIsQueuedForTheBusyGuiThread) {
    clock.set(ManualClock::at(10, 0, 0));
    ticker = startTicker(inputs);
    settle();
    const std::string before = text(inputs.clockLabel);
    clock.advance(1s); // the ticker wakes and queues a pass; the GUI thread is busy joining it
    workertest::stopAndJoin(ticker);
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
