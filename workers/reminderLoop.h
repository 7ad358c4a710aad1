// The reminder loop: it looks at every selected period and hands the periods that fall due to
// the alert delivery, waking for the seconds at which one falls due and whenever the selection
// or an advance changes, not every second.
#pragma once

#include "workers/clock.h"
#include "workers/tickers.h"

#include "core/periodTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace workers {

// ---- which seconds are due: plain decisions, no clock and no thread ----------------------

// Due seconds the loop did not look at in time (a pass that slipped on a busy machine, a stop of
// the process, a suspend of the machine, a forward step of the clock) are announced late, at the
// pass that finds them: each one at most this many seconds old, whatever it announces, as if the
// pass had come in time ...
inline constexpr std::int64_t maxCatchUpSeconds = 5;
// ... and, older, while the period it announces still runs: the newest missed one of a period,
// once, and none for a period announced in the same pass. A pass looks back at most this far,
// which holds every period's due second once; periods that have ended are never replayed.
inline constexpr std::int64_t maxLookBackSeconds = core::secondsPerHour - 1;

// Deliveries are remembered for this long (in clock seconds), so a clock stepped back by up to
// an hour does not deliver a due second twice.
inline constexpr std::int64_t deliveryMemorySeconds = 3600;

// One alert: period 1..12 at a whole clock second (seconds since the clock's epoch).
struct DueAlert {
    int period;
    std::int64_t second;
    bool operator==(const DueAlert&) const = default;
};

// What the loop remembers from one pass to the next.
struct ReminderMemory {
    std::optional<std::int64_t> lastExamined; // the newest second already looked at
    std::vector<DueAlert> delivered;
};

// The advance of each selected period (index 0 is period 1); not selected: nullopt.
using Advances = std::array<std::optional<std::int64_t>, core::periodCount>;

// The advances the loop acts on: a second counts with the selection and advances that held at
// its start, so one that began before a change is judged by the advances from before it.
struct Choice {
    Advances advances;                                             // from second `since` on
    std::int64_t since = std::numeric_limits<std::int64_t>::min(); // a whole clock second
    Advances before;                                               // the seconds before `since`
};

// Second of the hour (minute × 60 + second, local time) of a whole clock second.
using SecondOfHour = std::function<int(std::int64_t second)>;

// The alerts a pass sampled in clock second now has to deliver, oldest second first and in
// period order within a second: of the seconds after memory.lastExamined up to now (now alone at
// the first pass and when the clock went back), those that are the due second of a period
// selected at their start and are recent or late enough (see maxCatchUpSeconds), less what was
// delivered already. The period a due second announces begins its advance after it.
std::vector<DueAlert> dueAlerts(const ReminderMemory& memory, std::int64_t now,
                                const Choice& choice, const SecondOfHour& secondOfHour);

// The first whole second that begins at or after a moment: the first a change made at that
// moment counts for.
std::int64_t firstSecondFrom(TimePoint moment);

// Between passes the loop sleeps at most this long. Steps of the clock and new time zones end
// its wait at once; this is what is left should one go unnoticed.
inline constexpr std::int64_t maxSleepSeconds = 60;

// The first second after the second after at which a selected period falls due, or
// after + maxSleepSeconds when none does before.
std::int64_t nextDueSecond(std::int64_t after, const Advances& advances,
                           const SecondOfHour& secondOfHour);

// The selected periods that fall due in the second, in period order.
std::vector<int> periodsDueAt(std::int64_t second, const Advances& advances,
                              const SecondOfHour& secondOfHour);

// The alert side is told this many seconds ahead that a due second is near, so that it has the
// audio output open and the sound decoded by then: opening the output takes up to a few hundred
// milliseconds (the libraries loaded the first time, the sound server reached).
inline constexpr std::int64_t alertLeadSeconds = 3;

// Records a pass sampled in second sampled and what it delivered.
void rememberPass(ReminderMemory& memory, std::int64_t sampled,
                  std::span<const DueAlert> delivered);

// ---- the loop ------------------------------------------------------------------------------

// ReminderSelection (GBK), replaced as a whole by the GUI thread; null counts as empty.
using SharedSelection = std::atomic<std::shared_ptr<const std::string>>;

// Raised, from any thread, after the selection or an advance box has changed: a loop sleeping
// until its next due second makes a pass at once.
class InputsChanged {
  public:
    explicit InputsChanged(Clock& clock = systemClock()) : clock_(clock) {}
    void raise();
    // A token the next raise() stops.
    std::stop_token token() const;
    // When raise() was last called, on the clock given; nullopt before the first.
    std::optional<TimePoint> lastRaised() const;

  private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::stop_source source_;             // guarded by mutex_
    std::optional<TimePoint> lastRaised_; // guarded by mutex_
};

struct ReminderInputs {
    const SharedSelection* selection = nullptr; // owned by the caller, outlives the loop
    // Owned by the caller, outlives the loop; raised after every change of the selection or of
    // an advance box. Without it the loop makes a pass every second.
    InputsChanged* changes = nullptr;
    PeriodNames periodNames;
    // Live advance text of period k (GBK), called on the loop's thread for the selected periods
    // of each pass.
    std::function<std::string(int k)> advanceText;
    std::function<void(int k)> deliver; // alerts period k without waiting for earlier alerts
    // May be empty. Called on the loop's thread alertLeadSeconds before a second at which
    // selected periods fall due (at once when that is nearer), with those periods, and with none
    // when none is that near any more and when the loop ends.
    std::function<void(std::span<const int> periodsDue)> alertNear;
    Clock* clock = &systemClock();
};

// Starts the loop: a pass at once, then one at the next second a selected period falls due
// (at most maxSleepSeconds later), and one at once after each change of the inputs and each step
// of the clock. A stop of the process or a suspend of the machine is a sleep that ends late: the
// wait ends at the resume, and that pass announces what was missed (see maxCatchUpSeconds).
// Each pass reads the selection, and the advance text of each selected period, afresh. A stop
// request ends the loop at once; no alert starts after it. Stop it with request_stop() and
// join().
std::jthread startReminderLoop(ReminderInputs inputs);

} // namespace workers
