#include "platform/shell/process.h"

#include <string>
#include <system_error>
#include <windows.h>

namespace shell {

std::filesystem::path executablePath() {
    // The wide form: a path of any length and any characters, whatever the ANSI code page.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

bool setCurrentDirectory(const std::filesystem::path& dir) {
    return SetCurrentDirectoryW(dir.c_str()) != 0;
}

} // namespace shell
