#include "platform/shell/folders.h"

#include "platform/encoding/paths.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <system_error>
#include <windows.h>

namespace shell {

namespace {

// A folder of the shell (CSIDL) as the system names it, or "" when it cannot be had. The wide
// functions give the name whole, whatever the ANSI code page; callers take file names as UTF-8.
std::wstring shellFolder(int csidl) {
    wchar_t buffer[MAX_PATH + 1] = {};
    return SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE) ? buffer : L"";
}

std::wstring wide(std::string_view utf8) {
    return encoding::pathFromUtf8(utf8).wstring();
}

} // namespace

std::string desktopFolderPath() {
    std::wstring dir = shellFolder(CSIDL_DESKTOPDIRECTORY);
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return {};
    if (dir.back() != L'\\') dir += L'\\';
    return encoding::utf8FromPath(dir);
}

std::filesystem::path configHome() {
    return shellFolder(CSIDL_APPDATA);
}

std::string pathExtension(std::string_view path) {
    // Exactly where the shell finds an extension: the last "." of the last component, a blank
    // after it ending the search as a separator does.
    const std::wstring name = wide(path);
    const wchar_t* dot = PathFindExtensionW(name.c_str());
    return encoding::utf8FromPath(std::filesystem::path(std::wstring(dot)));
}

bool isInstalledFolder(const std::filesystem::path& folder, std::string_view) {
    if (folder.empty()) return false;
    std::wstring dir = folder.lexically_normal().wstring();
    CharLowerBuffW(dir.data(), static_cast<DWORD>(dir.size()));
    // A 32-bit program on a 64-bit system is installed into the x86 folder; on a 32-bit
    // system that folder is the one Program Files.
    for (const int csidl : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        wchar_t buffer[MAX_PATH + 1] = {};
        if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) continue;
        std::wstring programs = std::filesystem::path(buffer).lexically_normal().wstring();
        while (!programs.empty() && programs.back() == L'\\')
            programs.pop_back();
        if (programs.empty()) continue;
        CharLowerBuffW(programs.data(), static_cast<DWORD>(programs.size()));
        // Inside it, not a folder whose name begins the same ("Program Files Extra").
        if (dir.starts_with(programs) &&
            (dir.size() == programs.size() || dir[programs.size()] == L'\\'))
            return true;
    }
    return false;
}

bool fileExists(const std::filesystem::path& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace shell
