#include "platform/shell/launch.h"

#include <string>
#include <system_error>
#include <windows.h>

namespace shell {

bool launchDetached(const std::filesystem::path& executable) {
    std::error_code ec;
    if (executable.empty() || !std::filesystem::is_regular_file(executable, ec)) return false;
    const std::filesystem::path absolute = std::filesystem::absolute(executable, ec);
    if (ec) return false;
    const std::wstring program = absolute.wstring();
    const std::wstring folder = absolute.parent_path().wstring();
    // The program's name is its only argument, quoted, as Explorer starts it. No handle of ours
    // is handed on, and the new process gets no console of ours.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_DEFAULT_ERROR_MODE | DETACHED_PROCESS,
                        nullptr, folder.c_str(), &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

} // namespace shell
