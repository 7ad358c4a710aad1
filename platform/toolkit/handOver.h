// The hand-over from other threads to the GUI thread, the same on every backend: the works wait
// in a queue of ours under a std::mutex, and the backend's own queue carries only a bare
// wake-up. (Handing the works themselves through Qt's event queue would share their memory
// under Qt's own locks, which ThreadSanitizer cannot see, so it could not check our code around
// them.) toolkit::postToGui, callOnGui, beginShutdown and shuttingDown are defined with it.
#pragma once

#include <functional>

namespace toolkit::handover {

// Opens the queue for a new application. wake makes the GUI thread call runQueued() soon, in
// its message loop or any nested one (a posted event or message); it is called outside the
// queue's lock, once for each run of works.
void open(std::function<void()> wake);

// On the GUI thread, from the backend's wake-up: runs the works one by one in the order queued,
// so that a work which runs a nested loop does not let later ones overtake earlier ones.
void runQueued();

} // namespace toolkit::handover
