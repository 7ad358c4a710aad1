#include "tests/support/heldLock.h"

#include "platform/encoding/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testsupport {

HeldLock::HeldLock(const std::filesystem::path& file) {
    const std::filesystem::path lock =
        file.parent_path() /
        encoding::pathFromUtf8("." + encoding::utf8FromPath(file.filename()) + ".lock");
    // A writer that has just finished removes the file it held: a lock on that one would hold up
    // nobody, so it is taken again on the file the name now leads to.
    for (int attempt = 0; attempt < 100 && !held_; ++attempt) {
        release();
#ifdef _WIN32
        const HANDLE h = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        handle_ = h;
        OVERLAPPED whole{};
        FILE_STANDARD_INFO standard{};
        held_ = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) &&
                GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
                !standard.DeletePending;
#else
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct stat locked {
        }, named{};
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &locked) == 0 &&
                ::stat(lock.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
                locked.st_dev == named.st_dev;
#endif
    }
}

HeldLock::~HeldLock() {
    release();
}

void HeldLock::release() {
#ifdef _WIN32
    if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
    held_ = false;
}

} // namespace testsupport
