// The file operations on Windows. Names come as UTF-8 and reach the system through its wide
// functions, whatever the ANSI code page. Every handle is opened sharing read, write and delete
// access, so that a reader never stands in the way of a writer's replacement.
#include "platform/files/files.h"

#include "platform/encoding/paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <windows.h>

namespace files {
namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const std::string& utf8) {
    return encoding::pathFromUtf8(utf8).wstring();
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
    bool close() {
        const bool ok = CloseHandle(h) != 0;
        h = INVALID_HANDLE_VALUE;
        return ok;
    }
};

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// Another program has the file open without sharing what is asked for, or has locked a range.
bool isInUse(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

WriteFailure failureOf(DWORD error) {
    if (isInUse(error)) return WriteFailure::inUse;
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return WriteFailure::noSpace;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) return WriteFailure::readOnly;
    return WriteFailure::other;
}

bool writeAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

// A file of our own beside target under a fresh name; the handle is invalid on failure.
HANDLE createTemporary(const std::wstring& target, std::wstring& tmp) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path t(target);
    const std::wstring base = (t.parent_path() / (L"." + t.filename().wstring())).wstring() +
                              L".tmp-" + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        tmp = base + L"-" + std::to_wstring(counter++) + L"-" + std::to_wstring(tick % 1000000);
        const HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, shareAll, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

bool processIsGone(DWORD pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Removes the temporary files that writers killed in the middle of a write left beside target:
// those whose process is gone. Files of running writers, this one included, stay.
void removeStaleTemporaries(const std::wstring& target) {
    const std::filesystem::path t(target);
    const std::wstring prefix = L"." + t.filename().wstring() + L".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator
             it(t.parent_path().empty() ? L"." : t.parent_path(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::wstring rest = name.substr(prefix.size());
        const std::size_t digits = rest.find_first_not_of(L"0123456789");
        if (digits == 0 || digits == std::wstring::npos || rest[digits] != L'-') continue;
        const unsigned long pid = std::wcstoul(rest.c_str(), nullptr, 10);
        if (pid == 0 || pid == GetCurrentProcessId()) continue;
        if (processIsGone(pid)) DeleteFileW(it->path().c_str());
    }
}

// Whether something has the name: a file, a folder, a link of any kind, or a name the system
// refuses to look at (which may not be taken either).
bool nameTaken(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return !isMissing(GetLastError());
}

} // namespace

ReadStatus readRegular(const std::string& path, std::string& content, Links links,
                       std::size_t maxBytes) {
    content.clear();
    const std::wstring name = wide(path);
    // The attributes say what the name is without opening it: a folder, or a reparse point
    // (a symbolic link or junction) that is not to be followed.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return isMissing(GetLastError()) ? ReadStatus::missing : ReadStatus::failed;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadStatus::notRegular;
    if (links == Links::dontFollow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return ReadStatus::notRegular;
    }
    // A device name (NUL, CON, a pipe) opens as a device: its type is known before any read.
    DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    if (links == Links::dontFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    Handle file(
        CreateFileW(name.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        if (isMissing(error)) return ReadStatus::missing;
        if (isInUse(error)) return ReadStatus::inUse;
        return error == ERROR_ACCESS_DENIED ? ReadStatus::failed : ReadStatus::notRegular;
    }
    if (GetFileType(file.h) != FILE_TYPE_DISK) return ReadStatus::notRegular;
    // Not GetFileInformationByHandle: it also asks for the volume's serial number, which under
    // Wine is a trip to its mount manager, another process, at every read of the settings.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(file.h, FileStandardInfo, &standard, sizeof standard)) {
        return ReadStatus::failed;
    }
    if (standard.Directory || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return ReadStatus::notRegular;
    }
    if (links == Links::dontFollow && (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return ReadStatus::notRegular;
    }
    if (standard.EndOfFile.QuadPart < 0) return ReadStatus::failed;
    const auto size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    if (size > maxBytes) return ReadStatus::tooLarge;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.h, buffer, sizeof buffer, &got, nullptr)) {
            content.clear();
            return ReadStatus::failed;
        }
        if (got == 0) break;
        content.append(buffer, got);
        if (content.size() > maxBytes) { // grew meanwhile
            content.clear();
            return ReadStatus::tooLarge;
        }
    }
    return ReadStatus::ok;
}

bool mayWrite(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0 && [&] {
               // What the attribute does not say (the folder's access rights) shows when the
               // file is opened for writing. A file another program holds without sharing is
               // not read-only: it is busy for the moment.
               Handle probe(CreateFileW(wide(path).c_str(), GENERIC_WRITE, shareAll, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
               if (!probe.valid()) return isInUse(GetLastError());
               return GetFileType(probe.h) == FILE_TYPE_DISK;
           }();
}

bool mayCreateIn(const std::string& dir) {
    const DWORD attributes = GetFileAttributesW(wide(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return false;
    }
    // The folder's access rights (Program Files for a user without elevation) show only when a
    // file is made there; the probe goes away with its handle.
    const std::wstring probe =
        wide(dir) + L"\\.vorlane-probe-" + std::to_wstring(GetCurrentProcessId());
    Handle made(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return made.valid();
}

bool makeFolders(const std::string& dir) {
    if (dir.empty()) return false;
    // New folders take the rights of the folder above, which under the user's profile are the
    // user's alone.
    const std::filesystem::path folder = encoding::pathFromUtf8(dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

bool withLock(const std::string& lockPath, const std::function<bool()>& work,
              std::optional<std::chrono::milliseconds> patience) {
    // Locks of LockFileEx belong to the handle, so two threads of one process exclude each
    // other too, and a lock on one path never holds up work on another.
    const auto giveUpAt =
        std::chrono::steady_clock::now() + patience.value_or(std::chrono::milliseconds(0));
    const std::wstring name = wide(lockPath);
    HANDLE lock = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        lock =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, shareAll, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (lock == INVALID_HANDLE_VALUE) {
            // The file the holder before us removed lingers until every handle on it is
            // closed; whoever waited on it lets go as soon as the lock passes on.
            if (GetLastError() == ERROR_ACCESS_DENIED &&
                GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
                if (patience && std::chrono::steady_clock::now() >= giveUpAt) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            break; // no lock file can be made here
        }
        OVERLAPPED whole{};
        bool locked = false;
        if (GetFileType(lock) != FILE_TYPE_DISK) {
        } else if (!patience) {
            locked = LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
        } else {
            // Looked at again and again rather than waited on, so that a holder that never
            // lets go (a stopped process) cannot keep this thread for ever.
            auto pause = std::chrono::milliseconds(1);
            for (;;) {
                locked = LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                    MAXDWORD, MAXDWORD, &whole);
                if (locked || GetLastError() != ERROR_LOCK_VIOLATION) break;
                if (std::chrono::steady_clock::now() >= giveUpAt) {
                    CloseHandle(lock);
                    return false;
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(20));
            }
        }
        // The holder before us removes the file when it is done: the lock counts only while
        // the file has not been removed.
        FILE_STANDARD_INFO standard{};
        if (locked &&
            GetFileInformationByHandleEx(lock, FileStandardInfo, &standard, sizeof standard) &&
            !standard.DeletePending && !standard.Directory) {
            break;
        }
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
        if (!locked) break;
    }
    if (lock == INVALID_HANDLE_VALUE) return work();
    const auto release = [&] {
        // Marked for removal while still held: whoever waits sees it removed and tries anew.
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(lock, FileDispositionInfo, &remove, sizeof remove);
        CloseHandle(lock);
    };
    bool result = false;
    try {
        result = work();
    } catch (...) {
        release();
        throw;
    }
    release();
    return result;
}

namespace {

// Replaces name by tmp. Another program may hold the file open for a moment without letting
// it be replaced (a reader, a virus scanner, or the handles of a process that was just killed,
// which the system closes a little later); the move is tried again for up to two seconds before
// the write counts as failed.
bool moveOver(const std::wstring& tmp, const std::wstring& name, WriteFailure& failure) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        if (MoveFileExW(tmp.c_str(), name.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        // The temporary file was made beside it and the file is not read-only: a refusal to
        // replace it is another program's hold.
        failure = error == ERROR_ACCESS_DENIED ? WriteFailure::inUse : failureOf(error);
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
            std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

bool replaceAtomically(const std::string& target, std::string_view content, WriteFailure* why) {
    WriteFailure ignored;
    WriteFailure& failure = why ? *why : ignored;
    failure = WriteFailure::other;
    const std::wstring name = wide(target);
    if (std::filesystem::path(name).filename().empty()) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !isMissing(GetLastError())) return false;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (exists) {
        // Only a file on disk is replaced, never a device name.
        Handle probe(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid() || GetFileType(probe.h) != FILE_TYPE_DISK) return false;
    }
    std::wstring tmp;
    Handle file(createTemporary(name, tmp));
    if (!file.valid()) {
        failure = failureOf(GetLastError());
        return false;
    }
    bool ok = writeAll(file.h, content) && FlushFileBuffers(file.h);
    if (!ok) failure = failureOf(GetLastError());
    ok = file.close() && ok;
    if (ok && exists) {
        // The new content keeps the old file's attributes (hidden, archive …).
        SetFileAttributesW(tmp.c_str(),
                           attributes & ~FILE_ATTRIBUTE_READONLY &
                               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    }
    ok = ok && moveOver(tmp, name, failure);
    if (!ok) {
        DeleteFileW(tmp.c_str());
        return false;
    }
    failure = WriteFailure::none;
    removeStaleTemporaries(name);
    return true;
}

CreateResult createNew(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::wstring name = wide(path);
    if (nameTaken(name)) return CreateResult::nameTaken;
    std::random_device random;
    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 8 && h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = name + L"." + std::to_wstring(random()) + L".tmp";
        h = CreateFileW(temporary.c_str(), GENERIC_WRITE, shareAll, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) return CreateResult::failed;
    Handle file(h);
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool written = writeAll(file.h, data) && FlushFileBuffers(file.h);
    const bool closed = file.close();
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that has appeared meanwhile.
    if (!written || !closed ||
        !MoveFileExW(temporary.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return nameTaken(name) ? CreateResult::nameTaken : CreateResult::failed;
    }
    return CreateResult::created;
}

bool removeRegular(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return false;
    }
    // Opened without following links, checked to be a file on disk, and removed through the
    // same handle: what was checked is what goes.
    Handle file(CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, shareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || GetFileType(file.h) != FILE_TYPE_DISK) return false;
    // The basic information only, as at a read (no trip to Wine's mount manager).
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        return false;
    }
    FILE_DISPOSITION_INFO remove{TRUE};
    return SetFileInformationByHandle(file.h, FileDispositionInfo, &remove, sizeof remove) != 0;
}

} // namespace files
