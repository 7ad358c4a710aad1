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

// follow: a link is followed only when it is trusted (see trustedTarget); one that another user
// planted counts as not regular, as if it were not a file at all.
enum class Links { follow, dontFollow };

// Where path leads when links are followed only as far as they are trusted: path itself when it is
// no link (or nothing is there), else the end of its chain of links. A link is trusted when it
// belongs to the user running the program or to the administrator (root, who needs no link to
// reach any file); the rule of the kernel's protected_symlinks, kept in every folder. Otherwise a
// user who may write the folder (a shared run folder) could send the program's reads and writes
// wherever the program may go: as root, into /etc/passwd. The folder of path is taken as given;
// the name and everything its links lead through (the folders of a link's target included) are
// checked. Nothing when a link of another user stands on the way or the links go round.
// On Windows a link is a reparse point (a symbolic link or a junction); it is trusted when its
// owner is the user, the owner the program's own files get (the administrators' group, for a
// program with administrator rights), the administrators or the system, and the system resolves
// the rest of its chain. (Wine shows a Unix link to a file as the file itself.)
std::optional<std::string> trustedTarget(const std::string& path);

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
// each other. When the lock file cannot be made (a folder nobody may write), or its name holds
// what no lock of ours is (a link of any kind, a file with content, a FIFO), work runs without
// the lock and that is left as it is. Returns what work returns. With patience, a lock another
// holder keeps longer than that (a stopped process) is given up: false, and work does not run.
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
// A link under the name target is replaced, never written through. A failure changes nothing,
// leaves no temporary file, and tells why through why when given.
// Each writer holds its temporary file (a lock on it) from its creation to its rename, so the
// temporary files beside target that nobody holds are leftovers of writers that were killed, and
// they are removed; no process number is trusted for that, since a system may give a new process
// the number of a killed one (Wine does, after its server is killed).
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
