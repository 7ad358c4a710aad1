// For tests that run on the toolkit's GUI thread (inside toolkit::run): letting what is queued
// for it run, as its message loop would, through the backend's own event dispatch.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs what waits for the GUI thread now: works queued by workers, window events.
void runPending();

// Runs what comes for the GUI thread until done() holds or the limit has passed; done().
bool runPendingUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace testsupport
