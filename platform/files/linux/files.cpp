#include "platform/files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace files {
namespace {

using namespace std::chrono_literals;

WriteFailure failureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteFailure::readOnly;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return WriteFailure::noSpace;
    case EBUSY:
    case ETXTBSY:
        return WriteFailure::inUse;
    default:
        return WriteFailure::other;
    }
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    for (;;) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir.empty() ? std::string(".") : dir;
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

void syncDirectoryOf(const std::string& path) {
    const int dirFd = openRetrying(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Whether a file lock is what an open file holds, and whether path still names that file.
bool sameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Creates a fresh file beside target and holds it (a lock on it) until it is closed, so that
// nobody takes it for a leftover meanwhile; -1 on failure. The mode 0644 is subject to the umask.
int createTemporary(const std::string& target, std::string& tmp) {
    static std::atomic<unsigned> counter{0};
    // The process number only makes the name unlikely to be taken; nothing relies on it.
    const std::string base =
        directoryOf(target) + "/." + nameOf(target) + ".tmp-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        tmp = base + "-" + std::to_string(counter++) + "-" + std::to_string(tick % 1000000);
        const int fd = openRetrying(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A cleaner may have found the file between its creation and the lock, taken it for a
        // leftover and removed it: then it is left to the cleaner and another name is tried. A
        // file system without locks holds nothing, and its cleaners remove nothing either.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if ((held || errno != EWOULDBLOCK) && sameFile(fd, tmp)) return fd;
        ::close(fd);
    }
    return -1;
}

bool isTemporaryOf(const std::string& name, const std::string& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const std::size_t digits = rest.find_first_not_of("0123456789");
    return digits != 0 && digits != std::string::npos && rest[digits] == '-';
}

// Removes the temporary files beside target that no writer holds: those of writers killed in
// the middle of a write. Anything but a regular file under such a name is left alone.
void removeLeftoverTemporaries(const std::string& target) {
    const std::string prefix = "." + nameOf(target) + ".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directoryOf(target), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string path = it->path().string();
        if (!isTemporaryOf(it->path().filename().string(), prefix)) continue;
        const int fd =
            openRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            sameFile(fd, path)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
}

// A link that the user running the program made, or the administrator.
bool trustedLink(const struct stat& link) {
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The kernel's bound on the links of one lookup.
constexpr int maxLinks = 40;

// Walks the components of rest from the folder done (a physical path, no link in it), following
// trusted links only, as the kernel would resolve them. Nothing on an untrusted link or a loop.
std::optional<std::string> walkTrusted(std::string done, std::string_view rest, int& links) {
    std::vector<std::string> todo; // components still to walk, the next one last
    const auto push = [&todo](std::string_view path) {
        std::vector<std::string> parts;
        std::size_t at = 0;
        while (at <= path.size()) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            if (slash > at) parts.emplace_back(path.substr(at, slash - at));
            at = slash + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push(rest);
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            const std::size_t slash = done.rfind('/');
            done.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
            continue;
        }
        const std::string next = done == "/" ? "/" + part : done + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            done = next; // a file, a folder, or nothing yet
            continue;
        }
        if (!trustedLink(st) || ++links > maxLinks) return std::nullopt;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/') done = "/";
        push(target);
    }
    return done;
}

} // namespace

std::optional<std::string> trustedTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // The link is looked at from the folder that holds it, as the kernel sees that folder.
    char* folder = ::realpath(directoryOf(path).c_str(), nullptr);
    if (folder == nullptr) return std::nullopt;
    std::string done(folder);
    std::free(folder);
    int links = 0;
    return walkTrusted(std::move(done), nameOf(path), links);
}

ReadStatus readRegular(const std::string& path, std::string& content, Links links,
                       std::size_t maxBytes) {
    content.clear();
    std::string name = path;
    if (links == Links::follow) {
        std::optional<std::string> target = trustedTarget(path);
        if (!target) return ReadStatus::notRegular; // a link of another user
        name = std::move(*target);
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    // O_NOFOLLOW: the trusted links are behind us; one that appears meanwhile is not followed.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    const int fd = openRetrying(name.c_str(), flags);
    if (fd < 0) {
        if (errno == ENOENT) return ReadStatus::missing;
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR) return ReadStatus::notRegular;
        return ReadStatus::failed;
    }
    struct stat st {};
    ReadStatus status = ReadStatus::ok;
    if (::fstat(fd, &st) != 0) {
        status = ReadStatus::failed;
    } else if (!S_ISREG(st.st_mode)) {
        status = ReadStatus::notRegular;
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        status = ReadStatus::tooLarge;
    }
    char buffer[65536];
    while (status == ReadStatus::ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
            if (content.size() > maxBytes) status = ReadStatus::tooLarge; // grew meanwhile
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            status = ReadStatus::failed;
        }
    }
    ::close(fd);
    if (status != ReadStatus::ok) content.clear();
    return status;
}

bool mayWrite(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool mayCreateIn(const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool makeFolders(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (dir.empty()) return false;
    const std::string parent = std::filesystem::path(dir).parent_path().string();
    if (!parent.empty() && parent != dir && !makeFolders(parent)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

bool withLock(const std::string& lockPath, const std::function<bool()>& work,
              std::optional<std::chrono::milliseconds> patience) {
    // flock() locks belong to the open file, so two threads of one process exclude each other
    // too, and a lock on one path never holds up work on another.
    const auto giveUpAt = std::chrono::steady_clock::now() + patience.value_or(0ms);
    int fd = -1;
    // Each round lost to a removed file means another holder did its work: the rounds are not
    // counted. A count that ran out and then worked without the lock would lose that work to
    // a writer who has it (seen with four writers on a busy machine).
    for (;;) {
        // O_NOFOLLOW: a link under the lock's name is never followed, so nothing is made or
        // locked through it.
        fd = openRetrying(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600);
        if (fd < 0) break; // no lock file can be made here
        // A lock file is empty and has no other name. Anything else under its name (a hard link
        // to another file, a file with content, a FIFO) is somebody else's: it is neither locked,
        // which could wait for ever on a lock of theirs, nor removed.
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_size != 0 ||
            held.st_nlink > 1) {
            ::close(fd);
            fd = -1;
            break;
        }
        int locked;
        if (patience) {
            // Looked at again and again rather than waited on, so that a holder that never lets
            // go (a stopped process) cannot keep this thread for ever.
            auto pause = 1ms;
            for (;;) {
                locked = ::flock(fd, LOCK_EX | LOCK_NB);
                const int error = errno;
                if (locked == 0 || (error != EINTR && error != EWOULDBLOCK)) break;
                if (std::chrono::steady_clock::now() >= giveUpAt) {
                    ::close(fd);
                    return false;
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(20));
            }
        } else {
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
        }
        // The holder before us removes the file when it is done: the lock counts only while
        // the name still leads to the file that was locked.
        if (locked == 0 && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            break;
        }
        ::close(fd);
        fd = -1;
        if (locked != 0) break;
        if (patience && std::chrono::steady_clock::now() >= giveUpAt) return false;
    }
    if (fd < 0) return work();
    bool result = false;
    try {
        result = work();
    } catch (...) {
        ::unlink(lockPath.c_str());
        ::close(fd);
        throw;
    }
    ::unlink(lockPath.c_str()); // while still held: whoever waits sees it gone and tries anew
    ::close(fd);
    return result;
}

bool replaceAtomically(const std::string& target, std::string_view content, WriteFailure* why) {
    WriteFailure ignored;
    WriteFailure& failure = why ? *why : ignored;
    failure = WriteFailure::other;
    if (nameOf(target).empty()) return false;
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return false;
    std::string tmp;
    const int fd = createTemporary(target, tmp);
    if (fd < 0) {
        failure = failureOf(errno);
        return false;
    }
    int error = 0;
    const auto step = [&](bool ok) {
        if (!ok && error == 0) error = errno;
        return ok;
    };
    bool ok = true;
    if (exists) {
        // Ownership can only be kept by a privileged writer; the permissions always.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            [[maybe_unused]] const int ignoredResult = ::fchown(fd, old.st_uid, old.st_gid);
        }
        ok = step(::fchmod(fd, old.st_mode & 07777) == 0);
    }
    ok = ok && step(writeAll(fd, content)) && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    ok = ok && step(::rename(tmp.c_str(), target.c_str()) == 0);
    if (!ok) {
        ::unlink(tmp.c_str());
        failure = failureOf(error);
        return false;
    }
    failure = WriteFailure::none;
    // Make the rename itself durable; the new content is in place whatever this gives.
    syncDirectoryOf(target);
    removeLeftoverTemporaries(target);
    return true;
}

namespace {

bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Moves from to its place unless a file of that name has appeared meanwhile.
bool renameIfFree(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse to replace: a hard link does the same, and where there
    // are no hard links either, a plain rename after one more look will do.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return errno != EEXIST && !nameTaken(to) && ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

CreateResult createNew(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (nameTaken(path)) return CreateResult::nameTaken;
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = path + "." + std::to_string(random()) + ".tmp";
        fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) return CreateResult::failed;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || !renameIfFree(temporary, path)) {
        ::unlink(temporary.c_str());
        return nameTaken(path) ? CreateResult::nameTaken : CreateResult::failed;
    }
    syncDirectoryOf(path);
    return CreateResult::created;
}

bool removeRegular(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0;
}

} // namespace files
