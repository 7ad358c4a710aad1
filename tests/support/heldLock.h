// The lock a write of a settings file takes beside it (".name.lock"), held by a test as another
// writer would hold it: a second copy of the program, or one that was stopped while it wrote.
#pragma once

#include <filesystem>

namespace testsupport {

class HeldLock {
  public:
    // Takes the lock of writes to file, waiting for a writer that holds it now.
    explicit HeldLock(const std::filesystem::path& file);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return held_; }
    void release();

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

} // namespace testsupport
