/*
 * Moves queued settings changes into their files in the order they were queued, either on a writer
 * thread or, while none runs, on the thread that queues them. All state lives in one static Writer
 * guarded by its mutex m. queueChanges appends numbered entries, run wakes on wanted or at the
 * retry time and calls tryOnce, and flushWrites waits for the counter triedUpTo that tryOnce
 * raises. The second mutex, trying, keeps a try made by a caller and one made by the thread from
 * interleaving their writes.
 */
#include "settings/settingsWriter.h"

#include "platform/threads/threads.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

namespace settings {
namespace {

// The number lets tryOnce remove exactly the entries it wrote, even when the queue changed while
// it was writing.
struct Entry {
    std::uint64_t number; // in the order queued
    PendingChange change;
};

struct Writer {
    std::mutex m;
    std::condition_variable_any wake; // the writer's thread: something new to try
    std::condition_variable tried;    // those waiting for a try
    std::deque<Entry> queue;
    std::uint64_t lastNumber = 0;
    // flushWrites waits for this to reach the last number it saw.
    std::uint64_t triedUpTo = 0; // every change up to this one has been tried since it came
    bool wanted = false;         // something came since the last try
    bool running = false;        // the thread takes the changes
    std::optional<profile::Failure> lastFailure;
    std::chrono::milliseconds retryInterval = defaultRetryInterval;
    std::chrono::milliseconds lockPatience = defaultLockPatience;
    std::mutex trying;   // one try at a time, so the file gets the changes in order
    std::jthread thread; // last: joined before the rest goes away
};

Writer& writer() {
    static Writer w;
    return w;
}

// An empty subject stands for the whole value, so it replaces every older change of the key. For
// example, two changes of subject "子" keep only the newer one, and a whole-value change drops both
// "子" and "丑".
bool supersedes(const PendingChange& newer, const PendingChange& older) {
    return newer.file == older.file && newer.key == older.key &&
           (newer.subject.empty() || newer.subject == older.subject);
}

// Writes what is queued, each file's changes in one read-modify-write. What lands leaves the
// queue; what fails stays for the next try, and so does everything queued after it.
void tryOnce(Writer& w) {
    std::lock_guard one(w.trying);
    std::vector<Entry> batch;
    std::uint64_t upTo = 0;
    std::chrono::milliseconds patience{};
    {
        std::lock_guard lock(w.m);
        // A copy, so that the file work runs without m held; changes queued meanwhile wait for the
        // next try.
        batch.assign(w.queue.begin(), w.queue.end());
        upTo = w.lastNumber;
        patience = w.lockPatience;
    }
    std::vector<std::uint64_t> landed;
    std::optional<profile::Failure> failure;
    std::vector<std::filesystem::path> failedFiles;
    // Runs of neighbouring entries with the same file and section become one update. For example,
    // A(f,s) B(f,s) C(g,s) D(f,s) give three updates: {A,B}, {C} and {D}.
    for (std::size_t i = 0; i < batch.size();) {
        std::size_t j = i;
        std::vector<profile::Edit> edits;
        while (j < batch.size() && batch[j].change.file == batch[i].change.file &&
               batch[j].change.section == batch[i].change.section) {
            edits.push_back(batch[j].change.edit);
            ++j;
        }
        const std::filesystem::path& file = batch[i].change.file;
        // Once a file has failed in this try, its later runs are skipped, so a later change never
        // lands before an earlier one that failed.
        const bool blocked =
            std::find(failedFiles.begin(), failedFiles.end(), file) != failedFiles.end();
        const profile::Failure result =
            blocked ? profile::Failure::none
                    : profile::update(file, batch[i].change.section, edits, patience);
        if (blocked || result != profile::Failure::none) {
            if (!blocked) {
                failure = result;
                failedFiles.push_back(file);
            }
        } else {
            for (std::size_t k = i; k < j; ++k)
                landed.push_back(batch[k].number);
        }
        i = j;
    }
    {
        std::lock_guard lock(w.m);
        // Entries that were superseded in the meantime are simply not found here, and entries
        // queued after the copy stay.
        std::erase_if(w.queue, [&](const Entry& e) {
            return std::find(landed.begin(), landed.end(), e.number) != landed.end();
        });
        w.triedUpTo = std::max(w.triedUpTo, upTo);
        // Holds only this try's last failure, and none when everything landed.
        w.lastFailure = failure;
    }
    w.tried.notify_all();
}

void run(std::stop_token stop) {
    Writer& w = writer();
    std::unique_lock lock(w.m);
    auto retryAt = std::chrono::steady_clock::now();
    for (;;) {
        // A new change is tried at once; one that failed waits for its next try.
        const auto wanted = [&] { return w.wanted; };
        if (w.queue.empty()) {
            w.wake.wait(lock, stop, wanted);
        } else {
            // A timeout with wanted still false also falls through to tryOnce; that is the retry.
            w.wake.wait_until(lock, stop, retryAt, wanted);
        }
        if (stop.stop_requested()) return;
        w.wanted = false;
        lock.unlock();
        tryOnce(w);
        lock.lock();
        // The interval is counted from the end of the try.
        retryAt = std::chrono::steady_clock::now() + w.retryInterval;
    }
}

} // namespace

void startWriter() {
    Writer& w = writer();
    std::lock_guard lock(w.m);
    if (w.running) return;
    w.running = true;
    w.thread = std::jthread(run);
}

void queueChanges(std::vector<PendingChange> changes) {
    Writer& w = writer();
    bool running = false;
    {
        std::lock_guard lock(w.m);
        for (PendingChange& change : changes) {
            // Each change is checked against those already queued, including earlier ones from
            // this same call.
            std::erase_if(w.queue, [&](const Entry& e) { return supersedes(change, e.change); });
            w.queue.push_back({++w.lastNumber, std::move(change)});
        }
        w.wanted = true;
        running = w.running;
    }
    if (running) {
        w.wake.notify_one();
    } else {
        // With no thread running, the caller writes the changes itself and waits for the disk.
        tryOnce(w);
    }
}

std::vector<Change> pendingChanges(const std::filesystem::path& file, Key key) {
    Writer& w = writer();
    std::lock_guard lock(w.m);
    std::vector<Change> changes;
    for (const Entry& e : w.queue) {
        // The queue is in the order queued, so these come oldest first.
        if (e.change.key == key && e.change.file == file) changes.push_back(e.change.edit.change);
    }
    return changes;
}

void dropChangesNotFor(const std::filesystem::path& file) {
    Writer& w = writer();
    std::lock_guard lock(w.m);
    std::erase_if(w.queue, [&](const Entry& e) { return e.change.file != file; });
}

void flushWrites() {
    Writer& w = writer();
    std::unique_lock lock(w.m);
    // A try already under way has a lower upTo, so the wait lasts until the next try finishes.
    const std::uint64_t target = w.lastNumber;
    if (!w.running) {
        lock.unlock();
        if (target > 0) tryOnce(w);
        return;
    }
    w.wanted = true;
    w.wake.notify_one();
    w.tried.wait(lock, [&] { return w.triedUpTo >= target || !w.running; });
}

std::optional<Unsaved> stopWriter() {
    Writer& w = writer();
    {
        std::lock_guard lock(w.m);
        // This is cleared before the join, so flushWrites waiters are released and later changes
        // are tried on their own thread.
        w.running = false;
    }
    w.tried.notify_all();
    threads::stopAndJoin(w.thread);
    bool pending = false;
    {
        std::lock_guard lock(w.m);
        pending = !w.queue.empty();
    }
    if (pending) tryOnce(w); // the last try, at close
    std::lock_guard lock(w.m);
    if (w.queue.empty() || !w.lastFailure) return std::nullopt;
    switch (*w.lastFailure) {
    case profile::Failure::noSpace:
    case profile::Failure::inUse:
    case profile::Failure::other:
        // The front entry is the oldest change still unwritten.
        return Unsaved{w.queue.front().change.file, *w.lastFailure};
    default:
        return std::nullopt;
    }
}

void setWriterTimings(std::chrono::milliseconds retryInterval,
                      std::chrono::milliseconds lockPatience) {
    Writer& w = writer();
    std::lock_guard lock(w.m);
    w.retryInterval = retryInterval;
    w.lockPatience = lockPatience;
}

} // namespace settings
