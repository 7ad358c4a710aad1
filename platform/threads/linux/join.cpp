#include "platform/threads/threads.h"

namespace threads {

// Nothing here waits for an answer from another thread's windows: a worker's window work is
// handed over through the toolkit's queue, whose waits end at the worker's stop.
void stopAndJoin(std::jthread& thread) {
    thread.request_stop();
    if (thread.joinable()) thread.join();
}

} // namespace threads
