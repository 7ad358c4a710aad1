// The reminder loop on a hand-driven clock: which seconds are due, and the loop's pace, live
// inputs and stop.
#include "workers/reminderLoop.h"

#include "tests/support/manualClock.h"
#include "workerWatch.h"

#include "core/periodTable.h"
#include "platform/encoding/gbk.h"
#include "platform/threads/threads.h"
#include "tests/support/periodNames.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace workers;
using testsupport::ManualClock;
using namespace std::chrono_literals;

namespace {

// ---- the plain decision --------------------------------------------------------------------

// Seconds of a day whose hour starts at a whole hour of the epoch, so second % 3600 is the
// second of the hour.
constexpr std::int64_t hourStart = 1705276800 + 10 * 3600;
int ofHour(std::int64_t second) {
    return static_cast<int>(second % 3600);
}

Advances advancesOf(std::initializer_list<std::pair<int, std::int64_t>> selected) {
    Advances advances;
    for (auto [k, advance] : selected) {
        advances[k - 1] = advance;
    }
    return advances;
}

struct DueCase {
    const char* what;
    std::optional<std::int64_t> lastExamined; // relative to hourStart
    std::int64_t now;
    Advances advances;
    std::vector<DueAlert> delivered;
    std::vector<DueAlert> expected;
    // The advances hold from this second on (relative to hourStart); before it, earlier ones.
    std::optional<std::int64_t> since = std::nullopt;
    Advances before = {};
};

} // namespace

namespace workers {
void PrintTo(const DueAlert& alert, std::ostream* out) {
    *out << alert.period << "@" << alert.second;
}
} // namespace workers

namespace {

DueAlert at(int k, std::int64_t second) {
    return {k, hourStart + second};
}

TEST(DueAlerts, WhichSecondsArelookedAtAndWhatFallsDue) {
    // 巳 with 30 is due at second 270; 午 with 328 at 272; 辰 with 3330 at 270; 辰 with 0 at 0.
    const Advances siAt270 = advancesOf({{2, 30}});
    const Advances siAt271 = advancesOf({{2, 29}});
    const DueCase cases[] = {
        {"first pass in the due second", std::nullopt, 270, siAt270, {}, {at(2, 270)}},
        {"first pass after it", std::nullopt, 271, siAt270, {}, {}},
        {"next second", 269, 270, siAt270, {}, {at(2, 270)}},
        {"slipped by one", 269, 271, siAt270, {}, {at(2, 270)}},
        {"slipped, caught at the gap limit", 265, 270, siAt270, {}, {at(2, 270)}},
        {"slipped, due second at the far end", 270 - 1, 270 + 4, siAt270, {}, {at(2, 270)}},
        {"slipped, due second 5 s old", 268, 275, siAt270, {}, {at(2, 270)}},
        {"slipped, due second 6 s old, 巳 still to come", 264, 276, siAt270, {}, {at(2, 270)}},
        {"forward step of 20 s past it, 3 s old", 252, 273, siAt270, {}, {at(2, 270)}},
        {"forward step of 20 s past it, 15 s old", 265, 285, siAt270, {}, {at(2, 270)}},
        {"forward step short of it", 250, 269, siAt270, {}, {}},
        {"resume after an hour's suspend, 2 s past a due second",
         200,
         3872,
         siAt270,
         {},
         {at(2, 3870)}},
        {"resume after an hour's suspend, 10 s past it", 200, 3880, siAt270, {}, {at(2, 3870)}},
        // Missed by more than the catch-up: announced while the period it announces runs.
        {"stopped into 巳's last second", 264, 599, siAt270, {}, {at(2, 270)}},
        {"stopped until 巳 has ended", 264, 600, siAt270, {}, {}},
        {"resume after an hour's suspend, 巳 ended", 200, 3700, siAt270, {}, {}},
        {"delay of 60 s, resume within 巳", 350, 420, advancesOf({{2, -60}}), {}, {at(2, 360)}},
        {"delay of 60 s, resume in 巳's last second",
         350,
         599,
         advancesOf({{2, -60}}),
         {},
         {at(2, 360)}},
        {"delay of 60 s, resume after 巳", 350, 600, advancesOf({{2, -60}}), {}, {}},
        {"due after 巳 has ended: caught up 5 s",
         699,
         705,
         advancesOf({{2, -400}}),
         {},
         {at(2, 700)}},
        {"due after 巳 has ended: not 6 s", 699, 706, advancesOf({{2, -400}}), {}, {}},
        {"辰 with 60 is due before its hour: resume in its last second",
         3530,
         3899,
         advancesOf({{1, 60}}),
         {},
         {at(1, 3540)}},
        {"辰 with 60, resume after it", 3530, 3900, advancesOf({{1, 60}}), {}, {}},
        {"辰 with 0, resume within it", 3590, 3650, advancesOf({{1, 0}}), {}, {at(1, 3600)}},
        {"辰 with a delay of 30, resume within it",
         10,
         200,
         advancesOf({{1, -30}}),
         {},
         {at(1, 30)}},
        {"two periods missed, each announced",
         260,
         580,
         advancesOf({{2, 30}, {3, 30}}),
         {},
         {at(2, 270), at(3, 570)}},
        {"an advance of an hour: the next hour's 巳 is still to come",
         -400,
         3700,
         advancesOf({{2, 3630}}),
         {},
         {at(2, 270)}},
        {"missed and delivered already (a step back, then forward)",
         260,
         290,
         siAt270,
         {at(2, 270)},
         {}},
        {"selected after a missed second", 260, 290, siAt270, {}, {}, 280},
        {"unselected after a missed second: it held then",
         260,
         290,
         {},
         {},
         {at(2, 270)},
         280,
         siAt270},
        {"two missed seconds of 巳 under two advances: the newer only",
         260,
         300,
         advancesOf({{2, 20}}),
         {},
         {at(2, 280)},
         275,
         siAt270},
        {"a missed second and a recent one of 巳: the recent only",
         260,
         290,
         advancesOf({{2, 13}}),
         {},
         {at(2, 287)},
         285,
         siAt270},
        {"already delivered", 269, 270, siAt270, {at(2, 270)}, {}},
        {"clock stepped back onto a delivered second", 272, 270, siAt270, {at(2, 270)}, {}},
        {"clock stepped back onto a new second", 272, 270, siAt270, {}, {at(2, 270)}},
        {"same second again", 270, 270, siAt270, {at(2, 270)}, {}},
        {"not selected", 269, 270, advancesOf({{3, 30}}), {}, {}},
        {"selected before the second began", 268, 271, siAt270, {}, {at(2, 270)}, 270},
        {"selected after the second began", 268, 271, siAt270, {}, {}, 271},
        {"selected after, older advance still counts",
         268,
         271,
         siAt270,
         {},
         {at(2, 270)},
         271,
         siAt270},
        {"advance changed after its second began: both count",
         268,
         272,
         siAt271,
         {},
         {at(2, 270), at(2, 271)},
         271,
         siAt270},
        {"advance changed before its second began: the new one only",
         268,
         272,
         siAt271,
         {},
         {at(2, 271)},
         270,
         siAt270},
        {"two periods in one second, in period order",
         269,
         270,
         advancesOf({{2, 30}, {1, 3330}}),
         {},
         {at(1, 270), at(2, 270)}},
        {"oldest second first",
         269,
         272,
         advancesOf({{3, 328}, {2, 30}}),
         {},
         {at(2, 270), at(3, 272)}},
        {"only the undelivered one of two",
         269,
         270,
         advancesOf({{2, 30}, {1, 3330}}),
         {at(1, 270)},
         {at(2, 270)}},
        {"辰 with 0 at the top of the hour", 3599, 3600, advancesOf({{1, 0}}), {}, {at(1, 3600)}},
        {"辰 with 60 at minute 59", 3539, 3540, advancesOf({{1, 60}}), {}, {at(1, 3540)}},
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReminderMemory memory;
        if (c.lastExamined) {
            memory.lastExamined = hourStart + *c.lastExamined;
        }
        memory.delivered = c.delivered;
        Choice choice{.advances = c.advances, .before = c.before};
        if (c.since) {
            choice.since = hourStart + *c.since;
        }
        EXPECT_EQ(dueAlerts(memory, hourStart + c.now, choice, ofHour), c.expected);
    }
}

TEST(DueAlerts, AChangeCountsFromTheFirstSecondThatBeginsAfterIt) {
    const TimePoint tenOClock = ManualClock::at(10, 0, 0);
    const std::int64_t second = wholeSecond(tenOClock);
    EXPECT_EQ(firstSecondFrom(tenOClock), second);
    EXPECT_EQ(firstSecondFrom(tenOClock + 1ns), second + 1);
    EXPECT_EQ(firstSecondFrom(tenOClock - 1ns), second);
    EXPECT_EQ(firstSecondFrom(tenOClock + 999ms), second + 1);
}

TEST(DueAlerts, RememberPassKeepsTheSampledSecond) {
    ReminderMemory memory;
    rememberPass(memory, 100, std::vector<DueAlert>{{2, 100}});
    EXPECT_EQ(memory.lastExamined, 100);
    rememberPass(memory, 90, {}); // the clock went back
    EXPECT_EQ(memory.lastExamined, 90);
    EXPECT_EQ(memory.delivered, (std::vector<DueAlert>{{2, 100}}));
}

TEST(DueAlerts, NextDueSecondIsTheFirstWithinAMinute) {
    const SecondOfHour ofHour = [](std::int64_t second) { return static_cast<int>(second % 3600); };
    struct Case {
        const char* name;
        std::int64_t after;
        Advances advances;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"nothing selected", 100, {}, 160},
        {"巳 with 30 in 3 s", 267, advancesOf({{2, 30}}), 270},
        {"巳 with 30 right now is the next hour's", 270, advancesOf({{2, 30}}), 330},
        {"the nearer of two", 200, advancesOf({{2, 30}, {3, 350}}), 250},
        {"辰 with 0 over the top of the hour", 3590, advancesOf({{1, 0}}), 3600},
        {"59 s ahead still counts", 211, advancesOf({{2, 30}}), 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextDueSecond(c.after, c.advances, ofHour), c.expected);
    }
}

TEST(DueAlerts, DeliveriesAreForgottenAfterAnHour) {
    ReminderMemory memory;
    const DueAlert old{2, 1000};
    rememberPass(memory, 1000, std::vector{old});
    rememberPass(memory, 1000 + deliveryMemorySeconds, {});
    EXPECT_EQ(memory.delivered, std::vector{old}); // a step back by an hour still finds it
    rememberPass(memory, 1001 + deliveryMemorySeconds, {});
    EXPECT_TRUE(memory.delivered.empty());
}

// ---- the loop on a manual clock --------------------------------------------------------------

std::shared_ptr<const std::string> selectionOf(std::string_view utf8) {
    return std::make_shared<const std::string>(encoding::toGbk(utf8));
}

struct Delivery {
    int period;
    LocalTime at;
    bool operator==(const Delivery& o) const {
        return period == o.period && at.hour == o.at.hour && at.minute == o.at.minute &&
               at.second == o.at.second;
    }
};

using Deliveries = std::vector<Delivery>;

// What the loop told the alert side: the periods due at a near second, or none.
struct Told {
    std::vector<int> periods;
    LocalTime at;
    bool operator==(const Told& o) const {
        return periods == o.periods && at.hour == o.at.hour && at.minute == o.at.minute &&
               at.second == o.at.second;
    }
};

std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << d.period << "@" << d.at.hour << ":" << d.at.minute << ":" << d.at.second;
}

std::ostream& operator<<(std::ostream& out, const Told& t) {
    out << "{";
    for (int k : t.periods) {
        out << " " << k;
    }
    return out << " }@" << t.at.hour << ":" << t.at.minute << ":" << t.at.second;
}

class ReminderLoop : public ::testing::Test {
  protected:
    void TearDown() override {
        if (loop.joinable()) {
            workertest::stopAndJoin(loop);
        }
    }

    void start(LocalTime from, std::string_view selectionUtf8) {
        clock.set(ManualClock::at(from.hour, from.minute, from.second));
        selection.store(selectionOf(selectionUtf8));
        std::function<void(std::span<const int>)> alertNear;
        if (tellNearness) {
            alertNear = [this](std::span<const int> due) {
                std::lock_guard lock(mutex);
                nearness.push_back({{due.begin(), due.end()}, clock.localTime(clock.now())});
            };
        }
        loop = startReminderLoop({.selection = &selection,
                                  .changes = &changes,
                                  .periodNames = testsupport::gbkPeriodNames(),
                                  .advanceText = [this](int k) { return advanceText(k); },
                                  .deliver = [this](int k) { deliver(k); },
                                  .alertNear = alertNear,
                                  .clock = &clock});
        ASSERT_TRUE(clock.waitForSleepers());
    }

    // Moves the clock on and waits until the loop has made its pass.
    void step(std::chrono::seconds by = 1s) {
        clock.advance(by);
        ASSERT_TRUE(clock.waitForSleepers());
    }

    void stepUntil(LocalTime until) {
        const TimePoint end = ManualClock::at(until.hour, until.minute, until.second);
        while (clock.now() < end) {
            step();
        }
    }

    // Changes an input as the window does, and waits until a running loop has looked again.
    void setAdvance(int k, std::string_view text) {
        {
            std::lock_guard lock(mutex);
            advances[k - 1] = text;
        }
        inputsChanged();
    }

    void select(std::shared_ptr<const std::string> newSelection) {
        selection.store(std::move(newSelection));
        inputsChanged();
    }

    void inputsChanged() {
        changes.raise();
        if (loop.joinable()) {
            ASSERT_TRUE(clock.waitForSleepers());
        }
    }

    int advanceReads() {
        std::lock_guard lock(mutex);
        return reads;
    }

    std::vector<Delivery> deliveries() {
        std::lock_guard lock(mutex);
        return delivered;
    }

    std::vector<Told> nearnessTold() {
        std::lock_guard lock(mutex);
        return nearness;
    }

    std::string advanceText(int k) {
        std::lock_guard lock(mutex);
        ++reads;
        return advances.at(k - 1);
    }

    void deliver(int k) {
        std::unique_lock lock(mutex);
        delivered.push_back({k, clock.localTime(clock.now())});
        ++deliverCalls;
        changed.notify_all();
        // Holds the loop like an open alert box until released or stopped.
        changed.wait(lock, threads::currentStopToken(), [&] { return !holdDeliveries; });
    }

    ManualClock clock{ManualClock::at(0, 0, 0)};
    SharedSelection selection;
    InputsChanged changes{clock};
    std::mutex mutex;
    std::condition_variable_any changed;
    std::array<std::string, core::periodCount> advances{"0", "0", "0", "0", "0", "0",
                                                        "0", "0", "0", "0", "0", "0"};
    std::vector<Delivery> delivered;
    bool tellNearness = false; // the loop is given alertNear
    std::vector<Told> nearness;
    int deliverCalls = 0;
    int reads = 0;
    bool holdDeliveries = false;
    std::jthread loop;
};

TEST_F(ReminderLoop, SiWithThirtyIsDueAtMinuteFourSecondThirtyOfEveryHour) {
    setAdvance(2, "30");
    start({10, 4, 0}, "巳*");
    stepUntil({11, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 30}}, {2, {11, 4, 30}}}));
}

TEST_F(ReminderLoop, ChenIsDueBeforeTheTopOfTheHourByItsAdvance) {
    struct Case {
        const char* advance;
        LocalTime due;
    };
    const Case cases[] = {{"60", {10, 59, 0}}, {"0", {11, 0, 0}}, {"０３", {10, 59, 57}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advance);
        setAdvance(1, encoding::toGbk(c.advance));
        start({10, 58, 50}, "辰*");
        stepUntil({11, 0, 10});
        EXPECT_EQ(deliveries(), (Deliveries{{1, c.due}}));
        workertest::stopAndJoin(loop);
        delivered.clear();
    }
}

TEST_F(ReminderLoop, ChangedAdvanceAndSelectionCountFromTheNextPass) {
    setAdvance(2, "30");
    start({10, 4, 27}, "巳*");
    step(); // the pass of :28 is done and the loop sleeps
    setAdvance(2, "31");
    stepUntil({10, 4, 40}); // due at :29 now, no longer at :30
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 29}}}));

    select(selectionOf(""));
    stepUntil({11, 4, 40});
    EXPECT_EQ(deliveries().size(), 1u);

    stepUntil({12, 4, 28});
    select(selectionOf("午*巳*"));
    stepUntil({12, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 29}}, {2, {12, 4, 29}}}));
}

TEST_F(ReminderLoop, SleepsThroughTheSecondsWithNothingDue) {
    setAdvance(2, "30");
    start({10, 4, 0}, "巳*");
    EXPECT_EQ(advanceReads(), 1);
    stepUntil({10, 4, 29}); // nothing due: no pass
    EXPECT_EQ(advanceReads(), 1);
    step(); // :30
    EXPECT_EQ(advanceReads(), 2);
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 30}}}));
    stepUntil({10, 5, 30}); // nothing due within a minute: one pass to look again
    EXPECT_EQ(advanceReads(), 3);
}

TEST_F(ReminderLoop, SlippedPassIsCaughtUpOnce) {
    setAdvance(2, "30");
    start({10, 4, 29}, "巳*");
    step(2s); // the pass of :30 never happens
    stepUntil({10, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 31}}}));
}

TEST_F(ReminderLoop, ClockSteppedBackDoesNotDeliverTwice) {
    setAdvance(2, "30");
    start({10, 4, 29}, "巳*");
    step();
    clock.set(ManualClock::at(10, 4, 27)); // wakes the loop for a pass at :27
    ASSERT_TRUE(clock.waitForSleepers());
    stepUntil({10, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 30}}}));
}

// A stop or a suspend is a sleep that ends late: 巳 with 30 (due 10:04:30) is announced at the
// end of the gap while 巳 runs (until 10:09:59), once, and not at all after that.
TEST_F(ReminderLoop, GapIsAnnouncedAtItsEndWhileThePeriodRuns) {
    struct Case {
        std::chrono::seconds gap; // from 10:04:00
        Deliveries expected;
    };
    const Case cases[] = {
        {60s, {{2, {10, 5, 0}}}},
        {359s, {{2, {10, 9, 59}}}},
        {360s, {}},
        {3600s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap.count());
        setAdvance(2, "30");
        start({10, 4, 0}, "巳*");
        const int reads = advanceReads();
        step(c.gap);                          // asleep through 10:04:30
        EXPECT_EQ(advanceReads(), reads + 1); // one pass at the end of the gap, then asleep
        const TimePoint end = clock.now() + 20s;
        while (clock.now() < end) {
            step();
        }
        EXPECT_EQ(deliveries(), c.expected);
        workertest::stopAndJoin(loop);
        delivered.clear();
    }
}

TEST_F(ReminderLoop, LateAlertIsNotGivenAgainAfterAStepBack) {
    setAdvance(2, "30");
    start({10, 4, 0}, "巳*");
    step(40s); // a suspend until 10:04:40
    ASSERT_EQ(deliveries(), (Deliveries{{2, {10, 4, 40}}}));
    clock.set(ManualClock::at(10, 4, 20));
    ASSERT_TRUE(clock.waitForSleepers());
    step(20s); // and a suspend over 10:04:30 again
    stepUntil({10, 4, 45});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 40}}}));
}

// The loop is held (as by a stop) over 巳's due second 10:04:30, and the inputs change meanwhile:
// the missed second is judged by the choice that held at it.
TEST_F(ReminderLoop, ChangeWhileHeldJudgesTheMissedSecondByTheChoiceThen) {
    enum class Change { SelectSi, UnselectSi, AdvanceSi };
    struct Case {
        const char* what;
        const char* selection; // at the start
        Change change;
        Deliveries expected;
    };
    const Case cases[] = {
        {"巳 selected after it", "卯*", Change::SelectSi, {{12, {10, 4, 20}}}},
        {"巳 unselected after it",
         "卯*巳*",
         Change::UnselectSi,
         {{12, {10, 4, 20}}, {2, {10, 4, 40}}}},
        {"巳's advance changed after it",
         "卯*巳*",
         Change::AdvanceSi,
         {{12, {10, 4, 20}}, {2, {10, 4, 40}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setAdvance(12, "3040"); // 卯 due at 10:04:20
        setAdvance(2, "30");
        holdDeliveries = true;
        start({10, 4, 19}, c.selection);
        clock.advance(1s);
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return deliverCalls == 1; }));
        }
        clock.advance(15s); // held until 10:04:35
        switch (c.change) {
        case Change::SelectSi:
            selection.store(selectionOf("卯*巳*"));
            break;
        case Change::UnselectSi:
            selection.store(selectionOf("卯*"));
            break;
        case Change::AdvanceSi: {
            std::lock_guard lock(mutex);
            advances[1] = "10"; // due at 10:04:50 from now on
        } break;
        }
        changes.raise();
        clock.advance(5s); // released at 10:04:40
        {
            std::lock_guard lock(mutex);
            holdDeliveries = false;
            changed.notify_all();
        }
        ASSERT_TRUE(clock.waitForSleepers());
        stepUntil({10, 4, 45});
        EXPECT_EQ(deliveries(), c.expected);
        workertest::stopAndJoin(loop);
        delivered.clear();
        deliverCalls = 0;
    }
}

TEST_F(ReminderLoop, EachDueSecondIsAlertedAtItsOwnSecond) {
    setAdvance(2, "30");  // due at :30
    setAdvance(3, "328"); // due at :32, while the box of :30 is still open
    start({10, 4, 29}, "巳*午*");
    stepUntil({10, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 30}}, {3, {10, 4, 32}}}));
}

TEST_F(ReminderLoop, ADeliveryThatHoldsTheLoopUpLosesNothingRecent) {
    setAdvance(2, "30");  // due at :30
    setAdvance(3, "328"); // due at :32, while the delivery of :30 still holds the loop
    holdDeliveries = true;
    start({10, 4, 29}, "巳*午*");
    clock.advance(1s);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return deliverCalls == 1; }));
    }
    clock.advance(3s); // held until :33
    {
        std::lock_guard lock(mutex);
        holdDeliveries = false;
        changed.notify_all();
    }
    ASSERT_TRUE(clock.waitForSleepers());
    stepUntil({10, 4, 40});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 30}}, {3, {10, 4, 33}}}));
}

// The loop's rules around steps of the clock, suspends and late selections: 巳 with 30 is due
// at 10:04:30. Each case starts the loop, does one thing, and lets the clock run to 10:04:45.
TEST_F(ReminderLoop, StepsSuspendsAndLateSelections) {
    enum class Do { Step, Suspend, Select };
    struct Case {
        const char* what;
        LocalTime from;
        std::chrono::milliseconds after; // from the start until the thing is done
        Do what_;
        std::chrono::seconds by; // the step or the suspend
        Deliveries expected;
    };
    const Case cases[] = {
        {"forward step of 20 s ahead of it", {10, 3, 50}, 3s, Do::Step, 20s, {{2, {10, 4, 30}}}},
        {"forward step onto it", {10, 4, 0}, 10s, Do::Step, 20s, {{2, {10, 4, 30}}}},
        {"forward step 3 s past it", {10, 4, 20}, 5s, Do::Step, 8s, {{2, {10, 4, 33}}}},
        {"forward step 5 s past it", {10, 4, 20}, 5s, Do::Step, 10s, {{2, {10, 4, 35}}}},
        {"forward step 6 s past it", {10, 4, 20}, 5s, Do::Step, 11s, {{2, {10, 4, 36}}}},
        {"forward step into 巳's last second", {10, 4, 20}, 5s, Do::Step, 334s, {{2, {10, 9, 59}}}},
        {"forward step past 巳", {10, 4, 20}, 5s, Do::Step, 335s, {}},
        {"forward step of an hour", {10, 4, 20}, 5s, Do::Step, 3600s, {}},
        {"backward step of 5 s after it", {10, 4, 29}, 2s, Do::Step, -5s, {{2, {10, 4, 30}}}},
        {"backward step of 59 min after it", {10, 4, 29}, 2s, Do::Step, -3540s, {{2, {10, 4, 30}}}},
        {"backward step before it", {10, 4, 20}, 5s, Do::Step, -10s, {{2, {10, 4, 30}}}},
        {"suspend that ends before it", {10, 3, 50}, 3s, Do::Suspend, 30s, {{2, {10, 4, 30}}}},
        {"suspend that ends 2 s after it", {10, 4, 0}, 3s, Do::Suspend, 29s, {{2, {10, 4, 32}}}},
        {"suspend that ends 9 s after it", {10, 4, 0}, 3s, Do::Suspend, 36s, {{2, {10, 4, 39}}}},
        {"suspend that ends in 巳's last second",
         {10, 4, 0},
         3s,
         Do::Suspend,
         356s,
         {{2, {10, 9, 59}}}},
        {"suspend that ends after 巳", {10, 4, 0}, 3s, Do::Suspend, 357s, {}},
        {"selected half a second before it",
         {10, 4, 29},
         500ms,
         Do::Select,
         0s,
         {{2, {10, 4, 30}}}},
        {"selected as it begins", {10, 4, 29}, 1000ms, Do::Select, 0s, {{2, {10, 4, 30}}}},
        {"selected half a second into it", {10, 4, 29}, 1500ms, Do::Select, 0s, {}},
        {"selected 2 s after it", {10, 4, 29}, 3000ms, Do::Select, 0s, {}},
    };
    // The same again with the alert side told ahead of the due second: the loop's wait is cut
    // in two then, and a step or a change may come in either part.
    for (const bool tell : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(tell ? "told ahead" : "not told");
            tellNearness = tell;
            setAdvance(2, "30");
            start(c.from, c.what_ == Do::Select ? "" : "巳*");
            // Time passes second by second up to the moment, as the loop sees it.
            const TimePoint moment =
                ManualClock::at(c.from.hour, c.from.minute, c.from.second) + c.after;
            while (clock.now() + 1s <= moment) {
                step();
            }
            clock.advance(moment - clock.now());
            switch (c.what_) {
            case Do::Step:
                clock.set(clock.now() + c.by);
                ASSERT_TRUE(clock.waitForSleepers());
                break;
            case Do::Suspend: // the loop does not run while time passes; its wait then ends at once
                clock.advance(c.by);
                ASSERT_TRUE(clock.waitForSleepers());
                break;
            case Do::Select:
                select(selectionOf("巳*"));
                break;
            }
            stepUntil({10, 4, 45}); // after a step back, over the due second again
            EXPECT_EQ(deliveries(), c.expected);
            workertest::stopAndJoin(loop);
            delivered.clear();
            if (tell) {
                // Whatever came between, the alert side is left with nothing near (it was
                // told nothing when the period was selected in its due second).
                EXPECT_TRUE(nearness.empty() || nearness.back().periods.empty());
                nearness.clear();
            }
        }
}

// The alert side is told alertLeadSeconds ahead of each due second, so that the output is open
// and the sound decoded at the second, and told again after it: the output closes then.
TEST_F(ReminderLoop, TheAlertSideIsToldAheadOfEachDueSecondAndAfterIt) {
    static_assert(alertLeadSeconds == 3);
    tellNearness = true;
    setAdvance(2, "30");  // due at 10:04:30
    setAdvance(3, "328"); // and at 10:04:32, nearer than the lead after the first
    start({10, 4, 0}, "巳*午*");
    stepUntil({11, 4, 40});
    EXPECT_EQ(deliveries(),
              (Deliveries{{2, {10, 4, 30}}, {3, {10, 4, 32}}, {2, {11, 4, 30}}, {3, {11, 4, 32}}}));
    EXPECT_EQ(nearnessTold(), (std::vector<Told>{{{2}, {10, 4, 27}},
                                                 {{3}, {10, 4, 30}},
                                                 {{}, {10, 4, 32}},
                                                 {{2}, {11, 4, 27}},
                                                 {{3}, {11, 4, 30}},
                                                 {{}, {11, 4, 32}}}));
}

TEST_F(ReminderLoop, ADueSecondWithinTheLeadIsToldAtOnceAndAStopEndsIt) {
    tellNearness = true;
    setAdvance(2, "30");
    start({10, 4, 28}, "巳*");
    EXPECT_EQ(nearnessTold(), (std::vector<Told>{{{2}, {10, 4, 28}}}));
    workertest::stopAndJoin(loop);
    EXPECT_EQ(nearnessTold(), (std::vector<Told>{{{2}, {10, 4, 28}}, {{}, {10, 4, 28}}}));
    EXPECT_TRUE(deliveries().empty());
}

// A change of the inputs while the loop waits for the lead ends that wait: the new advance
// counts, and the alert side is told ahead of the new due second, not the old one.
TEST_F(ReminderLoop, AChangeBeforeTheLeadMovesIt) {
    tellNearness = true;
    setAdvance(2, "30"); // due at :30
    start({10, 4, 0}, "巳*");
    stepUntil({10, 4, 10});
    setAdvance(2, "20"); // due at :40
    stepUntil({10, 4, 45});
    EXPECT_EQ(deliveries(), (Deliveries{{2, {10, 4, 40}}}));
    EXPECT_EQ(nearnessTold(), (std::vector<Told>{{{2}, {10, 4, 37}}, {{}, {10, 4, 40}}}));
}

// Periods due at the same second are told together, so that each alert's box is readied.
TEST_F(ReminderLoop, PeriodsDueTogetherAreToldTogether) {
    tellNearness = true;
    setAdvance(1, "3330"); // 辰 and 巳 both due at 10:04:30
    setAdvance(2, "30");
    start({10, 4, 20}, "巳*辰*");
    stepUntil({10, 4, 31});
    EXPECT_EQ(deliveries(), (Deliveries{{1, {10, 4, 30}}, {2, {10, 4, 30}}}));
    EXPECT_EQ(nearnessTold(), (std::vector<Told>{{{1, 2}, {10, 4, 27}}, {{}, {10, 4, 30}}}));
}

TEST_F(ReminderLoop, StopDuringAnOpenAlertEndsTheLoopWithoutAnotherAlert) {
    setAdvance(1, "3330"); // 辰 and 巳 both due at :30
    setAdvance(2, "30");
    holdDeliveries = true;
    start({10, 4, 29}, "巳*辰*");
    clock.advance(1s);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return deliverCalls == 1; }));
    }
    workertest::stopAndJoin(loop); // the held delivery gives way to the stop, as a box does
    EXPECT_EQ(deliveries(), (Deliveries{{1, {10, 4, 30}}}));
}

TEST_F(ReminderLoop, SelectionNeverSetIsEmpty) {
    setAdvance(2, "30");
    start({10, 4, 29}, "巳*");
    select(nullptr);
    stepUntil({10, 4, 31});
    EXPECT_TRUE(deliveries().empty());
}

} // namespace
