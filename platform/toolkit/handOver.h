// The wait of a worker whose work the GUI thread carries out: the same on every backend, which
// gives only its queue to the GUI thread.
#pragma once

#include <atomic>
#include <functional>

namespace toolkit::handover {

// Queues a task for the GUI thread; false when the queue takes nothing (it is closed).
using Push = std::function<bool(std::function<void()> task)>;

// Hands work to the GUI thread through push and waits until it has run there. True when it
// ran. A stop request of the calling thread ends the wait at once while the work has not begun
// (it then never runs); work already running is waited for, as it is short. Once shutdownBegun
// is set, work not yet begun is dropped and its waiter released, as it is when the queue throws
// the task away unrun.
bool callAndWait(const Push& push, const std::atomic<bool>& shutdownBegun,
                 const std::function<void()>& work);

} // namespace toolkit::handover
