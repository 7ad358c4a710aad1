#include "workers/reminderLoop.h"

#include "core/reminderLists.h"
#include "core/textRules.h"
#include "platform/threads/threads.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace workers {

std::vector<DueAlert> dueAlerts(const ReminderMemory& memory, std::int64_t now,
                                const Choice& choice, const SecondOfHour& secondOfHour) {
    std::int64_t first = now;
    if (memory.lastExamined && *memory.lastExamined < now) {
        first = std::max(*memory.lastExamined + 1, now - maxLookBackSeconds);
    }
    // Newest second first: of a period's missed seconds the newest is the one announced late.
    std::array<bool, core::periodCount> announced{};
    std::vector<DueAlert> due;
    for (std::int64_t second = now; second >= first; --second) {
        const int ofHour = secondOfHour(second);
        const Advances& advances = second >= choice.since ? choice.advances : choice.before;
        for (int k = 1; k <= core::periodCount; ++k) {
            const auto& advance = advances[k - 1];
            if (!advance || core::dueSecond(k, *advance) != ofHour) {
                continue;
            }
            if (now - second > maxCatchUpSeconds) {
                // The period it announces begins advance seconds after it.
                const bool periodEnded = now >= second + *advance + core::secondsPerPeriod;
                if (announced[k - 1] || periodEnded) {
                    continue;
                }
            }
            announced[k - 1] = true;
            const DueAlert alert{k, second};
            if (std::find(memory.delivered.begin(), memory.delivered.end(), alert) ==
                memory.delivered.end()) {
                due.push_back(alert);
            }
        }
    }
    std::sort(due.begin(), due.end(), [](const DueAlert& a, const DueAlert& b) {
        return std::pair(a.second, a.period) < std::pair(b.second, b.period);
    });
    return due;
}

std::int64_t firstSecondFrom(TimePoint moment) {
    const std::int64_t second = wholeSecond(moment);
    return TimePoint(std::chrono::seconds(second)) == moment ? second : second + 1;
}

std::int64_t nextDueSecond(std::int64_t after, const Advances& advances,
                           const SecondOfHour& secondOfHour) {
    if (std::none_of(advances.begin(), advances.end(),
                     [](const auto& a) { return a.has_value(); })) {
        return after + maxSleepSeconds;
    }
    for (std::int64_t second = after + 1; second < after + maxSleepSeconds; ++second) {
        if (!periodsDueAt(second, advances, secondOfHour).empty()) {
            return second;
        }
    }
    return after + maxSleepSeconds;
}

std::vector<int> periodsDueAt(std::int64_t second, const Advances& advances,
                              const SecondOfHour& secondOfHour) {
    const int ofHour = secondOfHour(second);
    std::vector<int> due;
    for (int k = 1; k <= core::periodCount; ++k) {
        if (advances[k - 1] && core::dueSecond(k, *advances[k - 1]) == ofHour) {
            due.push_back(k);
        }
    }
    return due;
}

void InputsChanged::raise() {
    const TimePoint now = clock_.now();
    std::lock_guard lock(mutex_);
    lastRaised_ = now;
    source_.request_stop();
    source_ = std::stop_source();
}

std::optional<TimePoint> InputsChanged::lastRaised() const {
    std::lock_guard lock(mutex_);
    return lastRaised_;
}

std::stop_token InputsChanged::token() const {
    std::lock_guard lock(mutex_);
    return source_.get_token();
}

void rememberPass(ReminderMemory& memory, std::int64_t sampled,
                  std::span<const DueAlert> delivered) {
    memory.lastExamined = sampled;
    memory.delivered.insert(memory.delivered.end(), delivered.begin(), delivered.end());
    std::erase_if(memory.delivered, [&](const DueAlert& alert) {
        return alert.second < sampled - deliveryMemorySeconds;
    });
}

namespace {

// The advances of the selected periods. The toolkit answers a worker's read of an edit box
// without waking the GUI thread, so a pass with nothing due costs the GUI thread nothing.
Advances readAdvances(const ReminderInputs& inputs, std::string_view selected) {
    Advances advances;
    for (int k = 1; k <= core::periodCount; ++k) {
        if (core::isSelected(selected, inputs.periodNames[k - 1])) {
            advances[k - 1] = core::textToInt(inputs.advanceText(k));
        }
    }
    return advances;
}

// Tells the alert side which periods fall due at a near second, and when none is near any more.
class Nearness {
  public:
    explicit Nearness(const std::function<void(std::span<const int>)>& tell) : tell_(tell) {}
    ~Nearness() { set({}); }
    Nearness(const Nearness&) = delete;
    Nearness& operator=(const Nearness&) = delete;

    // Told again after an alert, for the next due second: each readiness serves one alert.
    void set(std::span<const int> due) {
        if (tell_ && (!due.empty() || near_)) {
            tell_(due);
        }
        near_ = !due.empty();
    }

  private:
    const std::function<void(std::span<const int>)>& tell_;
    bool near_ = false;
};

void runReminderLoop(const ReminderInputs& inputs) {
    Clock& clock = *inputs.clock;
    Nearness nearness(inputs.alertNear);
    const SecondOfHour secondOfHour = [&clock](std::int64_t second) {
        const LocalTime time = clock.localTime(TimePoint(std::chrono::seconds(second)));
        return time.minute * 60 + time.second;
    };
    ReminderMemory memory;
    Choice choice;
    bool firstPass = true;
    for (;;) {
        // Taken before the inputs are read, so that a change made while they are read still
        // wakes the wait below.
        const std::stop_token changed =
            inputs.changes ? inputs.changes->token() : std::stop_token();
        const std::int64_t sampled = wholeSecond(clock.now());
        const std::shared_ptr<const std::string> selection = inputs.selection->load();
        const Advances advances =
            readAdvances(inputs, selection ? std::string_view(*selection) : "");
        // Read after the inputs: the change they show was made at this moment or before.
        const std::optional<TimePoint> changedAt =
            inputs.changes ? inputs.changes->lastRaised() : std::nullopt;
        if (firstPass || advances != choice.advances) {
            choice.before = firstPass ? Advances{} : choice.advances;
            choice.advances = advances;
            choice.since =
                changedAt ? firstSecondFrom(*changedAt) : std::numeric_limits<std::int64_t>::min();
            firstPass = false;
        }
        if (sampled + 1 < choice.since) {
            choice.since = sampled; // the clock was set back before the change: it holds now
        }
        std::vector<DueAlert> delivered;
        for (const DueAlert& alert : dueAlerts(memory, sampled, choice, secondOfHour)) {
            if (threads::stopRequested()) {
                return;
            }
            delivered.push_back(alert);
            inputs.deliver(alert.period);
        }
        rememberPass(memory, sampled, delivered);

        const std::int64_t next =
            inputs.changes ? nextDueSecond(sampled, advances, secondOfHour) : sampled + 1;
        if (const std::vector<int> due = periodsDueAt(next, advances, secondOfHour); !due.empty()) {
            // Readied a few seconds ahead, so that the alert starts at the second.
            const TimePoint readyAt(std::chrono::seconds(next - alertLeadSeconds));
            if (inputs.alertNear && clock.now() < readyAt) {
                nearness.set({});
                clock.sleepUntil(readyAt, changed);
                if (threads::stopRequested()) {
                    return;
                }
                if (changed.stop_requested() || clock.now() < readyAt) {
                    continue; // new inputs, or a step of the clock: a new pass
                }
            }
            nearness.set(due);
        } else {
            nearness.set({});
        }
        clock.sleepUntil(TimePoint(std::chrono::seconds(next)), changed);
        if (threads::stopRequested()) {
            return;
        }
        // Nothing was due in the seconds slept through, unless the inputs changed meanwhile: a
        // pass that comes late (a busy machine, a stop, a suspend, a forward step) looks from the
        // second it aimed at.
        if (!changed.stop_requested() && wholeSecond(clock.now()) >= next) {
            memory.lastExamined = std::max(sampled, next - 1);
        }
    }
}

} // namespace

std::jthread startReminderLoop(ReminderInputs inputs) {
    return threads::start([inputs = std::move(inputs)] { runReminderLoop(inputs); });
}

} // namespace workers
