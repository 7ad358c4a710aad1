#include "workers/clock.h"

#include "platform/threads/threads.h"

#include <ctime>
#include <mutex>

namespace workers {
namespace {

using std::chrono::system_clock;

// The local time zone's offset from UTC at a moment, as the zone rules read last give it.
long utcOffsetAt(std::time_t moment) {
    threads::LocalFields fields;
    return threads::localFields(moment, fields) ? fields.utcOffset : 0;
}

// A new local time zone moves the due seconds without any step of the clock, and the system
// announces nothing: every wait looks, and the first to see it ends the waits of the others.
// The offset of a moment already looked at changes only with the zone itself, not when the
// daylight saving time of the same zone begins or ends.
void noticeZoneChange() {
    static std::mutex m;
    static std::time_t looked = 0;  // guarded by m
    static long offset = 0;         // guarded by m
    static bool lookedOnce = false; // guarded by m
    const std::time_t now = system_clock::to_time_t(threads::wallClockNow());
    std::lock_guard lock(m);
    threads::reloadTimeZone();
    if (lookedOnce && utcOffsetAt(looked) != offset) {
        threads::announceWallClockChange();
    }
    looked = now;
    offset = utcOffsetAt(now);
    lookedOnce = true;
}

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return threads::wallClockNow(); }

    bool sleepUntil(TimePoint deadline, std::stop_token alsoEndOn = {}) override {
        // The kernel's timer follows the wall clock exactly; a clock shifted by a library in the
        // process may wake a hair early, which earns one more wait, not a spin.
        for (int early = 0;; ++early) {
            noticeZoneChange();
            switch (threads::sleepUntilWallClock(deadline, alsoEndOn)) {
            case threads::WallClockWait::Interrupted:
                return false;
            case threads::WallClockWait::ClockChanged:
                return true;
            case threads::WallClockWait::Reached:
                if (now() >= deadline || early > 0) return true;
                break;
            }
        }
    }

    LocalTime localTime(TimePoint moment) const override {
        const std::time_t t =
            system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(moment));
        threads::LocalFields fields;
        if (!threads::localFields(t, fields)) return {};
        return {fields.hour, fields.minute, fields.second};
    }
};

} // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

TimePoint nextSecondBoundary(TimePoint moment) {
    return std::chrono::floor<std::chrono::seconds>(moment) + std::chrono::seconds(1);
}

std::int64_t wholeSecond(TimePoint moment) {
    return std::chrono::floor<std::chrono::seconds>(moment).time_since_epoch().count();
}

} // namespace workers
