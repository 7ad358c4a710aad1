#include "platform/toolkit/handOver.h"

#include "platform/threads/threads.h"
#include "platform/toolkit/toolkit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace toolkit {
namespace {

std::atomic<bool> shutdownBegun{false};

class WorkQueue {
  public:
    void open(std::function<void()> wake) {
        std::lock_guard lock(m_);
        open_ = true;
        wakePosted_ = false; // a wake-up the old application still held went with it
        wake_ = std::move(wake);
    }

    // Closes the queue and throws away what waits in it: each work's destructor runs, which
    // releases a worker waiting for it.
    void close() {
        std::deque<std::function<void()>> dropped;
        std::lock_guard lock(m_);
        open_ = false;
        dropped.swap(works_);
    }

    // False, queuing nothing, while the queue is closed.
    bool push(std::function<void()> work) {
        std::function<void()> wake;
        {
            std::lock_guard lock(m_);
            if (!open_) return false;
            works_.push_back(std::move(work));
            if (!std::exchange(wakePosted_, true)) wake = wake_;
        }
        if (wake) wake();
        return true;
    }

    void runQueued() {
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(m_);
                // Cleared before each work runs: a work that opens a loop of its own (a modal
                // window) must not keep what is queued meanwhile from being woken for.
                wakePosted_ = false;
                if (works_.empty()) return;
                work = std::move(works_.front());
                works_.pop_front();
            }
            work();
        }
    }

  private:
    std::mutex m_;
    std::deque<std::function<void()>> works_; // guarded by m_
    std::function<void()> wake_;              // guarded by m_
    bool wakePosted_ = false;                 // guarded by m_
    bool open_ = false;                       // guarded by m_
};

// Never destroyed: when the display connection is lost, Qt calls exit() and the statics go
// while the workers, joined only later, may still be handing work over.
WorkQueue& workQueue() {
    static WorkQueue* const queue = new WorkQueue;
    return *queue;
}

bool push(std::function<void()> work) {
    return workQueue().push(std::move(work));
}

// Hands work to the GUI thread and waits until it has run there. True when it ran. A stop
// request of the calling thread ends the wait at once while the work has not begun (it then
// never runs); work already running is waited for, as it is short. Once the shutdown has begun,
// work not yet begun is dropped and its waiter released, as it is when the queue throws the
// task away unrun.
bool callAndWait(const std::function<void()>& work) {
    enum class Stage { Pending, Running, Done, Cancelled };
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        Stage stage = Stage::Pending;  // guarded by m
        bool stopping = false;         // guarded by m
        std::atomic<bool> over{false}; // Done or Cancelled; lets the waiter spin briefly

        void finish(Stage result) {
            {
                std::lock_guard lock(m);
                if (stage == Stage::Done || stage == Stage::Cancelled) return;
                stage = result;
                over = true;
            }
            cv.notify_all();
        }
    };
    // If the queued task is thrown away unrun (the application going down), the waiter is
    // still released.
    struct Release {
        explicit Release(std::shared_ptr<Call> c) : call(std::move(c)) {}
        Release(const Release&) = delete;
        ~Release() {
            bool pending;
            {
                std::lock_guard lock(call->m);
                pending = call->stage == Stage::Pending;
            }
            if (pending) call->finish(Stage::Cancelled);
        }
        std::shared_ptr<Call> call;
    };
    auto call = std::make_shared<Call>();
    auto release = std::make_shared<Release>(call);
    const bool queued = push([call, release, &work] {
        {
            std::unique_lock lock(call->m);
            if (call->stage != Stage::Pending) return;
            if (shutdownBegun) {
                lock.unlock();
                call->finish(Stage::Cancelled);
                return;
            }
            call->stage = Stage::Running;
        }
        work(); // the waiter cannot leave while the stage is Running
        call->finish(Stage::Done);
    });
    release.reset(); // when the work was not queued, this has released the waiter already
    if (!queued) return false;

    // The GUI thread mostly answers within microseconds; a short spin spares the worker going
    // to sleep and being woken again, once for every property it touches.
    if (std::thread::hardware_concurrency() > 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (!call->over.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() < until) {
        }
    }

    // Made before the lock is taken: if the stop is already requested, the callback runs at
    // once and takes the lock itself.
    std::stop_callback onStop(threads::currentStopToken(), [&call] {
        {
            std::lock_guard lock(call->m);
            call->stopping = true;
        }
        call->cv.notify_all();
    });
    std::unique_lock lock(call->m);
    const auto finished = [&] {
        return call->stage == Stage::Done || call->stage == Stage::Cancelled;
    };
    call->cv.wait(lock, [&] { return finished() || call->stopping; });
    if (call->stage == Stage::Pending) { // asked to stop before the GUI thread took it
        call->stage = Stage::Cancelled;
        return false;
    }
    call->cv.wait(lock, finished); // Running: it is short, let it end
    return call->stage == Stage::Done;
}

} // namespace

namespace handover {

void open(std::function<void()> wake) {
    shutdownBegun = false;
    workQueue().open(std::move(wake));
}

void runQueued() {
    workQueue().runQueued();
}

} // namespace handover

void beginShutdown() {
    shutdownBegun = true;
    workQueue().close();
}

bool shuttingDown() {
    return shutdownBegun;
}

bool postToGui(std::function<void()> work) {
    if (shutdownBegun) return false;
    return push([work = std::move(work)] {
        if (!shutdownBegun) work();
    });
}

bool callOnGui(const std::function<void()>& work) {
    if (isGuiThread()) {
        work();
        return true;
    }
    if (shutdownBegun) return false;
    return callAndWait(work);
}

} // namespace toolkit
