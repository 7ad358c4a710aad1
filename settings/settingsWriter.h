// The settings writer: the changes the user makes go into the settings file on a thread of their
// own, in the order made, so that no click waits for the disk, whatever the file's size. A
// change that cannot be written stays queued and is tried again with the next change, every
// few seconds, and at close. Until startWriter() (and after stopWriter()) each change is tried
// at once on the thread that makes it.
#pragma once

#include "platform/profile/profile.h"
#include "settings/settingsFile.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace settings {

// A failed write is tried again after this long (or sooner, with the next change).
inline constexpr std::chrono::milliseconds defaultRetryInterval{3000};
// A lock on the file that another holder keeps longer than this fails the write for now.
inline constexpr std::chrono::milliseconds defaultLockPatience{2000};

// Starts the writer's thread. Called once at start, before the main window.
void startWriter();

// Waits until every change made before the call has been tried once more (written, or kept
// for later when it failed again). Any thread; the GUI thread calls it as the main window
// closes, since the end of the session may end the process soon after.
void flushWrites();

// What could not be written when the program closed.
struct Unsaved {
    std::filesystem::path file;
    profile::Failure why;
};

// Tries once more what is still queued, then stops the writer's thread and waits for it.
// Returns what is still unwritten when the reason is one to tell the user: the disk full, the
// file held by another program, a failure of the system. A place that keeps nothing by design
// (a read-only file or folder, a file too large to read, a name that is no file) gives nothing:
// its user is not told at every close.
std::optional<Unsaved> stopWriter();

// ---- for settingsFile.cpp and the tests -----------------------------------------------------

// One change on its way to the file.
struct PendingChange {
    std::filesystem::path file;
    std::string section; // GBK
    Key key;
    // What the change sets within the key's value ("" for the whole value): a newer change of
    // the same key replaces an older one of the same subject, and a whole value all older ones,
    // so that a place that cannot be written collects no more than one change per subject.
    std::string subject;
    profile::Edit edit;
};

// Queues the changes, in order, as one (written together when nothing was queued before them).
void queueChanges(std::vector<PendingChange> changes);

// The changes of key in file that are not written yet, oldest first.
std::vector<Change> pendingChanges(const std::filesystem::path& file, Key key);

// Gives up the changes queued for files other than file (a new settings file was set).
void dropChangesNotFor(const std::filesystem::path& file);

// For tests: how long a failed write waits, and how long a write waits for the file's lock.
void setWriterTimings(std::chrono::milliseconds retryInterval,
                      std::chrono::milliseconds lockPatience);

} // namespace settings
