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
#include <vector>
#include <windows.h>

#include <aclapi.h>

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

// A file of our own beside target under a fresh name; the handle is invalid on failure. While
// the handle is open nobody may remove the file (it is not shared for deletion), so nobody takes
// it for a leftover while it is written.
HANDLE createTemporary(const std::wstring& target, std::wstring& tmp) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path t(target);
    // The process number only makes the name unlikely to be taken; nothing relies on it.
    const std::wstring base = (t.parent_path() / (L"." + t.filename().wstring())).wstring() +
                              L".tmp-" + std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
        tmp = base + L"-" + std::to_wstring(counter++) + L"-" + std::to_wstring(tick % 1000000);
        const HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

bool isTemporaryOf(const std::wstring& name, const std::wstring& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::wstring rest = name.substr(prefix.size());
    const std::size_t digits = rest.find_first_not_of(L"0123456789");
    return digits != 0 && digits != std::wstring::npos && rest[digits] == L'-';
}

// Removes the temporary files beside target that no writer holds open: those of writers killed
// in the middle of a write (when a process ends, the system closes its handles; when Wine's
// server is killed, every handle goes with it). Anything but a file on disk under such a name is
// left alone. A writer lets its file go just before it moves it into place; a cleaner taking
// that moment for a leftover would fail that one write, and the lock beside the file keeps every
// writer that takes it out of that moment.
void removeLeftoverTemporaries(const std::wstring& target) {
    const std::filesystem::path t(target);
    const std::wstring prefix = L"." + t.filename().wstring() + L".tmp-";
    std::error_code ec;
    for (std::filesystem::directory_iterator
             it(t.parent_path().empty() ? L"." : t.parent_path(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (!isTemporaryOf(it->path().filename().wstring(), prefix)) continue;
        Handle file(CreateFileW(it->path().c_str(), DELETE | FILE_READ_ATTRIBUTES, shareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid() || GetFileType(file.h) != FILE_TYPE_DISK) continue; // held, or not ours
        FILE_BASIC_INFO basic{};
        if (!GetFileInformationByHandleEx(file.h, FileBasicInfo, &basic, sizeof basic) ||
            (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            continue;
        }
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(file.h, FileDispositionInfo, &remove, sizeof remove);
    }
}

// The owners whose links are followed: the user running the program, the owner its own new
// files get (for a program with administrator rights, the administrators' group), the
// administrators and the system, who need no link to reach any file.
bool trustedOwner(PSID owner) {
    static const std::vector<std::vector<BYTE>> trusted = [] {
        std::vector<std::vector<BYTE>> sids;
        const auto keep = [&sids](PSID sid) {
            if (sid != nullptr && IsValidSid(sid)) {
                const BYTE* bytes = static_cast<const BYTE*>(sid);
                sids.emplace_back(bytes, bytes + GetLengthSid(sid));
            }
        };
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            for (const TOKEN_INFORMATION_CLASS what : {TokenUser, TokenOwner}) {
                DWORD size = 0;
                GetTokenInformation(token, what, nullptr, 0, &size);
                std::vector<BYTE> buffer(size);
                if (size == 0 || !GetTokenInformation(token, what, buffer.data(), size, &size))
                    continue;
                keep(what == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                       : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
            }
            CloseHandle(token);
        }
        for (const WELL_KNOWN_SID_TYPE what : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
            BYTE sid[SECURITY_MAX_SID_SIZE];
            DWORD size = sizeof sid;
            if (CreateWellKnownSid(what, nullptr, sid, &size)) keep(sid);
        }
        return sids;
    }();
    for (const std::vector<BYTE>& sid : trusted) {
        if (EqualSid(owner, const_cast<BYTE*>(sid.data()))) return true;
    }
    return false;
}

// Whether something has the name: a file, a folder, a link of any kind, or a name the system
// refuses to look at (which may not be taken either).
bool nameTaken(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return !isMissing(GetLastError());
}

} // namespace

std::optional<std::string> trustedTarget(const std::string& path) {
    const std::wstring name = wide(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return path;
    }
    Handle link(CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, shareAll, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!link.valid() ||
        !GetFileInformationByHandleEx(link.h, FileAttributeTagInfo, &tag, sizeof tag)) {
        return std::nullopt;
    }
    // Other reparse points (a file kept in the cloud, a deduplicated one) are files, not links.
    if (tag.ReparseTag != IO_REPARSE_TAG_SYMLINK && tag.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
        return path;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(link.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const bool trusted = owner != nullptr && trustedOwner(owner);
    LocalFree(descriptor);
    if (!trusted) return std::nullopt;
    // Where the system's resolution of the link ends (the links further on are its business).
    Handle target(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) return std::nullopt;
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFinalPathNameByHandleW(target.h, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n);
    }
    if (final.rfind(LR"(\\?\UNC\)", 0) == 0) {
        final = LR"(\\)" + final.substr(8);
    } else if (final.rfind(LR"(\\?\)", 0) == 0) {
        final = final.substr(4);
    }
    return encoding::utf8FromPath(std::filesystem::path(final));
}

ReadStatus readRegular(const std::string& path, std::string& content, Links links,
                       std::size_t maxBytes) {
    content.clear();
    std::wstring name = wide(path);
    // The attributes say what the name is without opening it: a folder, or a reparse point
    // (a symbolic link or junction) that is not to be followed.
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (links == Links::follow && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const std::optional<std::string> target = trustedTarget(path);
        if (!target) return ReadStatus::notRegular; // a link of another user
        name = wide(*target);
        attributes = GetFileAttributesW(name.c_str());
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (isMissing(GetLastError())) return ReadStatus::missing;
        // Wine has no attributes for a FIFO or a socket (an invalid parameter): opening it, which
        // does not wait, tells what it is.
        attributes = 0;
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
    constexpr DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
    constexpr DWORD flags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
    // Rounds lost to other writers are not counted: each means another holder did its work,
    // and a count that ran out and then worked without the lock would lose that work to a
    // writer who has it. Only a name that stays in a state no lock of ours leaves it in, many
    // times in a row, counts as no lock file to be had here.
    int takenMeanwhile = 0; // in a row: a name that can be neither opened nor made
    int lingering = 0;      // in a row: a name that can be seen but not opened
    for (;;) {
        // Opened where it is, or made where nothing is; never made through a link to nothing
        // (Wine shows a Unix link as what it leads to, and would make that).
        lock = CreateFileW(name.c_str(), access, shareAll, nullptr, OPEN_EXISTING, flags, nullptr);
        if (lock == INVALID_HANDLE_VALUE && isMissing(GetLastError())) {
            lock = CreateFileW(name.c_str(), access, shareAll, nullptr, CREATE_NEW, flags, nullptr);
            // Made by another writer meanwhile, or a name that can be neither opened nor made.
            if (lock == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
                ++takenMeanwhile < 20) {
                continue;
            }
        }
        if (lock == INVALID_HANDLE_VALUE) {
            // The file the holder before us removed lingers until every handle on it is
            // closed; whoever waited on it lets go as soon as the lock passes on.
            if (GetLastError() == ERROR_ACCESS_DENIED &&
                GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES && ++lingering < 1000) {
                if (patience && std::chrono::steady_clock::now() >= giveUpAt) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            break; // no lock file can be made here
        }
        takenMeanwhile = 0;
        lingering = 0;
        // A lock file is an empty file of one name. Anything else under its name (a link, a
        // hard link to another file, a file with content) is somebody else's: it is neither
        // locked, which could wait for ever on a lock of theirs, nor removed.
        FILE_STANDARD_INFO standard{};
        FILE_BASIC_INFO basic{};
        const bool ours =
            GetFileType(lock) == FILE_TYPE_DISK &&
            GetFileInformationByHandleEx(lock, FileStandardInfo, &standard, sizeof standard) &&
            GetFileInformationByHandleEx(lock, FileBasicInfo, &basic, sizeof basic) &&
            !standard.Directory && standard.NumberOfLinks <= 1 &&
            standard.EndOfFile.QuadPart == 0 &&
            (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (!ours) {
            CloseHandle(lock);
            lock = INVALID_HANDLE_VALUE;
            break;
        }
        OVERLAPPED whole{};
        bool locked = false;
        if (!patience) {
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
        if (locked &&
            GetFileInformationByHandleEx(lock, FileStandardInfo, &standard, sizeof standard) &&
            !standard.DeletePending) {
            break;
        }
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
        if (!locked) break;
        if (patience && std::chrono::steady_clock::now() >= giveUpAt) return false;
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
    removeLeftoverTemporaries(name);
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
