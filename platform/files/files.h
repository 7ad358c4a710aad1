// The few file operations the program needs beyond reading and writing whole files the plain
// way: each one safe against what a real machine may hold under a name (a FIFO, a device, a
// link, a read-only file, a second instance). Paths are byte strings as the file system takes
// them (UTF-8 on Linux).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace files {

enum class Links { follow, dontFollow };

enum class ReadStatus {
    ok,         // content holds the whole file
    missing,    // nothing under the name (or a dangling link, when links are followed)
    notRegular, // a directory, FIFO, device, socket, or a link that is not followed
    tooLarge,   // a regular file larger than the limit: not a byte of it is read
    inUse,      // a regular file another program holds open without letting it be read (Windows)
    failed,     // a regular file that could not be read
};

// Reads a whole regular file. Never blocks: the name is opened without waiting and its type is
// checked before a byte is read, so a FIFO or a device counts as not regular.
ReadStatus readRegular(const std::string& path, std::string& content, Links links,
                       std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Whether path (after links) is a regular file that this process may change in place: its own
// permission bits allow it, as the Windows read-only attribute would. A file without any write
// bit counts as read-only even for a user whose rights go beyond its permissions.
bool mayWrite(const std::string& path);

// Whether this process may make new files in the folder dir (after links): a folder whose
// permission bits let nobody write counts as closed even for a user whose rights go beyond them.
bool mayCreateIn(const std::string& dir);

// Makes the folder dir and the missing folders above it, each new one open to its owner alone
// (mode 0700). True when dir is a folder (after links) at the end.
bool makeFolders(const std::string& dir);

// Runs work while holding an advisory lock on lockPath, made for the purpose and removed again
// before the lock is given up, so that no file is left behind. Two processes (or threads) that
// lock the same path run their work one after the other; locks on other paths never wait for
// each other. When the lock file cannot be made (a folder nobody may write), work runs without
// the lock. Returns what work returns. With patience, a lock another holder keeps longer than
// that (a stopped process) is given up: false, and work does not run.
bool withLock(const std::string& lockPath, const std::function<bool()>& work,
              std::optional<std::chrono::milliseconds> patience = std::nullopt);

// Why a write failed, as far as the program tells it apart.
enum class WriteFailure {
    none,
    readOnly, // the folder or the file system may not be written
    noSpace,  // the disk or the user's quota is full
    inUse,    // another program holds the file (Windows)
    other,
};

// Replaces the regular file target (or creates it) with content as one step: the content goes
// to a temporary file beside it, is flushed to disk and renamed over target, which keeps its
// permissions (and owner, where the process may give it). A new file gets 0644 less the umask.
// A failure changes nothing and leaves no temporary file, and tells why through why when given.
// Temporary files that writers killed half-way left beside target are removed.
bool replaceAtomically(const std::string& target, std::string_view content,
                       WriteFailure* why = nullptr);

enum class CreateResult { created, nameTaken, failed };

// Creates path with bytes unless something (even a dangling link) has that name; never
// replaces, never writes through a link, never leaves half a file.
CreateResult createNew(const std::string& path, std::span<const std::uint8_t> bytes);

// Removes the regular file path (a link or anything else under the name is left alone). False
// when nothing was removed.
bool removeRegular(const std::string& path);

} // namespace files
