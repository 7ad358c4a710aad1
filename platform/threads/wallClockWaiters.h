// What the wall-clock waits of every system share: the list of the threads now waiting, each
// known by the wake-up object of its backend, and the look for steps of the wall clock that the
// system did not announce.
#pragma once

#include "platform/threads/threads.h"

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace threads {
namespace wallclock {

// The backend's wake-up object of a waiting thread (a descriptor or a handle).
using Waker = std::intptr_t;

// Wakes one waiting thread; each backend has its own.
void signal(Waker waker);

// Wakes every thread now in a wall-clock wait.
void wakeWaiters();

// Whether the wall clock moved against the steady clock since any thread last looked; when it
// did, every waiter is woken.
bool noticeStep();

// The wait when the system's timer cannot be had: on the steady clock, still bounded by the
// time left; it cannot see steps.
WallClockWait steadyWait(std::chrono::system_clock::time_point deadline, std::stop_token alsoEndOn);

// Closes the calling thread's wait objects, made at its first wall-clock wait; start()'s threads
// call it when their body returns. They are not left to a thread_local destructor: on the
// Windows build such a destructor runs after the thread's storage has been freed.
void releaseThreadWait();

// Lists a thread's waker for the time of one wait.
class Registration {
  public:
    explicit Registration(Waker waker);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

  private:
    Waker waker_;
};

} // namespace wallclock
} // namespace threads
